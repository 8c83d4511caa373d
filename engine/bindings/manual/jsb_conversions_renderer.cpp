/*
 * Builds the renderer's effect objects from script descriptions and updates their properties
 * later. An asset is converted from the top down: seval_to_EffectAsset makes techniques, each
 * technique makes its passes through makePass, and a pass reads its properties through
 * seval_to_EffectProperty and seval_to_TechniqueParameter. Properties are stored under the hash of
 * their name; seval_to_Effect_setProperty finds them by the same hash and lets the declared type
 * decide how the new value is read. Passes and techniques are autoreleased, so whoever keeps one
 * must hold a reference. The ProgramLib converters stand apart and fill shader templates.
 */
#include "engine/bindings/manual/jsb_conversions_renderer.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture.h"

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

using engine::RefVector;
using engine::renderer::EffectBase;
using engine::renderer::Pass;
using engine::renderer::ProgramLib;
using engine::renderer::Technique;
using engine::renderer::Texture;
using Parameter = engine::renderer::Technique::Parameter;
using ParamType = Parameter::Type;

namespace {

Texture* textureOf(const se::Value& v) {
    Texture* texture = nullptr;
    seval_to_native_ptr(v, &texture);
    return texture;
}

std::vector<Texture*> texturesOf(se::Object* array) {
    std::vector<Texture*> textures;
    uint32_t length = 0;
    array->getArrayLength(&length);
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // A slot that cannot be read is filled with null instead of being left out, so in a list
        // of three the third texture stays at index 2.
        textures.push_back(array->getArrayElement(i, &element) ? textureOf(element) : nullptr);
    }
    return textures;
}

bool isIntVector(ParamType type) { return Parameter::isIntType(type) && type != ParamType::INT; }
bool isFloatVector(ParamType type) { return Parameter::isFloatType(type) && type != ParamType::FLOAT; }

// Whole items of the type in `bytes`.
uint32_t itemsIn(size_t bytes, ParamType type) {
    // Each element takes 4 bytes, so a type of 2 elements takes 8: 20 bytes give 2 items and the
    // last 4 are left out. A type with no elements gives 0 instead of a division by zero.
    const size_t perItem = static_cast<size_t>(Parameter::elementCountOf(type)) * 4u;
    if (perItem == 0) return 0;
    const size_t items = bytes / perItem;
    return items > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(items);
}

// The whole items of the type that `bytes` bytes at `data` hold, copied.
template <typename T>
Parameter copiedItems(const std::string& name, ParamType type, const uint8_t* data, size_t bytes) {
    return Parameter(name, type, reinterpret_cast<const T*>(data), itemsIn(bytes, type));
}

// One item whose first value is `number` (the rest zero): an element of
// INT2 or MAT4 holds more than the one number.
template <typename T>
Parameter singleItem(const std::string& name, ParamType type, double number) {
    // Room for the 16 values of a 4x4 matrix, because Parameter is told that it gets one whole
    // item, not one number. The number 5 for INT2 becomes 5, 0.
    T item[16] = {};
    // The range is tested before the cast because casting an out-of-range double to int is
    // undefined in C++. So 1e12 gives 2147483647 and -3.7 gives -3, while NaN fails both
    // comparisons and needs its own test.
    if constexpr (std::is_integral<T>::value) {
        // Truncated toward zero, saturating; NaN gives 0.
        if (number >= 2147483647.0)
            item[0] = std::numeric_limits<int32_t>::max();
        else if (number <= -2147483648.0)
            item[0] = std::numeric_limits<int32_t>::min();
        else if (!std::isnan(number))
            item[0] = static_cast<T>(number);
    } else {
        item[0] = static_cast<T>(number);
    }
    return Parameter(name, type, item, 1);
}

