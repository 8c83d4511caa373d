/*
 * Declares the interface through which rendering code drives OpenGL: framebuffer, viewport, render
 * states, buffers, program, textures, uniforms and the draw itself. The device keeps two State
 * records, one for the coming draw and one for the current state, and beside them a framebuffer
 * pointer, the GL limits and a draw counter. Uniform values live outside both records, in a map
 * keyed by name hash, and carry their own dirty flag. The private apply methods divide the work by
 * kind of state, so a setter and its apply step have to agree on what is recorded.
 */
#pragma once

#include "engine/foundation/Ref.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/gfx/State.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {
namespace renderer {

// Forward declarations are enough because this header handles these classes by pointer. A source
// file that calls their methods has to include their own headers.
class FrameBuffer;
class RenderTarget;
class Texture;
class VertexBuffer;
class IndexBuffer;
class Program;

// The graphics device: setters describe the next draw, draw() sends only what
// differs from the previous draw.
class DeviceGraphics final : public Ref {
public:
    // The values are separate bits, so they can be combined in the flags argument of clear():
    // COLOR | DEPTH is 3 and COLOR | STENCIL is 5.
    enum ClearFlag : uint8_t {
        NONE = 0,
        COLOR = 1,
        DEPTH = 2,
        STENCIL = 4,
    };

    enum class UniformElementType : uint8_t { FLOAT = 0, INT = 1 };

    static DeviceGraphics* getInstance();

    // Sets GL to the defaults the state records describe. The process uses
    // the one instance of getInstance(); tests build their own.
    DeviceGraphics();
    ~DeviceGraphics() override;

    void setFrameBuffer(const FrameBuffer* frameBuffer);
    void setViewport(int x, int y, int width, int height);
    void setScissor(int x, int y, int width, int height);
    void clear(uint8_t flags, const float* color, double depth, int32_t stencil);

    void enableBlend();
    void enableDepthTest();
    void enableDepthWrite();
    void enableStencilTest();

    void setStencilFunc(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncFront(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilFuncBack(uint16_t func, int32_t ref, uint32_t mask);
    void setStencilOp(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setStencilOpFront(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setStencilOpBack(uint16_t failOp, uint16_t zFailOp, uint16_t zPassOp, uint32_t writeMask);
    void setDepthFunc(uint16_t func);
    void setBlendColor(uint32_t rgba);
    void setBlendColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void setBlendFunc(uint16_t src, uint16_t dst);
    void setBlendFuncSeparate(uint16_t src, uint16_t dst, uint16_t srcAlpha, uint16_t dstAlpha);
    void setBlendEquation(uint16_t mode);
    void setBlendEquationSeparate(uint16_t modeRGB, uint16_t modeAlpha);
    void setCullMode(uint16_t mode);
    void setPrimitiveType(uint16_t type);

    void setVertexBuffer(int stream, VertexBuffer* buffer, int start = 0);
    void setIndexBuffer(IndexBuffer* buffer);
    void setProgram(Program* program);

    void setTexture(size_t nameHash, Texture* texture, int slot);
    void setTextureArray(size_t nameHash, const std::vector<Texture*>& textures, const std::vector<int>& slots);

    // The data pointer is untyped, so bytes, elementType and count are all that describe it. They
    // must match the real layout of the values.
    void setUniform(size_t nameHash, const void* data, size_t bytes, UniformElementType elementType, size_t count = 1);
    void setUniformInt(size_t nameHash, int32_t value);
    void setUniformFloat(size_t nameHash, float value);
    void setUniformVec4(size_t nameHash, const float* values);
    void setUniformMat4(size_t nameHash, const float* values);
    void setUniformIntArray(size_t nameHash, size_t n, const int32_t* values, size_t count);
    void setUniformFloatArray(size_t nameHash, size_t n, const float* values, size_t count);

    void draw(size_t base, size_t count);

    void restoreTexture(uint32_t index);
    void restoreIndexBuffer();

    // Reading the counter does not clear it. A caller that wants a figure per frame has to call
    // resetDrawCalls() between frames.
    uint32_t getDrawCalls() const { return _drawCalls; }
    void resetDrawCalls() { _drawCalls = 0; }

    // The limit getters read the copy in _caps and make no GL call. A limit reads 0 until _caps
    // has been filled.
    int getMaxVertexTextures() const { return _caps.maxVertexTextures; }
    int getMaxFragUniforms() const { return _caps.maxFragUniforms; }
    int getMaxTextureUnits() const { return _caps.maxTextureUnits; }
    int getMaxVertexAttributes() const { return _caps.maxVertexAttributes; }
    int getMaxDrawBuffers() const { return _caps.maxDrawBuffers; }
    int getMaxColorAttachments() const { return _caps.maxColorAttachments; }

    // This is a raw GL name, not a FrameBuffer object. Name 0 is the window system's framebuffer
    // in GL, but on some platforms, such as iOS, the screen is reached through a framebuffer with
    // another name.
    GLuint getDefaultFrameBuffer() const { return _defaultFbo; }
    FrameBuffer* getFrameBuffer() const { return _frameBuffer; }
    // Both state getters dereference their pointer without a null check, so the records must exist
    // before the call.
    const State& getNextState() const { return *_nextState; }
    const State& getCurrentState() const { return *_currentState; }

    // The struct has no destructor, and copying it copies the pointer and not the bytes behind it.
    // Erasing a map entry therefore frees nothing that value points to.
    struct Uniform {
        void* value = nullptr;
        size_t bytes = 0;
        size_t count = 0;
        bool dirty = false;
        UniformElementType elementType = UniformElementType::FLOAT;
    };
    const Uniform* getUniform(size_t nameHash) const;

private:
    struct Capacity {
        int maxVertexTextures = 0;
        int maxFragUniforms = 0;
        int maxTextureUnits = 0;
        int maxVertexAttributes = 0;
        int maxDrawBuffers = 0;
        int maxColorAttachments = 0;
    };
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    void initStates();
    void initCaps();
    void initGLState();
    void attachRenderTarget(GLenum attachment, RenderTarget* target);
    void applyBlendState();
    void applyDepthState();
    void applyStencilState();
    void applyCullMode();
    void applyVertexStreams();
    bool nextBuffersAreLive() const;
    void applyIndexBuffer();
    void applyProgram();
    void applyTextureUnits();
    void applyUniforms(bool programChanged);
    void commitBlendState();
    void commitStencilState();
    void sendBlendColor();

    Rect _vp;
    Rect _sr;
    uint32_t _drawCalls = 0;
    GLuint _defaultFbo = 0;
    Capacity _caps;
    FrameBuffer* _frameBuffer = nullptr;
    std::vector<int> _enabledAttributes;
    std::vector<int> _newAttributes;
    uint64_t _attributeGeneration = 0;
    // The key is the hash alone, so two names with the same hash would share one entry. Growing
    // the map does not move its entries, so a pointer to one stays valid until that entry is
    // erased.
    std::unordered_map<size_t, Uniform> _uniforms;
    State* _nextState = nullptr;
    State* _currentState = nullptr;
};

} // namespace renderer
} // namespace engine
