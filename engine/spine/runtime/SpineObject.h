#pragma once

// The common base of every object the runtime hands out: it is allocated and
// freed through the extension, so freeing it passes its address to
// SpineExtension::freeMemory (and from there to the integration's callback).
// It carries the slot the script binding keeps its handle in.
#include "engine/foundation/ScriptSlot.h"
#include "engine/spine/runtime/Extension.h"

namespace spine {

class SpineObject : public engine::HasScriptSlot {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* file, int line);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void* p, const char* file, int line);
    static void operator delete(void*, void*) {}

    virtual ~SpineObject();
};

} // namespace spine
