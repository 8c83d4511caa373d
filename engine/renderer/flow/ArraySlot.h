#pragma once

#include <cstddef>
#include <cstdint>

namespace se {
class Object;
}

namespace engine {
namespace renderer {

// One script typed array held in place: the object stays rooted and counted
// while attached, and its bytes are read and written where the script sees
// them. The data pointer is only meaningful while the object is attached.
class ArraySlot {
public:
    ArraySlot() = default;
    ~ArraySlot() { clear(); }
    ArraySlot(const ArraySlot&) = delete;
    ArraySlot& operator=(const ArraySlot&) = delete;

    // Attaching the attached object again does nothing and returns false.
    // Otherwise the old object is let go, and a typed array is taken in;
    // anything else (null included) leaves the slot empty.
    bool attach(se::Object* object);
    void clear();

    se::Object* object() const { return _object; }
    uint8_t* data() const { return _data; }
    size_t length() const { return _length; }

private:
    se::Object* _object = nullptr;
    uint8_t* _data = nullptr;
    size_t _length = 0;
};

} // namespace renderer
} // namespace engine
