/*
 * Plays an animation on a skeleton in fixed steps and keeps what each step would draw, so that
 * displays can show it later without posing the skeleton again. advanceToFrame drives the work: it
 * starts the animation when its record is empty, then alternates update, which poses the skeleton,
 * with captureFrame, which has a FrameCapture walk the draw order. The animation's completion, the
 * time limit or the byte budget ends the capture. Records keep their address in the map, since a
 * reset only empties them.
 */
#include "engine/spine/SkeletonCache.h"

#include "engine/middleware/Texture2D.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/RenderSegments.h"
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/Color.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/SkeletonClipping.h"
#include "engine/spine/runtime/Slot.h"
#include "engine/spine/runtime/SlotData.h"
#include "engine/spine/runtime/Timelines.h"

#include <cstring>
#include <typeinfo>

namespace spine {

const float SkeletonCache::FrameInterval = 1.0f / 60;
const float SkeletonCache::CacheTimeLimit = 120.0f;

namespace {

// A vertex is x, y, u, v as floats in bytes 0 to 15, then the light colour in bytes 16 to 19 and
// the dark one in 20 to 23: 24 bytes, or 6 floats.
constexpr size_t kVertexBytes = 24;
constexpr int32_t kVertexFloats = 6;
// Indices are 16-bit and count from their segment's first vertex.
constexpr int32_t kMaxSegmentVertices = 65535;

// Room for n more bytes at the write position; false when it could not grow.
bool makeRoom(engine::middleware::IOBuffer& buffer, size_t n) {
    // Success is judged by the capacity afterwards; on false the caller has to skip the slot
    // before it writes anything.
    buffer.checkSpace(n, true);
    return buffer.getCapacity() >= buffer.getWritePos() + n;
}

// One frame's walk over the draw order, into the frame's own buffers.
class FrameCapture {
public:
    FrameCapture(Skeleton& skeleton, SkeletonClipping& clipper, SkeletonCache::CacheFrame& frame)
        : _skeleton(skeleton), _clipper(clipper), _frame(frame) {}

