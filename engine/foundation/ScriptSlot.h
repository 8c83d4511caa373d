#pragma once

// Room in a runtime object for the handle the script binding keeps for it.
// The object carries it so the binding finds its script object in the object
// itself, without a table keyed by address: an object made later at the same
// address starts with an empty slot and cannot be taken for the one that was
// freed there. Only the binding layer fills and empties it. A copy is another
// object, so it starts empty too.

namespace engine {

class ScriptSlot final {
public:
    ScriptSlot() = default;
    ScriptSlot(const ScriptSlot&) noexcept {}
    ScriptSlot& operator=(const ScriptSlot&) noexcept { return *this; }

    void* get() const { return _bound; }
    void set(void* bound) { _bound = bound; }

private:
    void* _bound = nullptr;
};

// The base a runtime class derives from to carry a slot.
class HasScriptSlot {
public:
    ScriptSlot& scriptSlot() { return _scriptSlot; }

private:
    ScriptSlot _scriptSlot;
};

} // namespace engine
