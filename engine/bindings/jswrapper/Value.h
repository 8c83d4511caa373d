/*
 * Declares a value that owns its payload and can be copied and moved like a plain one. Setters
 * release the old content and store the new; readers check the tag and leave it unchanged. The
 * common paths, numbers and booleans above all, stay inline, while strings and objects go out of
 * line because they own something. Every number is kept as a double whatever integer type it came
 * from, so the integer setters and readers are conversions around setNumber and toNumber.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

class Object;
class ScopedObjectRoot;

// Tagged script value: what crosses between native code and the script engine.
class Value final {
public:
    // The order matters: types below Number are the empty ones, and those above Boolean own a
    // string or an object. isNullOrUndefined, reset and the destructor compare against these
    // limits, so a new type has to go on the right side of them.
    enum class Type : uint8_t { Undefined = 0, Null, Number, Boolean, String, Object };

    static const Value Null;
    static const Value Undefined;

    Value() : _type(Type::Undefined), _autoRootUnroot(false) { _u._bits = 0; }
    Value(const Value& v);
    Value(Value&& v) noexcept;
    explicit Value(bool v);
    explicit Value(int8_t v);
    explicit Value(uint8_t v);
    explicit Value(int16_t v);
    explicit Value(uint16_t v);
    explicit Value(int32_t v);
    explicit Value(uint32_t v);
    explicit Value(long v);
    explicit Value(unsigned long v);
    explicit Value(long long v);
    explicit Value(unsigned long long v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(const char* v);
    explicit Value(const std::string& v);
    explicit Value(Object* o, bool autoRootUnroot = false);
    explicit Value(const ScopedObjectRoot& o, bool autoRootUnroot = false);
    ~Value() {
        // Plain types own nothing, so their destruction costs one comparison.
        if (_type > Type::Boolean) changeType(Type::Undefined);
    }

    Value& operator=(const Value& v);
    Value& operator=(Value&& v) noexcept;

    void setUndefined() { reset(Type::Undefined); }
    void setNull() { reset(Type::Null); }
    void setBoolean(bool v) {
        reset(Type::Boolean);
        _u._boolean = v;
    }
    void setInt8(int8_t v) { setNumber(v); }
    void setUint8(uint8_t v) { setNumber(v); }
    void setInt16(int16_t v) { setNumber(v); }
    void setUint16(uint16_t v) { setNumber(v); }
    void setInt32(int32_t v) { setNumber(v); }
    void setUint32(uint32_t v) { setNumber(v); }
    // A double holds integers exactly only up to 2^53: 9007199254740993 is stored as
    // 9007199254740992. The same holds for setUlong.
    void setLong(int64_t v) { setNumber(static_cast<double>(v)); }
    void setUlong(uint64_t v) { setNumber(static_cast<double>(v)); }
    void setFloat(float v) { setNumber(static_cast<double>(v)); }
    void setNumber(double v) {
        if (_type != Type::Number) reset(Type::Number);
        _u._number = v;
    }
    void setString(const char* v);
    void setString(const std::string& v);
    void setString(std::string&& v);
    void setObject(Object* o, bool autoRootUnroot = false);
    void setObject(const ScopedObjectRoot& o, bool autoRootUnroot = false);

    Type getType() const { return _type; }
    bool isUndefined() const { return _type == Type::Undefined; }
    bool isNull() const { return _type == Type::Null; }
    bool isNullOrUndefined() const { return _type < Type::Number; }
    bool isNumber() const { return _type == Type::Number; }
    bool isBoolean() const { return _type == Type::Boolean; }
    bool isString() const { return _type == Type::String; }
    bool isObject() const { return _type == Type::Object; }

    // Readers of another type than their own give a neutral value (0, false,
    // an empty string, null) and assert in debug builds.
    double toNumber() const {
        if (_type == Type::Number) return _u._number;
        return toNumberOther();
    }
    // The narrow readers clamp to 32 bits first and then keep the low bits, so they wrap: 300 read
    // as uint8_t gives 44, and -1 gives 255.
    int8_t toInt8() const { return static_cast<int8_t>(toInt32()); }
    uint8_t toUint8() const { return static_cast<uint8_t>(toInt32()); }
    int16_t toInt16() const { return static_cast<int16_t>(toInt32()); }
    uint16_t toUint16() const { return static_cast<uint16_t>(toInt32()); }
    int32_t toInt32() const;
    uint32_t toUint32() const;
    int64_t toLong() const;
    uint64_t toUlong() const;
    float toFloat() const { return static_cast<float>(toNumber()); }
    bool toBoolean() const;
    const std::string& toString() const;
    std::string toStringForce() const;
    Object* toObject() const;

private:
    // Calls into the out-of-line part only when a string or an object is let
    // go of or a string is made: binding calls switch between the plain types
    // on every argument and return value.
    void reset(Type type) {
        // The payload is left as it was, so a setter of the same type overwrites it in place and a
        // string keeps its buffer.
        if (_type == type) return;
        if (_type > Type::Boolean || type == Type::String) {
            changeType(type);
            return;
        }
        _u._bits = 0;
        _type = type;
    }
    void changeType(Type type);
    double toNumberOther() const;
    void releaseObject();

    // _type says which member is live. _string is owned by this value; _object is held by
    // reference count.
    union {
        bool _boolean;
        double _number;
        std::string* _string;
        Object* _object;
        uint64_t _bits;
    } _u;
    Type _type;
    // True while this value holds a root on _object besides its reference; releasing the object
    // then drops that root too.
    bool _autoRootUnroot;
};

using ValueArray = std::vector<Value>;
extern const ValueArray EmptyValueArray;

} // namespace se
