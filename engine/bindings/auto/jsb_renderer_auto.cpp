// The renderer's script classes, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets),
// and the module registration that installs them in its fixed order.
#include "engine/bindings/auto/jsb_renderer_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_math.h"
#include "engine/bindings/manual/jsb_conversions_renderer.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/renderer/core/BaseRenderer.h"
#include "engine/renderer/core/Camera.h"
#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/core/ForwardRenderer.h"
#include "engine/renderer/core/Light.h"
#include "engine/renderer/core/ProgramLib.h"
#include "engine/renderer/core/Scene.h"
#include "engine/renderer/core/View.h"
#include "engine/renderer/flow/Assembler.h"
#include "engine/renderer/flow/AssemblerBase.h"
#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/MaskAssembler.h"
#include "engine/renderer/flow/MemPool.h"
#include "engine/renderer/flow/MeshAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Particle3DAssembler.h"
#include "engine/renderer/flow/RenderData.h"
#include "engine/renderer/flow/RenderFlow.h"
#include "engine/renderer/flow/TiledMapAssembler.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <new>
#include <string>
#include <vector>

using engine::Color3F;
using engine::Mat4;
using engine::RefVector;
using engine::Value;
using engine::ValueVector;
using engine::Vec3;
using engine::renderer::Assembler;
using engine::renderer::AssemblerBase;
using engine::renderer::AssemblerSprite;
using engine::renderer::BaseRenderer;
using engine::renderer::Camera;
using engine::renderer::CustomAssembler;
using engine::renderer::DeviceGraphics;
using engine::renderer::Effect;
using engine::renderer::EffectBase;
using engine::renderer::EffectVariant;
using engine::renderer::ForwardRenderer;
using engine::renderer::FrameBuffer;
using engine::renderer::Light;
using engine::renderer::MaskAssembler;
using engine::renderer::MemPool;
using engine::renderer::MeshAssembler;
using engine::renderer::NodeMemPool;
using engine::renderer::NodeProxy;
using engine::renderer::Particle3DAssembler;
using engine::renderer::ProgramLib;
using engine::renderer::RenderDataList;
using engine::renderer::RenderFlow;
using engine::renderer::Scene;
using engine::renderer::SimpleSprite2D;
using engine::renderer::SimpleSprite3D;
using engine::renderer::SlicedSprite2D;
using engine::renderer::SlicedSprite3D;
using engine::renderer::TechniqueParameter;
using engine::renderer::Texture2D;
using engine::renderer::TiledMapAssembler;
using engine::renderer::VertexFormat;
using engine::renderer::View;
using jsb::Int32Low16;
using jsb::NotNull;
using jsb::ScriptObject;
using Templates = std::vector<ProgramLib::Template>;

// Each of these rows pairs one C++ type with the function that converts it: the argument rows go
// from script to native, the result rows from native to script. They stand ahead of the bindings
// whose signatures use the types, for example Templates in the ProgramLib constructor and the two
// init bindings, or Value in EffectBase's define. Mat4 and the string vector have a row in both
// directions; Vec3 and Color3F are listed for results only. A binding that needs another struct or
// container type may need its own row here, for the direction in which the value travels.
JSB_ARG_CONVERTER(Templates, seval_to_std_vector_ProgramLib_Template)
JSB_ARG_CONVERTER(std::vector<std::string>, seval_to_std_vector_string)
JSB_ARG_CONVERTER(ValueVector, seval_to_valuevector)
JSB_ARG_CONVERTER(Value, seval_to_value)
JSB_ARG_CONVERTER(Mat4, seval_to_Mat4)
JSB_RESULT_CONVERTER(std::vector<std::string>, std_vector_string_to_seval)
JSB_RESULT_CONVERTER(Mat4, Mat4_to_seval)
JSB_RESULT_CONVERTER(Vec3, Vec3_to_seval)
JSB_RESULT_CONVERTER(Color3F, Color3F_to_seval)

namespace {

// Default for the passIdx parameter of the EffectBase rows. withDefaults lines its values up with
// the last parameters of the lambda, and passIdx comes last in each of those rows, so this
// constant is also the last default. A script call define(name, value) therefore reaches the
// native method as define(name, value, -1), while define(name, value, 0) keeps its 0. The type is
// int32_t to match passIdx; it has to stay signed for -1 to arrive as -1.
constexpr int32_t kAllPasses = -1;

} // namespace

// In the rows below, the second name is the C++ class, the string is the name scripts see, and the
// last argument is the parent, with void for none. The two names can differ: BaseRenderer appears
// to scripts as "Base" and Effect as "EffectNative", so renaming a C++ class should leave its
// string alone. Position matters as well: MaskAssembler needs SimpleSprite2D above it, which needs
// AssemblerSprite, then Assembler, then AssemblerBase. The JSB_SHARED_CLASS rows are the ten
// classes that jsb_renderer_assemblers_auto.h declares registrations for; their methods are not
// bound here.
JSB_MODULE_ROWS()