template <typename T>
Parameter numbers(const std::string& name, ParamType type, uint32_t count, double number, const uint8_t* data,
                  size_t bytes) {
    // A count of 1 builds the item from number alone. Any other count just selects the copy, where
    // the byte length, not the count, sets how many items there are.
    return count == 1 ? singleItem<T>(name, type, number) : copiedItems<T>(name, type, data, bytes);
}

// A number key read as an unsigned 32-bit value; `fallback` when absent or of another kind.
uint32_t numberKey(se::Object* obj, const char* key, uint32_t fallback) {
    se::Value v;
    if (!obj->getProperty(key, &v) || !v.isNumber()) return fallback;
    return v.toUint32();
}

bool booleanKey(se::Object* obj, const char* key, bool fallback) {
    se::Value v;
    // Only a real boolean is taken: a 1 or 0 from script gives the fallback.
    if (!obj->getProperty(key, &v) || !v.isBoolean()) return fallback;
    return v.toBoolean();
}

uint16_t state16(se::Object* obj, const char* key, size_t index) {
    // The cast keeps the low 16 bits of the script's number; index picks the default from
    // Pass::DEFAULT_STATES.
    return static_cast<uint16_t>(numberKey(obj, key, static_cast<uint32_t>(Pass::DEFAULT_STATES[index])));
}

uint8_t state8(se::Object* obj, const char* key, size_t index) {
    return static_cast<uint8_t>(numberKey(obj, key, static_cast<uint32_t>(Pass::DEFAULT_STATES[index])));
}

bool stateBool(se::Object* obj, const char* key, size_t index) {
    return booleanKey(obj, key, Pass::DEFAULT_STATES[index] != 0);
}

// The stencil keys of one face ("Front" or "Back"), starting at `first`.
template <typename Setter>
void readStencil(se::Object* obj, const std::string& face, size_t first, Setter set) {
    // Func and Front give _stencilFuncFront. The defaults are read from first to first + 6, so a
    // face's entries in DEFAULT_STATES must lie together in the order Func, Ref, Mask, FailOp,
    // ZFailOp, ZPassOp, WriteMask. The temporary strings live until set returns, which keeps their
    // c_str pointers valid.
    auto key = [&](const char* name) { return std::string("_stencil") + name + face; };
    set(state16(obj, key("Func").c_str(), first),
        static_cast<int32_t>(
            numberKey(obj, key("Ref").c_str(), static_cast<uint32_t>(Pass::DEFAULT_STATES[first + 1]))),
        state8(obj, key("Mask").c_str(), first + 2), state16(obj, key("FailOp").c_str(), first + 3),
        state16(obj, key("ZFailOp").c_str(), first + 4), state16(obj, key("ZPassOp").c_str(), first + 5),
        state8(obj, key("WriteMask").c_str(), first + 6));
}

Pass* makePass(se::Object* obj) {
    // Properties, defines and name are read before the pass exists because its constructor takes
    // them. A missing or mistyped key leaves its part empty and does not stop the pass from being
    // built.
    se::Value v;
    Pass::Properties properties;
    if (obj->getProperty("_properties", &v) && v.isObject()) seval_to_EffectProperty(v, &properties);
    engine::ValueMap defines;
    if (obj->getProperty("_defines", &v) && v.isObject()) seval_to_valuemap(v, &defines);
    std::string programName;
    if (obj->getProperty("_programName", &v) && v.isString()) programName = v.toString();

    auto* pass = new Pass(programName, properties, defines);
    if (obj->getProperty("_stage", &v) && v.isString()) pass->setStage(v.toString());
    // From here on a missing state key falls back to its entry in DEFAULT_STATES, so the setters
    // get a full set of values.
    pass->setCullMode(state16(obj, "_cullMode", Pass::CULL_MODE));
    pass->setBlend(stateBool(obj, "_blend", Pass::BLEND), state16(obj, "_blendEq", Pass::BLEND_EQ),
                   state16(obj, "_blendSrc", Pass::BLEND_SRC), state16(obj, "_blendDst", Pass::BLEND_DST),
                   state16(obj, "_blendAlphaEq", Pass::BLEND_ALPHA_EQ),
                   state16(obj, "_blendSrcAlpha", Pass::BLEND_SRC_ALPHA),
                   state16(obj, "_blendDstAlpha", Pass::BLEND_DST_ALPHA),
                   numberKey(obj, "_blendColor", static_cast<uint32_t>(Pass::DEFAULT_STATES[Pass::BLEND_COLOR])));
    pass->setDepth(stateBool(obj, "_depthTest", Pass::DEPTH_TEST), stateBool(obj, "_depthWrite", Pass::DEPTH_WRITE),
                   state16(obj, "_depthFunc", Pass::DEPTH_FUNC));
    readStencil(obj, "Front", Pass::STENCIL_FUNC_FRONT, [pass](auto... a) { pass->setStencilFront(a...); });
    readStencil(obj, "Back", Pass::STENCIL_FUNC_BACK, [pass](auto... a) { pass->setStencilBack(a...); });
    pass->autorelease();
    return pass;
}

} // namespace

