/*
 * Collects the settings of one draw in _nextState and sends GL only what differs from
 * _currentState, the record of the previous draw. Setters and uniforms just store values; draw
 * compares the two states, issues the GL calls, then swaps them and resets the one to be filled
 * next. Frame buffer, viewport, scissor and clear act at once instead. Uniform values live in a
 * table keyed by name hash, outlast a draw, and are sent when dirty or when the program changes.
 * The scheme holds only while _currentState agrees with GL, so code that binds things behind its
 * back has to restore them.
 */
#include "engine/renderer/gfx/DeviceGraphics.h"

#include "engine/foundation/Log.h"
#include "engine/renderer/gfx/FrameBuffer.h"
#include "engine/renderer/gfx/GLStateCache.h"
#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/gfx/VertexBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace engine {
namespace renderer {

namespace {
DeviceGraphics* instance = nullptr;
// Kept apart from the pointer so that creation is tried once: after a failed allocation or after
// the device is destroyed, getInstance returns null instead of making another.
bool instanceCreated = false;

// Follows a capability's switch: turned off, it is disabled; turned on, it is
// enabled and `commit` sends all of its state. True when nothing is left to
// compare: the switch changed, or the capability stays off.
template <typename Commit>
bool switchCapability(GLenum cap, bool was, bool on, Commit commit) {
    if (was == on) return !on;
    if (on) {
        gl::Enable(cap);
        // All of it has to go out, because changes made while the capability was off were not sent
        // and GL may still hold older values.
        commit();
    } else {
        gl::Disable(cap);
    }
    return true;
}
} // namespace

DeviceGraphics* DeviceGraphics::getInstance() {
    if (!instanceCreated) {
        instanceCreated = true;
        instance = new (std::nothrow) DeviceGraphics();
    }
    return instance;
}

// The order matters: the capabilities size the attribute lists and the texture unit lists, so they
// are read first.
DeviceGraphics::DeviceGraphics() {
    initCaps();
    initGLState();
    _enabledAttributes.assign(static_cast<size_t>(_caps.maxVertexAttributes > 0 ? _caps.maxVertexAttributes : 0), 0);
    _newAttributes.assign(_enabledAttributes.size(), 0);
    initStates();
    // The frame buffer bound at creation is taken as the default one, since its name is not 0 on
    // every platform. setFrameBuffer returns to it when given null, so the window's frame buffer
    // has to be bound when the device is made.
    GLint fbo = 0;
    gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    _defaultFbo = static_cast<GLuint>(fbo);
}

// Drops the reference setFrameBuffer took, and releases the uniform values with free because
// setUniform gets them from malloc. Clearing the instance pointer keeps getInstance from handing
// out a dead device.
DeviceGraphics::~DeviceGraphics() {
    if (_frameBuffer) _frameBuffer->release();
    _frameBuffer = nullptr;
    delete _nextState;
    delete _currentState;
    for (auto& entry : _uniforms) std::free(entry.second.value);
    _uniforms.clear();
    if (instance == this) instance = nullptr;
}

void DeviceGraphics::initCaps() {
    gl::GetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &_caps.maxVertexTextures);
    gl::GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &_caps.maxVertexAttributes);
    gl::GetIntegerv(GL_MAX_FRAGMENT_UNIFORM_VECTORS, &_caps.maxFragUniforms);
    gl::GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &_caps.maxTextureUnits);
    // Fixed at one rather than asked from GL, so setFrameBuffer deals with the first colour
    // attachment point only.
    _caps.maxDrawBuffers = 1;
    _caps.maxColorAttachments = 1;
    engine::log("D/renderer (616): Device caps: maxVextexTextures: %d, maxFragUniforms: %d, maxTextureUints: %d, "
                "maxVertexAttributes: %d, maxDrawBuffers: %d, maxColorAttatchments: %d",
                _caps.maxVertexTextures, _caps.maxFragUniforms, _caps.maxTextureUnits, _caps.maxVertexAttributes,
                _caps.maxDrawBuffers, _caps.maxColorAttachments);
}

// Puts GL into a known starting state. The apply methods send only differences from _currentState,
// so these values and the defaults of a fresh State have to agree; a change to one needs the same
// change in the other, or the first draws would skip calls they need.
void DeviceGraphics::initGLState() {
    gl::Disable(GL_BLEND);
    gl::BlendFunc(GL_ONE, GL_ZERO);
    gl::BlendEquation(GL_FUNC_ADD);
    gl::BlendColor(1, 1, 1, 1);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    gl::Disable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LESS);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    gl::DepthRangef(0, 1);
    gl::Disable(GL_STENCIL_TEST);
    gl::StencilFunc(GL_ALWAYS, 0, 0xFF);
    gl::StencilMask(0xFF);
    gl::StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl::ClearDepthf(1);
    gl::ClearColor(0, 0, 0, 0);
    gl::ClearStencil(0);
    gl::Disable(GL_SCISSOR_TEST);
}