// The module's classes in the order its registration installs them, every
// parent before its children; the assemblers' rows are in
// jsb_renderer_assemblers_auto.cpp.
JSB_CLASS(renderer, ProgramLib, ProgramLib, "ProgramLib", void)
JSB_CLASS(renderer, EffectBase, EffectBase, "EffectBase", void)
JSB_CLASS(renderer, Camera, Camera, "Camera", void)
JSB_CLASS(renderer, AssemblerBase, AssemblerBase, "AssemblerBase", void)
JSB_CLASS(renderer, Assembler, Assembler, "Assembler", AssemblerBase)
JSB_SHARED_CLASS(renderer, AssemblerSprite, AssemblerSprite, "AssemblerSprite", Assembler)
JSB_SHARED_CLASS(renderer, SimpleSprite3D, SimpleSprite3D, "SimpleSprite3D", AssemblerSprite)
JSB_CLASS(renderer, MemPool, MemPool, "MemPool", void)
JSB_CLASS(renderer, NodeProxy, NodeProxy, "NodeProxy", void)
JSB_SHARED_CLASS(renderer, SimpleSprite2D, SimpleSprite2D, "SimpleSprite2D", AssemblerSprite)
JSB_SHARED_CLASS(renderer, SlicedSprite3D, SlicedSprite3D, "SlicedSprite3D", AssemblerSprite)
JSB_CLASS(renderer, Effect, Effect, "EffectNative", EffectBase)
JSB_SHARED_CLASS(renderer, CustomAssembler, CustomAssembler, "CustomAssembler", AssemblerBase)
JSB_SHARED_CLASS(renderer, MeshAssembler, MeshAssembler, "MeshAssembler", CustomAssembler)
JSB_SHARED_CLASS(renderer, MaskAssembler, MaskAssembler, "MaskAssembler", SimpleSprite2D)
JSB_CLASS(renderer, Light, Light, "Light", void)
JSB_CLASS(renderer, NodeMemPool, NodeMemPool, "NodeMemPool", MemPool)
JSB_SHARED_CLASS(renderer, TiledMapAssembler, TiledMapAssembler, "TiledMapAssembler", Assembler)
JSB_SHARED_CLASS(renderer, Particle3DAssembler, Particle3DAssembler, "Particle3DAssembler", Assembler)
JSB_CLASS(renderer, BaseRenderer, BaseRenderer, "Base", void)
JSB_CLASS(renderer, ForwardRenderer, ForwardRenderer, "ForwardRenderer", BaseRenderer)
JSB_CLASS(renderer, View, View, "View", void)
JSB_CLASS(renderer, RenderFlow, RenderFlow, "RenderFlow", void)
JSB_SHARED_CLASS(renderer, SlicedSprite2D, SlicedSprite2D, "SlicedSprite2D", AssemblerSprite)
JSB_CLASS(renderer, EffectVariant, EffectVariant, "EffectVariant", EffectBase)
JSB_CLASS(renderer, Scene, Scene, "Scene", void)
JSB_CLASS(renderer, RenderDataList, RenderDataList, "RenderDataList", void)

// ---- ProgramLib: not reference counted; owned by the constructor that made it.
JSB_POSITIONAL_CONSTRUCTOR(renderer, renderer, ProgramLib, [](DeviceGraphics* device, const Templates& templates) {
    // The lambda's parameters are the script constructor's arguments by position, device first and
    // templates second. The nothrow form of new gives a null pointer when memory runs out, where
    // plain new would throw std::bad_alloc; an exception thrown by the ProgramLib constructor
    // itself would still pass through. The templates arrive already converted to a native vector
    // and are handed on by const reference, so no further copy is made at this call.
    return new (std::nothrow) ProgramLib(device, templates);
})
JSB_METHOD(renderer, ProgramLib, "define", define, &ProgramLib::define)

// ---- EffectBase: abstract, no constructor.
JSB_METHOD(renderer, EffectBase, "getProperty", getProperty,
           jsb::withDefaults([](EffectBase* e, const std::string& name,
                                int32_t passIdx) { return jsb::renderer::propertyCopy(e, name, passIdx); },
                             kAllPasses))
JSB_METHOD(renderer, EffectBase, "setStencilTest", setStencilTest,
           jsb::withDefaults([](EffectBase* e, bool enabled, int32_t passIdx) { e->setStencilTest(enabled, passIdx); },
                             kAllPasses))
