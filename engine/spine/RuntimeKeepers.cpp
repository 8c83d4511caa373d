/*
 * Maps the address of a runtime object to the counted keeper that frees it. The map itself holds
 * no reference: an ObjectKeeper enters itself when built and leaves when destroyed.
 */
#include "engine/spine/RuntimeKeepers.h"

#include <unordered_map>
#include <utility>

namespace spine {

namespace {

std::unordered_map<const void*, engine::Ref*>& keepers() {
    // Never deleted, so keepers destroyed while the process exits can still reach it.
    static auto* map = new std::unordered_map<const void*, engine::Ref*>();
    return *map;
}

} // namespace

engine::Ref* keeperOf(const void* object) {
    auto found = keepers().find(object);
    return found != keepers().end() ? found->second : nullptr;
}

void registerKeeper(const void* object, engine::Ref* keeper) {
    if (object != nullptr) keepers()[object] = keeper;
}

void forgetKeeper(const void* object, const engine::Ref* keeper) {
    auto found = keepers().find(object);
    if (found != keepers().end() && found->second == keeper) keepers().erase(found);
}

void holdKeeper(engine::Ref** held, engine::Ref* keeper) {
    // Retained before the old one is released: both may be the same keeper, on its last reference.
    if (keeper != nullptr) keeper->retain();
    engine::Ref* old = *held;
    *held = keeper;
    if (old != nullptr) old->release();
}

ObjectKeeper::ObjectKeeper(const void* object, std::function<void()> free) : _object(object), _free(std::move(free)) {
    registerKeeper(object, this);
}

ObjectKeeper::~ObjectKeeper() {
    // Unregistered before the object is freed, so a lookup during the free cannot find a dying
    // keeper.
    forgetKeeper(_object, this);
    _free();
}

} // namespace spine
