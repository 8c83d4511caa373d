/*
 * Converts between script values and native scalars, strings, vectors, tagged engine values and
 * byte buffers. On the way in, the scalar converters test the script type and write through a
 * pointer, while seval_to_value, seval_to_valuemap and seval_to_valuevector call one another to
 * walk nested data. There a nested value that fails to convert ends the walk, and the false
 * travels up through the enclosing containers. On the way out, value_to_seval switches on the
 * native type and recurses through the vector and map converters.
 */
#include "engine/bindings/manual/jsb_conversions.h"

#include "engine/bindings/jswrapper/SeApi.h"

#include <cmath>
#include <cstdio>

namespace {

// Integer readings accept numbers and booleans; everything else gives 0.
template <typename T, T (se::Value::*Read)() const>
bool toInteger(const se::Value& v, T* ret) {
    // Read is a member pointer fixed at compile time, so the narrowing is whatever that se::Value
    // method does. Strings are not parsed: "5" takes the default branch, giving 0 and false.
    switch (v.getType()) {
        case se::Value::Type::Number: *ret = (v.*Read)(); return true;
        case se::Value::Type::Boolean: *ret = v.toBoolean() ? 1 : 0; return true;
        default: *ret = 0; return false;
    }
}

// Appends the array's elements to `ret` through `convert`, which receives the vector itself and
// pushes at most what it accepts. Nothing is cleared on entry, so a vector holding two items and
// an array of three ends with five. A failure clears everything, including the items the caller
// had put there.
template <typename T, typename Convert>
bool arrayToVector(const se::Value& v, std::vector<T>* ret, Convert convert) {
    se::Object* arr = v.toObject();
    uint32_t len = 0;
    // An array whose length cannot be read counts as empty and still succeeds.
    if (!arr->getArrayLength(&len)) {
        ret->clear();
        return true;
    }
    se::Value element;
    for (uint32_t i = 0; i < len; ++i) {
        if (!arr->getArrayElement(i, &element) || !convert(element, ret)) {
            ret->clear();
            return false;
        }
    }
    return true;
}

// Creates the object, lets `fill` populate it and hands it to `ret` without
// the auto-root flag; the converter's own reference is dropped.
template <typename Fill>
bool makeObject(se::Object* obj, se::Value* ret, Fill fill) {
    // `fill` may stop halfway. Its result decides whether `ret` gets the object or undefined, so a
    // partly filled object never reaches the script.
    const bool ok = fill(obj);
    if (ok) {
        ret->setObject(obj);
    } else {
        ret->setUndefined();
    }
    // This must come after setObject, since `obj` is still needed there. It runs on both paths, so
    // a failed fill gives up the reference too.
    obj->decRef();
    return ok;
}

} // namespace

bool seval_to_int32(const se::Value& v, int32_t* ret) { return toInteger<int32_t, &se::Value::toInt32>(v, ret); }
bool seval_to_uint32(const se::Value& v, uint32_t* ret) { return toInteger<uint32_t, &se::Value::toUint32>(v, ret); }
bool seval_to_int8(const se::Value& v, int8_t* ret) { return toInteger<int8_t, &se::Value::toInt8>(v, ret); }
bool seval_to_uint8(const se::Value& v, uint8_t* ret) { return toInteger<uint8_t, &se::Value::toUint8>(v, ret); }
bool seval_to_uint16(const se::Value& v, uint16_t* ret) { return toInteger<uint16_t, &se::Value::toUint16>(v, ret); }

// Unlike the narrower integer readings, the 64-bit ones accept numbers only: true gives 0 and
// false here, but 1 and true in seval_to_int32.
bool seval_to_long(const se::Value& v, int64_t* ret) {
    if (v.isNumber()) {
        *ret = v.toLong();
        return true;
    }
    *ret = 0;
    return false;
}

bool seval_to_ulong(const se::Value& v, uint64_t* ret) {
    if (v.isNumber()) {
        *ret = v.toUlong();
        return true;
    }
    *ret = 0;
    return false;
}

// Never fails, because each script type has a truth value here: objects are true, strings are true
// unless empty, and null or undefined is false.
bool seval_to_boolean(const se::Value& v, bool* ret) {
    switch (v.getType()) {
        // The test is made on the 32-bit integer reading, not on the number itself.
        case se::Value::Type::Number: *ret = v.toInt32() != 0; break;
        case se::Value::Type::Boolean: *ret = v.toBoolean(); break;
        case se::Value::Type::String: *ret = !v.toString().empty(); break;
        case se::Value::Type::Object: *ret = true; break;
        default: *ret = false; break;
    }
    return true;
}

// Takes a value of whatever type, since toStringForce is asked for text without a type check.
// Callers that need a real string must check isString first.
bool seval_to_std_string(const se::Value& v, std::string* ret) {
    *ret = v.toStringForce();
    return true;
}

bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret) {
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false, "Convert parameter to vector of String failed!");
    return arrayToVector(v, ret, [](const se::Value& e, std::vector<std::string>* out) {
        // Elements are not coerced: ["a", 3] fails at the 3, and arrayToVector then drops the "a"
        // as well.
        if (!e.isString()) return false;
        out->push_back(e.toString());
        return true;
    });
}

bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret) {
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false, "Convert parameter to vector of float failed!");
    return arrayToVector(v, ret, [](const se::Value& e, std::vector<float>* out) {
        // The same strictness as for strings: a boolean or numeric text among the elements fails
        // the whole array.
        if (!e.isNumber()) return false;
        out->push_back(e.toFloat());
        return true;
    });
}

// Picks the native type from the script type and recurses for arrays and objects. Null and
// undefined are valid input and give the Null value with true, so only a nested container can make
// this fail.
bool seval_to_value(const se::Value& v, engine::Value* ret) {
    switch (v.getType()) {
        // Scripts have one number type, so 3 and 3.5 are stored by the same constructor and
        // nothing marks the first as an integer.
        case se::Value::Type::Number: *ret = engine::Value(v.toNumber()); return true;
        case se::Value::Type::Boolean: *ret = engine::Value(v.toBoolean()); return true;
        case se::Value::Type::String: *ret = engine::Value(v.toString()); return true;
        case se::Value::Type::Object: {
            if (v.toObject()->isArray()) {
                // The container is built in a local first, so `ret` takes the container type only
                // once every element has converted.
                engine::ValueVector vec;
                if (!seval_to_valuevector(v, &vec)) {
                    *ret = engine::Value::Null;
                    return false;
                }
                ret->clear();
                ret->reset(engine::Value::Type::VECTOR);
                // reset must have set the type to VECTOR before asValueVector is used; the swap
                // then moves the finished elements in without copying them.
                ret->asValueVector().swap(vec);
                return true;
            }
            // Any object that is not an array is read as a map of its keys.
            engine::ValueMap map;
            if (!seval_to_valuemap(v, &map)) {
                *ret = engine::Value::Null;
                return false;
            }
            ret->clear();
            ret->reset(engine::Value::Type::MAP);
            ret->asValueMap().swap(map);
            return true;
        }
        default: *ret = engine::Value::Null; return true;
    }
}

// Adds the object's properties to `ret` without clearing it first. With {a: 1} already in the map,
// an object {a: 2, b: 3} leaves a at 1 and adds b as 3. Null and undefined instead empty the map
// and succeed, and a failure empties it as well.
bool seval_to_valuemap(const se::Value& v, engine::ValueMap* ret) {
    if (v.isNullOrUndefined()) {
        ret->clear();
        return true;
    }
    if (!v.isObject()) {
        ret->clear();
        return false;
    }
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    if (!obj->getAllKeys(&keys)) {
        ret->clear();
        return false;
    }
    se::Value property;
    for (const std::string& key : keys) {
        engine::Value value;
        if (!obj->getProperty(key.c_str(), &property) || !seval_to_value(property, &value)) {
            ret->clear();
            return false;
        }
        // An existing entry wins over the new one.
        ret->emplace(key, std::move(value));
    }
    return true;
}

// Appends to `ret`, as arrayToVector does, but treats trouble differently: an unreadable length
// succeeds with `ret` unchanged, and an unreadable element is skipped. The result can therefore be
// shorter than the script array, with later elements at lower indexes. An element that reads but
// does not convert still clears the vector and fails.
bool seval_to_valuevector(const se::Value& v, engine::ValueVector* ret) {
    if (!v.isObject() || !v.toObject()->isArray()) {
        ret->clear();
        return false;
    }
    se::Object* arr = v.toObject();
    uint32_t len = 0;
    if (!arr->getArrayLength(&len)) return true;
    se::Value element;
    for (uint32_t i = 0; i < len; ++i) {
        if (!arr->getArrayElement(i, &element)) continue;
        engine::Value value;
        if (!seval_to_value(element, &value)) {
            ret->clear();
            return false;
        }
        ret->push_back(std::move(value));
    }
    return true;
}

bool seval_to_Data(const se::Value& v, engine::Data* ret) {
    SE_PRECONDITION2(v.isObject() && v.toObject()->isTypedArray(), false, "Convert parameter to Data failed!");
    uint8_t* bytes = nullptr;
    size_t length = 0;
    v.toObject()->getTypedArrayData(&bytes, &length);
    // copy takes a signed length, hence the cast from size_t.
    ret->copy(bytes, static_cast<int64_t>(length));
    return true;
}

bool int32_to_seval(int32_t v, se::Value* ret) {
    ret->setInt32(v);
    return true;
}

bool uint32_to_seval(uint32_t v, se::Value* ret) {
    ret->setUint32(v);
    return true;
}