JSB_METHOD(renderer, EffectBase, "getDefine", getDefine,
           jsb::withDefaults([](EffectBase* e, const std::string& name,
                                int32_t passIdx) { return jsb::renderer::defineValue(e, name, passIdx); },
                             kAllPasses))
JSB_METHOD(renderer, EffectBase, "setCullMode", setCullMode,
           jsb::withDefaults([](EffectBase* e, Int32Low16 mode, int32_t passIdx) { e->setCullMode(mode, passIdx); },
                             kAllPasses))
JSB_METHOD(renderer, EffectBase, "setBlend", setBlend,
           jsb::withDefaults(
               [](EffectBase* e, bool blend, Int32Low16 eq, Int32Low16 src, Int32Low16 dst, Int32Low16 alphaEq,
                  Int32Low16 alphaSrc, Int32Low16 alphaDst, uint32_t color,
                  int32_t passIdx) { e->setBlend(blend, eq, src, dst, alphaEq, alphaSrc, alphaDst, color, passIdx); },
               false, 32774, 1, 0, 32774, 1, 0, 0xFFFFFFFFu, kAllPasses))
JSB_METHOD(renderer, EffectBase, "setStencil", setStencil,
           jsb::withDefaults(
               [](EffectBase* e, Int32Low16 func, uint32_t ref, uint8_t mask, Int32Low16 failOp, Int32Low16 zFailOp,
                  Int32Low16 zPassOp, uint8_t writeMask, int32_t passIdx) {
                   // Scripts hand over ref as an unsigned 32-bit value, and the cast turns it into
                   // the signed type passed to the native method: 0 to 2147483647 stay as they
                   // are, and 4294967295 becomes -1. The two masks are uint8_t, so they hold 0 to
                   // 255. All eight parameters after the effect have a default, so setStencil()
                   // with no arguments passes 519, 0, 255, 7680 three times, 255 and -1. The
                   // defaults are matched by position, so a new parameter needs its default at the
                   // same place in the list. The 0u and uint8_t{255} spellings give them the
                   // parameters' own types.
                   e->setStencil(func, static_cast<int32_t>(ref), mask, failOp, zFailOp, zPassOp, writeMask, passIdx);
               },
               519, 0u, uint8_t{255}, 7680, 7680, 7680, uint8_t{255}, kAllPasses))
JSB_METHOD(
    renderer, EffectBase, "getPasses", getPasses, [](EffectBase* e) { return jsb::renderer::passPlaces(e); },
    [](EffectBase* e) { return jsb::renderer::passPlaces(e); })
JSB_METHOD(renderer, EffectBase, "setDepth", setDepth,
           jsb::withDefaults([](EffectBase* e, bool test, bool write, Int32Low16 func,
                                int32_t passIdx) { e->setDepth(test, write, func, passIdx); },
                             false, false, 513, kAllPasses))
JSB_METHOD(renderer, EffectBase, "define", define,
           jsb::withDefaults([](EffectBase* e, const std::string& name, const Value& value,
                                int32_t passIdx) { e->define(name, value, passIdx); },
                             kAllPasses))

// ---- EffectNative
JSB_REF_CONSTRUCTOR(renderer, renderer, Effect, Effect)
JSB_METHOD(renderer, Effect, "clear", clear, &Effect::clear)
JSB_METHOD(renderer, Effect, "switchTechnique", switchTechnique, &Effect::switchTechnique)
JSB_METHOD(renderer, Effect, "copy", copy, [](Effect* e, NotNull<Effect> other) { e->copy(*other.ptr); })

// ---- EffectVariant
JSB_CONSTRUCTOR(
    renderer, renderer, EffectVariant, [](NotNull<Effect> effect) { return new (std::nothrow) EffectVariant(effect); },
    []() { return new (std::nothrow) EffectVariant(); })
JSB_METHOD(renderer, EffectVariant, "setEffect", setEffect,
           [](EffectVariant* v, NotNull<Effect> effect) { v->setEffect(effect); })
JSB_METHOD(renderer, EffectVariant, "updateHash", updateHash, &EffectVariant::updateHash)
JSB_METHOD(renderer, EffectVariant, "copy", copy,
           [](EffectVariant* v, NotNull<EffectVariant> other) { v->copy(*other.ptr); })
JSB_METHOD(renderer, EffectVariant, "getEffect", getEffect, &EffectVariant::getEffect)

