#include "engine/foundation/Ref.h"

#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Log.h"

namespace engine {

Ref::Ref() : _referenceCount(1) {}

Ref::~Ref() = default;

Ref* Ref::autorelease() {
    AutoreleasePoolStack* stack = AutoreleasePoolStack::getInstance();
    AutoreleasePool* pool = stack != nullptr ? stack->getCurrentPool() : nullptr;
    if (pool == nullptr) {
        // Without a pool the reference stays with the object rather than being dropped too early.
        engine::log("Ref: no autorelease pool, object %p is not autoreleased", static_cast<void*>(this));
        return this;
    }
    pool->add(this);
    return this;
}

} // namespace engine