bool seval_to_EffectAsset(const se::Value& v, RefVector<Technique>* ret) {
    SE_PRECONDITION2(v.isObject() && v.toObject()->isArray(), false, "Convert Effect Asset Failed!");
    se::Object* array = v.toObject();
    uint32_t length = 0;
    array->getArrayLength(&length);
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // Elements that are not objects are skipped, but a technique that fails ends the whole
        // conversion; those pushed before it stay in ret.
        if (!array->getArrayElement(i, &element) || !element.isObject()) continue;
        Technique* technique = nullptr;
        const bool ok = seval_to_EffectTechnique(element, &technique);
        SE_PRECONDITION2(ok, false, "Effect Technique Create Failed!");
        ret->pushBack(technique);
    }
    return true;
}

bool seval_to_EffectTechnique(const se::Value& v, Technique** ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert Effect Technique failed!");
    se::Object* obj = v.toObject();
    se::Value value;
    std::string name;
    if (obj->getProperty("_name", &value) && value.isString()) name = value.toString();
    se::Value passesValue;
    // The name may be missing but the passes may not: without them nothing is created and ret is
    // left alone.
    if (!obj->getProperty("_passes", &passesValue) || !passesValue.isObject()) return false;

    se::Object* passesArray = passesValue.toObject();
    uint32_t length = 0;
    passesArray->getArrayLength(&length);
    RefVector<Pass> passes;
    for (uint32_t i = 0; i < length; ++i) {
        // Skipped entries leave no gap: in [a, null, b] the pass made from b gets index 1.
        if (!passesArray->getArrayElement(i, &value) || !value.isObject()) continue;
        passes.pushBack(makePass(value.toObject()));
    }
    auto* technique = new Technique(name, passes);
    technique->autorelease();
    *ret = technique;
    return true;
}

bool seval_to_EffectProperty(const se::Value& v, Pass::Properties* ret) {
    if (v.isNullOrUndefined()) {
        ret->clear();
        return true;
    }
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to EffectProperty failed!");
    se::Object* obj = v.toObject();
    std::vector<std::string> keys;
    obj->getAllKeys(&keys);
    se::Value value;
    for (const std::string& key : keys) {
        if (!obj->getProperty(key.c_str(), &value) || !value.isObject()) continue;
        Parameter parameter;
        // A property that does not convert still gets an entry, with a default Parameter, so one
        // bad property does not lose the others.
        if (!seval_to_TechniqueParameter(value, &parameter)) parameter = Parameter();
        ret->emplace(engine::renderer::hashName(key), parameter);
    }
    return true;
}

