#pragma once

// Every allocation of the runtime and every file it reads goes through one
// extension object, got once from getDefaultExtension() on first need.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace spine {

class String;

class SpineExtension {
public:
    virtual ~SpineExtension();

    virtual void* allocate(size_t size, const char* file, int line) = 0;
    virtual void* callocate(size_t num, size_t size, const char* file, int line) = 0;
    virtual void* reallocate(void* ptr, size_t size, const char* file, int line) = 0;
    // Every address the runtime frees passes here, objects and buffers alike.
    virtual void freeMemory(void* mem, const char* file, int line) = 0;
    // A malloc'd copy of the file and its length, or null and 0; freed through freeMemory.
    virtual char* readWholeFile(const String& path, int* length) = 0;
    // An address inside a live object (a colour its owner holds) is about to
    // become invalid, so views of it can go with their owner.
    virtual void announceDispose(void* address);

    static SpineExtension* getInstance();
    // Replaces the process-wide extension and returns the previous one (not
    // deleted); tests swap in a counting extension with it.
    static SpineExtension* setInstance(SpineExtension* extension);

    template <typename T>
    static T* alloc(size_t num, const char* file, int line) {
        if (num == 0) return nullptr;
        if (num > static_cast<size_t>(-1) / sizeof(T)) std::abort();
        return static_cast<T*>(checked(getInstance()->allocate(num * sizeof(T), file, line)));
    }
    template <typename T>
    static T* calloc(size_t num, const char* file, int line) {
        if (num == 0) return nullptr;
        if (num > static_cast<size_t>(-1) / sizeof(T)) std::abort();
        return static_cast<T*>(checked(getInstance()->callocate(num, sizeof(T), file, line)));
    }
    template <typename T>
    static T* realloc(T* ptr, size_t num, const char* file, int line) {
        if (num > static_cast<size_t>(-1) / sizeof(T)) std::abort();
        return static_cast<T*>(checked(getInstance()->reallocate(ptr, num * sizeof(T), file, line)));
    }
    template <typename T>
    static void free(T* ptr, const char* file, int line) {
        if (ptr != nullptr) getInstance()->freeMemory(const_cast<void*>(static_cast<const void*>(ptr)), file, line);
    }
    static char* readFile(const String& path, int* length);
    static void beforeDispose(void* address) { getInstance()->announceDispose(address); }

private:
    static void* checked(void* p) {
        // Counts are checked against the input before anything is allocated,
        // so running out here is running out of memory.
        if (p == nullptr) std::abort();
        return p;
    }
};

// malloc and free, and plain files.
class DefaultSpineExtension : public SpineExtension {
public:
    ~DefaultSpineExtension() override;
    void* allocate(size_t size, const char* file, int line) override;
    void* callocate(size_t num, size_t size, const char* file, int line) override;
    void* reallocate(void* ptr, size_t size, const char* file, int line) override;
    void freeMemory(void* mem, const char* file, int line) override;
    char* readWholeFile(const String& path, int* length) override;
};

// The factory the runtime calls once, on first need of its extension. The
// runtime's own definition (a DefaultSpineExtension) is weak: the
// integration's definition replaces it.
SpineExtension* getDefaultExtension();

} // namespace spine
