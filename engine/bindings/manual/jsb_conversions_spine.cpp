/*
 * Carries text and lists of text between script values and the Spine runtime. Lengths travel with
 * the pointers both ways, so no conversion here relies on a terminating zero. Reading is lenient
 * for one string but strict for a vector, which ends up either complete or empty; writing a vector
 * applies the single-string conversion to each element.
 */
#include "engine/bindings/manual/jsb_conversions_spine.h"

#include <string>

bool seval_to_spine_String(const se::Value& v, spine::String* ret) {
    if (v.isString()) {
        const std::string& text = v.toString();
        *ret = spine::String(text.c_str(), text.size());
        return true;
    }
    const std::string text = v.toStringForce();
    *ret = spine::String(text.c_str(), text.size());
    return true;
}

bool spine_String_to_seval(const spine::String& v, se::Value* ret) {
    if (v.hasBuffer()) {
        ret->setString(std::string(v.buffer(), v.length()));
    } else {
        ret->setNull();
    }
    return true;
}

bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret) {
    ret->clear();
    uint32_t length = 0;
    if (!v.isObject() || !v.toObject()->isArray() || !v.toObject()->getArrayLength(&length)) return false;
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // With ["a", 5] the second element fails this test, so the "a" already added is removed
        // too.
        if (!v.toObject()->getArrayElement(i, &element) || !element.isString()) {
            ret->clear();
            return false;
        }
        const std::string& text = element.toString();
        ret->add(spine::String(text.c_str(), text.size()));
    }
    return true;
}

bool spine_Vector_String_to_seval(const spine::Vector<spine::String>& v, se::Value* ret) {
    return elements_to_seval(v.size(), ret,
                             [&v](uint32_t i, se::Value* element) { return spine_String_to_seval(v[i], element); });
}
