/*
 * Keeps the state behind the GL wrappers: the function table, the mode, the call counter and the
 * recorded calls, all plain globals without locks. load() fills the table and has to succeed
 * before the required wrappers are used. While the mode is not Off, wrappers raise the counter,
 * and in Record mode they also hand a Call to push(), which the query functions read back.
 */
#include "engine/platform/gl/GLDispatch.h"

#include <EGL/egl.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace engine {
namespace gl {

namespace detail {
DispatchTable table;
Mode mode = Mode::Off;
uint64_t counter = 0;

namespace {
// Grows by one entry per recorded call until clearCalls() empties it.
std::vector<Call> recorded;
bool loaded = false;
} // namespace

std::string argText(long long v) { return std::to_string(v); }
std::string argText(unsigned long long v) { return std::to_string(v); }

// Six significant digits at most: 1.0 gives "1", and 1234567 gives "1.23457e+06".
std::string argText(double v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

std::string argText(const void* p) {
    if (!p) return "null";
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

// The quotes tell the text "null" from a null pointer.
std::string argText(const char* s) {
    if (!s) return "null";
    return std::string("\"") + s + "\"";
}

void push(Call&& call) { recorded.push_back(std::move(call)); }
} // namespace detail

namespace {
// Expanded from the required list alone, so the optional entry points have no index here.
const char* const kNames[] = {
#define ENGINE_GL_NAME(ret, name, params, args) "gl" #name,
    ENGINE_GL_FUNCTIONS(ENGINE_GL_NAME)
#undef ENGINE_GL_NAME
};
} // namespace

const char* entryName(size_t index) { return index < entryCount() ? kNames[index] : nullptr; }

size_t entryCount() { return sizeof(kNames) / sizeof(kNames[0]); }

bool load() {
    // Only a complete load is remembered; after a failed one the next call looks everything up
    // again.
    if (detail::loaded) return true;
    bool complete = true;
#define ENGINE_GL_LOAD(ret, name, params, args)                                                                        \
    detail::table.name = reinterpret_cast<ret(GL_APIENTRY*) params>(eglGetProcAddress("gl" #name));                    \
    if (!detail::table.name) {                                                                                         \
        std::printf("E/gl: missing entry point %s\n", "gl" #name);                                                     \
        complete = false;                                                                                              \
    }
    // Goes through the whole list even after a miss, so one run logs all the missing names.
    ENGINE_GL_FUNCTIONS(ENGINE_GL_LOAD)
#undef ENGINE_GL_LOAD
#define ENGINE_GL_LOAD_OPTIONAL(ret, name, params, args, older)                                                        \
    detail::table.name = reinterpret_cast<ret(GL_APIENTRY*) params>(eglGetProcAddress("gl" #name));                    \
    if (!detail::table.name && older)                                                                                  \
        detail::table.name = reinterpret_cast<ret(GL_APIENTRY*) params>(eglGetProcAddress(older));
    ENGINE_GL_OPTIONAL_FUNCTIONS(ENGINE_GL_LOAD_OPTIONAL)
#undef ENGINE_GL_LOAD_OPTIONAL
    std::fflush(stdout);
    // Optional entry points do not touch `complete`, so a context without them still counts as
    // loaded.
    detail::loaded = complete;
    return complete;
}

bool isLoaded() { return detail::loaded; }

std::string Call::text() const {
    std::string out = name ? name : "";
    out += '(';
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += args[i];
    }
    out += ')';
    return out;
}

// Leaves the counter and the recorded calls as they are.
void setMode(Mode m) { detail::mode = m; }
Mode mode() { return detail::mode; }

void clearCalls() {
    detail::recorded.clear();
    detail::counter = 0;
}

uint64_t callCount() { return detail::counter; }
const std::vector<Call>& calls() { return detail::recorded; }

// Searches the recorded list, so calls made in Count mode are not found.
size_t countOf(const char* name) {
    size_t n = 0;
    for (const Call& c : detail::recorded)
        if (c.name && std::strcmp(c.name, name) == 0) ++n;
    return n;
}

std::string callsText() {
    std::string out;
    for (const Call& c : detail::recorded) {
        out += c.text();
        out += '\n';
    }
    return out;
}

} // namespace gl
} // namespace engine