void DeviceGraphics::initStates() {
    _currentState = new State();
    _nextState = new State();
    // One slot more than GL has units, so the lists hold at least one slot even when GL reports
    // none. Both states get the same length.
    const size_t units = static_cast<size_t>(_caps.maxTextureUnits > 0 ? _caps.maxTextureUnits : 0) + 1;
    _currentState->textureUnits.resize(units, nullptr);
    _nextState->textureUnits.resize(units, nullptr);
}

// ---- frame buffer, viewport, scissor, clear ----

void DeviceGraphics::setFrameBuffer(const FrameBuffer* frameBuffer) {
    if (_frameBuffer == frameBuffer) return;
    // Forgets the remembered viewport, so that a setViewport with the numbers used for the old
    // target is still passed on for the new one.
    _vp = Rect();
    FrameBuffer* fb = const_cast<FrameBuffer*>(frameBuffer);
    // Retained before the old one is released, and held for as long as it is bound, so a caller
    // may drop its own reference meanwhile.
    if (fb) fb->retain();
    if (_frameBuffer) _frameBuffer->release();
    _frameBuffer = fb;

    if (!fb) {
        gl::BindFramebuffer(GL_FRAMEBUFFER, _defaultFbo);
        return;
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, fb->getHandle());

    const auto& colors = fb->getColorBuffers();
    for (RenderTarget* target : colors)
        if (target) attachRenderTarget(GL_COLOR_ATTACHMENT0, target);
    // Detaches the colour points that have no buffer. With one point and an empty colour list, i
    // starts at 0 and the attachment left from earlier use is removed; with one colour buffer the
    // loop does not run.
    for (int i = static_cast<int>(colors.size()); i < _caps.maxColorAttachments; ++i)
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D, 0, 0);
    if (fb->getDepthBuffer()) attachRenderTarget(GL_DEPTH_ATTACHMENT, fb->getDepthBuffer());
    if (fb->getStencilBuffer()) attachRenderTarget(GL_STENCIL_ATTACHMENT, fb->getStencilBuffer());

    // An incomplete frame buffer is only logged and stays bound; the caller gets no sign of it.
    const GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) engine::log("E/renderer (117): Framebuffer status error: 0x%x", status);
}

// Textures and render buffers need different GL calls, so the kind is found by a cast: a Texture2D
// is attached at mip level 0, anything else is taken to be a render buffer. The target must not be
// null, which the callers check.
void DeviceGraphics::attachRenderTarget(GLenum attachment, RenderTarget* target) {
    if (auto* texture = dynamic_cast<Texture2D*>(target))
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture->getHandle(), 0);
    else
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, target->getHandle());
}

// Repeated values are dropped here, before they reach the state cache.
void DeviceGraphics::setViewport(int x, int y, int width, int height) {
    if (_vp.x == x && _vp.y == y && _vp.width == width && _vp.height == height) return;
    _vp = {x, y, width, height};
    GLStateCache::setViewport(x, y, width, height);
}

// Sets the rectangle alone. The scissor test itself is switched off in initGLState and is not
// switched on here.
void DeviceGraphics::setScissor(int x, int y, int width, int height) {
    if (_sr.x == x && _sr.y == y && _sr.width == width && _sr.height == height) return;
    _sr = {x, y, width, height};
    GLStateCache::setScissor(x, y, width, height);
}