bool seval_to_TechniqueParameter(const se::Value& v, Parameter* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to TechniqueParameter failed!");
    se::Object* obj = v.toObject();
    se::Value value;
    // An object with this member is taken as a texture itself, not as the description of a
    // parameter, so v is what gets converted and the parameter has no name.
    if (obj->getProperty("updateSubImage", &value)) {
        *ret = Parameter("", ParamType::TEXTURE_2D, textureOf(v));
        return true;
    }

    std::string name;
    if (obj->getProperty("name", &value)) seval_to_std_string(value, &name);
    // Stays 0 without a type key. The cast below does not check the code against the enum, so
    // unlisted codes reach the type tests at the end.
    uint8_t typeCode = 0;
    if (obj->getProperty("type", &value)) {
        const bool ok = seval_to_uint8(value, &typeCode);
        SE_PRECONDITION2(ok, false, "Convert Parameter type failed!");
    }
    const auto type = static_cast<ParamType>(typeCode);
    uint32_t count = 0;
    if (obj->getProperty("size", &value)) {
        const bool ok = seval_to_uint32(value, &count);
        SE_PRECONDITION2(ok, false, "Convert Parameter size failed!");
    }

    double number = 0;
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    Texture* texture = nullptr;
    std::vector<Texture*> textures;
    bool textureList = false;
    if (obj->getProperty("value", &value)) {
        // Plain arrays are accepted for texture types only; lists of numbers have to come as typed
        // arrays or ArrayBuffers.
        if (value.isObject() && value.toObject()->isArray()) {
            SE_PRECONDITION2(Parameter::isTextureType(type), false, "Convert Parameter val failed!");
            textures = texturesOf(value.toObject());
            textureList = true;
        } else if (value.isObject() && value.toObject()->isTypedArray()) {
            // Points into script memory, which is read when the items are copied at the end of
            // this call.
            uint8_t* p = nullptr;
            value.toObject()->getTypedArrayData(&p, &bytes);
            data = p;
        } else if (value.isObject() && value.toObject()->isArrayBuffer()) {
            uint8_t* p = nullptr;
            value.toObject()->getArrayBufferData(&p, &bytes);
            data = p;
        } else if (value.isObject()) {
            if (Parameter::isTextureType(type)) texture = textureOf(value);
        } else if (value.isNumber()) {
            number = value.toNumber();
            // Overrides the size key, so that numbers takes its single-item path.
            count = 1;
            bytes = 4;
        }
    }

    // A type in none of the three groups leaves ret as it was and still returns true. An array of
    // textures stays a list here even with one entry.
    if (Parameter::isIntType(type)) {
        *ret = numbers<int32_t>(name, type, count, number, data, bytes);
    } else if (Parameter::isFloatType(type)) {
        *ret = numbers<float>(name, type, count, number, data, bytes);
    } else if (Parameter::isTextureType(type)) {
        *ret = textureList ? Parameter(name, type, textures) : Parameter(name, type, texture);
    }
    return true;
}

