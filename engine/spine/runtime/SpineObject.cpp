/*
 * Routes heap allocation of runtime objects through SpineExtension, with the caller's file and
 * line when the placement form supplies them.
 */
#include "engine/spine/runtime/SpineObject.h"

namespace spine {

void* SpineObject::operator new(size_t size) {
    // A size of 0 becomes 1, so the extension is not asked for an empty block.
    return SpineExtension::alloc<char>(size == 0 ? 1 : size, __FILE__, __LINE__);
}

void* SpineObject::operator new(size_t size, const char* file, int line) {
    return SpineExtension::alloc<char>(size == 0 ? 1 : size, file, line);
}

void SpineObject::operator delete(void* p) { SpineExtension::free(p, __FILE__, __LINE__); }

void SpineObject::operator delete(void* p, const char* file, int line) { SpineExtension::free(p, file, line); }

SpineObject::~SpineObject() = default;

} // namespace spine
