// The renderer functions a plain row cannot express: vectors written into an
// object the script passes, node proxies found through a scene node's
// "_proxy", effect properties of any declared type, effects made from script
// technique data, and the stage registry. They go on the prototypes that the
// generated registration made, found through the class registry.
#include "engine/bindings/manual/jsb_renderer_manual.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/core/jsb_class_extend.h"
#include "engine/bindings/manual/core/jsb_hand_body.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_math.h"
#include "engine/bindings/manual/jsb_conversions_renderer.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Config.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/core/Light.h"
#include "engine/renderer/core/View.h"
#include "engine/renderer/flow/MaskAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/gfx/Texture.h"

#include <string>
#include <vector>

using engine::Value;
using engine::Vec3;
using engine::renderer::AssemblerBase;
using engine::renderer::Camera;
using engine::renderer::Config;
using engine::renderer::Effect;
using engine::renderer::EffectBase;
using engine::renderer::Light;
using engine::renderer::MaskAssembler;
using engine::renderer::NodeProxy;
using engine::renderer::TechniqueParameter;
using engine::renderer::View;

namespace {

// The count must match exactly: for a function that takes 4, both 3 and 5 arguments are refused.
// The error is reported here, so callers just return false, and after a true answer they may index
// the arguments up to the expected count.
bool hasArgs(se::State& s, size_t expected) {
    if (s.args().size() == expected) return true;
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(s.args().size()),
                    static_cast<int>(expected));
    return false;
}

// The text goes through "%s", so a percent sign in a message is printed and not read as a format.
void report(const char* name, const char* text) { jsb::reportPrecondition(__FILE__, __LINE__, name, "%s", text); }

void reportWithName(const char* name, const char* text) {
    jsb::reportPrecondition(__FILE__, __LINE__, name, "%s : %s", name, text);
}

// The receiver's native object; none is reported under the binding's name.
template <typename T>
T* receiver(se::State& s, const char* name) {
    T* self = jsb::nativeThis<T>(s);
    if (self == nullptr) reportWithName(name, "Invalid Native Object");
    return self;
}

// The one stage name of a stage function.
bool stageName(se::State& s, const char* name, std::string* out) {
    // The count is checked first because the next step indexes argument 0. On false the error has
    // been reported and the caller only has to return.
    if (!hasArgs(s, 1)) return false;
    if (!seval_to_std_string(s.args()[0], out)) {
        report(name, "Convert arg0 failed!");
        return false;
    }
    return true;
}

bool addStage(se::State& s, const char* name) {
    std::string stage;
    if (!stageName(s, name, &stage)) return false;
    Config::addStage(stage);
    return true;
}

// Sets "x", "y" and "z" of the out object and answers it.
void answerVector(se::State& s, se::Object* out, const Vec3& v) {
    // The vector is written into the object script passed in, so a caller can reuse one object for
    // many calls. Only these three properties are set, and the result is that same object, not a
    // copy.
    out->setProperty("x", se::Value(v.x));
    out->setProperty("y", se::Value(v.y));
    out->setProperty("z", se::Value(v.z));
    s.rval().setObject(out);
}

// The proxy behind a scene node's "_proxy": none for null or undefined.
template <typename Owner>
bool setNodeOf(se::State& s, const char* name) {
    // Shared by Light and Camera. The receiver is checked before the argument count, so a call
    // that is wrong in both ways reports only the missing native object.
    auto* owner = receiver<Owner>(s, name);
    if (owner == nullptr || !hasArgs(s, 1)) return false;
    se::Value proxyValue;
    // The isObject test has to come first, since toObject is used on the same value right after
    // it. A node without a "_proxy" property is refused here, while a "_proxy" holding null passes
    // and clears the node.
    if (!s.args()[0].isObject() || !s.args()[0].toObject()->getProperty("_proxy", &proxyValue)) {
        reportWithName(name, "Cannot find node proxy form Node");
        return false;
    }
    NodeProxy* proxy = nullptr;
    if (!seval_to_native_ptr(proxyValue, &proxy)) {
        reportWithName(name, "Invalid Node Proxy");
        return false;
    }
    // The proxy may be null here, so setNode has to accept null, and code that reads the node
    // later has to check for it, as convertPoint does.
    owner->setNode(proxy);
    return true;
}