// Runs at once on the bound frame buffer, ahead of any settings still waiting in _nextState. A
// null colour clears to transparent black, and buffers whose flag is not given keep their
// contents.
void DeviceGraphics::clear(uint8_t flags, const float* color, double depth, int32_t stencil) {
    GLbitfield mask = 0;
    if (flags & COLOR) {
        const float black[4] = {0, 0, 0, 0};
        const float* c = color ? color : black;
        gl::ClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & DEPTH) {
        gl::ClearDepthf(static_cast<GLfloat>(depth));
        gl::Enable(GL_DEPTH_TEST);
        // glClear obeys the depth mask, so it has to be open or the depth buffer would keep its
        // old values.
        gl::DepthMask(GL_TRUE);
        gl::DepthFunc(GL_ALWAYS);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & STENCIL) {
        gl::ClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl::Clear(mask);

    if (flags & DEPTH) {
        // Brings GL back in line with _currentState, which the clear did not update. With the test
        // off, the function and mask may stay as they are: GL writes no depth then, and a draw
        // that asks for the test sends both again.
        if (!_currentState->depthTest) {
            gl::Disable(GL_DEPTH_TEST);
        } else {
            if (!_currentState->depthWrite) gl::DepthMask(GL_FALSE);
            if (_currentState->depthFunc != GL_ALWAYS) gl::DepthFunc(_currentState->depthFunc);
        }
    }
}

// ---- setters of the next state ----

void DeviceGraphics::enableBlend() { _nextState->blend = true; }
// Like the other setters, this changes only _nextState; GL hears of it in draw. What is set here
// serves one draw, since the state is reset afterwards.
void DeviceGraphics::enableDepthTest() { _nextState->depthTest = true; }
// Works without enableDepthTest too: applyDepthState then turns the test on with GL_ALWAYS.
void DeviceGraphics::enableDepthWrite() { _nextState->depthWrite = true; }
void DeviceGraphics::enableStencilTest() { _nextState->stencilTest = true; }

// Fills both faces, so that a later call for the front or back alone changes that face and leaves
// the other at these values.
void DeviceGraphics::setStencilFunc(uint16_t func, int32_t ref, uint32_t mask) {
    State& s = *_nextState;
    s.stencilSeparate = false;
    s.stencilFuncFront = s.stencilFuncBack = func;
    s.stencilRefFront = s.stencilRefBack = ref;
    s.stencilMaskFront = s.stencilMaskBack = mask;
}

// Marks the faces as different, which makes commitStencilState send the back values as well,
// whatever they were set to before.
void DeviceGraphics::setStencilFuncFront(uint16_t func, int32_t ref, uint32_t mask) {
    State& s = *_nextState;
    s.stencilSeparate = true;
    s.stencilFuncFront = func;
    s.stencilRefFront = ref;
    s.stencilMaskFront = mask;
}

void DeviceGraphics::setStencilFuncBack(uint16_t func, int32_t ref, uint32_t mask) {
    State& s = *_nextState;
    s.stencilSeparate = true;
    s.stencilFuncBack = func;
    s.stencilRefBack = ref;
    s.stencilMaskBack = mask;
}

// Leaves stencilSeparate alone. Both faces receive equal values, so the operations come out the
// same whether they are later sent jointly or per face.
void DeviceGraphics::setStencilOp(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask) {
    State& s = *_nextState;
    s.stencilFailOpFront = s.stencilFailOpBack = failOp;
    s.stencilZFailOpFront = s.stencilZFailOpBack = zFailOp;
    s.stencilZPassOpFront = s.stencilZPassOpBack = zPassOp;
    s.stencilWriteMaskFront = s.stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::setStencilOpFront(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask) {
    State& s = *_nextState;
    s.stencilSeparate = true;
    s.stencilFailOpFront = failOp;
    s.stencilZFailOpFront = zFailOp;
    s.stencilZPassOpFront = zPassOp;
    s.stencilWriteMaskFront = writeMask;
}

void DeviceGraphics::setStencilOpBack(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask) {
    State& s = *_nextState;
    s.stencilSeparate = true;
    s.stencilFailOpBack = failOp;
    s.stencilZFailOpBack = zFailOp;
    s.stencilZPassOpBack = zPassOp;
    s.stencilWriteMaskBack = writeMask;
}

void DeviceGraphics::setDepthFunc(uint16_t func) { _nextState->depthFunc = func; }

void DeviceGraphics::setBlendColor(uint32_t rgba) { _nextState->blendColor = rgba; }

// Packs red into the top byte and alpha into the lowest, the order sendBlendColor unpacks: 255,
// 128, 0, 255 becomes 0xFF8000FF.
void DeviceGraphics::setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    _nextState->blendColor =
        (static_cast<uint32_t>(r) << 24) | (static_cast<uint32_t>(g) << 16) | (static_cast<uint32_t>(b) << 8) | a;
}

// One flag covers factors and equations together, so the last blend setter called decides whether
// both are sent jointly or with separate alpha values.
void DeviceGraphics::setBlendFunc(uint16_t src, uint16_t dst) {
    _nextState->blendSeparate = false;
    _nextState->blendSrc = src;
    _nextState->blendDst = dst;
}

void DeviceGraphics::setBlendFuncSeparate(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha) {
    _nextState->blendSeparate = true;
    _nextState->blendSrc = src;
    _nextState->blendDst = dst;
    _nextState->blendSrcAlpha = srcAlpha;
    _nextState->blendDstAlpha = dstAlpha;
}

void DeviceGraphics::setBlendEquation(uint16_t mode) {
    _nextState->blendSeparate = false;
    _nextState->blendEquation = mode;
}

// Because of the shared flag, the alpha factors are now sent too. A caller who wants particular
// ones has to give them through setBlendFuncSeparate.
void DeviceGraphics::setBlendEquationSeparate(uint16_t modeRGB, uint16_t modeAlpha) {
    _nextState->blendSeparate = true;
    _nextState->blendEquation = modeRGB;
    _nextState->blendAlphaEquation = modeAlpha;
}

// Zero turns culling off; any other value is passed to glCullFace.
void DeviceGraphics::setCullMode(uint16_t mode) { _nextState->cullMode = mode; }
void DeviceGraphics::setPrimitiveType(uint16_t type) { _nextState->primitiveType = type; }

void DeviceGraphics::setVertexBuffer(int stream, VertexBuffer* buffer, int start) {
    // Every stream feeds at least one attribute, so no more streams than
    // attributes can draw; a larger number would only grow the state lists.
    if (stream < 0 || stream >= std::max(_caps.maxVertexAttributes, 1)) return;
    const size_t index = static_cast<size_t>(stream);
    _nextState->setVertexBuffer(index, buffer);
    // Counted in vertices, not bytes: applyVertexStreams multiplies it by the stride.
    _nextState->vertexBufferOffsets[index] = start;
    // The later loops run from 0 to maxStream, so streams may be set in any order and gaps between
    // them are allowed.
    if (_nextState->maxStream < stream) _nextState->maxStream = stream;
}

void DeviceGraphics::setIndexBuffer(IndexBuffer* buffer) { _nextState->setIndexBuffer(buffer); }
void DeviceGraphics::setProgram(Program* program) { _nextState->setProgram(program); }

// ---- textures and uniforms ----

void DeviceGraphics::setTexture(size_t nameHash, Texture* texture, int slot) {
    if (slot >= _caps.maxTextureUnits) {
        engine::log("W/renderer (342): Can not set texture %zu at stage %d, max texture exceed: %d", nameHash, slot,
                    _caps.maxTextureUnits);
        return;
    }
    // Refused like a slot that is too high, only without a log line. In both cases neither the
    // texture nor the sampler uniform changes.
    if (slot < 0) return;
    _nextState->setTexture(static_cast<size_t>(slot), texture);
    // A sampler uniform holds the number of a texture unit, not the GL name of a texture, so the
    // slot is what the shader gets.
    setUniformInt(nameHash, slot);
}

void DeviceGraphics::setTextureArray(size_t nameHash, const std::vector<Texture*>& textures,
                                     const std::vector<int>& slots) {
    const size_t n = textures.size();
    if (static_cast<long long>(n) >= _caps.maxTextureUnits) {
        engine::log("W/renderer (356): Can not set %d textures for %zu, max texture exceed: %d", static_cast<int>(n),
                    nameHash, _caps.maxTextureUnits);
        return;
    }
    // A slot list shorter than the texture list would be read past its end.
    if (slots.size() < n) return;
    for (size_t i = 0; i < n; ++i) {
        // GL has no unit outside 0 to maxTextureUnits - 1; growing the list to
        // a wild slot would only allocate.
        if (slots[i] < 0 || slots[i] >= _caps.maxTextureUnits) continue;
        _nextState->setTexture(static_cast<size_t>(slots[i]), textures[i]);
    }
    // Sends the first n slots as one sampler array, in which element i reads from unit slots[i].
    // Slots beyond the number of textures are ignored.
    setUniformIntArray(nameHash, n, slots.data(), n);
}

// Copies the bytes, so the caller's data may go away once this returns. The value is marked dirty
// without comparing it to the old one, so setting the same value again still costs a GL call at
// the next draw that uses it.
void DeviceGraphics::setUniform(size_t nameHash, const void* data, size_t bytes, UniformElementType elementType,
                                size_t count) {
    // Null data is accepted only with a size of zero, which stores an empty value.
    if (!data && bytes) return;
    auto it = _uniforms.find(nameHash);
    if (it != _uniforms.end()) {
        Uniform& u = it->second;
        u.dirty = true;
        if (u.bytes == bytes) {
            if (bytes) std::memcpy(u.value, data, bytes);
        } else {
            // The new block is allocated and filled before the old one is freed, so a failed
            // allocation leaves the old value and its size intact.
            void* value = bytes ? std::malloc(bytes) : nullptr;
            if (bytes && !value) return;
            if (bytes) std::memcpy(value, data, bytes);
            std::free(u.value);
            u.value = value;
            u.bytes = bytes;
            u.count = count;
        }
        return;
    }
    Uniform u;
    u.value = bytes ? std::malloc(bytes) : nullptr;
    // Returns before the entry is inserted, so the table gets no entry with a size but no memory.
    if (bytes && !u.value) return;
    if (bytes) std::memcpy(u.value, data, bytes);
    u.bytes = bytes;
    u.count = count;
    u.dirty = true;
    u.elementType = elementType;
    _uniforms.emplace(nameHash, u);
}

void DeviceGraphics::setUniformInt(size_t nameHash, int32_t value) {
    setUniform(nameHash, &value, sizeof(value), UniformElementType::INT, 1);
}

void DeviceGraphics::setUniformFloat(size_t nameHash, float value) {
    setUniform(nameHash, &value, sizeof(value), UniformElementType::FLOAT, 1);
}

// One vector of four floats, hence 16 bytes and a count of 1. The caller has to supply all four.
void DeviceGraphics::setUniformVec4(size_t nameHash, const float* values) {
    setUniform(nameHash, values, 4 * sizeof(float), UniformElementType::FLOAT, 1);
}

// Reads 16 floats, 64 bytes, as a single matrix.
void DeviceGraphics::setUniformMat4(size_t nameHash, const float* values) {
    setUniform(nameHash, values, 16 * sizeof(float), UniformElementType::FLOAT, 1);
}

// n alone sizes the copy: 3 ints take 12 bytes. count is stored with the value and handed on when
// the uniform is sent.
void DeviceGraphics::setUniformIntArray(size_t nameHash, size_t n, const int32_t* values, size_t count) {
    setUniform(nameHash, values, n * sizeof(int32_t), UniformElementType::INT, count);
}

void DeviceGraphics::setUniformFloatArray(size_t nameHash, size_t n, const float* values, size_t count) {
    setUniform(nameHash, values, n * sizeof(float), UniformElementType::FLOAT, count);
}

// The entry stays owned by the device. Its value pointer must not be kept across a setUniform for
// the same hash, which frees the block when the size changes.
const DeviceGraphics::Uniform* DeviceGraphics::getUniform(size_t nameHash) const {
    auto it = _uniforms.find(nameHash);
    return it == _uniforms.end() ? nullptr : &it->second;
}

// For use after other code has bound a texture: applyTextureUnits skips a unit whose texture
// matches _currentState, so GL has to match it again. It binds on whichever unit is active, so the
// caller has to activate unit `index` first.
void DeviceGraphics::restoreTexture(uint32_t index) {
    Texture* texture = _currentState->getTexture(index);
    if (texture)
        gl::BindTexture(texture->getTarget(), texture->getHandle());
    else
        gl::BindTexture(GL_TEXTURE_2D, 0);
}

// Needed for the same reason: applyIndexBuffer compares with _currentState and would not notice a
// foreign binding.
void DeviceGraphics::restoreIndexBuffer() {
    IndexBuffer* buffer = _currentState->getIndexBuffer();
    GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer ? buffer->getHandle() : 0);
}

