/*
 * Implements a tagged value that keeps scalars in an 8-byte union and strings or containers behind
 * pointers it owns. The type tag decides which union member is live, so reading, copying,
 * comparing and freeing all switch on it. Changes of type pass through clear(), which frees the
 * old payload, and heap types then get an empty object from reset() before contents are assigned.
 * Moves hand over the raw bits, while copies duplicate the whole tree of nested values. The
 * as...() conversions leave the value unchanged and give zero, false or empty text for types they
 * cannot convert.
 */
#include "engine/foundation/Value.h"

#include "engine/foundation/StringUtils.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <sstream>
#include <utility>

namespace engine {

const Value Value::Null;

namespace {

// Truncates toward zero and saturates at the limits of T; NaN gives 0.
template <typename T>
T saturate(double d) {
    // Tested first because NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(d)) {
        return 0;
    }
    // Casting an out-of-range double is undefined, so the limits are compared as doubles, which
    // hold 32-bit limits exactly. With T = int, 3e9 gives 2147483647; with T = unsigned int, -5.0
    // gives 0.
    if (d <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (d >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(d);
}

// Same keys with equal values. Sizes first: a map is not equal to a larger
// one that merely contains it.
template <typename Map>
bool sameEntries(const Map& left, const Map& right) {
    if (left.size() != right.size()) {
        return false;
    }
    for (const auto& kv : left) {
        auto it = right.find(kv.first);
        // The comparison uses Value's own operator, so nested containers are compared to their
        // full depth.
        if (it == right.end() || it->second != kv.second) {
            return false;
        }
    }
    return true;
}

} // namespace

Value::Value() : _type(Type::NONE) { _field.raw = 0; }

Value::Value(unsigned char v) : _type(Type::BYTE) {
    _field.raw = 0;
    _field.byteVal = v;
}

Value::Value(int v) : _type(Type::INTEGER) {
    _field.raw = 0;
    _field.intVal = v;
}

Value::Value(unsigned int v) : _type(Type::UNSIGNED) {
    _field.raw = 0;
    _field.unsignedVal = v;
}

Value::Value(float v) : _type(Type::FLOAT) {
    _field.raw = 0;
    _field.floatVal = v;
}

Value::Value(double v) : _type(Type::DOUBLE) {
    _field.raw = 0;
    _field.doubleVal = v;
}

Value::Value(bool v) : _type(Type::BOOLEAN) {
    _field.raw = 0;
    _field.boolVal = v;
}

// The tag must be NONE and the bits zero before reset(), because reset() calls clear(), which
// would otherwise act on an uninitialised tag and pointer. The string, vector and map constructors
// below rely on the same order. A null pointer leaves the new string empty.
Value::Value(const char* v) : _type(Type::NONE) {
    _field.raw = 0;
    reset(Type::STRING);
    if (v != nullptr) {
        *_field.strVal = v;
    }
}

Value::Value(const std::string& v) : _type(Type::NONE) {
    _field.raw = 0;
    reset(Type::STRING);
    *_field.strVal = v;
}

Value::Value(const ValueVector& v) : _type(Type::NONE) {
    _field.raw = 0;
    reset(Type::VECTOR);
    *_field.vectorVal = v;
}

Value::Value(const ValueMap& v) : _type(Type::NONE) {
    _field.raw = 0;
    reset(Type::MAP);
    *_field.mapVal = v;
}

Value::Value(const ValueMapIntKey& v) : _type(Type::NONE) {
    _field.raw = 0;
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = v;
}

// Starts as NONE so that the assignment has nothing to free and allocates its own storage for a
// heap type.
Value::Value(const Value& other) : _type(Type::NONE) {
    _field.raw = 0;
    *this = other;
}

Value::Value(Value&& other) noexcept : _type(Type::NONE) {
    _field.raw = 0;
    *this = std::move(other);
}

Value::~Value() { clear(); }

Value& Value::operator=(const Value& other) {
    if (this == &other) {
        return *this;
    }
    // Storage of a matching type is kept and overwritten; otherwise the old payload is freed and,
    // for a heap type, an empty object is allocated. The pointer cases below can therefore
    // dereference both sides.
    reset(other._type);
    switch (other._type) {
        case Type::BYTE: _field.byteVal = other._field.byteVal; break;
        case Type::INTEGER: _field.intVal = other._field.intVal; break;
        case Type::UNSIGNED: _field.unsignedVal = other._field.unsignedVal; break;
        case Type::FLOAT: _field.floatVal = other._field.floatVal; break;
        case Type::DOUBLE: _field.doubleVal = other._field.doubleVal; break;
        case Type::BOOLEAN: _field.boolVal = other._field.boolVal; break;
        case Type::STRING: *_field.strVal = *other._field.strVal; break;
        case Type::VECTOR: *_field.vectorVal = *other._field.vectorVal; break;
        case Type::MAP:
            // The load factor is taken over before the entries, so the table is filled under the
            // source's limit.
            _field.mapVal->max_load_factor(other._field.mapVal->max_load_factor());
            *_field.mapVal = *other._field.mapVal;
            break;
        case Type::INT_KEY_MAP:
            _field.intKeyMapVal->max_load_factor(other._field.intKeyMapVal->max_load_factor());
            *_field.intKeyMapVal = *other._field.intKeyMapVal;
            break;
        case Type::NONE: break;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    clear();
    // The raw copy carries whichever member is live, pointers included, so nothing is allocated.
    // The source must then become NONE, or both values would delete the same object.
    _field.raw = other._field.raw;
    _type = other._type;
    other._field.raw = 0;
    other._type = Type::NONE;
    return *this;
}

Value& Value::operator=(int v) {
    // Only a change of type needs clear(), which frees a heap payload and zeroes the union before
    // the smaller member is written. The other scalar assignments follow the same pattern.
    if (_type != Type::INTEGER) {
        clear();
        _type = Type::INTEGER;
    }
    _field.intVal = v;
    return *this;
}

Value& Value::operator=(unsigned int v) {
    if (_type != Type::UNSIGNED) {
        clear();
        _type = Type::UNSIGNED;
    }
    _field.unsignedVal = v;
    return *this;
}

Value& Value::operator=(double v) {
    if (_type != Type::DOUBLE) {
        clear();
        _type = Type::DOUBLE;
    }
    _field.doubleVal = v;
    return *this;
}

Value& Value::operator=(bool v) {
    if (_type != Type::BOOLEAN) {
        clear();
        _type = Type::BOOLEAN;
    }
    _field.boolVal = v;
    return *this;
}

Value& Value::operator=(const std::string& v) {
    reset(Type::STRING);
    *_field.strVal = v;
    return *this;
}

Value& Value::operator=(const char* v) {
    reset(Type::STRING);
    if (v != nullptr) {
        *_field.strVal = v;
    } else {
        // Needed because reset() keeps the old text when the value is already a string; null has
        // to end as an empty string, not as the previous one.
        _field.strVal->clear();
    }
    return *this;
}

bool Value::operator==(const Value& v) const {
    // Besides saving work, this makes a value holding NaN equal to itself, although two separate
    // NaN values compare unequal below.
    if (this == &v) {
        return true;
    }
    // No conversion takes place: INTEGER 1 and DOUBLE 1.0 are different.
    if (v._type != _type) {
        return false;
    }
    switch (_type) {
        case Type::NONE: return true;
        case Type::BYTE: return v._field.byteVal == _field.byteVal;
        case Type::INTEGER: return v._field.intVal == _field.intVal;
        case Type::UNSIGNED: return v._field.unsignedVal == _field.unsignedVal;
        case Type::BOOLEAN: return v._field.boolVal == _field.boolVal;
        case Type::STRING: return *v._field.strVal == *_field.strVal;
        // The tolerance is absolute, not scaled to the operands. Near 1.0f it accepts the next
        // larger float, but near 1000.0f neighbouring floats lie about 0.00006 apart, so only
        // identical ones match.
        case Type::FLOAT: return std::fabs(v._field.floatVal - _field.floatVal) <= FLT_EPSILON;
        case Type::DOUBLE: return std::fabs(v._field.doubleVal - _field.doubleVal) <= DBL_EPSILON;
        case Type::VECTOR: return *v._field.vectorVal == *_field.vectorVal;
        case Type::MAP: return sameEntries(*_field.mapVal, *v._field.mapVal);
        case Type::INT_KEY_MAP: return sameEntries(*_field.intKeyMapVal, *v._field.intKeyMapVal);
    }
    return false;
}

// Numbers and text keep just their low eight bits: INTEGER 300 gives 44 and -1 gives 255. Floating
// values saturate to int first and are then cut the same way, so 300.7 also gives 44.
unsigned char Value::asByte() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return static_cast<unsigned char>(_field.intVal);
        case Type::UNSIGNED: return static_cast<unsigned char>(_field.unsignedVal);
        case Type::FLOAT: return static_cast<unsigned char>(saturate<int>(_field.floatVal));
        case Type::DOUBLE: return static_cast<unsigned char>(saturate<int>(_field.doubleVal));
        case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
        case Type::STRING: return static_cast<unsigned char>(atoi(_field.strVal->c_str()));
        default: return 0;
    }
}

// Floating values are truncated and saturated, so -3.9 gives -3. Text is read up to the first
// character that is not part of a number: "12abc" gives 12 and "abc" gives 0.
int Value::asInt() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return _field.intVal;
        case Type::UNSIGNED: return static_cast<int>(_field.unsignedVal);
        case Type::FLOAT: return saturate<int>(_field.floatVal);
        case Type::DOUBLE: return saturate<int>(_field.doubleVal);
        case Type::BOOLEAN: return _field.boolVal ? 1 : 0;
        case Type::STRING: return atoi(_field.strVal->c_str());
        default: return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal;
        case Type::INTEGER: return static_cast<unsigned int>(_field.intVal);
        case Type::UNSIGNED: return _field.unsignedVal;
        case Type::FLOAT: return saturate<unsigned int>(_field.floatVal);
        case Type::DOUBLE: return saturate<unsigned int>(_field.doubleVal);
        case Type::BOOLEAN: return _field.boolVal ? 1u : 0u;
        case Type::STRING: return static_cast<unsigned int>(strtoul(_field.strVal->c_str(), nullptr, 10));
        default: return 0;
    }
}