// Chosen as a template argument, so both directions share one set of checks and differ only in the
// camera call.
enum class Conversion { ScreenToWorld, WorldToScreen };

template <Conversion C>
bool convertPoint(se::State& s, const char* name) {
    auto* camera = receiver<Camera>(s, name);
    // The arguments are the out object, the point, the width and the height, in that order. Every
    // check comes before the out object is written, so a refused call leaves it as it was.
    if (camera == nullptr || !hasArgs(s, 4)) return false;
    const auto& args = s.args();
    if (!args[0].isObject()) {
        report(name, "Convert arg0 failed!");
        return false;
    }
    Vec3 position;
    if (!seval_to_Vec3(args[1], &position)) {
        report(name, "Convert arg1 failed!");
        return false;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (!seval_to_int32(args[2], &width)) {
        report(name, "Convert arg2 failed!");
        return false;
    }
    if (!seval_to_int32(args[3], &height)) {
        report(name, "Convert arg3 failed!");
        return false;
    }
    // The conversion reads the node's world pose.
    if (camera->getNode() == nullptr || !camera->getNode()->isValid()) {
        reportWithName(name, "Error processing arguments");
        return false;
    }
    // The point has already been copied into position and the answer is built in a separate
    // vector, so script may pass the same object as both out object and point.
    Vec3 result;
    if constexpr (C == Conversion::ScreenToWorld) {
        camera->screenToWorld(result, position, width, height);
    } else {
        camera->worldToScreen(result, position, width, height);
    }
    answerVector(s, args[0].toObject(), result);
    return true;
}

// The getter is a template argument: it must be a const member of View that fills a Vec3, and
// another such vector needs only a new one-line binding.
template <void (View::*Get)(Vec3&) const>
bool viewVector(se::State& s, const char* name) {
    auto* view = receiver<View>(s, name);
    if (view == nullptr || !hasArgs(s, 1)) return false;
    if (!s.args()[0].isObject()) {
        report(name, "Convert arg0 failed!");
        return false;
    }
    Vec3 v;
    (view->*Get)(v);
    answerVector(s, s.args()[0].toObject(), v);
    return true;
}

} // namespace

// ---- The stage registry.

static bool js_renderer_addStage(se::State& s) { return addStage(s, "js_renderer_addStage"); }

static bool js_renderer_getStageIDs(se::State& s) {
    if (!hasArgs(s, 1)) return false;
    std::vector<std::string> names;
    SE_PRECONDITION2(seval_to_std_vector_string(s.args()[0], &names), false, "Convert arg0 failed!");
    // All the names are answered with one unsigned number, so a value with its top bit set, such
    // as 0x80000000, reaches script as 2147483648 and not as a negative.
    return uint32_to_seval(Config::getStageIDs(names), &s.rval());
}

static bool js_renderer_getStageID(se::State& s) {
    std::string stage;
    if (!stageName(s, "js_renderer_getStageID", &stage)) return false;
    return int32_to_seval(Config::getStageID(stage), &s.rval());
}

// ---- Effects

static bool js_renderer_Effect_self(se::State& s) {
    auto* effect = jsb::nativeThis<Effect>(s);
    SE_PRECONDITION2(effect, false, "js_renderer_Effect_self : Invalid Native Object");
    // Despite the binding's name, script gets the effect's serial number and not the object. A
    // double holds whole numbers exactly up to 2^53.
    s.rval().setNumber(static_cast<double>(effect->getSerial()));
    return true;
}

