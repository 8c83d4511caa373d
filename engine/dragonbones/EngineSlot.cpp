/*
 * Turns the runtime's slot state into geometry for drawing. The frame hook sizes the arrays and
 * writes rest positions, texture coordinates and indices; the mesh hook may then replace local x
 * and y from bones or deform offsets. The transform hook fills the local matrix, updateWorldMatrix
 * joins it with the parent slot's, and writeWorldVertices makes the final vertices. Local vertices
 * have y growing upward, opposite to the mesh data, so the local matrix negates its y column.
 */
#include "engine/dragonbones/EngineSlot.h"

#include "engine/dragonbones/DrawSegments.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DisplayData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/middleware/CachedVertices.h"
#include "engine/middleware/SpriteFrame.h"
#include "engine/middleware/Texture2D.h"

#include <cstring>

namespace dragonBones {

namespace {
// Float offsets are stored in 16 bits: a negative one counts from 65536.
unsigned int floatOffset(int16_t stored) { return static_cast<uint16_t>(stored); }

engine::middleware::SpriteFrame* spriteFrameOf(const TextureData* data) {
    return data != nullptr ? static_cast<const EngineTextureData*>(data)->getSpriteFrame() : nullptr;
}
} // namespace

engine::middleware::Texture2D* EngineSlot::getTexture() const {
    engine::middleware::SpriteFrame* frame = spriteFrameOf(_textureData);
    return frame != nullptr ? frame->getTexture() : nullptr;
}

void EngineSlot::_onClear() {
    Slot::_onClear();
    _localVertices.reset();
    _worldVertices.reset();
    _indices.reset();
    _vertexCount = 0;
    _indexCount = 0;
    // The capacities must go to zero with the arrays: _reserve allocates only when a count exceeds
    // its capacity, so an old value would leave the arrays null.
    _vertexCapacity = 0;
    _indexCapacity = 0;
    _worldMatrix.setIdentity();
    _slotMatrix.setIdentity();
    _worldMatDirty = true;
    _color = engine::Color4B();
}

// Arrays only grow here: after a mesh of 40 vertices a quad sets the count to 4 and keeps room for
// 40. Local and world vertices share one capacity because _updateFrame copies the first onto the
// second.
void EngineSlot::_reserve(int vertexCount, int indexCount) {
    if (vertexCount > _vertexCapacity) {
        _localVertices.reset(new SlotVertex[vertexCount]);
        _worldVertices.reset(new SlotVertex[vertexCount]);
        _vertexCapacity = vertexCount;
    }
    if (indexCount > _indexCapacity) {
        _indices.reset(new uint16_t[indexCount]);
        _indexCapacity = indexCount;
    }
    _vertexCount = vertexCount;
    _indexCount = indexCount;
}

void EngineSlot::_initDisplay(void*, bool) {}
void EngineSlot::_disposeDisplay(void*, bool) {}
void EngineSlot::_onUpdateDisplay() {}
void EngineSlot::_addDisplay() { _visible = true; }
void EngineSlot::_replaceDisplay(void*, bool) {}
void EngineSlot::_removeDisplay() { _visible = false; }
void EngineSlot::_updateZOrder() {}

void EngineSlot::_updateVisible() {
    if (_parent != nullptr) _visible = _parent->getVisible();
}

void EngineSlot::_updateBlendMode() {
    if (_childArmature == nullptr) return;
    // The mode passes down the whole tree of child armatures.
    for (Slot* slot : _childArmature->getSlots()) {
        slot->_blendMode = _blendMode;
        slot->_updateBlendMode();
    }
}

void EngineSlot::_updateColor() {
    // Data may give multipliers past 100 %: kept to a byte.
    _color.r = colorByte(_colorTransform.redMultiplier * 255.0f);
    _color.g = colorByte(_colorTransform.greenMultiplier * 255.0f);
    _color.b = colorByte(_colorTransform.blueMultiplier * 255.0f);
    _color.a = colorByte(_colorTransform.alphaMultiplier * 255.0f);
}

// The mesh is used only while the mesh display is the one shown; any other display with a texture
// becomes a quad of the region's size. Without a display, frame or texture the earlier vertices
// and counts stay.
void EngineSlot::_updateFrame() {
    const VerticesData* mesh =
        (_deformVertices.verticesData != nullptr && _display == _meshDisplay) ? _deformVertices.verticesData : nullptr;
    engine::middleware::SpriteFrame* frame = spriteFrameOf(_textureData);
    if (_displayIndex < 0 || _display == nullptr || frame == nullptr || frame->getTexture() == nullptr) return;

    const float width = float(frame->getTexture()->getPixelsWide());
    const float height = float(frame->getTexture()->getPixelsHigh());
    const Rectangle& region = _textureData->region;

    if (mesh != nullptr) {
        const int16_t* ints = mesh->data->intArray;
        const float* floats = mesh->data->floatArray;
        const int vertexCount = ints[mesh->offset + BinaryOffset::MeshVertexCount];
        const int triangleCount = ints[mesh->offset + BinaryOffset::MeshTriangleCount];
        const unsigned int f = floatOffset(ints[mesh->offset + BinaryOffset::MeshFloatOffset]);
        _reserve(vertexCount, triangleCount * 3);
        // All positions come first, then all texture coordinates: with f at 100 and 10 vertices,
        // positions fill 100 to 119 and coordinates start at 120.
        const unsigned int uvOffset = f + unsigned(vertexCount) * 2;
        for (int i = 0; i < vertexCount; ++i) {
            SlotVertex& vertex = _localVertices[i];
            vertex.x = floats[f + 2 * i];
            vertex.y = -floats[f + 2 * i + 1];
            const float u = floats[uvOffset + 2 * i];
            const float v = floats[uvOffset + 2 * i + 1];
            // In a rotated region u runs down the texture and v runs from right to left. For a
            // region at (10, 20) sized 30 by 40, (u, v) = (0, 0) reads pixel (40, 20) and (1, 0)
            // reads (40, 60).
            if (_textureData->rotated) {
                vertex.u = (region.x + (1.0f - v) * region.width) / width;
                vertex.v = (region.y + u * region.height) / height;
            } else {
                vertex.u = (region.x + u * region.width) / width;
                vertex.v = (region.y + v * region.height) / height;
            }
            vertex.r = vertex.g = vertex.b = vertex.a = 255;
        }
        const int16_t* triangles = ints + mesh->offset + BinaryOffset::MeshVertexIndices;
        // The cast brings back indices above 32767, which the signed array holds as negative
        // numbers.
        for (int i = 0; i < triangleCount * 3; ++i) _indices[i] = static_cast<uint16_t>(triangles[i]);
        if (mesh->weight != nullptr) _identityForTransform();
    } else {
        _reserve(4, 6);
        const float uL = region.x / width;
        const float uR = (region.x + region.width) / width;
        const float vT = region.y / height;
        const float vB = (region.y + region.height) / height;
        // Bottom pair first: y grows upward in slot space.
        const SlotVertex quad[4] = {{0.0f, 0.0f, uL, vB, 255, 255, 255, 255},
                                    {region.width, 0.0f, uR, vB, 255, 255, 255, 255},
                                    {0.0f, region.height, uL, vT, 255, 255, 255, 255},
                                    {region.width, region.height, uR, vT, 255, 255, 255, 255}};
        std::memcpy(_localVertices.get(), quad, sizeof quad);
        // Two triangles that share the diagonal between corners 1 and 2.
        const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(_indices.get(), indices, sizeof indices);
    }
    // The full copy gives the world vertices their texture coordinates, which writeWorldVertices
    // never touches.
    std::memcpy(_worldVertices.get(), _localVertices.get(), sizeof(SlotVertex) * size_t(_vertexCount));
    _visibleDirty = true;
    _blendModeDirty = true;
    _colorDirty = true;
}

void EngineSlot::_updateMesh() {
    const VerticesData* mesh = _deformVertices.verticesData;
    if (_textureData == nullptr || mesh == nullptr || _armature == nullptr) return;
    const float scale = _armature->getArmatureData()->scale;
    if (mesh->weight != nullptr) {
        _updateWeightedMesh(*mesh, scale);
    } else {
        _updatePlainMesh(*mesh, scale);
    }
}

// Each vertex is the weighted sum of its positions as carried by its bones. Three lists are read
// in step: the ints give a bone count and then the bone indices, the floats give weight, x and y
// per bone, and the deform list gives two offsets per bone. Skipping an entry in one list alone
// would shift every later vertex.
void EngineSlot::_updateWeightedMesh(const VerticesData& mesh, float scale) {
    const int16_t* ints = mesh.data->intArray;
    const float* floats = mesh.data->floatArray;
    const int vertexCount = ints[mesh.offset + BinaryOffset::MeshVertexCount];
    // The arrays may still be sized for another display, so a mesh larger than the current count
    // is left alone.
    if (_vertexCount < vertexCount) return;
    const unsigned int weightOffset = mesh.weight->offset;
    unsigned int iF = floatOffset(ints[weightOffset + BinaryOffset::WeightFloatOffset]);
    // The vertex lists start after the slot's own bone list: with 3 bones, 3 ints past
    // WeightBoneIndices.
    unsigned int iB = weightOffset + BinaryOffset::WeightBoneIndices + unsigned(_deformVertices.bones.size());
    const std::vector<float>& deform = _deformVertices.vertices;
    const std::vector<Bone*>& bones = _deformVertices.bones;
    std::size_t iD = 0;
    for (int i = 0; i < vertexCount; ++i) {
        const int boneCount = ints[iB++];
        float xG = 0.0f;
        float yG = 0.0f;
        for (int j = 0; j < boneCount; ++j) {
            const int boneIndex = ints[iB++];
            const Bone* bone = boneIndex >= 0 && std::size_t(boneIndex) < bones.size() ? bones[boneIndex] : nullptr;
            // A bone the armature lacks takes neither floats nor offsets.
            if (bone == nullptr) continue;
            const Matrix& m = bone->globalTransformMatrix;
            const float weight = floats[iF];
            float x = floats[iF + 1] * scale;
            float y = floats[iF + 2] * scale;
            iF += 3;
            if (!deform.empty()) {
                x += deform[iD++];
                y += deform[iD++];
            }
            // Weights are used as stored, without normalising: x of 10 at weight 0.75 and 20 at
            // 0.25 give 12.5.
            xG += (m.a * x + m.c * y + m.tx) * weight;
            yG += (m.b * x + m.d * y + m.ty) * weight;
        }
        _localVertices[i].x = xG;
        _localVertices[i].y = -yG;
    }
    _identityForTransform();
}

void EngineSlot::_updatePlainMesh(const VerticesData& mesh, float scale) {
    const std::vector<float>& deform = _deformVertices.vertices;
    if (deform.empty()) return;
    const int16_t* ints = mesh.data->intArray;
    const float* floats = mesh.data->floatArray;
    const int vertexCount = ints[mesh.offset + BinaryOffset::MeshVertexCount];
    if (_vertexCount < vertexCount) return;
    const unsigned int f = floatOffset(ints[mesh.offset + BinaryOffset::MeshFloatOffset]);
    // Two offsets are read per vertex, so the deform list must hold twice the vertex count. They
    // are added after scaling: 10 at scale 0.5 with an offset of 2 gives 7.
    for (int i = 0; i < vertexCount; ++i) {
        _localVertices[i].x = floats[f + 2 * i] * scale + deform[2 * i];
        _localVertices[i].y = -(floats[f + 2 * i + 1] * scale + deform[2 * i + 1]);
    }
}

void EngineSlot::_updateTransform() {
    const Matrix& g = globalTransformMatrix;
    float* m = _slotMatrix.m;
    m[0] = g.a;
    m[1] = g.b;
    m[4] = -g.c;
    m[5] = -g.d;
    if (_childArmature != nullptr) {
        // A child armature is placed by its own origin, so no pivot is taken off.
        m[12] = g.tx;
        m[13] = g.ty;
    } else {
        // Moves the pivot onto the slot's origin. With no rotation, a 100 by 40 image with pivot
        // (50, 20) at (200, 100) gets the translation (150, 120): x runs from 150 to 250, and y
        // from 120 at the bottom edge to 80 at the top.
        m[12] = g.tx - (g.a * _pivotX - g.c * _pivotY);
        m[13] = g.ty - (g.b * _pivotX - g.d * _pivotY);
    }
    _worldMatDirty = true;
}

// Weighted vertices already lie in armature space, so applying the slot's own transform would move
// them twice. The -1 only undoes the stored negation: a y of 30 is kept as -30 and comes out as
// 30.
void EngineSlot::_identityForTransform() {
    float* m = _slotMatrix.m;
    m[0] = 1.0f;
    m[1] = 0.0f;
    m[4] = 0.0f;
    m[5] = -1.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    _worldMatDirty = true;
}

void EngineSlot::updateWorldMatrix() {
    if (_armature == nullptr) return;
    auto* parentSlot = static_cast<EngineSlot*>(_armature->getParent());
    // The parent goes first because its update may mark this slot dirty; testing the flag before
    // this call would miss a moved ancestor.
    if (parentSlot != nullptr) parentSlot->updateWorldMatrix();
    if (!_worldMatDirty) return;
    if (parentSlot != nullptr) {
        engine::Mat4::multiply(parentSlot->_worldMatrix, _slotMatrix, &_worldMatrix);
    } else {
        _worldMatrix = _slotMatrix;
    }
    _worldMatDirty = false;
    if (_childArmature != nullptr) {
        // One level is enough: deeper slots are marked in turn when these recompute their own
        // matrices.
        for (Slot* slot : _childArmature->getSlots()) static_cast<EngineSlot*>(slot)->_worldMatDirty = true;
    }
}

// Reads the local vertices without changing them, so repeated calls with different matrices do not
// add up.
void EngineSlot::writeWorldVertices(const engine::Mat4& matrix, const engine::Color4B& color) {
    const engine::middleware::PositionMover mover = engine::middleware::PositionMover::flat(matrix);
    const SlotVertex* local = _localVertices.get();
    SlotVertex* world = _worldVertices.get();
    for (int v = 0; v < _vertexCount; ++v) {
        mover.move(&local[v], &world[v]); // x and y lead the vertex
        world[v].r = color.r;
        world[v].g = color.g;
        world[v].b = color.b;
        world[v].a = color.a;
    }
}

} // namespace dragonBones