// ---- AssemblerBase: scripts derive from it ("ctor", "extend").
JSB_REF_CONSTRUCTOR(renderer, renderer, AssemblerBase, AssemblerBase)
JSB_METHOD(renderer, AssemblerBase, "disableDirty", disableDirty, &AssemblerBase::disableDirty)
JSB_METHOD(renderer, AssemblerBase, "reset", reset, &AssemblerBase::reset)
JSB_METHOD(renderer, AssemblerBase, "setUseModel", setUseModel, &AssemblerBase::setUseModel)
JSB_METHOD(renderer, AssemblerBase, "isDirty", isDirty, &AssemblerBase::isDirty)
JSB_METHOD(renderer, AssemblerBase, "setDirty", setDirty,
           [](AssemblerBase* a, ScriptObject dirty) { a->setDirty(dirty); })
JSB_CTOR_METHOD(renderer, AssemblerBase, js_renderer_AssemblerBase_constructor, js_renderer_AssemblerBase_finalize)
JSB_EXTEND(renderer, AssemblerBase, jsb::renderer::extendAssemblerBase)

// ---- MemPool: not reference counted; owned by the constructor that made it.
JSB_OWNED_CONSTRUCTOR(renderer, renderer, MemPool, MemPool)
JSB_METHOD(renderer, MemPool, "removeCommonData", removeCommonData,
           [](MemPool* p, int64_t unitID) { p->removeCommonData(static_cast<uint64_t>(unitID)); })
JSB_METHOD(renderer, MemPool, "updateCommonData", updateCommonData,
           [](MemPool* p, int64_t unitID, ScriptObject header, ScriptObject slotTable) {
               // The unit ID comes in as a signed 64-bit integer and is cast to unsigned just
               // before the native call, as in removeCommonData above and in the NodeMemPool rows.
               // Non-negative IDs keep their value; a negative one wraps modulo 2 to the 64th, so
               // -1 becomes 18446744073709551615. The header and slot table are passed on as
               // script objects without being unpacked here. Both have the type ScriptObject, so
               // the compiler would accept them swapped; the order must match the native method's
               // parameters.
               p->updateCommonData(static_cast<uint64_t>(unitID), header, slotTable);
           })

// ---- NodeProxy
JSB_POSITIONAL_CONSTRUCTOR(renderer, renderer, NodeProxy,
                           [](int64_t unitID, int64_t index, const std::string& id, const std::string& name) {
                               // Four positional arguments: two integers, then two strings. Within
                               // each pair the types are equal, so exchanging unitID with index,
                               // or id with name, would still compile and build a proxy with the
                               // wrong values; keep this order in step with the script callers and
                               // the native constructor. Both integers are cast from signed to
                               // unsigned, which leaves non-negative values unchanged. A script
                               // number is a double and holds integers exactly only up to
                               // 9007199254740992, far below the 64-bit limit. On a failed
                               // allocation the result is null, with no std::bad_alloc.
                               return new (std::nothrow)
                                   NodeProxy(static_cast<uint64_t>(unitID), static_cast<uint64_t>(index), id, name);
                           })
JSB_METHOD(renderer, NodeProxy, "disableVisit", disableVisit, &NodeProxy::disableVisit)
JSB_METHOD(renderer, NodeProxy, "switchTraverseToRender", switchTraverseToRender, &NodeProxy::switchTraverseToRender)
JSB_METHOD(renderer, NodeProxy, "notifyUpdateParent", notifyUpdateParent, &NodeProxy::notifyUpdateParent)
JSB_METHOD(renderer, NodeProxy, "destroyImmediately", destroyImmediately, &NodeProxy::destroyImmediately)
JSB_METHOD(renderer, NodeProxy, "isValid", isValid, &NodeProxy::isValid)
JSB_METHOD(renderer, NodeProxy, "enableVisit", enableVisit, &NodeProxy::enableVisit)
JSB_METHOD(renderer, NodeProxy, "getLocalMatrix", getLocalMatrix, jsb::renderer::localMatrix)
JSB_METHOD(renderer, NodeProxy, "setName", setName, &NodeProxy::setName)
JSB_METHOD(renderer, NodeProxy, "clearAssembler", clearAssembler, &NodeProxy::clearAssembler)
JSB_METHOD(renderer, NodeProxy, "switchTraverseToVisit", switchTraverseToVisit, &NodeProxy::switchTraverseToVisit)
JSB_METHOD(renderer, NodeProxy, "setAssembler", setAssembler, &NodeProxy::setAssembler)

// ---- Base
JSB_REF_CONSTRUCTOR(renderer, renderer, BaseRenderer, BaseRenderer)
JSB_METHOD(renderer, BaseRenderer, "getProgramLib", getProgramLib, &BaseRenderer::getProgramLib)
JSB_METHOD(
    renderer, BaseRenderer, "init", init,
    [](BaseRenderer* r, DeviceGraphics* device, const Templates& templates, Texture2D* defaultTexture) {
        // The binding has two forms under one script name, and they differ only in whether a
        // default texture is given. This one forwards all three arguments; the lambda after it
        // calls the native init with device and templates alone, so no texture value is made up on
        // this side. Both return what the native init returns. ForwardRenderer has an init row of
        // its own with five arguments, the last two being integers; its static_cast picks that one
        // overload, since the bare name &ForwardRenderer::init could not tell overloads apart.
        return r->init(device, templates, defaultTexture);
    },
    [](BaseRenderer* r, DeviceGraphics* device, const Templates& templates) { return r->init(device, templates); })