static bool js_renderer_Effect_init(se::State& s) {
    auto* effect = jsb::nativeThis<Effect>(s);
    engine::RefVector<engine::renderer::Technique> techniques;
    // The && chain stops at the first failure, so argument 0 is read only when there is one. All
    // three failures share one message. Further arguments are ignored, unlike in the functions
    // that use hasArgs.
    const bool ok = effect != nullptr && !s.args().empty() && seval_to_EffectAsset(s.args()[0], &techniques);
    SE_PRECONDITION2(ok, false, "js_renderer_Effect_init : Error processing arguments");
    // Reached only with fully converted techniques, so a bad asset leaves the effect as it was.
    effect->init(techniques);
    return true;
}

static bool js_renderer_EffectBase_setProperty(se::State& s) {
    auto* effect = jsb::nativeThis<EffectBase>(s);
    SE_PRECONDITION2(effect, false, "js_renderer_EffectBase_setProperty : Invalid Native Object");
    if (!hasArgs(s, 4)) return false;
    // The order is name, value, pass index, then the "directly" flag. The value is converted last,
    // by a helper that is also given the effect and the name.
    const auto& args = s.args();
    std::string name;
    seval_to_std_string(args[0], &name);
    int32_t passIdx = 0;
    SE_PRECONDITION2(seval_to_int32(args[2], &passIdx), false, "js_renderer_EffectBase_setProperty : passIdx Error");
    bool directly = false;
    seval_to_boolean(args[3], &directly);
    // A pass index that names no pass sets nothing, and that is no failure.
    const size_t passCount = effect->getPasses().size();
    // -1 is let through as a special index. With 2 passes, -1, 0 and 1 go on to the setter, while
    // 2 and -2 return true with nothing set.
    if (passIdx != -1 && (passIdx < 0 || static_cast<size_t>(passIdx) >= passCount)) return true;
    SE_PRECONDITION2(seval_to_Effect_setProperty(name, args[1], effect, passIdx, directly), false,
                     "js_renderer_EffectBase_setProperty : Error processing arguments");
    return true;
}

// ---- Lights

static bool js_renderer_Light_extractView(se::State& s) {
    auto* light = jsb::nativeThis<Light>(s);
    SE_PRECONDITION2(light, false, "js_renderer_Light_extractView : Invalid Native Object");
    if (!hasArgs(s, 2)) return false;
    View* view = nullptr;
    // The conversion can succeed with a null pointer, so the second test is needed: extractView
    // takes the view by dereferencing it.
    SE_PRECONDITION2(seval_to_native_ptr(s.args()[0], &view) && view != nullptr, false, "Convert arg0 failed!");
    std::vector<std::string> stages;
    SE_PRECONDITION2(seval_to_std_vector_string(s.args()[1], &stages), false, "Convert arg1 failed!");
    // Both arguments are converted by now, so a bad stage list fails before the view is touched.
    light->extractView(*view, stages);
    return true;
}

static bool js_renderer_Light_setNode(se::State& s) { return setNodeOf<Light>(s, "js_renderer_Light_setNode"); }

// ---- Views and cameras

static bool js_renderer_View_getForward(se::State& s) {
    return viewVector<&View::getForward>(s, "js_renderer_View_getForward");
}

static bool js_renderer_View_getPosition(se::State& s) {
    return viewVector<&View::getPosition>(s, "js_renderer_View_getPosition");
}

static bool js_renderer_Camera_setNode(se::State& s) { return setNodeOf<Camera>(s, "js_renderer_Camera_setNode"); }

static bool js_renderer_Camera_getNode(se::State& s) {
    auto* camera = jsb::nativeThis<Camera>(s);
    SE_PRECONDITION2(camera, false, "js_renderer_Camera_getNode : Invalid Native Object");
    // Null stays the answer for a camera without a node, a proxy without a script object and a
    // proxy without an "_owner" object. None of these is an error.
    s.rval().setNull();
    se::Value proxy;
    if (camera->getNode() == nullptr || !native_ptr_to_seval(camera->getNode(), &proxy) || !proxy.isObject())
        return true;
    se::Value owner;
    // The reverse of setNode: that goes from the scene node to its "_proxy", this goes from the
    // proxy back to the scene node through "_owner", so script never receives the bare proxy.
    if (proxy.toObject()->getProperty("_owner", &owner) && owner.isObject()) s.rval() = owner;
    return true;
}