bool uint16_to_seval(uint16_t v, se::Value* ret) {
    ret->setUint16(v);
    return true;
}

bool uint8_to_seval(uint8_t v, se::Value* ret) {
    ret->setUint8(v);
    return true;
}

bool boolean_to_seval(bool v, se::Value* ret) {
    ret->setBoolean(v);
    return true;
}

bool float_to_seval(float v, se::Value* ret) {
    ret->setFloat(v);
    return true;
}

bool double_to_seval(double v, se::Value* ret) {
    ret->setNumber(v);
    return true;
}

bool long_to_seval(int64_t v, se::Value* ret) {
    ret->setLong(v);
    return true;
}

bool longlong_to_seval(long long v, se::Value* ret) {
    // The value travels as a double, which is exact only up to 2^53 in magnitude: 9007199254740993
    // reaches the script as 9007199254740992.
    ret->setNumber(static_cast<double>(v));
    return true;
}

bool std_string_to_seval(const std::string& v, se::Value* ret) {
    ret->setString(v);
    return true;
}

bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret) {
    // The callback fills one element by index and cannot fail. It holds `v` by reference, so it
    // must not outlive this call.
    return elements_to_seval(v.size(), ret, [&v](uint32_t i, se::Value* element) {
        element->setString(v[i]);
        return true;
    });
}

// Scalars convert directly and containers recurse through their own converters, whose result is
// passed on unchanged. An unlisted type is reported on stderr and fails without writing `ret`.
bool value_to_seval(const engine::Value& v, se::Value* ret) {
    switch (v.getType()) {
        case engine::Value::Type::NONE: ret->setNull(); return true;
        case engine::Value::Type::INTEGER: ret->setInt32(v.asInt()); return true;
        case engine::Value::Type::UNSIGNED: ret->setUint32(v.asUnsignedInt()); return true;
        // FLOAT and DOUBLE share one path, because a script number is a double either way.
        case engine::Value::Type::FLOAT:
        case engine::Value::Type::DOUBLE: ret->setNumber(v.asDouble()); return true;
        case engine::Value::Type::BOOLEAN: ret->setBoolean(v.asBool()); return true;
        case engine::Value::Type::STRING: ret->setString(v.asString()); return true;
        case engine::Value::Type::VECTOR: return valuevector_to_seval(v.asValueVector(), ret);
        case engine::Value::Type::MAP: return valuemap_to_seval(v.asValueMap(), ret);
        case engine::Value::Type::INT_KEY_MAP: return valuemapintkey_to_seval(v.asIntKeyMap(), ret);
        default:
            std::fprintf(stderr, "Could not the way to convert engine::Value::Type (%d) type!",
                         static_cast<int>(v.getType()));
            std::fflush(stderr);
            return false;
    }
}

bool valuevector_to_seval(const engine::ValueVector& v, se::Value* ret) {
    return elements_to_seval(v.size(), ret,
                             [&v](uint32_t i, se::Value* element) { return value_to_seval(v[i], element); });
}

bool valuemap_to_seval(const engine::ValueMap& v, se::Value* ret) {
    return makeObject(se::Object::createPlainObject(), ret, [&v](se::Object* obj) {
        se::Value property;
        for (const auto& entry : v) {
            // Entries with an empty key are left out of the object, and the conversion still
            // succeeds.
            if (entry.first.empty()) continue;
            // `property` is reused for each entry, so it must be converted again before each
            // setProperty. A false from either call makes makeObject discard the object and hand
            // back undefined.
            if (!value_to_seval(entry.second, &property) || !obj->setProperty(entry.first.c_str(), property)) {
                return false;
            }
        }
        return true;
    });
}

bool valuemapintkey_to_seval(const engine::ValueMapIntKey& v, se::Value* ret) {
    return makeObject(se::Object::createPlainObject(), ret, [&v](se::Object* obj) {
        se::Value property;
        for (const auto& entry : v) {
            // Script properties are named by text, so the integer key is written in decimal: 7
            // becomes "7" and -1 becomes "-1".
            const std::string key = std::to_string(entry.first);
            if (!value_to_seval(entry.second, &property) || !obj->setProperty(key.c_str(), property)) {
                return false;
            }
        }
        return true;
    });
}

bool Data_to_seval(const engine::Data& v, se::Value* ret) {
    // Data without bytes becomes script null rather than an array of length zero, so scripts must
    // test for null before reading a length.
    if (v.isNull()) {
        ret->setNull();
        return true;
    }
    se::Object* arr =
        se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, v.getBytes(), static_cast<size_t>(v.getSize()));
    // Here the auto-root flag that makeObject leaves off is passed. The value must hold the array
    // before the next line drops this function's own reference.
    ret->setObject(arr, true);
    arr->decRef();
    return true;
}
