/*
 * Keeps the process-wide extension and implements the default one with the C heap and stdio. The
 * pointer is filled on the first getInstance() call unless setInstance() has put an object there
 * before.
 */
#include "engine/spine/runtime/Extension.h"

#include "engine/spine/runtime/SpineString.h"

#include <cstdio>
#include <cstring>

namespace spine {

namespace {
SpineExtension* g_instance = nullptr;
}

SpineExtension::~SpineExtension() = default;

void SpineExtension::announceDispose(void*) {}

SpineExtension* SpineExtension::getInstance() {
    // After setInstance(nullptr) this test holds again, and the next call asks the factory for
    // another object.
    if (g_instance == nullptr) g_instance = getDefaultExtension();
    return g_instance;
}

SpineExtension* SpineExtension::setInstance(SpineExtension* extension) {
    // Null when nothing has asked for the extension yet, since this does not create one.
    SpineExtension* previous = g_instance;
    g_instance = extension;
    return previous;
}

char* SpineExtension::readFile(const String& path, int* length) { return getInstance()->readWholeFile(path, length); }

DefaultSpineExtension::~DefaultSpineExtension() = default;

// malloc(0) may return null, which checked() would take for exhausted memory and abort on; one
// byte avoids that.
void* DefaultSpineExtension::allocate(size_t size, const char*, int) { return std::malloc(size == 0 ? 1 : size); }

void* DefaultSpineExtension::callocate(size_t num, size_t size, const char*, int) {
    return std::calloc(num == 0 ? 1 : num, size == 0 ? 1 : size);
}

void* DefaultSpineExtension::reallocate(void* ptr, size_t size, const char*, int) {
    // realloc to size 0 may free the block and return null, hence the same minimum.
    return std::realloc(ptr, size == 0 ? 1 : size);
}

void DefaultSpineExtension::freeMemory(void* mem, const char*, int) { std::free(mem); }

char* DefaultSpineExtension::readWholeFile(const String& path, int* length) {
    *length = 0;
    if (path.buffer() == nullptr) return nullptr;
    FILE* f = std::fopen(path.buffer(), "rb");
    if (f == nullptr) return nullptr;
    char* data = nullptr;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        // 0x7fffffff is the largest 32-bit int, so the cast to *length cannot overflow.
        if (size >= 0 && size <= 0x7fffffffL && std::fseek(f, 0, SEEK_SET) == 0) {
            // An empty file gives a non-null buffer with length 0, which tells it from a failed
            // read. No terminator is added.
            data = static_cast<char*>(std::malloc(size == 0 ? 1 : static_cast<size_t>(size)));
            if (data != nullptr && std::fread(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size)) {
                *length = static_cast<int>(size);
            } else {
                std::free(data);
                data = nullptr;
            }
        }
    }
    std::fclose(f);
    return data;
}

} // namespace spine