static bool js_renderer_Camera_screenToWorld(se::State& s) {
    return convertPoint<Conversion::ScreenToWorld>(s, "js_renderer_Camera_screenToWorld");
}

static bool js_renderer_Camera_worldToScreen(se::State& s) {
    return convertPoint<Conversion::WorldToScreen>(s, "js_renderer_Camera_worldToScreen");
}

// The class this file installs, then the generated classes it adds to, in
// the order they get their functions.
// ---- Pieces the rows of jsb_renderer_auto.cpp bind.

se::Value jsb::renderer::propertyCopy(EffectBase* effect, const std::string& name, int32_t passIdx) {
    // Answers a new object with "type" and "value", or null for an unknown property. Numbers are
    // copied out, so changing the array in script does not change the effect.
    const TechniqueParameter* param = effect->getProperty(name, passIdx);
    if (param == nullptr) return se::Value::Null;
    se::ScopedObjectRoot copy(se::Object::createPlainObject());
    copy->setProperty("type", se::Value(static_cast<int32_t>(param->getType())));
    se::Value value;
    if (TechniqueParameter::isTextureType(param->getType())) {
        const auto textures = param->getTextureArray();
        // Only the first texture is answered, even when the property holds several; an empty list
        // passes a null pointer to the conversion.
        native_ptr_to_seval(textures.empty() ? nullptr : textures[0], &value);
    } else {
        // The array is flat: a property with count 2 and 4 elements per value gives 8 numbers in a
        // row, with no nesting.
        const uint32_t n = param->getCount() * TechniqueParameter::elementCountOf(param->getType());
        se::ScopedObjectRoot numbers(se::Object::createArrayObject(n));
        const void* data = param->getData();
        // Without data the loop does not run, and the array keeps its length n with no element
        // set.
        for (uint32_t i = 0; data != nullptr && i < n; ++i) {
            // The type decides how the raw memory is read. Reading a float 1.0 as an int32 would
            // give 1065353216, so a new integer type must be known to isIntType.
            numbers->setArrayElement(i, TechniqueParameter::isIntType(param->getType())
                                            ? se::Value(static_cast<const int32_t*>(data)[i])
                                            : se::Value(static_cast<const float*>(data)[i]));
        }
        value.setObject(numbers.get());
    }
    copy->setProperty("value", value);
    return se::Value(copy.get());
}

se::Value jsb::renderer::defineValue(EffectBase* effect, const std::string& name, int32_t passIdx) {
    const Value* value = effect->getDefine(name, passIdx);
    se::Value out = se::Value::Null;
    // A missing define leaves the null set above, so script can tell it from a define whose value
    // is false or 0.
    if (value != nullptr) value_to_seval(*value, &out);
    return out;
}

se::Value jsb::renderer::passPlaces(EffectBase* effect) {
    const auto& passes = effect->getPasses();
    se::ScopedObjectRoot list(se::Object::createArrayObject(passes.size()));
    // Script gets the number of passes but none of their contents: an effect with 2 passes answers
    // [null, null].
    for (size_t i = 0; i < passes.size(); ++i) list->setArrayElement(static_cast<uint32_t>(i), se::Value::Null);
    return se::Value(list.get());
}

se::Value jsb::renderer::localMatrix(NodeProxy* proxy) {
    se::Value out = se::Value::Null;
    // The matrix is read only from a valid proxy; otherwise the answer is null.
    if (proxy->isValid()) Mat4_to_seval(proxy->getLocalMatrix(), &out);
    return out;
}

