/*
 * Turns script values into optional functions, finds the script object bound to a native pointer,
 * and writes error reports for hand-written bodies. Both report functions format their text first
 * and then pass it to the engine's reporters as a finished string.
 */
#include "engine/bindings/manual/core/jsb_hand_body.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace jsb {

bool seval_to_ScriptFunction(const se::Value& v, ScriptFunction* out) {
    out->fn = v.isObject() && v.toObject()->isFunction() ? v.toObject() : nullptr;
    return true;
}

se::Object* scriptObjectOf(void* native) {
    auto bound = se::NativePtrToObjectMap::find(native);
    return bound != se::NativePtrToObjectMap::end() ? bound->second : nullptr;
}

namespace {

// The engine's report lines cut their text at the same length.
std::string formatted(const char* format, va_list ap) {
    // Room for 1023 characters and the terminator, so a text of 1500 characters loses its last
    // 477.
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, ap);
    return text;
}

} // namespace

void reportError(const char* file, int line, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = formatted(format, ap);
    va_end(ap);
    // The text goes in as an argument of "%s", because a percent sign in it would otherwise be
    // read as a format a second time.
    se::internal::reportError(file, line, "%s", text.c_str());
}

void reportPrecondition(const char* file, int line, const char* function, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string text = formatted(format, ap);
    va_end(ap);
    se::internal::reportPrecondition(file, line, function, "%s", text.c_str());
}

} // namespace jsb
