#pragma once

// Conversions between script values and the engine's plain native types.
// Script-to-native converters write a default and return false when the
// value does not convert; callers report "Error processing arguments".
#include "engine/bindings/jswrapper/Value.h"
#include "engine/foundation/Data.h"
#include "engine/foundation/Value.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Script to native: scalars.
bool seval_to_int32(const se::Value& v, int32_t* ret);
bool seval_to_uint32(const se::Value& v, uint32_t* ret);
bool seval_to_int8(const se::Value& v, int8_t* ret);
bool seval_to_uint8(const se::Value& v, uint8_t* ret);
bool seval_to_uint16(const se::Value& v, uint16_t* ret);
bool seval_to_long(const se::Value& v, int64_t* ret);
bool seval_to_ulong(const se::Value& v, uint64_t* ret);
inline bool seval_to_float(const se::Value& v, float* ret);
inline bool seval_to_double(const se::Value& v, double* ret);
bool seval_to_boolean(const se::Value& v, bool* ret);
bool seval_to_std_string(const se::Value& v, std::string* ret);

// Script to native: vectors (appended to the given vector) and containers.
bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret);
bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret);
bool seval_to_value(const se::Value& v, engine::Value* ret);
bool seval_to_valuemap(const se::Value& v, engine::ValueMap* ret);
bool seval_to_valuevector(const se::Value& v, engine::ValueVector* ret);
bool seval_to_Data(const se::Value& v, engine::Data* ret);

// Native to script: scalars (always true).
bool int32_to_seval(int32_t v, se::Value* ret);
bool uint32_to_seval(uint32_t v, se::Value* ret);
bool uint16_to_seval(uint16_t v, se::Value* ret);
bool uint8_to_seval(uint8_t v, se::Value* ret);
bool boolean_to_seval(bool v, se::Value* ret);
bool float_to_seval(float v, se::Value* ret);
bool double_to_seval(double v, se::Value* ret);
bool long_to_seval(int64_t v, se::Value* ret);
bool longlong_to_seval(long long v, se::Value* ret);
bool std_string_to_seval(const std::string& v, se::Value* ret);

// Native to script: vectors, tagged values, containers and byte buffers.
bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret);
bool value_to_seval(const engine::Value& v, se::Value* ret);
bool valuevector_to_seval(const engine::ValueVector& v, se::Value* ret);
bool valuemap_to_seval(const engine::ValueMap& v, se::Value* ret);
bool valuemapintkey_to_seval(const engine::ValueMapIntKey& v, se::Value* ret);
bool Data_to_seval(const engine::Data& v, se::Value* ret);

// Number arguments are converted on every call of most bindings: inline.
namespace jsb {
namespace detail {
template <typename T>
inline bool toFloating(const se::Value& v, T* ret) {
    if (v.isNumber()) {
        const T f = static_cast<T>(v.toNumber());
        if (!std::isnan(f)) {
            *ret = f;
            return true;
        }
    }
    *ret = T(0);
    return false;
}
} // namespace detail
} // namespace jsb

inline bool seval_to_float(const se::Value& v, float* ret) { return jsb::detail::toFloating(v, ret); }
inline bool seval_to_double(const se::Value& v, double* ret) { return jsb::detail::toFloating(v, ret); }
