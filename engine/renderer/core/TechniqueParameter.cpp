/*
 * Stores one uniform value whose shape follows from `_type` and `_count`. For texture types
 * `_value` is the texture itself when the count is 1 and a malloc'ed array of pointers when it is
 * larger; for other types it is a malloc'ed block of numbers. A script typed array is held beside
 * it and takes precedence in getData(). The constructors and copyValue() acquire these resources,
 * and freeValue() gives them back. It reads type and count to decide how, so both may change only
 * after it has run.
 */
#include "engine/renderer/core/TechniqueParameter.h"

#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/Object.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/foundation/Log.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace engine {
namespace renderer {

namespace {

// A plain cast would wrap where size_t has 64 bits: a length of exactly 4 GiB would become 0.
uint32_t clampBytes(size_t bytes) {
    return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(bytes);
}

} // namespace

bool TechniqueParameter::isIntType(Type type) {
    return type == Type::INT || type == Type::INT2 || type == Type::INT3 || type == Type::INT4;
}

bool TechniqueParameter::isFloatType(Type type) {
    switch (type) {
        case Type::FLOAT:
        case Type::FLOAT2:
        case Type::FLOAT3:
        case Type::FLOAT4:
        case Type::MAT2:
        case Type::MAT3:
        case Type::MAT4:
        case Type::COLOR3:
        case Type::COLOR4: return true;
        default: return false;
    }
}

uint8_t TechniqueParameter::elementCountOf(Type type) {
    switch (type) {
        case Type::INT:
        case Type::FLOAT: return 1;
        case Type::INT2:
        case Type::FLOAT2: return 2;
        case Type::INT3:
        case Type::FLOAT3:
        case Type::COLOR3: return 3;
        case Type::INT4:
        case Type::FLOAT4:
        case Type::MAT2:
        case Type::COLOR4: return 4;
        case Type::MAT3: return 9;
        case Type::MAT4: return 16;
        default: return 0;
    }
}

TechniqueParameter::TechniqueParameter() = default;

TechniqueParameter::TechniqueParameter(const std::string& name, Type type)
    : _name(name), _nameHash(hashName(name)), _count(1), _type(type) {
    if (isTextureType(type) || type == Type::UNKNOWN) return;
    const uint32_t bytes = elementCountOf(type) * 4u;
    // Catches type codes outside the enum, for which elementCountOf() returns 0.
    if (bytes == 0) return;
    // Zero bytes read as 0 and as 0.0f alike, so one call serves integer and float types.
    _value = std::calloc(bytes, 1);
    if (_value == nullptr) return;
    // Set only once the memory exists, so a failed allocation leaves a size of 0 with the null
    // value.
    _bytes = bytes;
    if (type == Type::COLOR4) static_cast<float*>(_value)[3] = 1.0f;
}

TechniqueParameter::TechniqueParameter(const std::string& name, Type type, const int32_t* values, uint32_t count)
    : _name(name), _nameHash(hashName(name)), _count(count), _type(type) {
    if (!isIntType(type)) {
        // The parameter keeps its name, type and count, but holds no data.
        engine::log("W/renderer (139): This constructor only supports INT/INT2/INT3/INT4.");
        return;
    }
    initNumbers(type, values, count);
}

TechniqueParameter::TechniqueParameter(const std::string& name, Type type, const float* values, uint32_t count)
    : _name(name), _nameHash(hashName(name)), _count(count), _type(type) {
    if (!isFloatType(type)) {
        engine::log("W/renderer (191): This constructor only supports "
                    "FLAOT/FLOAT2/FLOAT3/FLOAT4/MAT2/MAT3/MAT4/COLOR3/COLOR4.");
        return;
    }
    initNumbers(type, values, count);
}

void TechniqueParameter::initNumbers(Type type, const void* values, uint32_t count) {
    if (values == nullptr) return;
    // Computed in 64 bits so that a large count cannot wrap into a small allocation. Three FLOAT4
    // elements take 3 * 4 * 4 = 48 bytes; a total that does not fit `_bytes` stores nothing.
    const uint64_t bytes = static_cast<uint64_t>(count) * elementCountOf(type) * 4u;
    if (bytes == 0 || bytes > std::numeric_limits<uint32_t>::max()) return;
    _value = std::malloc(static_cast<size_t>(bytes));
    if (_value == nullptr) return;
    std::memcpy(_value, values, static_cast<size_t>(bytes));
    _bytes = static_cast<uint32_t>(bytes);
}

TechniqueParameter::TechniqueParameter(const std::string& name, Type type, se::Object* typedArray, uint32_t count)
    : _name(name), _nameHash(hashName(name)), _count(count), _type(type) {
    se::ScriptEngine::getInstance()->clearException();
    // Stays open until the constructor returns, so it covers the script calls made by
    // setTypedArray().
    se::AutoHandleScope scope;
    setTypedArray(typedArray);
}

TechniqueParameter::TechniqueParameter(const std::string& name, Type type, Texture* texture)
    : _name(name), _nameHash(hashName(name)), _count(1), _type(type) {
    // Only texture types release what `_value` holds as textures.
    if (texture == nullptr || !isTextureType(type)) return;
    texture->retain();
    _value = texture;
}

TechniqueParameter::TechniqueParameter(const std::string& name, Type type, const std::vector<Texture*>& textures)
    : _name(name), _nameHash(hashName(name)), _count(static_cast<uint32_t>(textures.size())), _type(type) {
    if (textures.empty() || !isTextureType(type)) return;
    if (_count == 1) {
        // A count of 1 means `_value` is the texture itself.
        if (textures[0] != nullptr) textures[0]->retain();
        _value = textures[0];
        return;
    }
    auto** array = static_cast<Texture**>(std::malloc(sizeof(Texture*) * textures.size()));
    if (array == nullptr) return;
    for (size_t i = 0; i < textures.size(); ++i) {
        // Null entries keep their place, so indices match the caller's list; retaining and
        // releasing skip them.
        array[i] = textures[i];
        if (array[i] != nullptr) array[i]->retain();
    }
    _value = array;
}

TechniqueParameter::TechniqueParameter(const TechniqueParameter& other) { copyValue(other); }

TechniqueParameter& TechniqueParameter::operator=(const TechniqueParameter& other) {
    // On self-assignment freeValue() would destroy the very value that copyValue() is about to
    // read.
    if (this != &other) {
        // A texture or array both hold survives: other keeps its own reference.
        freeValue();
        copyValue(other);
    }
    return *this;
}

TechniqueParameter::~TechniqueParameter() { freeValue(); }

std::vector<Texture*> TechniqueParameter::getTextureArray() const {
    std::vector<Texture*> out;
    if (!isTextureType(_type) || _count == 0) return out;
    if (_count == 1) {
        // A single slot yields one entry even when it is null, whereas a longer list without an
        // array yields an empty vector.
        out.push_back(static_cast<Texture*>(_value));
    } else if (_value != nullptr) {
        auto** array = static_cast<Texture**>(_value);
        out.assign(array, array + _count);
    }
    return out;
}

void TechniqueParameter::setTexture(Texture* texture) {
    if (static_cast<void*>(texture) == _value) return;
    // Retained before the old value goes, because the texture may be an entry of the list held
    // here, and this parameter's reference may be the last one.
    if (texture != nullptr) texture->retain();
    // Must come before the new type and count are set: if a block of floats were already labelled
    // TEXTURE_2D, freeValue() would call release() on it.
    freeValue();
    _value = texture;
    _count = 1;
    _type = Type::TEXTURE_2D;
}

void TechniqueParameter::setValue(Texture* texture) {
    // Cube textures are turned away here too; setTexture() instead accepts a parameter of any type
    // and makes it TEXTURE_2D.
    if (_type != Type::TEXTURE_2D) {
        engine::log("D/renderer (413): Not support Parameter::setValue with type : %d", static_cast<int>(_type));
        return;
    }
    setTexture(texture);
}

void TechniqueParameter::setTypedArray(se::Object* typedArray) {
    // Null does not detach the current array. Passing the attached array again does not re-read
    // its pointer and length.
    if (typedArray == nullptr || typedArray == _typedArray) return;
    uint8_t* data = nullptr;
    size_t length = 0;
    typedArray->getTypedArrayData(&data, &length);
    attach(typedArray, data, clampBytes(length));
}

// Rooting keeps the garbage collector from taking the script object while `_typedArrayData` points
// into its memory, and the reference keeps the native wrapper. An owned `_value` is left alone,
// but `_bytes` now describes the array.
void TechniqueParameter::attach(se::Object* typedArray, uint8_t* data, uint32_t bytes) {
    typedArray->root();
    typedArray->incRef();
    if (_typedArray != nullptr) {
        // unroot() comes first, since decRef() may destroy the wrapper.
        _typedArray->unroot();
        _typedArray->decRef();
    }
    _typedArray = typedArray;
    _typedArrayData = data;
    _bytes = bytes;
}

// Drops the owned value and the typed array, leaving name, type and count in place. Pointers are
// nulled, so a second call does nothing.
void TechniqueParameter::freeValue() {
    if (_value != nullptr) {
        if (isTextureType(_type) && _count == 1) {
            static_cast<Texture*>(_value)->release();
        } else if (isTextureType(_type) && _count > 1) {
            auto** array = static_cast<Texture**>(_value);
            for (uint32_t i = 0; i < _count; ++i)
                if (array[i] != nullptr) array[i]->release();
            std::free(array);
        } else {
            std::free(_value);
        }
        _value = nullptr;
        if (_typedArray == nullptr) _bytes = 0;
    }
    if (_typedArray != nullptr) {
        _typedArray->unroot();
        _typedArray->decRef();
        _typedArray = nullptr;
        _typedArrayData = nullptr;
        _bytes = 0;
    }
}

// Overwrites `_value` without releasing it, so the object must hold nothing: it is either newly
// constructed or has just been through freeValue().
void TechniqueParameter::copyValue(const TechniqueParameter& other) {
    _name = other._name;
    _type = other._type;
    _count = other._count;
    // Stays 0 unless a typed array is attached or the numbers are really copied.
    _bytes = 0;
    _nameHash = other._nameHash;
    if (_count == 0) return;
    if (isTextureType(_type)) {
        if (_count == 1) {
            _value = other._value;
            if (_value != nullptr) static_cast<Texture*>(_value)->retain();
        } else if (other._value != nullptr) {
            auto** array = static_cast<Texture**>(std::malloc(sizeof(Texture*) * _count));
            if (array == nullptr) return;
            // The copy gets its own array but shares the textures, so each one needs another
            // reference for the second freeValue().
            std::memcpy(array, other._value, sizeof(Texture*) * _count);
            for (uint32_t i = 0; i < _count; ++i)
                if (array[i] != nullptr) array[i]->retain();
            _value = array;
        }
        return;
    }
    if (other._typedArray != nullptr) {
        // The script array is shared, not duplicated: what a script writes into it later shows in
        // both parameters. Numbers the source may own besides are not copied.
        attach(other._typedArray, other._typedArrayData, other._bytes);
        return;
    }
    if (other._value == nullptr || other._bytes == 0) return;
    _value = std::malloc(other._bytes);
    if (_value == nullptr) return;
    std::memcpy(_value, other._value, other._bytes);
    _bytes = other._bytes;
}

} // namespace renderer
} // namespace engine
