/*
 * Converts vectors, colours and matrices between script objects and the engine's structs. The
 * script-to-native functions first require an object, then a number for each member, and write a
 * fixed default when a member fails; a matrix may also come as the raw bytes of a typed array. The
 * native-to-script functions pass name and number pairs to numbersToObject, except for the matrix,
 * which becomes an array. New objects are rooted just while they are filled, so the caller has to
 * keep the result reachable.
 */
#include "engine/bindings/manual/jsb_conversions_math.h"

#include "engine/bindings/jswrapper/SeApi.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// Reads the named members as numbers; false as soon as one is missing or is
// not a number.
bool readNumbers(se::Object* obj, std::initializer_list<std::pair<const char*, float*>> members) {
    se::Value value;
    for (const auto& member : members) {
        // Members are written as they are read, so a failure can leave the first ones changed;
        // callers therefore pass a local and copy it on success.
        if (!obj->getProperty(member.first, &value) || !value.isNumber()) return false;
        *member.second = value.toFloat();
    }
    return true;
}

// A new plain object holding the given numbers in order; stored without root.
bool numbersToObject(std::initializer_list<std::pair<const char*, double>> members, se::Value* ret) {
    // The root keeps the object from being collected while its properties are set, as those calls
    // may allocate in the script engine.
    se::ScopedObjectRoot obj(se::Object::createPlainObject());
    for (const auto& member : members) obj->setProperty(member.first, se::Value(member.second));
    ret->setObject(obj.get());
    return true;
}

} // namespace

bool seval_to_Vec2(const se::Value& v, engine::Vec2* pt) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Vec2 failed!");
    engine::Vec2 read;
    if (!readNumbers(v.toObject(), {{"x", &read.x}, {"y", &read.y}})) {
        *pt = engine::Vec2();
        return false;
    }
    *pt = read;
    return true;
}

bool seval_to_Vec3(const se::Value& v, engine::Vec3* pt) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Vec3 failed!");
    engine::Vec3 read;
    if (!readNumbers(v.toObject(), {{"x", &read.x}, {"y", &read.y}, {"z", &read.z}})) {
        *pt = engine::Vec3();
        return false;
    }
    *pt = read;
    return true;
}

bool seval_to_Mat4(const se::Value& v, engine::Mat4* mat) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Matrix4 failed!");
    se::Object* obj = v.toObject();
    // The length is in bytes and 64 are needed. They are copied as they stand, with no conversion
    // per element, so the array must already hold 32-bit floats.
    if (obj->isTypedArray()) {
        uint8_t* data = nullptr;
        size_t length = 0;
        obj->getTypedArrayData(&data, &length);
        // A shorter array would leave part of the matrix from before.
        SE_PRECONDITION2(data != nullptr && length >= sizeof(mat->m), false, "Convert parameter to Matrix4 failed!");
        std::memcpy(mat->m, data, sizeof(mat->m));
        return true;
    }

    // The keys m00 to m15 are built in place: i = 13 puts '1' and '3' after the m. The digits are
    // one running index, not a row and a column.
    char key[4] = {'m', '0', '0', '\0'};
    se::Value value;
    for (unsigned i = 0; i < 16; ++i) {
        key[1] = static_cast<char>('0' + i / 10);
        key[2] = static_cast<char>('0' + i % 10);
        // Earlier turns have already written into the matrix, so a failure replaces the mixture
        // with the identity.
        if (!obj->getProperty(key, &value)) {
            mat->setIdentity();
            return false;
        }
        if (!value.isNumber()) {
            SE_REPORT_ERROR("%u, not supported type in matrix", i);
            mat->setIdentity();
            return false;
        }
        mat->m[i] = value.toFloat();
    }
    return true;
}

bool seval_to_Color4B(const se::Value& v, engine::Color4B* color) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to Color4B failed!");
    se::Object* obj = v.toObject();
    const char* const keys[] = {"r", "g", "b", "a"};
    uint8_t bytes[4] = {};
    se::Value value;
    for (int i = 0; i < 4; ++i) {
        if (!obj->getProperty(keys[i], &value) || !value.isNumber()) {
            *color = engine::Color4B::BLACK;
            return false;
        }
        // Keeps the low 8 bits instead of clamping, so 300 becomes 44 and not 255.
        bytes[i] = static_cast<uint8_t>(value.toUint16());
    }
    *color = engine::Color4B(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

bool Vec2_to_seval(const engine::Vec2& v, se::Value* ret) { return numbersToObject({{"x", v.x}, {"y", v.y}}, ret); }

bool Vec3_to_seval(const engine::Vec3& v, se::Value* ret) {
    return numbersToObject({{"x", v.x}, {"y", v.y}, {"z", v.z}}, ret);
}

bool Vec4_to_seval(const engine::Vec4& v, se::Value* ret) {
    return numbersToObject({{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}, ret);
}

bool Size_to_seval(const engine::Size& v, se::Value* ret) {
    return numbersToObject({{"width", v.width}, {"height", v.height}}, ret);
}

bool Rect_to_seval(const engine::Rect& v, se::Value* ret) {
    // Origin and size are flattened into one object with four numbers.
    return numbersToObject({{"x", v.origin.x}, {"y", v.origin.y}, {"width", v.size.width}, {"height", v.size.height}},
                           ret);
}

bool Color3F_to_seval(const engine::Color3F& v, se::Value* ret) {
    return numbersToObject({{"r", v.r}, {"g", v.g}, {"b", v.b}}, ret);
}

bool Mat4_to_seval(const engine::Mat4& v, se::Value* ret) {
    se::ScopedObjectRoot arr(se::Object::createArrayObject(16));
    // Entry i is m[i], the same order in which seval_to_Mat4 reads m00 to m15.
    for (uint32_t i = 0; i < 16; ++i) arr->setArrayElement(i, se::Value(v.m[i]));
    ret->setObject(arr.get());
    return true;
}
