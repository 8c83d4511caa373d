/*
 * Describes the fixed-function settings, vertex and index buffers, textures and program of one
 * draw as plain data. Settings are public fields written directly, while objects go in through
 * setters that keep the reference counts right. reset returns the state to its defaults and gives
 * up the references, so one instance can serve many draws.
 */
#pragma once

#include "engine/platform/gl/GLDispatch.h"

#include <cstdint>
#include <vector>

namespace engine {
namespace renderer {

// Forward declarations are enough for pointers here; State.cpp includes the full types because it
// retains and releases them.
class VertexBuffer;
class IndexBuffer;
class Texture;
class Program;

// One draw's pipeline state. Lists hold a reference on each object they name.
class State {
public:
    State();
    ~State();
    // A copy would duplicate the raw pointers without retaining them, and both destructors would
    // then release the same references.
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void reset();

    void setVertexBuffer(size_t index, VertexBuffer* buffer);
    VertexBuffer* getVertexBuffer(size_t index) const;
    void setTexture(size_t index, Texture* texture);
    Texture* getTexture(size_t index) const;
    void setIndexBuffer(IndexBuffer* buffer);
    IndexBuffer* getIndexBuffer() const { return _indexBuffer; }
    void setProgram(Program* program);
    Program* getProgram() const { return _program; }

    bool blend = false;
    bool blendSeparate = false;
    uint32_t blendColor = 0xFFFFFFFF;
    uint16_t blendEquation = GL_FUNC_ADD;
    uint16_t blendAlphaEquation = GL_FUNC_ADD;
    uint16_t blendSrc = GL_ONE;
    uint16_t blendDst = GL_ZERO;
    uint16_t blendSrcAlpha = GL_ONE;
    uint16_t blendDstAlpha = GL_ZERO;

    bool depthTest = false;
    bool depthWrite = false;
    uint16_t depthFunc = GL_LESS;

    bool stencilTest = false;
    bool stencilSeparate = false;
    uint16_t stencilFuncFront = GL_ALWAYS;
    int32_t stencilRefFront = 0;
    uint32_t stencilMaskFront = 0xFF;
    uint16_t stencilFailOpFront = GL_KEEP;
    uint16_t stencilZFailOpFront = GL_KEEP;
    uint16_t stencilZPassOpFront = GL_KEEP;
    uint32_t stencilWriteMaskFront = 0xFF;
    uint16_t stencilFuncBack = GL_ALWAYS;
    int32_t stencilRefBack = 0;
    uint32_t stencilMaskBack = 0xFF;
    uint16_t stencilFailOpBack = GL_KEEP;
    uint16_t stencilZFailOpBack = GL_KEEP;
    uint16_t stencilZPassOpBack = GL_KEEP;
    uint32_t stencilWriteMaskBack = 0xFF;

    uint16_t cullMode = GL_BACK;
    uint16_t primitiveType = GL_TRIANGLES;
    int32_t maxStream = -1;

    // Change entries through setVertexBuffer and setTexture: a pointer written here directly is
    // not retained, yet it is released later.
    std::vector<VertexBuffer*> vertexBuffers;
    std::vector<int32_t> vertexBufferOffsets;
    std::vector<Texture*> textureUnits;

private:
    IndexBuffer* _indexBuffer = nullptr;
    Program* _program = nullptr;
};

} // namespace renderer
} // namespace engine
