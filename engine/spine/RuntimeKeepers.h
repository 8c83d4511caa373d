#pragma once

// Runtime objects that displays and animation states share (skeletons,
// skeleton data, animation-state data) each have one counted keeper, which
// frees the object at its last release. Whoever makes such an object
// registers its keeper; whoever else uses the object retains that keeper for
// as long as it does, so the object outlives every user and is freed once.
#include "engine/foundation/Ref.h"

#include <functional>

namespace spine {

// The keeper that frees `object`, or null for an object nobody registered.
engine::Ref* keeperOf(const void* object);
void registerKeeper(const void* object, engine::Ref* keeper);
// Forgets `object` only while `keeper` is the one registered for it.
void forgetKeeper(const void* object, const engine::Ref* keeper);

// Retains `keeper` (null allowed) into `*held`, releasing what it held.
void holdKeeper(engine::Ref** held, engine::Ref* keeper);

// Keeps one object: registered for it, frees it at the last release. What
// the object refers to, its holders hold too.
class ObjectKeeper : public engine::Ref {
public:
    ObjectKeeper(const void* object, std::function<void()> free);
    ~ObjectKeeper() override;

private:
    const void* _object;
    std::function<void()> _free;
};

// A new keeper (one reference, the caller's) that deletes `object`.
template <typename T>
engine::Ref* keepObject(T* object) {
    return new ObjectKeeper(object, [object] { delete object; });
}

} // namespace spine