// Every type's float is its double rounded once: the doubles are exact.
float Value::asFloat() const { return static_cast<float>(asDouble()); }

// Byte, 32-bit integer and float payloads all fit a double without rounding, which asFloat()
// relies on.
double Value::asDouble() const {
    switch (_type) {
        case Type::BYTE: return static_cast<double>(_field.byteVal);
        case Type::INTEGER: return static_cast<double>(_field.intVal);
        case Type::UNSIGNED: return static_cast<double>(_field.unsignedVal);
        case Type::FLOAT: return static_cast<double>(_field.floatVal);
        case Type::DOUBLE: return _field.doubleVal;
        case Type::BOOLEAN: return _field.boolVal ? 1.0 : 0.0;
        case Type::STRING: return utils::atof(_field.strVal->c_str());
        default: return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
        case Type::BYTE: return _field.byteVal != 0;
        case Type::INTEGER: return _field.intVal != 0;
        case Type::UNSIGNED: return _field.unsignedVal != 0;
        case Type::FLOAT: return _field.floatVal != 0.0f;
        case Type::DOUBLE: return _field.doubleVal != 0.0;
        case Type::BOOLEAN: return _field.boolVal;
        // Only these two exact spellings are false; "0.0" and "False" count as true.
        case Type::STRING: return !(*_field.strVal == "0" || *_field.strVal == "false");
        // Containers land here too, so even a filled vector or map is false.
        default: return false;
    }
}

