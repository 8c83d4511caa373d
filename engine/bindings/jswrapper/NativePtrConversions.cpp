/*
 * Holds the class registry's life cycle, the autoreleased callback task and the class ancestry
 * test.
 */
#include "engine/bindings/jswrapper/NativePtrConversions.h"

#include <new>

JSBClassRegistry::Map* JSBClassRegistry::s_map = nullptr;
// Starts at 1 because classOf's cache starts at 0, which forces a lookup on its first call.
uint32_t JSBClassRegistry::s_generation = 1;

bool JSBClassRegistry::init() {
    if (s_map == nullptr) {
        s_map = new (std::nothrow) Map();
        if (s_map != nullptr) s_map->max_load_factor(1.0f);
        ++s_generation;
    }
    return s_map != nullptr;
}

void JSBClassRegistry::destroy() {
    delete s_map;
    s_map = nullptr;
    // Makes every classOf cache stale, so none keeps returning a class from the deleted map.
    ++s_generation;
}

void CleanupTask::pushTaskToAutoReleasePool(const std::function<void()>& cb) {
    auto* task = new (std::nothrow) CleanupTask();
    // When allocation fails, cb is dropped and never runs.
    if (task == nullptr) return;
    task->_cb = cb;
    task->autorelease();
}

CleanupTask::~CleanupTask() {
    if (_cb) _cb();
}

namespace se {
namespace internal {

bool classMatches(Class* objClass, Class* expected) {
    if (objClass == nullptr || expected == nullptr) return true;
    for (Class* c = objClass; c != nullptr; c = c->_getParentClass()) {
        if (c == expected) return true;
    }
    return false;
}

} // namespace internal
} // namespace se
