#pragma once
// What hand-written bodies share beyond the rows: the script-function
// argument, the script object of a native one, the receiver or its report,
// and the report lines. A report names the file and line it is given, so a
// body keeps passing its own __FILE__ and __LINE__ (or its row's site).
#include "engine/bindings/manual/core/jsb_binding_shape.h"

namespace jsb {

// Any value: a function, or anything else, which clears what it would set.
struct ScriptFunction {
    se::Object* fn = nullptr;
};
bool seval_to_ScriptFunction(const se::Value& v, ScriptFunction* out);

// The script object the pointer map binds to `native`; null when none.
se::Object* scriptObjectOf(void* native);

// The receiver's native object; when it has none, "Invalid Native Object" is
// reported at the site and the result is null.
template <typename Native>
Native* selfOrReport(se::State& s, const Site& site) {
    Native* self = nativeThis<Native>(s);
    if (self == nullptr) reportInvalidNative(site);
    return self;
}

// "[ERROR] (file, line): text".
void reportError(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "jsb: ERROR: File file: Line: line, Function: function" on a line, then the
// text without line break.
void reportPrecondition(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace jsb

JSB_ARG_CONVERTER(jsb::ScriptFunction, jsb::seval_to_ScriptFunction)