// ---- draw commit ----

// A destroyed buffer keeps its object but no longer has a GL name: GL would
// take a draw's offsets as addresses in memory.
bool DeviceGraphics::nextBuffersAreLive() const {
    const State& n = *_nextState;
    if (n.getIndexBuffer() && n.getIndexBuffer()->getHandle() == 0) return false;
    // With no stream set, maxStream is -1 and the loop does not run. Empty streams pass, as
    // applyVertexStreams steps over them.
    for (int i = 0; i <= n.maxStream; ++i) {
        const VertexBuffer* buffer = n.getVertexBuffer(static_cast<size_t>(i));
        if (buffer && buffer->getHandle() == 0) return false;
    }
    return true;
}

void DeviceGraphics::draw(size_t base, size_t count) {
    if (!nextBuffersAreLive()) {
        engine::log("W/renderer: draw skipped: a vertex or index buffer has been destroyed");
        // The refused settings are dropped so they do not leak into the next draw. _currentState
        // is left alone, because GL was not touched and it still describes the last real draw.
        _nextState->reset();
        return;
    }
    // Has to be found before the states are swapped below.
    const bool programChanged = _currentState->getProgram() != _nextState->getProgram();

    applyBlendState();
    applyDepthState();
    applyStencilState();
    applyCullMode();
    applyVertexStreams();
    applyIndexBuffer();
    // glUniform calls act on the program in use, so the program has to be switched before
    // applyUniforms runs.
    applyProgram();
    applyTextureUnits();
    applyUniforms(programChanged);

    IndexBuffer* indexBuffer = _nextState->getIndexBuffer();
    if (indexBuffer) {
        // GL wants a byte offset into the bound index buffer: base 6 with 2-byte indices gives 12.
        const uintptr_t offset = static_cast<uintptr_t>(base) * indexBuffer->getBytesPerIndex();
        gl::DrawElements(_nextState->primitiveType, static_cast<GLsizei>(count), indexBuffer->getFormat(),
                         reinterpret_cast<const void*>(offset));
    } else {
        gl::DrawArrays(_nextState->primitiveType, static_cast<GLint>(base), static_cast<GLsizei>(count));
    }
    // Counts draws that reached GL; a skipped one returns earlier.
    ++_drawCalls;

    // What was just sent becomes the record for the next comparison, and the older state is reset
    // and filled again. Swapping the pointers avoids copying the states.
    State* previous = _currentState;
    _currentState = _nextState;
    _nextState = previous;
    _nextState->reset();
}

