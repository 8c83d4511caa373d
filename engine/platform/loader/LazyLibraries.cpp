/*
 * Opens a set of shared libraries in order, all or none, and looks functions up in them by
 * position.
 */
#include "engine/platform/loader/LazyLibraries.h"

#include <dlfcn.h>

#include <cstdio>

namespace engine {
namespace platform {

LazyLibraries::LazyLibraries(const char* what, std::initializer_list<const char*> sonames) {
    for (const char* soname : sonames) {
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* message = dlerror();
            // Kept for later error() calls, as a further dlerror call may replace the text.
            _error = message ? message : soname;
            std::fprintf(stderr, "%s is not available: %s\n", what, _error.c_str());
            // Empties the set so symbol() gives null for each index; libraries already opened stay
            // loaded.
            _handles.clear();
            return;
        }
        _handles.push_back(handle);
    }
}

void* LazyLibraries::symbol(size_t index, const char* name) const {
    return index < _handles.size() ? dlsym(_handles[index], name) : nullptr;
}

} // namespace platform
} // namespace engine
