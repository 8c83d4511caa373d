// The renderer's assembler classes, one row per binding (see
// engine/bindings/manual/core/jsb_binding_shape.h for the shape every row gets).
// Every class is constructible and derivable from script ("ctor", "extend").
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/core/jsb_class_extend.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_renderer.h"
#include "engine/bindings/manual/jsb_renderer_manual.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/AssemblerSprite.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/MaskAssembler.h"
#include "engine/renderer/flow/MeshAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Particle3DAssembler.h"
#include "engine/renderer/flow/TiledMapAssembler.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"

#include <string>
#include <vector>

using engine::renderer::Assembler;
using engine::renderer::AssemblerBase;
using engine::renderer::AssemblerSprite;
using engine::renderer::CustomAssembler;
using engine::renderer::EffectVariant;
using engine::renderer::IndexBuffer;
using engine::renderer::MaskAssembler;
using engine::renderer::MeshAssembler;
using engine::renderer::NodeProxy;
using engine::renderer::Particle3DAssembler;
using engine::renderer::SimpleSprite2D;
using engine::renderer::SimpleSprite3D;
using engine::renderer::SlicedSprite2D;
using engine::renderer::SlicedSprite3D;
using engine::renderer::TiledMapAssembler;
using engine::renderer::VertexBuffer;
using engine::renderer::VertexFormat;
using jsb::NotNull;
using jsb::ScriptObject;

// Gives scripts the renderer's assemblers, the native objects that take effects, buffers, mesh
// data and node lists. Each class follows one pattern: ASSEMBLER_CLASS sets up its rows and
// default construction, the method rows follow, and ASSEMBLER_LIFETIME closes with `ctor` and
// `extend`. The last step refers to constructor and finalizer functions by names built from the
// class name, so it needs ASSEMBLER_CLASS before it. There is no registration function here, as
// the class list is kept with the renderer's own bindings. The converter on this line turns a
// script array into the list of strings that `updateNodes` takes.
JSB_ARG_CONVERTER(std::vector<std::string>, seval_to_std_vector_string)