// ---- View: its methods are hand-written.
JSB_REF_CONSTRUCTOR(renderer, renderer, View, View)

// ---- Camera
JSB_REF_CONSTRUCTOR(renderer, renderer, Camera, Camera)
JSB_METHOD(renderer, Camera, "getDepth", getDepth, &Camera::getDepth)
JSB_METHOD(renderer, Camera, "setFov", setFov, &Camera::setFov)
JSB_METHOD(renderer, Camera, "getFrameBuffer", getFrameBuffer, &Camera::getFrameBuffer)
JSB_METHOD(renderer, Camera, "setStencil", setStencil, &Camera::setStencil)
JSB_METHOD(renderer, Camera, "setPriority", setPriority, &Camera::setPriority)
JSB_METHOD(renderer, Camera, "getOrthoHeight", getOrthoHeight, &Camera::getOrthoHeight)
JSB_METHOD(renderer, Camera, "setCullingMask", setCullingMask, &Camera::setCullingMask)
JSB_METHOD(renderer, Camera, "getStencil", getStencil, &Camera::getStencil)
JSB_METHOD(renderer, Camera, "setType", setType, &Camera::setType)
JSB_METHOD(renderer, Camera, "getPriority", getPriority, &Camera::getPriority)
JSB_METHOD(renderer, Camera, "setFar", setFar, &Camera::setFar)
JSB_METHOD(renderer, Camera, "setFrameBuffer", setFrameBuffer, &Camera::setFrameBuffer)
JSB_METHOD(renderer, Camera, "setRect", setRect, &Camera::setRect)
JSB_METHOD(renderer, Camera, "setClearFlags", setClearFlags, &Camera::setClearFlags)
JSB_METHOD(renderer, Camera, "getFar", getFar, &Camera::getFar)
JSB_METHOD(renderer, Camera, "getType", getType, &Camera::getType)
JSB_METHOD(renderer, Camera, "getCullingMask", getCullingMask, &Camera::getCullingMask)
JSB_METHOD(renderer, Camera, "setNear", setNear, &Camera::setNear)
JSB_METHOD(renderer, Camera, "setStages", setStages, &Camera::setStages)
JSB_METHOD(renderer, Camera, "setOrthoHeight", setOrthoHeight, &Camera::setOrthoHeight)
JSB_METHOD(renderer, Camera, "setDepth", setDepth, &Camera::setDepth)
JSB_METHOD(renderer, Camera, "getStages", getStages, &Camera::getStages)
JSB_METHOD(renderer, Camera, "getFov", getFov, &Camera::getFov)
JSB_METHOD(renderer, Camera, "setColor", setColor, &Camera::setColor)
JSB_METHOD(renderer, Camera, "setWorldMatrix", setWorldMatrix, &Camera::setWorldMatrix)
JSB_METHOD(renderer, Camera, "getNear", getNear, &Camera::getNear)
JSB_METHOD(renderer, Camera, "getClearFlags", getClearFlags, &Camera::getClearFlags)

// ---- ForwardRenderer
JSB_REF_CONSTRUCTOR(renderer, renderer, ForwardRenderer, ForwardRenderer)
JSB_METHOD(renderer, ForwardRenderer, "renderCamera", renderCamera,
           [](ForwardRenderer* r, NotNull<Camera> camera, NotNull<Scene> scene) { r->renderCamera(camera, scene); })
JSB_METHOD(renderer, ForwardRenderer, "init", init,
           static_cast<bool (ForwardRenderer::*)(DeviceGraphics*, const Templates&, Texture2D*, int32_t, int32_t)>(
               &ForwardRenderer::init))
JSB_METHOD(renderer, ForwardRenderer, "render", render,
           jsb::withDefaults([](ForwardRenderer* r, NotNull<Scene> scene, float dt) { r->render(scene, dt); }, 0.0f))

// ---- Light
JSB_REF_CONSTRUCTOR(renderer, renderer, Light, Light)
JSB_METHOD(renderer, Light, "getRange", getRange, &Light::getRange)
JSB_METHOD(renderer, Light, "setShadowFrustumSize", setShadowFrustumSize, &Light::setShadowFrustumSize)
JSB_METHOD(renderer, Light, "setShadowResolution", setShadowResolution, &Light::setShadowResolution)
JSB_METHOD(renderer, Light, "getFrustumEdgeFalloff", getFrustumEdgeFalloff,
           [](Light* l) { return static_cast<uint32_t>(l->getFrustumEdgeFalloff()); })
