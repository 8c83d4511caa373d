#pragma once

// Script values and the Spine runtime's own types: its strings, string
// vectors, object vectors, number vectors and its index type. Runtime objects
// are owned by the runtime (their class rows say so), so their script objects
// are rooted while bound (the runtime's dispose callback unbinds them before
// it frees the object).
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"
#include "engine/spine/runtime/spine.h"

#include <type_traits>

// Any value, by its forced text; never fails.
bool seval_to_spine_String(const se::Value& v, spine::String* ret);
// Null for a string without buffer.
bool spine_String_to_seval(const spine::String& v, se::Value* ret);
// An array of strings only; anything else leaves the vector empty and fails.
bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret);
bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret);

namespace jsb {

// The runtime's index and size parameters: a number read as a signed 64-bit
// one, so booleans and negative values fail instead of becoming index 0.
using SpineSize = Index;

template <typename T>
struct ArgConverter<spine::Vector<T*>, std::enable_if_t<std::is_class<T>::value>> {
    static bool from(const se::Value& v, spine::Vector<T*>* out) { return seval_to_spine_Vector_T_ptr(v, out); }
};

template <typename T>
struct ResultConverter<spine::Vector<T*>, std::enable_if_t<std::is_class<T>::value>> {
    static bool to(const spine::Vector<T*>& v, se::Value* out) { return spine_Vector_T_ptr_to_seval(v, out); }
};

template <typename T>
struct ResultConverter<spine::Vector<T>, std::enable_if_t<std::is_arithmetic<T>::value>> {
    static bool to(const spine::Vector<T>& v, se::Value* out) { return spine_Vector_T_to_seval(v, out); }
};

} // namespace jsb

JSB_ARG_CONVERTER(spine::String, seval_to_spine_String)
JSB_RESULT_CONVERTER(spine::String, spine_String_to_seval)
JSB_ARG_CONVERTER(spine::Vector<spine::String>, seval_to_spine_Vector_String)
JSB_RESULT_CONVERTER(spine::Vector<spine::String>, spine_Vector_String_to_seval)

// The runtime's enumerations as unsigned numbers (a boolean is 1 or 0); each
// has `unsigned` underneath, so every number read is a value it can hold.
#define JSB_SPINE_ENUM(Type)                                                                                           \
    namespace jsb {                                                                                                    \
    template <>                                                                                                        \
    struct ArgConverter<Type> {                                                                                        \
        static bool from(const se::Value& v, Type* out) {                                                              \
            static_assert(std::is_same<std::underlying_type_t<Type>, unsigned>::value, "an unsigned enumeration");     \
            uint32_t n = 0;                                                                                            \
            const bool ok = seval_to_uint32(v, &n);                                                                    \
            *out = static_cast<Type>(n);                                                                               \
            return ok;                                                                                                 \
        }                                                                                                              \
    };                                                                                                                 \
    template <>                                                                                                        \
    struct ResultConverter<Type> {                                                                                     \
        static bool to(Type v, se::Value* out) { return uint32_to_seval(static_cast<uint32_t>(v), out); }              \
    };                                                                                                                 \
    }

JSB_SPINE_ENUM(spine::MixBlend)
