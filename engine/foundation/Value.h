/*
 * Declares a variant type whose containers hold further values of the same type, giving JSON-like
 * trees. The tag names the live union member, and the value owns whatever a pointer member refers
 * to. Callers test the type before using container accessors, whereas the scalar and string
 * conversions accept every type.
 */
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// Declared ahead because the container aliases name it as their element while it is still
// incomplete; the union therefore holds pointers to containers.
class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// A tagged value: one scalar, one string or one container of further values. Copies are deep.
class Value {
public:
    enum class Type : int32_t {
        NONE = 0,
        BYTE,
        INTEGER,
        UNSIGNED,
        FLOAT,
        DOUBLE,
        BOOLEAN,
        STRING,
        VECTOR,
        MAP,
        INT_KEY_MAP,
    };

    static const Value Null;

    Value();
    // Being explicit, this is skipped in implicit conversions, where an unsigned char promotes to
    // int and becomes an INTEGER.
    explicit Value(unsigned char v);
    Value(int v);
    explicit Value(unsigned int v);
    Value(float v);
    Value(double v);
    Value(bool v);
    // Without this overload a string literal would convert to bool in preference to std::string.
    Value(const char* v);
    Value(const std::string& v);
    Value(const ValueVector& v);
    Value(const ValueMap& v);
    Value(const ValueMapIntKey& v);
    Value(const Value& other);
    // With noexcept, a growing std::vector moves its elements instead of copying them deeply.
    Value(Value&& other) noexcept;
    ~Value();

    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(int v);
    Value& operator=(unsigned int v);
    // Also takes float arguments, which promote to double: assigning 1.0f stores a DOUBLE, while
    // constructing from 1.0f stores a FLOAT.
    Value& operator=(double v);
    Value& operator=(bool v);
    Value& operator=(const std::string& v);
    Value& operator=(const char* v);

    bool operator==(const Value& v) const;
    bool operator!=(const Value& v) const { return !(*this == v); }

    unsigned char asByte() const;
    int asInt() const;
    unsigned int asUnsignedInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // Container access without a type test: callers check getType() first.
    ValueVector& asValueVector() { return *_field.vectorVal; }
    const ValueVector& asValueVector() const { return *_field.vectorVal; }
    ValueMap& asValueMap() { return *_field.mapVal; }
    const ValueMap& asValueMap() const { return *_field.mapVal; }
    const ValueMapIntKey& asIntKeyMap() const { return *_field.intKeyMapVal; }

    bool isNull() const { return _type == Type::NONE; }
    Type getType() const { return _type; }

    void clear();
    void reset(Type type);

private:
    union {
        unsigned char byteVal;
        int intVal;
        unsigned int unsignedVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
        // Overlays the other members, so one assignment zeroes or transfers the payload whatever
        // its type.
        uint64_t raw;
    } _field;
    Type _type;
};

} // namespace engine