// Unpacks the colour from the top byte down and scales each part to 0..1: a red byte of 0x80
// becomes 128 / 255, about 0.502.
void DeviceGraphics::sendBlendColor() {
    const uint32_t c = _nextState->blendColor;
    gl::BlendColor(static_cast<float>((c >> 24) & 0xFF) / 255.0f, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f);
}

// Sends factors and equations without comparing, for the cases where the previous state cannot
// tell what GL holds.
void DeviceGraphics::commitBlendState() {
    const State& n = *_nextState;
    if (n.blendSeparate) {
        gl::BlendFuncSeparate(n.blendSrc, n.blendDst, n.blendSrcAlpha, n.blendDstAlpha);
        gl::BlendEquationSeparate(n.blendEquation, n.blendAlphaEquation);
    } else {
        gl::BlendFunc(n.blendSrc, n.blendDst);
        gl::BlendEquation(n.blendEquation);
    }
}

void DeviceGraphics::applyBlendState() {
    const State& c = *_currentState;
    const State& n = *_nextState;
    if (switchCapability(GL_BLEND, c.blend, n.blend, [&] {
            if (n.blendSrc == GL_CONSTANT_COLOR || n.blendSrc == GL_ONE_MINUS_CONSTANT_COLOR ||
                n.blendDst == GL_CONSTANT_COLOR || n.blendDst == GL_ONE_MINUS_CONSTANT_COLOR)
                sendBlendColor();
            commitBlendState();
        }))
        return;

    if (c.blendColor != n.blendColor) sendBlendColor();
    // When the form changes, GL's alpha settings no longer follow from the fields compared below,
    // so everything is sent once.
    if (c.blendSeparate != n.blendSeparate) {
        commitBlendState();
        return;
    }
    // From here both states use the same form. Factors and equations are compared apart, so a
    // change in one does not resend the other.
    if (n.blendSeparate) {
        if (c.blendSrc != n.blendSrc || c.blendDst != n.blendDst || c.blendSrcAlpha != n.blendSrcAlpha ||
            c.blendDstAlpha != n.blendDstAlpha)
            gl::BlendFuncSeparate(n.blendSrc, n.blendDst, n.blendSrcAlpha, n.blendDstAlpha);
        if (c.blendEquation != n.blendEquation || c.blendAlphaEquation != n.blendAlphaEquation)
            gl::BlendEquationSeparate(n.blendEquation, n.blendAlphaEquation);
    } else {
        if (c.blendSrc != n.blendSrc || c.blendDst != n.blendDst) gl::BlendFunc(n.blendSrc, n.blendDst);
        if (c.blendEquation != n.blendEquation) gl::BlendEquation(n.blendEquation);
    }
}

