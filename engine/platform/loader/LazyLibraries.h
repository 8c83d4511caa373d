#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace engine {
namespace platform {

// Shared libraries opened together at the first call into one of them rather
// than at start-up: linked directly, they and their dependencies would be
// loaded and relocated before main at every start, though a game may never
// call them. Opened in the order given (a library before those needing it),
// never closed, and a set is never destroyed: threads may call into it until
// the process ends, after the static objects are gone.
class LazyLibraries {
public:
    // `what` names the set in the one line printed when it cannot be opened.
    LazyLibraries(const char* what, std::initializer_list<const char*> sonames);

    // The function `name` of the library at `index` of the sonames, or null
    // when the set could not be opened.
    void* symbol(size_t index, const char* name) const;

    // Empty when every library opened; the loader's message otherwise.
    const std::string& error() const { return _error; }

    // Whether every library opened; `error` (when given) gets error().
    bool available(std::string* error) const {
        if (error) *error = _error;
        return _error.empty();
    }

private:
    std::vector<void*> _handles;
    std::string _error;
};

} // namespace platform
} // namespace engine

// For a set of one library: defines, in the current namespace, `lookup`
// (the function `name` of it, for LAZY_FORWARD) and `opened` (whether it
// opened, as LazyLibraries::available), the library opened at the first call
// of either.
#define LAZY_LIBRARY(lookup, opened, what, soname)                                                                     \
    const ::engine::platform::LazyLibraries& lookup##Library() {                                                       \
        static const auto& loaded = *new ::engine::platform::LazyLibraries(what, {soname});                            \
        return loaded;                                                                                                 \
    }                                                                                                                  \
    void* lookup(const char* name) { return lookup##Library().symbol(0, name); }                                       \
    bool opened(std::string* error) { return lookup##Library().available(error); }

// An entry point with the library's own signature: it resolves the real
// function at its first call (thread-safe through the static local) and
// without the library fails the way the function itself reports failure.
// `lookup` is a function (const char* name) -> void*.
#define LAZY_FORWARD(lookup, result, name, params, args, failed)                                                       \
    extern "C" result name params {                                                                                    \
        static const auto real = reinterpret_cast<decltype(&name)>(lookup(#name));                                     \
        if (!real) return failed;                                                                                      \
        return real args;                                                                                              \
    }
#define LAZY_FORWARD_VOID(lookup, name, params, args)                                                                  \
    extern "C" void name params {                                                                                      \
        static const auto real = reinterpret_cast<decltype(&name)>(lookup(#name));                                     \
        if (real) real args;                                                                                           \
    }