JSB_METHOD(renderer, Light, "setSpotExp", setSpotExp, &Light::setSpotExp)
JSB_METHOD(renderer, Light, "setShadowType", setShadowType, &Light::setShadowType)
JSB_METHOD(renderer, Light, "setType", setType, &Light::setType)
JSB_METHOD(renderer, Light, "getViewProjMatrix", getViewProjMatrix, &Light::getViewProjMatrix)
JSB_METHOD(renderer, Light, "getPositionUniform", getPositionUniform, &Light::getPositionUniform)
JSB_METHOD(renderer, Light, "getShadowBias", getShadowBias, &Light::getShadowBias)
JSB_METHOD(renderer, Light, "getShadowDarkness", getShadowDarkness, &Light::getShadowDarkness)
JSB_METHOD(renderer, Light, "getSpotAngle", getSpotAngle, &Light::getSpotAngle)
JSB_METHOD(renderer, Light, "getDirectionUniform", getDirectionUniform, &Light::getDirectionUniform)
JSB_METHOD(renderer, Light, "getSpotExp", getSpotExp, &Light::getSpotExp)
JSB_METHOD(renderer, Light, "setShadowDepthScale", setShadowDepthScale, &Light::setShadowDepthScale)
// Both spellings are script names of the one matrix.
JSB_METHOD(renderer, Light, "getViewPorjMatrix", getViewPorjMatrix, &Light::getViewProjMatrix)
JSB_METHOD(renderer, Light, "getSpotAngleUniform", getSpotAngleUniform, &Light::getSpotAngleUniform)
JSB_METHOD(renderer, Light, "getType", getType, &Light::getType)
JSB_METHOD(renderer, Light, "getColorUniform", getColorUniform, &Light::getColorUniform)
JSB_METHOD(renderer, Light, "getIntensity", getIntensity, &Light::getIntensity)
JSB_METHOD(renderer, Light, "getShadowMaxDepth", getShadowMaxDepth, &Light::getShadowMaxDepth)
JSB_METHOD(renderer, Light, "getWorldMatrix", getWorldMatrix, &Light::getWorldMatrix)
JSB_METHOD(renderer, Light, "getShadowMap", getShadowMap, &Light::getShadowMap)
JSB_METHOD(renderer, Light, "getColor", getColor, &Light::getColor)
JSB_METHOD(renderer, Light, "setIntensity", setIntensity, &Light::setIntensity)
JSB_METHOD(renderer, Light, "getShadowMinDepth", getShadowMinDepth, &Light::getShadowMinDepth)
JSB_METHOD(renderer, Light, "setShadowMinDepth", setShadowMinDepth, &Light::setShadowMinDepth)
JSB_METHOD(renderer, Light, "update", update, [](Light* l, NotNull<DeviceGraphics> device) { l->update(device); })
JSB_METHOD(renderer, Light, "setShadowDarkness", setShadowDarkness, &Light::setShadowDarkness)
JSB_METHOD(renderer, Light, "setWorldMatrix", setWorldMatrix, &Light::setWorldMatrix)
JSB_METHOD(renderer, Light, "setSpotAngle", setSpotAngle, &Light::setSpotAngle)
JSB_METHOD(renderer, Light, "setRange", setRange, &Light::setRange)
JSB_METHOD(renderer, Light, "setColor", setColor, &Light::setColor)
JSB_METHOD(renderer, Light, "setShadowMaxDepth", setShadowMaxDepth, &Light::setShadowMaxDepth)
JSB_METHOD(renderer, Light, "setFrustumEdgeFalloff", setFrustumEdgeFalloff,
           [](Light* l, uint32_t falloff) { l->setFrustumEdgeFalloff(static_cast<int32_t>(falloff)); })
JSB_METHOD(renderer, Light, "getShadowResolution", getShadowResolution, &Light::getShadowResolution)
JSB_METHOD(renderer, Light, "getShadowDepthScale", getShadowDepthScale, &Light::getShadowDepthScale)
JSB_METHOD(renderer, Light, "getShadowType", getShadowType, &Light::getShadowType)
JSB_METHOD(renderer, Light, "setShadowBias", setShadowBias, &Light::setShadowBias)

