/*
 * Holds one script value as a tag plus a union of payloads, and moves it from one kind to another.
 * Setters and assignments first bring the tag to the new kind, which releases what the old kind
 * owned, and then write the payload; a string owns a heap text, an object holds a counted
 * reference and, if asked, a root. Texts are recycled through one spare per thread, which is why
 * strings are made and released only through the pair of helpers below. Readers convert on the way
 * out, and integer readers clamp instead of overflowing.
 */
#include "engine/bindings/jswrapper/Value.h"

#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/Object.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace se {

// No constructor yields null directly, as the default one gives Undefined, so the constant is
// built by a setter before it turns const.
const Value Value::Null = [] {
    Value v;
    v.setNull();
    return v;
}();
const Value Value::Undefined;
const ValueArray EmptyValueArray;

// The constructors delegate to the default one first: the assignment or setter that follows reads
// the old tag to decide what to release, and must find Undefined there, not unset memory.
Value::Value(const Value& v) : Value() { *this = v; }
Value::Value(Value&& v) noexcept : Value() { *this = std::move(v); }
Value::Value(bool v) : Value() { setBoolean(v); }
Value::Value(int8_t v) : Value() { setInt8(v); }
Value::Value(uint8_t v) : Value() { setUint8(v); }
Value::Value(int16_t v) : Value() { setInt16(v); }
Value::Value(uint16_t v) : Value() { setUint16(v); }
Value::Value(int32_t v) : Value() { setInt32(v); }
Value::Value(uint32_t v) : Value() { setUint32(v); }
Value::Value(long v) : Value() { setLong(v); }
Value::Value(unsigned long v) : Value() { setUlong(v); }
Value::Value(long long v) : Value() { setLong(v); }
Value::Value(unsigned long long v) : Value() { setUlong(v); }
Value::Value(float v) : Value() { setFloat(v); }
Value::Value(double v) : Value() { setNumber(v); }
Value::Value(const char* v) : Value() { setString(v); }
Value::Value(const std::string& v) : Value() { setString(v); }
Value::Value(Object* o, bool autoRootUnroot) : Value() { setObject(o, autoRootUnroot); }
Value::Value(const ScopedObjectRoot& o, bool autoRootUnroot) : Value() { setObject(o, autoRootUnroot); }

// Unroots before giving up the reference, since the decRef may destroy the object. A null pointer
// is accepted: it is the state right after a change to Type::Object and after a move out. The tag
// stays Object, so the caller has to store a new pointer or change the tag.
void Value::releaseObject() {
    if (_u._object != nullptr) {
        if (_autoRootUnroot) _u._object->unroot();
        _u._object->decRef();
    }
    _u._object = nullptr;
    _autoRootUnroot = false;
}

namespace {

// Each thread keeps one released short text for its next string value, so a
// script call with a text argument allocates none for it. The keeper frees
// it when the thread ends; values released after that free their own.
constexpr size_t kSpareCapacity = 64;
// Plain types without destructors, so a value destroyed late in the thread's exit can still read
// both.
thread_local std::string* t_spare = nullptr;
thread_local bool t_spareClosed = false;

struct SpareKeeper {
    ~SpareKeeper() {
        delete t_spare;
        t_spare = nullptr;
        t_spareClosed = true;
    }
};

// The spare was cleared when it was given back, so either way the caller gets an empty text.
// Taking it empties the slot: a second string alive at the same time gets its own allocation.
std::string* takeText() {
    std::string* text = t_spare;
    if (text == nullptr) return new std::string();
    t_spare = nullptr;
    return text;
}

void giveBackText(std::string* text) {
    // The capacity counts, not the length: a text that once grew to 100 bytes is freed even if it
    // now holds three, so the slot pins little memory.
    if (t_spare != nullptr || t_spareClosed || text->capacity() > kSpareCapacity) {
        delete text;
        return;
    }
    // Constructed the first time a text is kept, which registers its destructor for this thread.
    // The closed check above keeps later calls from reaching it once it is destroyed.
    static thread_local SpareKeeper keeper;
    text->clear();
    t_spare = text;
}

} // namespace

void Value::changeType(Type type) {
    if (_type == Type::Object) {
        releaseObject();
    } else if (_type == Type::String) {
        giveBackText(_u._string);
    }
    // Makes the object pointer null after a change to Object, which setObject and releaseObject
    // rely on to see that nothing is held yet.
    _u._bits = 0;
    if (type == Type::String) _u._string = takeText();
    _type = type;
}

Value& Value::operator=(const Value& v) {
    if (this == &v) return *this;
    // Between equal types this does nothing, so a string keeps its buffer for the new text and an
    // object stays held until setObject has taken the new one.
    reset(v._type);
    switch (_type) {
        case Type::Number: _u._number = v._u._number; break;
        case Type::Boolean: _u._boolean = v._u._boolean; break;
        case Type::String: *_u._string = *v._u._string; break;
        case Type::Object: setObject(v._u._object, v._autoRootUnroot); break;
        default: break;
    }
    return *this;
}