    void run() {
        Vector<Bone*>& bones = _skeleton.getBones();
        _frame.bones.resize(bones.size());
        for (size_t i = 0; i < bones.size(); ++i) boneMatrix(*bones[i], &_frame.bones[i]);
        Vector<Slot*>& drawOrder = _skeleton.getDrawOrder();
        for (size_t i = 0; i < drawOrder.size(); ++i) {
            captureSlot(*drawOrder[i]);
        }
        // Ends a clip whose end slot was not met in this draw order, so that it cannot carry over
        // into the next captured frame.
        _clipper.clipEnd();
        closeSegment();
        if (!_frame.colorRuns.empty()) _frame.colorRuns.back().endOffset = floatPosition();
    }

private:
    // A slot is first written at the buffers' write positions and counted only by the advance
    // calls near the end, so an early return leaves those positions unchanged and the next slot
    // overwrites the bytes. Apart from the clipping branch, every way out calls clipEnd with the
    // slot, because a clip ends at a particular slot even when that slot draws nothing.
    void captureSlot(Slot& slot) {
        Attachment* attachment = slot.getAttachment();
        if (attachment == nullptr || slot.getColor().a == 0) {
            _clipper.clipEnd(slot);
            return;
        }
        if (typeid(*attachment) == typeid(ClippingAttachment)) {
            _clipper.clipStart(slot, static_cast<ClippingAttachment*>(attachment));
            return;
        }
        // Other attachments, and slots whose page has no texture, leave nothing.
        const DrawnAttachment drawn = drawnAttachment(*attachment);
        if (drawn.vertices == nullptr || drawn.color->a == 0) {
            _clipper.clipEnd(slot);
            return;
        }
        const TriangleSet& triangles = *drawn.vertices->triangles;
        size_t vertexCount = static_cast<size_t>(triangles.vertexCount);
        size_t indexCount = static_cast<size_t>(triangles.indexCount);
        if (!makeRoom(_frame.vertices, vertexCount * kVertexBytes) ||
            !makeRoom(_frame.indices, indexCount * sizeof(uint16_t))) {
            _clipper.clipEnd(slot);
            return;
        }
        uint8_t* out = vertexBytes();
        for (size_t v = 0; v < vertexCount; ++v) {
            std::memcpy(out + v * kVertexBytes + 8, &triangles.vertices[v].u, 2 * sizeof(float));
        }
        computeWorldPositions(drawn, *attachment, slot, vertexFloats(), kVertexFloats);
        std::memcpy(indexPointer(), triangles.indices, indexCount * sizeof(uint16_t));

        const Color& skeletonColor = _skeleton.getColor();
        const Color& slotColor = slot.getColor();
        // The product is scaled to 255: skeleton 1, slot 0.5 and attachment 0.5 give 63.75. At
        // zero the slot is left before it can open a colour run.
        const float alpha = skeletonColor.a * slotColor.a * drawn.color->a * 255;
        if (alpha == 0) {
            _clipper.clipEnd(slot);
            return;
        }
        const float r = skeletonColor.r * drawn.color->r * 255;
        const float g = skeletonColor.g * drawn.color->g * 255;
        const float b = skeletonColor.b * drawn.color->b * 255;
        const engine::Color4F light(r * slotColor.r, g * slotColor.g, b * slotColor.b, alpha);
        engine::Color4F dark(0, 0, 0, 0);
        if (slot.hasDarkColor()) {
            const Color& darkColor = slot.getDarkColor();
            dark = engine::Color4F(r * darkColor.r, g * darkColor.g, b * darkColor.b, 0);
        }
        // Slots of equal colour that follow each other share a run, even across segments.
        // endOffset is a position from the frame's start: a run 0 that covers 8 vertices ends at
        // float 48, where run 1 begins.
        if (light != _previousLight || dark != _previousDark) {
            _previousLight = light;
            _previousDark = dark;
            if (!_frame.colorRuns.empty()) _frame.colorRuns.back().endOffset = floatPosition();
            _frame.colorRuns.push_back({light, dark, 0});
        }

        uint8_t colorBytes[8] = {colorByte(light.r), colorByte(light.g), colorByte(light.b), colorByte(light.a),
                                 colorByte(dark.r),  colorByte(dark.g),  colorByte(dark.b),  0};
        // The clipper reads the unclipped triangles from the bytes not yet counted and returns its
        // result in vectors of its own, so the same place can then be overwritten.
        if (_clipper.isClipping()) {
            _clipper.clipTriangles(vertexFloats(), indexPointer(), indexCount, vertexFloats() + 2, kVertexFloats);
            Vector<float>& clippedVertices = _clipper.getClippedVertices();
            Vector<unsigned short>& clippedTriangles = _clipper.getClippedTriangles();
            Vector<float>& clippedUVs = _clipper.getClippedUVs();
            if (clippedTriangles.size() == 0) {
                _clipper.clipEnd(slot);
                return;
            }
            vertexCount = clippedVertices.size() / 2;
            indexCount = clippedTriangles.size();
            // Clipping can yield more vertices than the attachment had, so room is checked again
            // and the pointers are taken anew afterwards.
            if (!makeRoom(_frame.vertices, vertexCount * kVertexBytes) ||
                !makeRoom(_frame.indices, indexCount * sizeof(uint16_t))) {
                _clipper.clipEnd(slot);
                return;
            }
            std::memcpy(indexPointer(), clippedTriangles.buffer(), indexCount * sizeof(uint16_t));
            out = vertexBytes();
            for (size_t v = 0; v < vertexCount; ++v) {
                const float xyuv[4] = {clippedVertices[2 * v], clippedVertices[2 * v + 1], clippedUVs[2 * v],
                                       clippedUVs[2 * v + 1]};
                std::memcpy(out + v * kVertexBytes, xyuv, sizeof(xyuv));
                std::memcpy(out + v * kVertexBytes + 16, colorBytes, sizeof(colorBytes));
            }
        } else {
            out = vertexBytes();
            for (size_t v = 0; v < vertexCount; ++v) {
                std::memcpy(out + v * kVertexBytes + 16, colorBytes, sizeof(colorBytes));
            }
        }

        engine::middleware::Texture2D* texture = drawn.vertices->texture;
        const auto textureName = static_cast<int64_t>(texture->getNativeTexture()->getHandle());
        const int blendMode = static_cast<int>(slot.getData().getBlendMode());
        // With 65000 vertices in the segment, a slot of 500 still joins, while one of 600 opens a
        // new segment even under the same texture and blend mode.
        const bool fits =
            _segmentVertexFloats / kVertexFloats + static_cast<int32_t>(vertexCount) <= kMaxSegmentVertices;
        if (textureName != _previousTexture || blendMode != _previousBlend || !fits || _frame.segments.empty()) {
            closeSegment();
            _frame.segments.emplace_back(new SkeletonCache::CacheSegment(texture, blendMode));
            _previousBlend = blendMode;
            _segmentIndexCount = 0;
            _segmentVertexFloats = 0;
        } else if (vertexCount > 0 && indexCount > 0 && _segmentVertexFloats >= kVertexFloats) {
            // A slot's indices count from its own first vertex, so joining a segment shifts them
            // by the vertices already there: after 4 vertices (24 floats) the triangle 0, 1, 2
            // becomes 4, 5, 6.
            const auto offset = static_cast<uint16_t>(_segmentVertexFloats / kVertexFloats);
            uint16_t* indices = indexPointer();
            for (size_t k = 0; k < indexCount; ++k) indices[k] = static_cast<uint16_t>(indices[k] + offset);
        }
        // Only now do the bytes become part of the frame. The segment counters must grow by the
        // same amounts, since playback finds a segment by adding up the counts before it.
        if (vertexCount > 0 && indexCount > 0) {
            _frame.vertices.advance(vertexCount * kVertexBytes);
            _frame.indices.advance(indexCount * sizeof(uint16_t));
            _segmentIndexCount += static_cast<int32_t>(indexCount);
            _segmentVertexFloats += static_cast<int32_t>(vertexCount) * kVertexFloats;
        }
        _clipper.clipEnd(slot);
        _previousTexture = textureName;
    }