// ---- Scene: not reference counted; owned by the constructor that made it.
JSB_OWNED_CONSTRUCTOR(renderer, renderer, Scene, Scene)
JSB_METHOD(renderer, Scene, "getCameraCount", getCameraCount, &Scene::getCameraCount)
JSB_METHOD(renderer, Scene, "removeCamera", removeCamera, &Scene::removeCamera)
JSB_METHOD(renderer, Scene, "getLightCount", getLightCount, &Scene::getLightCount)
JSB_METHOD(renderer, Scene, "removeView", removeView, &Scene::removeView)
// Over a retaining copy: wrapping may run script that changes the scene.
JSB_METHOD(renderer, Scene, "getLights", getLights,
           [](Scene* s) { return jsb::renderer::objectList(RefVector<Light>(s->getLights())); })
JSB_METHOD(renderer, Scene, "removeLight", removeLight, &Scene::removeLight)
JSB_METHOD(renderer, Scene, "addCamera", addCamera, [](Scene* s, NotNull<Camera> camera) { s->addCamera(camera); })
JSB_METHOD(renderer, Scene, "getLight", getLight, &Scene::getLight)
JSB_METHOD(renderer, Scene, "addLight", addLight, [](Scene* s, NotNull<Light> light) { s->addLight(light); })
JSB_METHOD(renderer, Scene, "getCameras", getCameras,
           [](Scene* s) { return jsb::renderer::objectList(s->getCameras()); })
JSB_METHOD(renderer, Scene, "sortCameras", sortCameras, &Scene::sortCameras)
JSB_METHOD(renderer, Scene, "setDebugCamera", setDebugCamera, &Scene::setDebugCamera)
JSB_METHOD(renderer, Scene, "reset", reset, &Scene::reset)
JSB_METHOD(renderer, Scene, "getCamera", getCamera, &Scene::getCamera)
JSB_METHOD(renderer, Scene, "addView", addView, [](Scene* s, NotNull<View> view) { s->addView(view); })

// ---- NodeMemPool: the node units; owned by the constructor that made it.
JSB_OWNED_CONSTRUCTOR(renderer, renderer, NodeMemPool, NodeMemPool)
JSB_METHOD(renderer, NodeMemPool, "removeNodeData", removeNodeData,
           [](NodeMemPool* p, int64_t unitID) { p->removeNodeData(static_cast<uint64_t>(unitID)); })
JSB_METHOD(renderer, NodeMemPool, "updateNodeData", updateNodeData,
           [](NodeMemPool* p, int64_t unitID, ScriptObject dirty, ScriptObject trs, ScriptObject localMatrix,
              ScriptObject worldMatrix, ScriptObject parent, ScriptObject zOrder, ScriptObject cullingMask,
              ScriptObject opacity, ScriptObject is3D, ScriptObject node, ScriptObject skew) {
               // One call passes the unit ID and eleven script objects for that unit. The objects
               // all share the type ScriptObject, so the compiler can't notice two of them trading
               // places: the lambda's parameter list, this call and the native signature must keep
               // the same order, from dirty, trs and localMatrix down to node and skew. A new
               // object has to be added at the same position in all of them and in the script
               // call. No defaults are given in this row, unlike the withDefaults rows, so the
               // script is expected to supply the full set.
               p->updateNodeData(static_cast<uint64_t>(unitID), dirty, trs, localMatrix, worldMatrix, parent, zOrder,
                                 cullingMask, opacity, is3D, node, skew);
           })

// ---- RenderDataList
JSB_REF_CONSTRUCTOR(renderer, renderer, RenderDataList, RenderDataList)
JSB_METHOD(renderer, RenderDataList, "updateMesh", updateMesh,
           [](RenderDataList* l, int64_t index, ScriptObject vertices, ScriptObject indices) {
               // The index is cast from signed to unsigned 64-bit, so updateMesh(1, vertices,
               // indices) passes 1 unchanged, whereas a negative index would turn into a very
               // large one. Vertices come before indices, and as both are ScriptObject only their
               // position tells them apart. Their contents are not looked at here; reading them is
               // left to RenderDataList.
               l->updateMesh(static_cast<uint64_t>(index), vertices, indices);
           })
JSB_METHOD(renderer, RenderDataList, "clear", clear, &RenderDataList::clear)

// ---- RenderFlow: owned by the constructor that made it; it needs all three.
JSB_POSITIONAL_CONSTRUCTOR(renderer, renderer, RenderFlow,
                           [](NotNull<DeviceGraphics> device, NotNull<Scene> scene, NotNull<ForwardRenderer> forward) {
                               // The three parameters are wrapped in NotNull, which states the
                               // requirement in the signature, so the lambda needs no test of its
                               // own; each wrapper then converts to the plain pointer the
                               // constructor takes. The render row below is looser: root and
                               // camera are plain pointers, and camera defaults to null, so
                               // render(root, dt) reaches the native method as render(root, dt,
                               // nullptr). The static_cast on that default gives it the type
                               // Camera*, as a bare nullptr would have the type std::nullptr_t.
                               return new (std::nothrow) RenderFlow(device, scene, forward);
                           })
