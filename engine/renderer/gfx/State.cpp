/*
 * Fills one draw's pipeline state with defaults and counts references on the buffers, textures and
 * program it points to. The setters, reset and the destructor change those pointers through
 * assign, and releaseAll applies it to a whole list. The constructor sizes the lists first and
 * then runs reset over them.
 */
#include "engine/renderer/gfx/State.h"

#include "engine/renderer/gfx/IndexBuffer.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/Texture.h"
#include "engine/renderer/gfx/VertexBuffer.h"

namespace engine {
namespace renderer {

namespace {
template <typename T>
void assign(T*& slot, T* value) {
    // Retain comes before release so that storing the object already in the slot cannot drop its
    // last reference in between.
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

template <typename T>
void releaseAll(std::vector<T*>& list) {
    // T is spelled out because it cannot be deduced from a bare nullptr.
    for (T*& entry : list) assign<T>(entry, nullptr);
}
} // namespace

State::State() : vertexBuffers(10, nullptr), vertexBufferOffsets(10, 0), textureUnits(10, nullptr) { reset(); }

State::~State() {
    releaseAll(vertexBuffers);
    releaseAll(textureUnits);
    assign<IndexBuffer>(_indexBuffer, nullptr);
    assign<Program>(_program, nullptr);
}

void State::reset() {
    blend = false;
    blendSeparate = false;
    blendColor = 0xFFFFFFFF;
    blendEquation = GL_FUNC_ADD;
    blendAlphaEquation = GL_FUNC_ADD;
    blendSrc = GL_ONE;
    blendDst = GL_ZERO;
    blendSrcAlpha = GL_ONE;
    blendDstAlpha = GL_ZERO;

    depthTest = false;
    depthWrite = false;
    depthFunc = GL_LESS;

    stencilTest = false;
    stencilSeparate = false;
    stencilFuncFront = GL_ALWAYS;
    stencilRefFront = 0;
    stencilMaskFront = 0xFF;
    stencilFailOpFront = GL_KEEP;
    stencilZFailOpFront = GL_KEEP;
    stencilZPassOpFront = GL_KEEP;
    stencilWriteMaskFront = 0xFF;
    stencilFuncBack = GL_ALWAYS;
    stencilRefBack = 0;
    stencilMaskBack = 0xFF;
    stencilFailOpBack = GL_KEEP;
    stencilZFailOpBack = GL_KEEP;
    stencilZPassOpBack = GL_KEEP;
    stencilWriteMaskBack = 0xFF;

    cullMode = GL_BACK;
    primitiveType = GL_TRIANGLES;
    maxStream = -1;

    // Entries go back to null but the lists keep their length, so slots grown by an earlier draw
    // are reused.
    releaseAll(vertexBuffers);
    releaseAll(textureUnits);
    assign<IndexBuffer>(_indexBuffer, nullptr);
    assign<Program>(_program, nullptr);
}

void State::setVertexBuffer(size_t index, VertexBuffer* buffer) {
    // Both lists grow together so that an index valid in one is valid in the other: index 12 on 10
    // slots makes each 13 long.
    if (index >= vertexBuffers.size()) {
        vertexBuffers.resize(index + 1, nullptr);
        vertexBufferOffsets.resize(index + 1, 0);
    }
    assign(vertexBuffers[index], buffer);
}

VertexBuffer* State::getVertexBuffer(size_t index) const {
    return index < vertexBuffers.size() ? vertexBuffers[index] : nullptr;
}

void State::setTexture(size_t index, Texture* texture) {
    if (index >= textureUnits.size()) textureUnits.resize(index + 1, nullptr);
    assign(textureUnits[index], texture);
}

Texture* State::getTexture(size_t index) const { return index < textureUnits.size() ? textureUnits[index] : nullptr; }

void State::setIndexBuffer(IndexBuffer* buffer) { assign(_indexBuffer, buffer); }
void State::setProgram(Program* program) { assign(_program, program); }

} // namespace renderer
} // namespace engine
