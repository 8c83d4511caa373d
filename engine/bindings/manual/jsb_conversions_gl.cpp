/*
 * Turns the script arguments of GL calls into plain pointers, counts and sizes. Numeric arrays go
 * through getArrayData, which copies a script array into a block that GLArrayData frees, but only
 * points into the memory of a typed array or ArrayBuffer. The view and buffer converters share
 * JSB_get_arraybufferview_dataptr and copy nothing. JSB_limit_array_values has to run before
 * script arrays can be read, since the limit starts at 0 and refuses them.
 */
#include "engine/bindings/manual/jsb_conversions_gl.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

GLArrayData::~GLArrayData() {
    if (owned) std::free(data);
}

namespace {

// Caps instead of wrapping: with a 64-bit size_t, 4294967297 gives 4294967295, where a bare cast
// would give 1.
uint32_t clampCount(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

// The most values a script array may give (see JSB_limit_array_values).
uint32_t maxArrayValues = 0;

// Script array elements read as numbers; anything else reads as 0.
double elementNumber(const se::Value& v) {
    if (v.isNumber()) return v.toNumber();
    if (v.isBoolean()) return v.toBoolean() ? 1.0 : 0.0;
    return 0.0;
}

template <typename T>
bool getArrayData(const se::Value& v, GLArrayData* out) {
    // Cleared without freeing, so out must not own a block yet; the refusals below then leave it
    // empty.
    out->data = nullptr;
    out->count = 0;
    out->owned = false;
    if (!v.isObject()) return false;
    se::Object* obj = v.toObject();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    if (obj->isArray()) {
        uint32_t n = 0;
        if (!obj->getArrayLength(&n) || n == 0) {
            std::fputs("Failed to get array data", stderr);
            std::fflush(stderr);
            return false;
        }
        // Checked before the allocation, so a script array with a huge length cannot ask for a
        // huge block.
        if (n > maxArrayValues) return false;
        auto* block = static_cast<T*>(std::malloc(static_cast<size_t>(n) * sizeof(T)));
        if (block == nullptr) return false;
        se::Value element;
        for (uint32_t i = 0; i < n; ++i) {
            obj->getArrayElement(i, &element);
            if constexpr (std::is_same<T, float>::value) {
                block[i] = static_cast<float>(elementNumber(element));
            } else {
                // Numbers use the int conversion of se::Value; booleans become 1 or 0 and the rest
                // 0 through elementNumber.
                block[i] = element.isNumber() ? element.toInt32() : static_cast<int32_t>(elementNumber(element));
            }
        }
        out->data = block;
        out->count = n;
        out->owned = true;
        return true;
    }
    if (!obj->getTypedArrayData(&bytes, &length) && !obj->getArrayBufferData(&bytes, &length)) return false;
    if (length == 0) {
        std::fputs("Failed to get typed array data", stderr);
        std::fflush(stderr);
        return false;
    }
    out->data = bytes;
    // Counts whole 32-bit values whatever the array's element type: 10 bytes give 2 values, and 3
    // bytes give none but still succeed.
    out->count = clampCount(length / 4);
    return true;
}

} // namespace

bool JSB_get_arraybufferview_dataptr(const se::Value& v, uint32_t* count, void** data) {
    *count = 0;
    *data = nullptr;
    if (v.isNullOrUndefined()) return true;
    if (!v.isObject()) return false;
    se::Object* obj = v.toObject();
    uint8_t* bytes = nullptr;
    size_t length = 0;
    // An empty view succeeds here with count 0, whereas getArrayData refuses one.
    if (obj->getTypedArrayData(&bytes, &length) || obj->getArrayBufferData(&bytes, &length)) {
        *data = bytes;
        *count = clampCount(length);
        return true;
    }
    std::fputs("JSB_get_arraybufferview_dataptr: isn't a typed array!\n", stderr);
    std::fflush(stderr);
    return false;
}

bool JSB_get_float_array_data(const se::Value& v, GLArrayData* out) { return getArrayData<float>(v, out); }
bool JSB_get_int_array_data(const se::Value& v, GLArrayData* out) { return getArrayData<int32_t>(v, out); }

void JSB_limit_array_values(uint32_t count) { maxArrayValues = count; }

bool seval_to_gl_view(const se::Value& v, ViewData* out) {
    void* data = nullptr;
    const bool ok = JSB_get_arraybufferview_dataptr(v, &out->length, &data);
    out->data = static_cast<uint8_t*>(data);
    out->present = ok && !v.isNullOrUndefined();
    return ok;
}

// A number is the size itself and leaves data null; undefined or null gives size 0 and null data.
bool seval_to_gl_buffer_source(const se::Value& v, BufferSourceData* out) {
    if (v.isNumber()) {
        GLint size = 0;
        const bool ok = seval_to_int32(v, &size);
        out->size = size;
        return ok;
    }
    ViewData view;
    const bool ok = seval_to_gl_view(v, &view);
    out->size = view.length;
    out->data = view.data;
    return ok;
}

bool seval_to_gl_index_offset(const se::Value& v, GLIndexOffset* out) {
    out->offset = 0;
    // Only a number can fail; other kinds succeed with the 0 set above.
    return !v.isNumber() || seval_to_int32(v, &out->offset);
}

bool seval_to_gl_float_array(const se::Value& v, GLFloatArray* out) { return JSB_get_float_array_data(v, out); }
bool seval_to_gl_int_array(const se::Value& v, GLIntArray* out) { return JSB_get_int_array_data(v, out); }