JSB_METHOD(renderer, RenderFlow, "render", render,
           jsb::withDefaults([](RenderFlow* f, NodeProxy* root, float dt,
                                Camera* camera) { f->render(root, dt, camera); },
                             static_cast<Camera*>(nullptr)))

// ---- Assembler: scripts derive from it ("ctor", "extend").
JSB_REF_CONSTRUCTOR(renderer, renderer, Assembler, Assembler)
JSB_METHOD(renderer, Assembler, "setVertexFormat", setVertexFormat, &Assembler::setVertexFormat)
JSB_METHOD(renderer, Assembler, "isIgnoreOpacityFlag", isIgnoreOpacityFlag, &Assembler::isIgnoreOpacityFlag)
JSB_METHOD(renderer, Assembler, "ignoreWorldMatrix", ignoreWorldMatrix, &Assembler::ignoreWorldMatrix)
JSB_METHOD(renderer, Assembler, "updateVerticesRange", updateVerticesRange,
           [](Assembler* a, int64_t index, int32_t start, int32_t count) {
               // Only the index changes type on the way through; start and count stay signed
               // 32-bit. A script call updateVerticesRange(2, 0, 4) arrives as index 2, start 0,
               // count 4. The start comes before the count, and since both are int32_t, swapping
               // them would compile without a warning.
               a->updateVerticesRange(static_cast<uint64_t>(index), start, count);
           })
JSB_METHOD(renderer, Assembler, "setRenderDataList", setRenderDataList, &Assembler::setRenderDataList)
JSB_METHOD(renderer, Assembler, "updateMeshIndex", updateMeshIndex, [](Assembler* a, int64_t index, int32_t meshIndex) {
    // Two different integers meet here: index comes first and is widened to unsigned 64-bit, while
    // meshIndex follows as a signed 32-bit value and is passed on untouched. With
    // updateMeshIndex(0, 3), index is 0 and meshIndex is 3. An integer converts silently to the
    // other type, so a swap of the two would not be caught when compiling.
    a->updateMeshIndex(static_cast<uint64_t>(index), meshIndex);
})
JSB_METHOD(renderer, Assembler, "updateEffect", updateEffect, [](Assembler* a, int64_t index, EffectVariant* effect) {
    // This cast goes to size_t, not to uint64_t as in the neighbouring rows. On a 64-bit platform
    // the two are equally wide; where size_t has 32 bits only the low half is kept, so 4294967296
    // would become 0. The effect is an EffectVariant, not the Effect that scripts know as
    // "EffectNative". It is taken as a plain pointer and not as NotNull, so the meaning of a null
    // effect is decided by Assembler::updateEffect.
    a->updateEffect(static_cast<size_t>(index), effect);
})
JSB_METHOD(renderer, Assembler, "updateIndicesRange", updateIndicesRange,
           [](Assembler* a, int64_t index, int32_t start, int32_t count) {
               // Counterpart of updateVerticesRange, with the same argument order and the same
               // cast of the index. The two rows are separate calls, so a script that changes both
               // ranges of one entry has to make both, passing the same index each time.
               a->updateIndicesRange(static_cast<uint64_t>(index), start, count);
           })
JSB_METHOD(renderer, Assembler, "ignoreOpacityFlag", ignoreOpacityFlag, &Assembler::ignoreOpacityFlag)
JSB_CTOR_METHOD(renderer, Assembler, js_renderer_Assembler_constructor, js_renderer_Assembler_finalize)
JSB_EXTEND(renderer, Assembler, jsb::renderer::extendAssembler)

bool register_all_renderer(se::Object* obj) {
    // Passed by address to namespaceObject in the next statement and not read again in this
    // function. It is declared at function level so that whatever is stored in it lives until the
    // function returns, and so outlasts the use of ns in installClasses. Moving it into a narrower
    // scope would end it before the classes are installed.
    se::Value holder;
    // The classes are installed on the "renderer" object belonging to obj, not on obj itself, so
    // the string is part of the path by which scripts reach them. The macros' renderer argument is
    // a separate token; changing one does not change the other.
    se::Object* ns = jsb::namespaceObject(obj, "renderer", &holder);
    // The single step that puts the rows above to work: this function holds no class list of its
    // own, so a new class is added by writing its row after its parent's row, with no edit here.
    // The namespace has to be obtained first, as the classes are placed on it.
    jsb_this_module().installClasses(ns);
    // There is no early return above, so a call that runs to its end reports true. The signature,
    // bool taking an se::Object*, is the same as that of the per-class registration functions of
    // the assemblers.
    return true;
}
