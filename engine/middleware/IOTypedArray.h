#pragma once

#include "engine/bindings/jswrapper/Object.h"
#include "engine/middleware/IOBuffer.h"

namespace engine {
namespace middleware {

// An IOBuffer whose bytes are a script typed array's, so scripts read what
// native code wrote. Create it only while the script engine runs; without an
// array (a refused kind, no engine) its capacity is 0 and every write sets the
// out-of-range flag.
class IOTypedArray : public IOBuffer {
public:
    IOTypedArray(se::Object::TypedArrayType arrayType, std::size_t size, bool usePool = false);
    ~IOTypedArray() override;

    void resize(std::size_t newLen, bool needCopy) override;

    se::Object* getTypedArray() const { return _typedArray; }

    // Releases the array and empties the buffer (the engine is stopping).
    void dropArray();

private:
    se::Object* obtain(std::size_t size) const;
    void giveBack(se::Object* array, std::size_t size) const;
    void take(se::Object* array);

    se::Object::TypedArrayType _arrayType;
    se::Object* _typedArray = nullptr;
    bool _usePool = false;
};

} // namespace middleware
} // namespace engine