std::string Value::asString() const {
    if (_type == Type::STRING) {
        return *_field.strVal;
    }
    std::stringstream ret;
    switch (_type) {
        // Streaming an unsigned char writes the character itself, so 65 comes out as "A" and not
        // as digits.
        case Type::BYTE: ret << _field.byteVal; break;
        case Type::INTEGER: ret << _field.intVal; break;
        case Type::UNSIGNED: ret << _field.unsignedVal; break;
        // Fixed notation keeps trailing zeros: 0.5f becomes "0.5000000", and a double gets 16
        // decimals.
        case Type::FLOAT: ret << std::fixed << std::setprecision(7) << _field.floatVal; break;
        case Type::DOUBLE: ret << std::fixed << std::setprecision(16) << _field.doubleVal; break;
        case Type::BOOLEAN: ret << (_field.boolVal ? "true" : "false"); break;
        default: break;
    }
    return ret.str();
}

// Deleting a container destroys its elements, whose destructors call clear() in turn, so a whole
// tree is released. Ending at NONE with zero bits makes a repeated call harmless.
void Value::clear() {
    switch (_type) {
        case Type::STRING: delete _field.strVal; break;
        case Type::VECTOR: delete _field.vectorVal; break;
        case Type::MAP: delete _field.mapVal; break;
        case Type::INT_KEY_MAP: delete _field.intKeyMapVal; break;
        default: break;
    }
    _field.raw = 0;
    _type = Type::NONE;
}

// Leaves the value with the given type, but contents survive if it already had that type: callers
// wanting an empty value must call clear() first. After a change, scalars read as zero or false
// and heap types are empty.
void Value::reset(Type type) {
    if (_type == type) {
        return;
    }
    clear();
    switch (type) {
        case Type::STRING: _field.strVal = new std::string(); break;
        case Type::VECTOR: _field.vectorVal = new ValueVector(); break;
        case Type::MAP: _field.mapVal = new ValueMap(); break;
        case Type::INT_KEY_MAP: _field.intKeyMapVal = new ValueMapIntKey(); break;
        default: break;
    }
    // The tag is set last, so if an allocation throws, the value stays NONE and its destructor has
    // no pointer to delete.
    _type = type;
}

} // namespace engine