bool seval_to_Effect_setProperty(const std::string& name, const se::Value& value, EffectBase* effect, int32_t passIndex,
                                 bool directly) {
    if (effect == nullptr) return false;
    const RefVector<Pass> passes(effect->getPasses());
    size_t first = 0;
    size_t last = passes.size();
    // -1 means every pass. Another index narrows the range to one: with 3 passes, index 2 gives
    // first 2 and last 3, and index 3 is refused.
    if (passIndex != -1) {
        if (passIndex < 0 || static_cast<size_t>(passIndex) >= passes.size()) return false;
        first = static_cast<size_t>(passIndex);
        last = first + 1;
    }
    const uint64_t hash = engine::renderer::hashName(name);
    for (size_t i = first; i < last; ++i) {
        Pass* pass = passes[i];
        const Parameter* declared = pass->getProperty(hash);
        // A pass that does not declare the property is passed over, and the call returns true even
        // if none does.
        if (declared == nullptr) continue;
        // The new Parameter is made with the declared type, so a value of another kind cannot
        // change the type of the property.
        const ParamType type = declared->getType();
        if (type == ParamType::INT) {
            int32_t v = 0;
            seval_to_int32(value, &v);
            pass->setProperty(hash, Parameter(name, type, &v, 1));
        } else if (type == ParamType::FLOAT) {
            float v = value.isNumber() ? static_cast<float>(value.toNumber()) : 0.0f;
            if (std::isnan(v)) v = 0.0f;
            pass->setProperty(hash, Parameter(name, type, &v, 1));
        } else if (isIntVector(type) || isFloatVector(type)) {
            // A refusal here ends the call, so passes earlier in the loop may already have the new
            // value.
            const bool typed = value.isObject() && value.toObject()->isTypedArray();
            if (isIntVector(type)) {
                SE_PRECONDITION2(typed, false, "Convert parameter to int array failed!");
            } else {
                SE_PRECONDITION2(typed, false, "Convert parameter to float array failed!");
            }
            se::Object* array = value.toObject();
            uint8_t* data = nullptr;
            size_t bytes = 0;
            array->getTypedArrayData(&data, &bytes);
            // With directly set, the Parameter gets the script array object itself; otherwise its
            // bytes are copied now as int or float items.
            if (directly) {
                pass->setProperty(hash, Parameter(name, type, array, itemsIn(bytes, type)));
            } else {
                pass->setProperty(hash, isIntVector(type) ? copiedItems<int32_t>(name, type, data, bytes)
                                                          : copiedItems<float>(name, type, data, bytes));
            }
        } else if (Parameter::isTextureType(type)) {
            if (value.isObject() && value.toObject()->isArray()) {
                std::vector<Texture*> textures = texturesOf(value.toObject());
                // A list of one is stored as a single texture, while an empty list stays a list.
                pass->setProperty(hash, textures.size() == 1 ? Parameter(name, type, textures[0])
                                                             : Parameter(name, type, textures));
            } else {
                // Null, or anything else that is not an object, sets the property to no texture.
                pass->setProperty(hash, Parameter(name, type, value.isObject() ? textureOf(value) : nullptr));
            }
        } else {
            pass->setProperty(hash, Parameter());
        }
    }
    return true;
}

bool seval_to_ProgramLib_Template(const se::Value& v, ProgramLib::Template* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to ProgramLib Template failed!");
    se::Object* obj = v.toObject();
    se::Value value;
    // Once v is an object, only id and defines can fail the template; the results of the string
    // conversions are not checked. Absent keys keep what ret held, and a failure leaves the fields
    // read before it in place.
    if (obj->getProperty("id", &value)) {
        uint32_t id = 0;
        const bool ok = seval_to_uint32(value, &id);
        SE_PRECONDITION2(ok, false, "Convert id failed!");
        ret->id = static_cast<int32_t>(id);
    }
    if (obj->getProperty("name", &value)) seval_to_std_string(value, &ret->name);
    if (obj->getProperty("vert", &value)) seval_to_std_string(value, &ret->vert);
    if (obj->getProperty("frag", &value)) seval_to_std_string(value, &ret->frag);
    if (obj->getProperty("defines", &value)) {
        const bool ok = seval_to_valuevector(value, &ret->defines);
        SE_PRECONDITION2(ok, false, "Convert defines failed!");
    }
    return true;
}

bool seval_to_std_vector_ProgramLib_Template(const se::Value& v, std::vector<ProgramLib::Template>* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to vector of ProgramLib Template failed!");
    se::Object* array = v.toObject();
    uint32_t length = 0;
    array->getArrayLength(&length);
    ret->reserve(length);
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // A fresh template each turn keeps absent keys from picking up values of the element
        // before. Elements that fail are left out, so fewer templates than elements may be added.
        ProgramLib::Template t;
        if (array->getArrayElement(i, &element) && seval_to_ProgramLib_Template(element, &t))
            ret->push_back(std::move(t));
    }
    return true;
}
