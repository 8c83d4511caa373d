/*
 * Keeps references that are given up until a drain releases them together. A pool pushes itself on
 * the process-wide stack when constructed, and drainAutoreleasePool clears the pool on top. The
 * first getInstance() call creates the stack and one pool, so a pool is there from the start
 * unless memory runs out.
 */
#include "engine/foundation/AutoreleasePool.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/Ref.h"

#include <new>
#include <utility>

namespace engine {

namespace {

constexpr size_t kPoolReserve = 150;
constexpr size_t kStackReserve = 10;

} // namespace

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjectArray.reserve(kPoolReserve);
    AutoreleasePoolStack* stack = AutoreleasePoolStack::getInstance();
    if (stack != nullptr) {
        stack->push(this);
    }
}

// The same object may be added more than once; each entry is released once.
void AutoreleasePool::add(Ref* object) { _managedObjectArray.push_back(object); }

void AutoreleasePool::clear() {
    // Take the array out first so releases that autorelease again land in a fresh array.
    std::vector<Ref*> releasings;
    releasings.swap(_managedObjectArray);
    for (Ref* obj : releasings) {
        obj->release();
    }
}

AutoreleasePoolStack* AutoreleasePoolStack::s_singleInstance = nullptr;

AutoreleasePoolStack* AutoreleasePoolStack::getInstance() {
    if (s_singleInstance == nullptr) {
        // Stored before the first pool is made: that pool's constructor calls getInstance() again
        // and must find it set, or the calls would never end.
        s_singleInstance = new (std::nothrow) AutoreleasePoolStack();
        if (s_singleInstance == nullptr) {
            engine::log("AutoreleasePoolStack: out of memory");
            return nullptr;
        }
        // The first pool pushes itself on the stack; it lives as long as the process.
        if (new (std::nothrow) AutoreleasePool("autorelease pool") == nullptr) {
            engine::log("AutoreleasePoolStack: cannot create the autorelease pool");
        }
    }
    return s_singleInstance;
}

AutoreleasePoolStack::AutoreleasePoolStack() { _releasePoolStack.reserve(kStackReserve); }

AutoreleasePool* AutoreleasePoolStack::getCurrentPool() const {
    // Null when no pool could be created.
    return _releasePoolStack.empty() ? nullptr : _releasePoolStack.back();
}

void AutoreleasePoolStack::push(AutoreleasePool* pool) { _releasePoolStack.push_back(pool); }

void drainAutoreleasePool() { AutoreleasePoolStack::getInstance()->getCurrentPool()->clear(); }

} // namespace engine