Value& Value::operator=(Value&& v) noexcept {
    if (this == &v) return *this;
    reset(v._type);
    switch (_type) {
        case Type::Number: _u._number = v._u._number; break;
        case Type::Boolean: _u._boolean = v._u._boolean; break;
        case Type::String: *_u._string = std::move(*v._u._string); break;
        // Takes over the source's reference and root without touching the counts. The source
        // pointer must be null before the reset below, or that reset would release what was just
        // taken.
        case Type::Object:
            releaseObject();
            _u._object = v._u._object;
            _autoRootUnroot = v._autoRootUnroot;
            v._u._object = nullptr;
            v._autoRootUnroot = false;
            break;
        default: break;
    }
    v.reset(Type::Undefined);
    return *this;
}

void Value::setString(const char* v) {
    if (v == nullptr) {
        setNull();
        return;
    }
    reset(Type::String);
    *_u._string = v;
}

void Value::setString(const std::string& v) {
    reset(Type::String);
    *_u._string = v;
}

void Value::setString(std::string&& v) {
    reset(Type::String);
    *_u._string = std::move(v);
}

// Null turns the value into script null. For the object already held only the root is adjusted:
// setting it again with autoRootUnroot true on an unrooted value adds one root and no reference.
void Value::setObject(Object* o, bool autoRootUnroot) {
    if (o == nullptr) {
        setNull();
        return;
    }
    if (_type != Type::Object) reset(Type::Object);
    if (_u._object == o) {
        if (_autoRootUnroot && !autoRootUnroot) {
            o->unroot();
        } else if (!_autoRootUnroot && autoRootUnroot) {
            o->root();
        }
        _autoRootUnroot = autoRootUnroot;
        return;
    }
    // Take the new object before letting go of the old one: the old one may
    // be what keeps the new one alive.
    o->incRef();
    if (autoRootUnroot) o->root();
    // Still reads the old flag to decide whether to unroot, so the new flag is stored only
    // afterwards.
    releaseObject();
    _u._object = o;
    _autoRootUnroot = autoRootUnroot;
}

void Value::setObject(const ScopedObjectRoot& o, bool autoRootUnroot) { setObject(o.get(), autoRootUnroot); }

// Booleans convert without an assertion, true to 1 and false to 0.
double Value::toNumberOther() const {
    if (_type == Type::Boolean) return _u._boolean ? 1.0 : 0.0;
    assert(false && "se::Value::toNumber on a value that is not a number");
    return 0.0;
}

namespace {
// Drops the fraction and clamps to the range of I: for int32_t, -3.7 gives -3 and 4e9 gives
// 2147483647; for uint32_t, -1 gives 0 and does not wrap. NaN gives 0.
template <typename I>
I saturate(double d) {
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    // The upper limit as a double rounds up for 64-bit types, so compare >=.
    if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    // The cast is defined only inside the range of I, which the two checks above ensure.
    return static_cast<I>(d);
}
} // namespace

int32_t Value::toInt32() const { return saturate<int32_t>(toNumber()); }
uint32_t Value::toUint32() const { return saturate<uint32_t>(toNumber()); }
int64_t Value::toLong() const { return saturate<int64_t>(toNumber()); }
uint64_t Value::toUlong() const { return saturate<uint64_t>(toNumber()); }

bool Value::toBoolean() const {
    if (_type == Type::Boolean) return _u._boolean;
    assert(false && "se::Value::toBoolean on a value that is not a boolean");
    return false;
}

const std::string& Value::toString() const {
    if (_type == Type::String) return *_u._string;
    assert(false && "se::Value::toString on a value that is not a string");
    // Static, because the caller receives a reference that must outlive the call.
    static const std::string empty;
    return empty;
}

Object* Value::toObject() const {
    if (_type == Type::Object) return _u._object;
    assert(false && "se::Value::toObject on a value that is not an object");
    return nullptr;
}

std::string Value::toStringForce() const {
    switch (_type) {
        case Type::Undefined: return "undefined";
        case Type::Null: return "null";
        case Type::Boolean: return _u._boolean ? "true" : "false";
        case Type::String: return *_u._string;
        case Type::Object: return _u._object->toString();
        case Type::Number: {
            double d = _u._number;
            // NaNs of either sign print the same.
            if (std::isnan(d)) return "nan";
            char buf[32];
            // 17 significant digits are enough to read the same double back, at the price of
            // output such as 0.10000000000000001 for 0.1. The longest result has 24 characters, so
            // the buffer holds it.
            std::snprintf(buf, sizeof(buf), "%.17g", d);
            return buf;
        }
    }
    return std::string();
}

} // namespace se