void DeviceGraphics::applyDepthState() {
    const State& c = *_currentState;
    State& n = *_nextState;
    if (c.depthTest != n.depthTest) {
        if (!n.depthTest) {
            gl::Disable(GL_DEPTH_TEST);
            return;
        }
        gl::Enable(GL_DEPTH_TEST);
        // Sent without comparing, since they may have changed unsent while the test was off.
        gl::DepthFunc(n.depthFunc);
        gl::DepthMask(n.depthWrite);
        return;
    }
    if (c.depthWrite != n.depthWrite) gl::DepthMask(n.depthWrite);
    if (n.depthTest) {
        if (c.depthFunc != n.depthFunc) gl::DepthFunc(n.depthFunc);
    } else if (n.depthWrite) {
        // GL writes depth only while the test is on.
        n.depthTest = true;
        // Passes each fragment, as if there were no test. Test and function are written into the
        // next state as well, because it becomes the current one after the draw and has to match
        // GL.
        n.depthFunc = GL_ALWAYS;
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(GL_ALWAYS);
    }
}

void DeviceGraphics::commitStencilState() {
    const State& n = *_nextState;
    if (n.stencilSeparate) {
        gl::StencilFuncSeparate(GL_FRONT, n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        gl::StencilMaskSeparate(GL_FRONT, n.stencilWriteMaskFront);
        gl::StencilOpSeparate(GL_FRONT, n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
        gl::StencilFuncSeparate(GL_BACK, n.stencilFuncBack, n.stencilRefBack, n.stencilMaskBack);
        gl::StencilMaskSeparate(GL_BACK, n.stencilWriteMaskBack);
        gl::StencilOpSeparate(GL_BACK, n.stencilFailOpBack, n.stencilZFailOpBack, n.stencilZPassOpBack);
    } else {
        // The front values stand for both faces here; GL applies these calls to front and back
        // alike.
        gl::StencilFunc(n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        gl::StencilMask(n.stencilWriteMaskFront);
        gl::StencilOp(n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
    }
}

void DeviceGraphics::applyStencilState() {
    const State& c = *_currentState;
    const State& n = *_nextState;
    if (switchCapability(GL_STENCIL_TEST, c.stencilTest, n.stencilTest, [this] { commitStencilState(); })) return;
    // Switching between the joint and the separate form resends everything, since the back values
    // were not compared while the joint form was in use.
    if (c.stencilSeparate != n.stencilSeparate) {
        commitStencilState();
        return;
    }
    // Function, write mask and operations are three GL calls per face, each sent only when its own
    // values differ. The mask given with the function limits the bits compared; the write mask
    // limits the bits changed.
    if (n.stencilSeparate) {
        if (c.stencilFuncFront != n.stencilFuncFront || c.stencilRefFront != n.stencilRefFront ||
            c.stencilMaskFront != n.stencilMaskFront)
            gl::StencilFuncSeparate(GL_FRONT, n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        if (c.stencilWriteMaskFront != n.stencilWriteMaskFront)
            gl::StencilMaskSeparate(GL_FRONT, n.stencilWriteMaskFront);
        if (c.stencilFailOpFront != n.stencilFailOpFront || c.stencilZFailOpFront != n.stencilZFailOpFront ||
            c.stencilZPassOpFront != n.stencilZPassOpFront)
            gl::StencilOpSeparate(GL_FRONT, n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
        if (c.stencilFuncBack != n.stencilFuncBack || c.stencilRefBack != n.stencilRefBack ||
            c.stencilMaskBack != n.stencilMaskBack)
            gl::StencilFuncSeparate(GL_BACK, n.stencilFuncBack, n.stencilRefBack, n.stencilMaskBack);
        if (c.stencilWriteMaskBack != n.stencilWriteMaskBack) gl::StencilMaskSeparate(GL_BACK, n.stencilWriteMaskBack);
        if (c.stencilFailOpBack != n.stencilFailOpBack || c.stencilZFailOpBack != n.stencilZFailOpBack ||
            c.stencilZPassOpBack != n.stencilZPassOpBack)
            gl::StencilOpSeparate(GL_BACK, n.stencilFailOpBack, n.stencilZFailOpBack, n.stencilZPassOpBack);
    } else {
        // Looks at the front fields alone, as those are the ones the joint form sends.
        if (c.stencilFuncFront != n.stencilFuncFront || c.stencilRefFront != n.stencilRefFront ||
            c.stencilMaskFront != n.stencilMaskFront)
            gl::StencilFunc(n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        if (c.stencilWriteMaskFront != n.stencilWriteMaskFront) gl::StencilMask(n.stencilWriteMaskFront);
        if (c.stencilFailOpFront != n.stencilFailOpFront || c.stencilZFailOpFront != n.stencilZFailOpFront ||
            c.stencilZPassOpFront != n.stencilZPassOpFront)
            gl::StencilOp(n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
    }
}

// Going from one non-zero mode to another enables culling again, which GL accepts without effect.
void DeviceGraphics::applyCullMode() {
    const uint16_t mode = _nextState->cullMode;
    if (_currentState->cullMode == mode) return;
    if (mode) {
        gl::Enable(GL_CULL_FACE);
        gl::CullFace(mode);
    } else {
        gl::Disable(GL_CULL_FACE);
    }
}

void DeviceGraphics::applyVertexStreams() {
    const State& c = *_currentState;
    const State& n = *_nextState;
    if (n.maxStream == -1) {
        engine::log("W/renderer (1002): VertexBuffer not assigned, please call setVertexBuffer before every draw.");
        return;
    }

    // Pointers set by anyone else (the script GL binding) void what this
    // device set.
    bool same = n.maxStream == c.maxStream && n.getProgram() == c.getProgram() &&
                GLStateCache::attributeGeneration() == _attributeGeneration;
    // maxStream is equal in both states by now, so each index checked is in use in both. The first
    // difference ends the loop, and then the pointers of all streams are set again.
    for (int i = 0; same && i <= n.maxStream; ++i) {
        const size_t s = static_cast<size_t>(i);
        if (c.getVertexBuffer(s) != n.getVertexBuffer(s) || c.vertexBufferOffsets[s] != n.vertexBufferOffsets[s])
            same = false;
    }
    if (same) return;

    // Starts empty and collects the attributes this draw feeds; the loop at the end compares it
    // with the arrays left on earlier.
    std::fill(_newAttributes.begin(), _newAttributes.end(), 0);
    Program* program = n.getProgram();
    for (int i = 0; i <= n.maxStream; ++i) {
        VertexBuffer* buffer = n.getVertexBuffer(static_cast<size_t>(i));
        if (!buffer) continue;
        // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER at the time of the
        // call, so the binding has to come before the pointers of each stream.
        GLStateCache::bindBuffer(GL_ARRAY_BUFFER, buffer->getHandle());
        if (!program) continue;
        const int start = n.vertexBufferOffsets[static_cast<size_t>(i)];
        VertexFormat* format = buffer->getFormat();
        for (const Program::Attribute& attribute : program->getAttributes()) {
            const VertexFormat::Element* element = format ? format->getElement(attribute.hash) : nullptr;
            // An attribute that this buffer's format lacks is logged and passed over; another
            // stream may still supply it.
            if (!element || element->type == 0) {
                engine::log("W/renderer (1046): Can not find vertex attribute: %s", attribute.name.c_str());
                continue;
            }
            const size_t location = static_cast<size_t>(attribute.location);
            // A negative location becomes a huge size_t, so this one check refuses it as well.
            if (location >= _enabledAttributes.size()) continue;
            // The cache drops the call when the array is on already; someone
            // else may have turned it off.
            GLStateCache::enableVertexAttribArray(static_cast<GLuint>(location));
            _enabledAttributes[location] = 1;
            _newAttributes[location] = 1;
            // Moves the start from vertices to bytes: start 10, stride 20 and an element offset of
            // 8 give 208. The product is taken in 64 bits so that it does not overflow an int.
            const uint64_t offset =
                element->offset + static_cast<uint64_t>(static_cast<int64_t>(start) * element->stride);
            GLStateCache::vertexAttribPointer(static_cast<GLuint>(location), static_cast<GLint>(element->num),
                                              element->type, element->normalize, static_cast<GLsizei>(element->stride),
                                              reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
        }
    }
    // An attribute marked new is marked enabled too, so a difference means an array left on by an
    // earlier draw that this one does not feed. Left on, it would still read from its old buffer.
    for (size_t i = 0; i < _enabledAttributes.size(); ++i) {
        if (_enabledAttributes[i] != _newAttributes[i]) {
            GLStateCache::disableVertexAttribArray(static_cast<GLuint>(i));
            _enabledAttributes[i] = 0;
        }
    }
    // Read after this method's own calls, so that only later changes by others make the next
    // comparison fail.
    _attributeGeneration = GLStateCache::attributeGeneration();
}

void DeviceGraphics::applyIndexBuffer() {
    IndexBuffer* next = _nextState->getIndexBuffer();
    // Compares the objects, not their GL names. A null buffer unbinds, after which draw takes the
    // glDrawArrays path.
    if (next == _currentState->getIndexBuffer()) return;
    GLStateCache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, next ? next->getHandle() : 0);
}

void DeviceGraphics::applyProgram() {
    Program* next = _nextState->getProgram();
    // Without a program in the next state, GL keeps the one it was using.
    if (next == _currentState->getProgram() || !next) return;
    if (next->isLinked())
        gl::UseProgram(next->getHandle());
    else
        engine::log("W/renderer (396): Failed to use program: has not linked yet.");
}

void DeviceGraphics::applyTextureUnits() {
    const State& c = *_currentState;
    const State& n = *_nextState;
    for (size_t i = 0; i < n.textureUnits.size(); ++i) {
        Texture* texture = n.textureUnits[i];
        // A unit the draw does not name keeps its GL binding, though the state records null for
        // it. A later draw that names the unit sees a difference and binds again, at worst once
        // too often.
        if (!texture) continue;
        // The length test guards against a current list shorter than the next one; a missing unit
        // counts as changed.
        if (c.textureUnits.size() < i + 1 || c.textureUnits[i] != texture) {
            gl::ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            gl::BindTexture(texture->getTarget(), texture->getHandle());
        }
    }
}

// Walks the program's uniforms rather than the table, so values the program does not use cost
// nothing and stay dirty until a program that has them is drawn with.
void DeviceGraphics::applyUniforms(bool programChanged) {
    Program* program = _nextState->getProgram();
    if (!program) return;
    for (const Program::Uniform& uniform : program->getUniforms()) {
        auto it = _uniforms.find(uniform.hash);
        // Nobody has set this uniform, so it keeps the value the program object already holds.
        if (it == _uniforms.end()) continue;
        Uniform& entry = it->second;
        // GL stores uniform values per program. After a switch even clean entries are sent, since
        // they may have been changed while another program was in use.
        if (!programChanged && !entry.dirty) continue;
        // One flag serves all programs. That is enough because a switch of program sends its
        // values regardless of the flag.
        entry.dirty = false;
        uniform.setUniform(entry.value, static_cast<uint8_t>(entry.elementType), entry.count, entry.bytes);
    }
}

} // namespace renderer
} // namespace engine