    void closeSegment() {
        if (_frame.segments.empty()) return;
        SkeletonCache::CacheSegment& segment = *_frame.segments.back();
        segment.indexCount = _segmentIndexCount;
        segment.vertexFloatCount = _segmentVertexFloats;
    }

    int32_t floatPosition() const { return static_cast<int32_t>(_frame.vertices.getWritePos() / 4); }
    uint8_t* vertexBytes() { return _frame.vertices.getBuffer() + _frame.vertices.getWritePos(); }
    float* vertexFloats() { return reinterpret_cast<float*>(vertexBytes()); }
    uint16_t* indexPointer() {
        return reinterpret_cast<uint16_t*>(_frame.indices.getBuffer() + _frame.indices.getWritePos());
    }

    Skeleton& _skeleton;
    SkeletonClipping& _clipper;
    SkeletonCache::CacheFrame& _frame;
    engine::Color4F _previousLight{-1, -1, -1, -1};
    engine::Color4F _previousDark{-1, -1, -1, -1};
    int64_t _previousTexture = -1;
    int _previousBlend = -1;
    int32_t _segmentIndexCount = 0;
    int32_t _segmentVertexFloats = 0;
};

} // namespace

// The segment holds a reference to its texture, so a captured frame stays drawable after others
// have let the texture go.
SkeletonCache::CacheSegment::CacheSegment(engine::middleware::Texture2D* texture, int32_t mode)
    : blendMode(mode), _texture(texture) {
    if (_texture != nullptr) _texture->retain();
}

SkeletonCache::CacheSegment::~CacheSegment() {
    if (_texture != nullptr) _texture->release();
}

size_t SkeletonCache::CacheFrame::byteCount() const {
    return sizeof(CacheFrame) + engine::middleware::FrameCacheBudget::bufferBytes(indices, vertices) +
           bones.size() * sizeof(engine::Mat4) + colorRuns.size() * sizeof(ColorRun) +
           segments.size() * (sizeof(std::unique_ptr<CacheSegment>) + sizeof(CacheSegment));
}

// The record object and its name survive, as displays keep pointers to it; with no frames left,
// advanceToFrame starts the animation again.
void SkeletonCache::AnimationFrames::reset() {
    frames.clear();
    complete = false;
    cutShort = false;
    totalTime = 0;
    byteCount = 0;
}

SkeletonCache::SkeletonCache() = default;

SkeletonCache::~SkeletonCache() = default;

void SkeletonCache::update(float dt) {
    if (_skeleton == nullptr) return;
    if (_ownsSkeleton) _skeleton->update(dt);
    if (_state == nullptr) return;
    _state->update(dt);
    // apply sets the local pose and updateWorldTransform derives the world transforms from it,
    // which the capture reads, so the order matters.
    _state->apply(*_skeleton);
    _skeleton->updateWorldTransform();
}

void SkeletonCache::dispatchStateEvent(TrackEntry* entry, EventType type, Event* event) {
    SkeletonAnimation::dispatchStateEvent(entry, type, event);
    if (entry == nullptr || type != EventType_Complete || entry->getAnimation() == nullptr) return;
    // Events of other animations must not mark this record. When the event comes during update,
    // the flag is looked at only after captureFrame, so the completing step still yields a frame.
    if (entry->getAnimation()->getName() != String(_building.c_str())) return;
    auto it = _animations.find(_building);
    if (it != _animations.end()) it->second->complete = true;
}

SkeletonCache::AnimationFrames* SkeletonCache::buildAnimationFrames(const std::string& animationName) {
    auto it = _animations.find(animationName);
    if (it != _animations.end()) return it->second.get();
    if (findAnimation(animationName) == nullptr) return nullptr;
    // The map owns the record through a pointer, so the address handed out stays good while more
    // animations are added.
    auto* frames = new AnimationFrames(animationName);
    _animations.emplace(animationName, std::unique_ptr<AnimationFrames>(frames));
    return frames;
}

void SkeletonCache::advanceToFrame(const std::string& animationName, int frameIndex) {
    auto it = _animations.find(animationName);
    if (it == _animations.end()) return;
    AnimationFrames& record = *it->second;
    auto done = [&]() {
        return record.complete || record.cutShort || record.totalTime > CacheTimeLimit ||
               (frameIndex != -1 && record.getFrameCount() > frameIndex);
    };
    if (done()) return;
    if (animationName != _building) {
        // Never leave one animation half captured while building another.
        advanceToFrame(_building, -1);
        // Set only after the nested call, which finds its own name in _building and so goes no
        // deeper.
        _building = animationName;
    }
    if (record.frames.empty()) setAnimation(0, animationName, false);
    do {
        // The budget is asked before each step, with the bytes of the whole cache. Once it
        // refuses, cutShort keeps later calls from trying again until a reset.
        if (_budget.stopsCaching(getCachedBytes(), "Spine", getUUID(), animationName)) {
            record.cutShort = true;
            return;
        }
        update(FrameInterval);
        captureFrame(record);
        record.totalTime += FrameInterval;
    } while (!done());
}

void SkeletonCache::captureFrame(AnimationFrames& animationFrames) {
    // A frame is added even when the skeleton is fully transparent, so that index i still stands
    // for step i + 1; it then has no bones or segments. Its bytes are counted after the walk, when
    // the sizes are final.
    animationFrames.frames.emplace_back(new CacheFrame());
    CacheFrame& frame = *animationFrames.frames.back();
    if (_skeleton != nullptr && _clipper != nullptr && _skeleton->getColor().a != 0) {
        FrameCapture(*_skeleton, *_clipper, frame).run();
    }
    animationFrames.byteCount += frame.byteCount();
}

void SkeletonCache::resetAnimationFrames(const std::string& animationName) {
    for (auto& entry : _animations) {
        if (entry.second->name == animationName) {
            entry.second->reset();
            return;
        }
    }
}

void SkeletonCache::resetAllAnimationFrames() {
    for (auto& entry : _animations) entry.second->reset();
}

// Adds up the totals kept per record, so asking before each captured step does not walk over the
// frames.
size_t SkeletonCache::getCachedBytes() const {
    size_t bytes = 0;
    for (const auto& entry : _animations) bytes += entry.second->byteCount;
    return bytes;
}

} // namespace spine
