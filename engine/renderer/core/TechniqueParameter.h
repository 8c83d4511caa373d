#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace se {
class Object;
}

namespace engine {
namespace renderer {

class Texture;

// One typed uniform value of a pass: owned numbers, a script typed array read
// in place, one retained texture or a list of them. Known as
// Technique::Parameter.
class TechniqueParameter final {
public:
    enum class Type : uint8_t {
        UNKNOWN = 0,
        INT = 5,
        INT2 = 6,
        INT3 = 7,
        INT4 = 8,
        FLOAT = 13,
        FLOAT2 = 14,
        FLOAT3 = 15,
        FLOAT4 = 16,
        MAT2 = 18,
        MAT3 = 22,
        MAT4 = 26,
        TEXTURE_2D = 29,
        TEXTURE_CUBE = 31,
        COLOR3 = 99,
        COLOR4 = 100,
    };

    // 32-bit values in one element of the type; 0 for textures and unknown codes.
    static uint8_t elementCountOf(Type type);
    static bool isTextureType(Type type) { return type == Type::TEXTURE_2D || type == Type::TEXTURE_CUBE; }
    // INT to INT4.
    static bool isIntType(Type type);
    // FLOAT to FLOAT4, the matrices and the colours.
    static bool isFloatType(Type type);

    TechniqueParameter();
    // One zeroed element (a COLOR4 is opaque black); textures hold nothing.
    TechniqueParameter(const std::string& name, Type type);
    // `count` elements copied from `values` (none when it is null).
    TechniqueParameter(const std::string& name, Type type, const int32_t* values, uint32_t count);
    TechniqueParameter(const std::string& name, Type type, const float* values, uint32_t count);
    // Reads the script typed array in place; it stays rooted while attached.
    TechniqueParameter(const std::string& name, Type type, se::Object* typedArray, uint32_t count);
    TechniqueParameter(const std::string& name, Type type, Texture* texture);
    TechniqueParameter(const std::string& name, Type type, const std::vector<Texture*>& textures);
    TechniqueParameter(const TechniqueParameter& other);
    TechniqueParameter& operator=(const TechniqueParameter& other);
    ~TechniqueParameter();

    const std::string& getName() const { return _name; }
    uint64_t getNameHash() const { return _nameHash; }
    Type getType() const { return _type; }
    uint32_t getCount() const { return _count; }
    // Bytes behind getData(): the owned bytes or the attached typed array's.
    uint32_t getBytes() const { return _bytes; }
    void* getValue() const { return _value; }
    uint8_t* getTypedArrayData() const { return _typedArrayData; }
    se::Object* getTypedArray() const { return _typedArray; }
    // What an upload reads: the typed array when one is attached, else the owned value.
    const void* getData() const { return _typedArray != nullptr ? static_cast<const void*>(_typedArrayData) : _value; }

    std::vector<Texture*> getTextureArray() const;
    void setTexture(Texture* texture);
    void setValue(Texture* texture);
    void setTypedArray(se::Object* typedArray);

private:
    void initNumbers(Type type, const void* values, uint32_t count);
    void freeValue();
    void copyValue(const TechniqueParameter& other);
    void attach(se::Object* typedArray, uint8_t* data, uint32_t bytes);

    uint8_t* _typedArrayData = nullptr;
    se::Object* _typedArray = nullptr;
    std::string _name;
    uint64_t _nameHash = 0;
    uint32_t _count = 0;
    Type _type = Type::UNKNOWN;
    void* _value = nullptr;
    uint32_t _bytes = 0;
};

} // namespace renderer
} // namespace engine