void jsb::renderer::extendAssemblerBase() { jsb_set_extend_property("renderer", "AssemblerBase"); }
void jsb::renderer::extendAssembler() { jsb_set_extend_property("renderer", "Assembler"); }

namespace {

// A mask is never its own sub-handle: refused like an argument that does
// not convert, and nothing changes.
template <bool (MaskAssembler::*set)(AssemblerBase*)>
bool setSubHandle(se::State& s, const jsb::Site& site) {
    // The lambda has no result of its own, so the setter's false is carried out through this
    // captured flag.
    bool refused = false;
    const bool done = jsb::methodBody<MaskAssembler>(
        s, site, [&refused](MaskAssembler* m, AssemblerBase* handle) { refused = !(m->*set)(handle); });
    // Two outcomes are kept apart: when methodBody fails, its false is passed on without a further
    // report here; when the call was made but the mask refused the handle, the report is made here
    // and the call fails.
    if (done && refused) {
        jsb::reportNotConverted(site);
        return false;
    }
    return done;
}

} // namespace

bool jsb::renderer::setClearSubHandle(se::State& s, const Site& site) {
    return setSubHandle<&MaskAssembler::setClearSubHandle>(s, site);
}

bool jsb::renderer::setRenderSubHandle(se::State& s, const Site& site) {
    return setSubHandle<&MaskAssembler::setRenderSubHandle>(s, site);
}

// Stages can be added through two entries, "addStage" on Config and "addStage" on the namespace,
// and both end in Config::addStage. The script names "stageIDs" and "stageID" differ from their
// C++ functions. Effect's "init" row stands apart from its "self" row, after Camera's.
JSB_MODULE_ROWS()
JSB_CLASS(renderer, Config, Config, "Config", void)
JSB_STATIC(renderer, Config, "addStage", addStage, [](const std::string& name) { Config::addStage(name); })
JSB_CLASS_ROWS(renderer, Effect, Effect)
JSB_METHOD_BODY(renderer, Effect, "self", js_renderer_Effect_self)
JSB_CLASS_ROWS(renderer, Light, Light)
JSB_METHOD_BODY(renderer, Light, "extractView", js_renderer_Light_extractView)
JSB_METHOD_BODY(renderer, Light, "setNode", js_renderer_Light_setNode)
JSB_CLASS_ROWS(renderer, View, View)
JSB_METHOD_BODY(renderer, View, "getForward", js_renderer_View_getForward)
JSB_METHOD_BODY(renderer, View, "getPosition", js_renderer_View_getPosition)
JSB_CLASS_ROWS(renderer, Camera, Camera)
JSB_METHOD_BODY(renderer, Camera, "setNode", js_renderer_Camera_setNode)
JSB_METHOD_BODY(renderer, Camera, "getNode", js_renderer_Camera_getNode)
JSB_METHOD_BODY(renderer, Camera, "screenToWorld", js_renderer_Camera_screenToWorld)
JSB_METHOD_BODY(renderer, Camera, "worldToScreen", js_renderer_Camera_worldToScreen)
JSB_METHOD_BODY(renderer, Effect, "init", js_renderer_Effect_init)
JSB_CLASS_ROWS(renderer, EffectBase, EffectBase)
JSB_METHOD_BODY(renderer, EffectBase, "setProperty", js_renderer_EffectBase_setProperty)
JSB_FUNCTION("renderer", "addStage", js_renderer_addStage)
JSB_FUNCTION("renderer", "stageIDs", js_renderer_getStageIDs)
JSB_FUNCTION("renderer", "stageID", js_renderer_getStageID)

bool register_all_renderer_manual(se::Object* obj) {
    // The holder is declared here so that it stays in scope for as long as ns is used.
    se::Value holder;
    se::Object* ns = jsb::namespaceObject(obj, "renderer", &holder);
    // The generated registration must have run before this, because the rows add functions to
    // prototypes it made.
    jsb_this_module().installClasses(ns);
    jsb_this_module().defineFunctions("renderer", ns);
    return true;
}
