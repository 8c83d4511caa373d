// The device layer's script classes, installed in the order of their class
// rows, and one row per binding (see engine/bindings/manual/core/jsb_binding_shape.h
// for the shape every row gets).
#include "engine/bindings/auto/jsb_gfx_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/bindings/manual/jsb_conversions_gfx.h"
#include "engine/renderer/gfx/DeviceGraphics.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/RenderBuffer.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexBuffer.h"

using namespace engine::renderer;

// Makes the graphics device and its buffers, textures, programs and frame buffers usable from
// scripts. Most rows forward directly to a native member; the lambdas adapt arguments, mainly by
// narrowing GL enums from the 32-bit script number to the 16-bit state field. Resources are
// reference counted and can be held by script objects, whereas the single device is reached
// through `getInstance` and its script object is kept alive for good. The three converters that
// start here unpack script objects into the option structures that texture calls take. Nothing is
// visible to scripts until register_all_gfx installs the rows.
JSB_ARG_CONVERTER(TextureOptions, seval_to_TextureOptions)
JSB_ARG_CONVERTER(TextureImageOption, seval_to_TextureImageOption)
JSB_ARG_CONVERTER(TextureSubImageOption, seval_to_TextureSubImageOption)

namespace {
// GraphicsHandle has no public constructor; scripts get this plain kind.
class ScriptGraphicsHandle final : public GraphicsHandle {};

// GL enums arrive as 32-bit numbers; the state fields keep 16 bits.
uint16_t u16(int32_t v) { return static_cast<uint16_t>(v); }
} // namespace

// The class rows below depend on their order: the last argument of each names the parent, and a
// parent has to be installed before its children. GraphicsHandle therefore precedes RenderTarget,
// which precedes RenderBuffer and Texture, and Texture precedes Texture2D. Put a new class
// anywhere below its parent's row.
JSB_MODULE_ROWS()

// ---- GraphicsHandle
JSB_CLASS(gfx, GraphicsHandle, GraphicsHandle, "GraphicsHandle", void)
JSB_REF_CONSTRUCTOR(gfx, engine_renderer, GraphicsHandle, ScriptGraphicsHandle)
JSB_METHOD(gfx, GraphicsHandle, "getHandle", getHandle, &GraphicsHandle::getHandle)

// ---- RenderTarget
JSB_CLASS(gfx, RenderTarget, RenderTarget, "RenderTarget", GraphicsHandle)
JSB_REF_FINALIZER(gfx, engine_renderer, RenderTarget)

// ---- RenderBuffer
JSB_CLASS(gfx, RenderBuffer, RenderBuffer, "RenderBuffer", RenderTarget)
JSB_REF_CONSTRUCTOR(gfx, engine_renderer, RenderBuffer, RenderBuffer)
JSB_METHOD(gfx, RenderBuffer, "init", init,
           [](RenderBuffer* rb, DeviceGraphics* device, int32_t format, uint16_t width, uint16_t height) {
               // The format goes through a full-width cast instead of u16, because GLenum has 32
               // bits and init takes it as such. GL_RGBA4, for example, arrives as 32854 (0x8056)
               // and stays so.
               return rb->init(device, static_cast<GLenum>(format), width, height);
           })
// The pool holds the reference create() gives; the script object gets its own.
JSB_STATIC(gfx, RenderBuffer, "create", create,
           [](DeviceGraphics* device, int32_t format, uint16_t width, uint16_t height) {
               // Stays without an object unless the buffer is created, and is then what the script
               // receives.
               se::Value result;
               RenderBuffer* rb = RenderBuffer::create(device, static_cast<GLenum>(format), width, height);
               // Leaves before the reference is taken and the script object is made: there is
               // nothing to retain, and an object without a native buffer behind it must not reach
               // the script.
               if (rb == nullptr) return result;
               // This is the script object's own reference, separate from the pool's. Without it
               // the pool's later release could destroy the buffer while the script object still
               // points at it.
               rb->retain();
               // Built from the registered class and not by way of the script constructor, since
               // the native buffer already exists and must not be made a second time. The class is
               // looked up by native type, so RenderBuffer has to be installed before `create` is
               // called.
               se::Object* obj = se::Object::createObjectWithClass(JSBClassRegistry::classOf<RenderBuffer>());
               // Ties the buffer to the object, so that later method calls on it find rb as their
               // native target.
               obj->setPrivateData(rb);
               result.setObject(obj);
               return result;
           })