// The scripts' class-extension function as the class's "extend".
#define ASSEMBLER_EXTEND(Cls)                                                                                          \
    namespace {                                                                                                        \
    void extend##Cls() { jsb_set_extend_property("renderer", #Cls); }                                                  \
    }                                                                                                                  \
    JSB_EXTEND(renderer, Cls, extend##Cls)

// An assembler class (listed in jsb_renderer_auto.cpp), made by its default
// constructor.
#define ASSEMBLER_CLASS(Cls)                                                                                           \
    JSB_SHARED_CLASS_ROWS(renderer, Cls, Cls)                                                                          \
    JSB_REF_CONSTRUCTOR(renderer, renderer, Cls, Cls)

// "ctor" and "extend" of an assembler class; `ctor` comes last among its
// methods.
#define ASSEMBLER_LIFETIME(Cls)                                                                                        \
    JSB_CTOR_METHOD(renderer, Cls, js_renderer_##Cls##_constructor, js_renderer_##Cls##_finalize)                      \
    ASSEMBLER_EXTEND(Cls)

// ---- CustomAssembler
ASSEMBLER_CLASS(CustomAssembler)
JSB_METHOD(renderer, CustomAssembler, "clearEffect", clearEffect, &CustomAssembler::clearEffect)
JSB_METHOD(renderer, CustomAssembler, "updateEffect", updateEffect,
           [](CustomAssembler* a, int64_t index, NotNull<EffectVariant> effect) {
               // NotNull makes a missing effect fail during argument conversion, so this body runs
               // only with a real EffectVariant and needs no check of its own. The index is
               // received as a signed 64-bit number and then cast to the size_t that the native
               // method expects: a script's 2 becomes int64_t 2 and then size_t 2. The wrapper is
               // passed on directly and serves as the effect argument without being unpacked here.
               a->updateEffect(static_cast<size_t>(index), effect);
           })
JSB_METHOD(renderer, CustomAssembler, "updateIABuffer", updateIABuffer,
           [](CustomAssembler* a, int64_t index, VertexBuffer* vb, IndexBuffer* ib) {
               // Unlike the effect in the row above, both buffers are plain pointers without the
               // NotNull wrapper, so this row does not itself insist on a buffer, and whatever
               // pointers the conversion yields go to the native method unchanged. Keep the order,
               // vertex buffer before index buffer; the two are different types, so swapping them
               // here would not compile. The index is handled as in `updateEffect`.
               a->updateIABuffer(static_cast<size_t>(index), vb, ib);
           })
ASSEMBLER_LIFETIME(CustomAssembler)

// ---- AssemblerSprite
ASSEMBLER_CLASS(AssemblerSprite)
JSB_METHOD(renderer, AssemblerSprite, "setLocalData", setLocalData,
           [](AssemblerSprite* a, ScriptObject data) { a->setLocalData(data); })
ASSEMBLER_LIFETIME(AssemblerSprite)

// ---- SimpleSprite2D
ASSEMBLER_CLASS(SimpleSprite2D)
ASSEMBLER_LIFETIME(SimpleSprite2D)

// ---- MaskAssembler
ASSEMBLER_CLASS(MaskAssembler)
JSB_METHOD(renderer, MaskAssembler, "setMaskInverted", setMaskInverted, &MaskAssembler::setMaskInverted)
JSB_METHOD(renderer, MaskAssembler, "setImageStencil", setImageStencil, &MaskAssembler::setImageStencil)
JSB_CUSTOM(renderer, MaskAssembler, "setClearSubHandle", setClearSubHandle, jsb::renderer::setClearSubHandle)
JSB_METHOD(renderer, MaskAssembler, "getMaskInverted", getMaskInverted, &MaskAssembler::getMaskInverted)
JSB_CUSTOM(renderer, MaskAssembler, "setRenderSubHandle", setRenderSubHandle, jsb::renderer::setRenderSubHandle)
ASSEMBLER_LIFETIME(MaskAssembler)

// ---- TiledMapAssembler
ASSEMBLER_CLASS(TiledMapAssembler)
JSB_METHOD(renderer, TiledMapAssembler, "updateNodes", updateNodes,
           [](TiledMapAssembler* a, int64_t index, const std::vector<std::string>& ids) {
               // This method's index is cast to uint64_t, which has the same width on every
               // platform, while the size_t used by other rows shrinks to 32 bits on a 32-bit one.
               // `clearNodes` casts in the same way, so a given script index names the same entry
               // in both calls. The ids are a list converted for this call and passed by
               // reference: updateNodes(1, ["a", "b"]) arrives as index 1 and a vector of two
               // strings.
               a->updateNodes(static_cast<uint64_t>(index), ids);
           })
JSB_METHOD(renderer, TiledMapAssembler, "clearNodes", clearNodes,
           [](TiledMapAssembler* a, int64_t index) { a->clearNodes(static_cast<uint64_t>(index)); })
ASSEMBLER_LIFETIME(TiledMapAssembler)

// ---- SlicedSprite2D
ASSEMBLER_CLASS(SlicedSprite2D)
ASSEMBLER_LIFETIME(SlicedSprite2D)

// ---- MeshAssembler: without a vertex format no buffers can be made.
ASSEMBLER_CLASS(MeshAssembler)
JSB_METHOD(renderer, MeshAssembler, "setNode", setNode, &MeshAssembler::setNode)
JSB_METHOD(renderer, MeshAssembler, "updateIAData", updateIAData,
           [](MeshAssembler* a, int64_t index, NotNull<VertexFormat> format, ScriptObject vertices,
              ScriptObject indices) { a->updateIAData(static_cast<size_t>(index), format, vertices, indices); })
ASSEMBLER_LIFETIME(MeshAssembler)

// ---- SimpleSprite3D
ASSEMBLER_CLASS(SimpleSprite3D)
ASSEMBLER_LIFETIME(SimpleSprite3D)

// ---- SlicedSprite3D
ASSEMBLER_CLASS(SlicedSprite3D)
ASSEMBLER_LIFETIME(SlicedSprite3D)

// ---- Particle3DAssembler
ASSEMBLER_CLASS(Particle3DAssembler)
JSB_METHOD(renderer, Particle3DAssembler, "setTrailSpace", setTrailSpace, &Particle3DAssembler::setTrailSpace)
JSB_METHOD(renderer, Particle3DAssembler, "setTrailVertexFormat", setTrailVertexFormat,
           &Particle3DAssembler::setTrailVertexFormat)
JSB_METHOD(renderer, Particle3DAssembler, "setParticleSpace", setParticleSpace, &Particle3DAssembler::setParticleSpace)
JSB_METHOD(renderer, Particle3DAssembler, "setTrailModuleEnable", setTrailModuleEnable,
           &Particle3DAssembler::setTrailModuleEnable)
ASSEMBLER_LIFETIME(Particle3DAssembler)