// ---- VertexBuffer
JSB_CLASS(gfx, VertexBuffer, VertexBuffer, "VertexBuffer", GraphicsHandle)
JSB_REF_CONSTRUCTOR(gfx, engine_renderer, VertexBuffer, VertexBuffer)
JSB_METHOD(gfx, VertexBuffer, "setBytes", setBytes, &VertexBuffer::setBytes)
JSB_METHOD(gfx, VertexBuffer, "getUsage", getUsage, [](VertexBuffer* b) { return int32_t(b->getUsage()); })
JSB_METHOD(gfx, VertexBuffer, "setCount", setCount, &VertexBuffer::setCount)
JSB_METHOD(gfx, VertexBuffer, "destroy", destroy, &VertexBuffer::destroy)
JSB_METHOD(gfx, VertexBuffer, "setUsage", setUsage, [](VertexBuffer* b, int32_t usage) { b->setUsage(u16(usage)); })
JSB_METHOD(gfx, VertexBuffer, "getCount", getCount, &VertexBuffer::getCount)
JSB_METHOD(gfx, VertexBuffer, "getBytes", getBytes, &VertexBuffer::getBytes)

// ---- Device: the one device, rooted, so it has neither constructor nor finalizer
JSB_CLASS(gfx, DeviceGraphics, DeviceGraphics, "Device", void)
JSB_METHOD(gfx, DeviceGraphics, "setBlendFuncSep", setBlendFuncSeparate,
           [](DeviceGraphics* d, int32_t src, int32_t dst, int32_t srcAlpha, int32_t dstAlpha) {
               // The order is the same on both sides: colour factors first, then alpha factors.
               // GL_SRC_ALPHA, 770 (0x0302), fits in 16 bits and passes through u16 unchanged.
               d->setBlendFuncSeparate(u16(src), u16(dst), u16(srcAlpha), u16(dstAlpha));
           })
JSB_METHOD(gfx, DeviceGraphics, "enableBlend", enableBlend, &DeviceGraphics::enableBlend)
JSB_METHOD(gfx, DeviceGraphics, "setPrimitiveType", setPrimitiveType,
           [](DeviceGraphics* d, int32_t type) { d->setPrimitiveType(u16(type)); })
JSB_METHOD(gfx, DeviceGraphics, "setBlendEqSep", setBlendEquationSeparate,
           [](DeviceGraphics* d, int32_t eq, int32_t alphaEq) { d->setBlendEquationSeparate(u16(eq), u16(alphaEq)); })
JSB_METHOD(gfx, DeviceGraphics, "setIndexBuffer", setIndexBuffer, &DeviceGraphics::setIndexBuffer)
JSB_METHOD(gfx, DeviceGraphics, "setProgram", setProgram, &DeviceGraphics::setProgram)
JSB_METHOD(gfx, DeviceGraphics, "setFrameBuffer", setFrameBuffer,
           [](DeviceGraphics* d, FrameBuffer* fb) { d->setFrameBuffer(fb); })
JSB_METHOD(gfx, DeviceGraphics, "setStencilFunc", setStencilFunc,
           [](DeviceGraphics* d, int32_t func, int32_t ref, uint32_t mask) { d->setStencilFunc(u16(func), ref, mask); })
JSB_METHOD(
    gfx, DeviceGraphics, "setBlendColor", setBlendColor,
    [](DeviceGraphics* d, uint32_t rgba) { d->setBlendColor(rgba); },
    [](DeviceGraphics* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { d->setBlendColor(r, g, b, a); })
JSB_METHOD(gfx, DeviceGraphics, "setScissor", setScissor, &DeviceGraphics::setScissor)
JSB_METHOD(
    gfx, DeviceGraphics, "setVertexBuffer", setVertexBuffer,
    [](DeviceGraphics* d, int32_t stream, VertexBuffer* vb, int32_t start) { d->setVertexBuffer(stream, vb, start); },
    [](DeviceGraphics* d, int32_t stream, VertexBuffer* vb) { d->setVertexBuffer(stream, vb, 0); })
JSB_METHOD(gfx, DeviceGraphics, "enableDepthWrite", enableDepthWrite, &DeviceGraphics::enableDepthWrite)
JSB_METHOD(gfx, DeviceGraphics, "getCapacity", getCapacity, [](DeviceGraphics*) {})
JSB_METHOD(gfx, DeviceGraphics, "setStencilOpBack", setStencilOpBack,
           [](DeviceGraphics* d, int32_t fail, int32_t zFail, int32_t zPass, uint32_t writeMask) {
               // The three operations are enums and are narrowed, but the write mask is a bit
               // pattern and keeps all 32 bits.
               d->setStencilOpBack(u16(fail), u16(zFail), u16(zPass), writeMask);
           })
JSB_METHOD(gfx, DeviceGraphics, "setViewport", setViewport, &DeviceGraphics::setViewport)
// A negative base or count would reach GL as a huge offset or count.
JSB_METHOD(gfx, DeviceGraphics, "draw", draw, [](DeviceGraphics* d, int64_t base, int32_t count) {
    // The signs are tested while the values are still signed; after the casts a base of -1 would
    // be 18446744073709551615 with a 64-bit size_t and no test could tell it apart. A call with a
    // negative argument is dropped without an error to the script. Zero passes, so draw(0, 0) does
    // reach the device.
    if (base >= 0 && count >= 0) d->draw(static_cast<size_t>(base), static_cast<size_t>(count));
})
JSB_METHOD(gfx, DeviceGraphics, "setDepthFunc", setDepthFunc,
           [](DeviceGraphics* d, int32_t func) { d->setDepthFunc(u16(func)); })
JSB_METHOD(gfx, DeviceGraphics, "enableDepthTest", enableDepthTest, &DeviceGraphics::enableDepthTest)
JSB_METHOD(gfx, DeviceGraphics, "resetDrawCalls", resetDrawCalls, &DeviceGraphics::resetDrawCalls)
JSB_METHOD(gfx, DeviceGraphics, "getDrawCalls", getDrawCalls, &DeviceGraphics::getDrawCalls)
JSB_METHOD(gfx, DeviceGraphics, "setBlendEquation", setBlendEquation,
           [](DeviceGraphics* d, int32_t mode) { d->setBlendEquation(u16(mode)); })
JSB_METHOD(gfx, DeviceGraphics, "setStencilFuncFront", setStencilFuncFront,
           [](DeviceGraphics* d, int32_t func, int32_t ref, uint32_t mask) {
               // Only the comparison function is an enum. The reference value stays signed and the
               // mask stays 32 bits wide, so neither may go through u16.
               d->setStencilFuncFront(u16(func), ref, mask);
           })
JSB_METHOD(gfx, DeviceGraphics, "setStencilOpFront", setStencilOpFront,
           [](DeviceGraphics* d, int32_t fail, int32_t zFail, int32_t zPass, uint32_t writeMask) {
               d->setStencilOpFront(u16(fail), u16(zFail), u16(zPass), writeMask);
           })
JSB_METHOD(gfx, DeviceGraphics, "setStencilFuncBack", setStencilFuncBack,
           [](DeviceGraphics* d, int32_t func, int32_t ref, uint32_t mask) {
               d->setStencilFuncBack(u16(func), ref, mask);
           })
JSB_METHOD(gfx, DeviceGraphics, "setBlendFunc", setBlendFunc,
           [](DeviceGraphics* d, int32_t src, int32_t dst) { d->setBlendFunc(u16(src), u16(dst)); })
JSB_METHOD(gfx, DeviceGraphics, "setCullMode", setCullMode,
           [](DeviceGraphics* d, int32_t mode) { d->setCullMode(u16(mode)); })
JSB_METHOD(gfx, DeviceGraphics, "setStencilOp", setStencilOp,
           [](DeviceGraphics* d, int32_t fail, int32_t zFail, int32_t zPass, uint32_t writeMask) {
               // The narrowing is to an unsigned type for a reason: GL_INCR_WRAP is 34055
               // (0x8507), above the 32767 that a signed 16-bit field could hold.
               d->setStencilOp(u16(fail), u16(zFail), u16(zPass), writeMask);
           })
JSB_METHOD(gfx, DeviceGraphics, "enableStencilTest", enableStencilTest, &DeviceGraphics::enableStencilTest)
JSB_STATIC(gfx, DeviceGraphics, "getInstance", getInstance, [] {
    se::Value result;
    // The conversion is given the device's registered class, so the script object carries the
    // methods of the rows above.
    native_ptr_to_seval(DeviceGraphics::getInstance(), JSBClassRegistry::classOf<DeviceGraphics>(), &result);
    // Rooting keeps the garbage collector from taking the device's script object when scripts drop
    // it. The isRooted test makes repeated `getInstance` calls harmless: the first call roots the
    // object and later ones find it rooted. The isObject test comes first because toObject needs a
    // value that holds an object.
    if (result.isObject() && !result.toObject()->isRooted()) result.toObject()->root();
    return result;
})

// ---- Texture
JSB_CLASS(gfx, Texture, Texture, "Texture", RenderTarget)
JSB_REF_FINALIZER(gfx, engine_renderer, Texture)
JSB_METHOD(gfx, Texture, "getWidth", getWidth, &Texture::getWidth)
JSB_METHOD(gfx, Texture, "setAlphaAtlas", setAlphaAtlas, &Texture::setAlphaAtlas)
JSB_METHOD(gfx, Texture, "getHeight", getHeight, &Texture::getHeight)
JSB_METHOD(gfx, Texture, "isAlphaAtlas", isAlphaAtlas, &Texture::isAlphaAtlas)
JSB_METHOD(gfx, Texture, "getTarget", getTarget, &Texture::getTarget)

// ---- Program
JSB_CLASS(gfx, Program, Program, "Program", GraphicsHandle)
JSB_REF_CONSTRUCTOR(gfx, engine_renderer, Program, Program)
JSB_METHOD(gfx, Program, "getID", getID, &Program::getID)
JSB_METHOD(gfx, Program, "init", init,
           [](Program* p, DeviceGraphics* device, const std::string& vert, const std::string& frag) {
               // The character pointers belong to the converted strings and are valid only during
               // this call. Being C strings, they end at the first zero character, so shader
               // source must not contain one.
               return p->init(device, vert.c_str(), frag.c_str());
           })
JSB_METHOD(gfx, Program, "link", link, &Program::link)

// ---- Texture2D
JSB_CLASS(gfx, Texture2D, Texture2D, "Texture2D", Texture)
JSB_REF_CONSTRUCTOR(gfx, engine_renderer, Texture2D, Texture2D)
JSB_METHOD(gfx, Texture2D, "updateImage", updateImage, &Texture2D::updateImage)
JSB_METHOD(gfx, Texture2D, "init", init, &Texture2D::init)
JSB_METHOD(gfx, Texture2D, "updateSubImageNative", updateSubImage, &Texture2D::updateSubImage)
JSB_METHOD(gfx, Texture2D, "updateNative", update, &Texture2D::update)

// ---- IndexBuffer
JSB_CLASS(gfx, IndexBuffer, IndexBuffer, "IndexBuffer", GraphicsHandle)
JSB_REF_CONSTRUCTOR(gfx, engine_renderer, IndexBuffer, IndexBuffer)
JSB_METHOD(gfx, IndexBuffer, "setBytes", setBytes, &IndexBuffer::setBytes)
JSB_METHOD(gfx, IndexBuffer, "getUsage", getUsage, [](IndexBuffer* b) { return int32_t(b->getUsage()); })
JSB_METHOD(gfx, IndexBuffer, "setFormat", setFormat, [](IndexBuffer* b, int32_t format) { b->setFormat(u16(format)); })
JSB_METHOD(gfx, IndexBuffer, "setCount", setCount, &IndexBuffer::setCount)
JSB_METHOD(gfx, IndexBuffer, "destroy", destroy, &IndexBuffer::destroy)
JSB_METHOD(gfx, IndexBuffer, "setUsage", setUsage, [](IndexBuffer* b, int32_t usage) { b->setUsage(u16(usage)); })
JSB_METHOD(gfx, IndexBuffer, "getCount", getCount, &IndexBuffer::getCount)
JSB_METHOD(gfx, IndexBuffer, "setBytesPerIndex", setBytesPerIndex, &IndexBuffer::setBytesPerIndex)
JSB_METHOD(gfx, IndexBuffer, "getBytes", getBytes, &IndexBuffer::getBytes)

// ---- FrameBuffer
JSB_CLASS(gfx, FrameBuffer, FrameBuffer, "FrameBuffer", GraphicsHandle)
JSB_REF_CONSTRUCTOR(gfx, engine_renderer, FrameBuffer, FrameBuffer)
JSB_METHOD(gfx, FrameBuffer, "getHeight", getHeight, [](FrameBuffer* fb) { return int32_t(fb->getHeight()); })
JSB_METHOD(gfx, FrameBuffer, "getWidth", getWidth, [](FrameBuffer* fb) { return int32_t(fb->getWidth()); })
JSB_METHOD(gfx, FrameBuffer, "destroy", destroy, &FrameBuffer::destroy)

bool register_all_gfx(se::Object* obj) {
    // Must outlive the installation below, hence a named local.
    se::Value holder;
    // The `gfx` object is found or created first, then the classes are installed on it in row
    // order.
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "gfx", &holder));
    return true;
}
