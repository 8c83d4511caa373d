/*
 * Replays cached armature frames in the scene without simulating an armature per display.
 * playAnimation selects the animation data, update turns elapsed time into a frame index and has
 * the cache fill missing frames, and render copies that frame's segments into the shared mesh
 * buffers with the node's colour and, when batching, its world transform. The display retains the
 * cache because its animation data pointer leads into it. Event listeners may dispose the display
 * during update, so state is checked again after events.
 */
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"

#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/AttachUtil.h"
#include "engine/dragonbones/DrawSegments.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/event/EventObject.h"
#include "engine/foundation/math/MathBase.h"
#include "engine/middleware/CachedVertices.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"

#include <cmath>
#include <cstring>

namespace dragonBones {

namespace {

using engine::middleware::MiddlewareManager;

// Equals the five floats per vertex that the cache writes.
constexpr std::size_t kVertexBytes = 20;

} // namespace

EngineArmatureCacheDisplay::EngineArmatureCacheDisplay(const std::string& armatureName, const std::string& armatureKey,
                                                       const std::string& atlasUUID, bool isShare) {
    _eventObject = BaseObject::borrowObject<EventObject>();
    if (isShare) {
        // A shared cache belongs to the manager and serves each display with the same key. A
        // private one is kept alive by this display's reference alone, since autorelease gives
        // back the one from creation.
        _armatureCache = ArmatureCacheMgr::getInstance()->buildArmatureCache(armatureName, armatureKey, atlasUUID);
        _armatureCache->retain();
    } else {
        _armatureCache = new ArmatureCache(armatureName, armatureKey, atlasUUID);
        _armatureCache->retain();
        _armatureCache->autorelease();
    }
    beginSchedule();
}

EngineArmatureCacheDisplay::~EngineArmatureCacheDisplay() { dispose(); }

// Can run more than once, as an explicit call is followed by the destructor's. The animation data
// pointer is cleared because the cache that owns it may be gone after the release.
void EngineArmatureCacheDisplay::dispose() {
    engine::renderer::assignRetained(_armatureCache, nullptr);
    if (_eventObject != nullptr) {
        _eventObject->returnToPool();
        _eventObject = nullptr;
    }
    engine::renderer::assignRetained(_attachUtil, nullptr);
    _node.clear();
    _animationData = nullptr;
    stopSchedule();
}

void EngineArmatureCacheDisplay::beginSchedule() { MiddlewareManager::getInstance()->addMiddleware(this); }

void EngineArmatureCacheDisplay::stopSchedule() {
    if (auto* manager = MiddlewareManager::peekInstance()) manager->removeMiddleware(this);
}

void EngineArmatureCacheDisplay::playAnimation(const std::string& name, int playTimes) {
    if (_armatureCache == nullptr) return;
    _playTimes = playTimes;
    _animationName = name;
    // Null for an animation the armature lacks; update and render then do nothing with it. A
    // playTimes below 1 loops without end.
    _animationData = _armatureCache->prepareAnimationData(name);
    _animationComplete = false;
    _playCount = 0;
    _curFrameIndex = 0;
    _accTime = 0;
}

// One event object serves all events, so its type changes with the next one. After a dispose it is
// null and later calls return at once.
void EngineArmatureCacheDisplay::fire(const char* type) {
    if (_eventObject == nullptr) return;
    _eventObject->type = type;
    dispatchDBEvent(type, _eventObject);
}

void EngineArmatureCacheDisplay::update(float dt) {
    if (_armatureCache == nullptr) return;
    const float globalTimeScale = EngineFactory::isInit() ? EngineFactory::getFactory()->getTimeScale() : 1.0f;
    if (_animationComplete) {
        // A finished display keeps showing its last frame. If the frames were cleared meanwhile,
        // this fills them again so that the frame exists.
        if (_animationData != nullptr && !_animationData->isComplete()) {
            _armatureCache->cacheUntilFrame(_animationName, -1);
        }
        return;
    }
    if (_animationData == nullptr) return;
    dt *= globalTimeScale * _timeScale;
    // At time scale 0 the time never leaves 0, so "start" fires every update.
    if (static_cast<double>(_accTime) <= 0.00001 && _playCount == 0) {
        fire("start");
        if (_animationData == nullptr) return; // a listener disposed the display
    }
    // At 1/60 s per frame, 0.06 s is 3.6 steps and selects frame 3.
    _accTime += dt;
    // An infinite or NaN time scale must not reach an undefined conversion.
    int frameIndex = engine::truncToInt32(std::floor(_accTime / ArmatureCache::CacheFrameInterval));
    if (!_animationData->isComplete()) _armatureCache->cacheUntilFrame(_animationName, frameIndex);
    // Read after the caching call, which may have added frames or completed the animation.
    const int frameCount = static_cast<int>(_animationData->getFrameCount());
    // With 30 frames, reaching index 29 ends the play: a loop continues at frame 0 and drops the
    // surplus time, while the last play stays on 29.
    if (_animationData->isComplete() && frameIndex >= frameCount - 1) {
        ++_playCount;
        _accTime = 0;
        frameIndex = 0;
        if (_playTimes >= 1 && _playCount >= _playTimes) {
            _playCount = 0;
            _animationComplete = true;
            frameIndex = frameCount - 1;
        }
        // Kept in this order, the last play included.
        fire("complete");
        fire("loopComplete");
    }
    // Caching stopped at the cache's byte bound: the last cached frame stays.
    if (_animationData != nullptr && _animationData->isCutShort() && frameIndex >= frameCount) {
        frameIndex = frameCount - 1;
    }
    _curFrameIndex = frameIndex;
}

void EngineArmatureCacheDisplay::render(float) {
    engine::renderer::NodeProxy* nodeProxy = _node.getNodeProxy();
    engine::renderer::EffectVariant* effect = _node.getEffect();
    if (nodeProxy == nullptr || effect == nullptr) return;
    engine::renderer::CustomAssembler* assembler = _node.getAssembler();
    if (assembler == nullptr) return;
    // Comes before the checks below, so the assembler is reset even when there is no frame to
    // draw.
    assembler->reset();
    // When batching, vertices are moved to world space on the CPU below, so the model matrix must
    // not be applied a second time.
    assembler->setUseModel(!_batch);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (_animationData == nullptr || _curFrameIndex < 0 || !manager->isRendering()) return;
    ArmatureCache::FrameData* frame = _animationData->frameAt(static_cast<std::size_t>(_curFrameIndex));
    if (frame == nullptr || frame->segmentCount() == 0 || frame->colorRunCount() == 0) return;

    _nodeColor.a = static_cast<float>(nodeProxy->getEffectiveOpacity()) / 255.0f;
    engine::middleware::MeshBuffer& mesh = *manager->getMeshBuffer(5);
    engine::middleware::IOBuffer& vb = mesh.getVertexData();
    engine::middleware::IOBuffer& ib = mesh.getIndexData();
    const engine::Mat4* world = nodeProxy->getWorldMatrix();
    const bool batch = _batch && world != nullptr;
    const engine::middleware::PositionMover mover(world != nullptr ? *world : engine::Mat4::IDENTITY);
    // Captured vertices already carry their slot colours. They need repacking only if the node
    // tints or fades them or if alpha has to be multiplied in.
    const bool needColor = std::fabs(_nodeColor.r - 1) > 0.0001f || std::fabs(_nodeColor.g - 1) > 0.0001f ||
                           std::fabs(_nodeColor.b - 1) > 0.0001f || std::fabs(_nodeColor.a - 1) > 0.0001f ||
                           _premultipliedAlpha;

    const std::vector<ArmatureCache::ColorRun*>& runs = frame->getColors();
    // Run ends count floats across the whole frame, so the position in the runs carries over from
    // one segment to the next.
    std::size_t runIndex = 0;
    // Kept in locals: the vertex loop stores through byte pointers.
    std::size_t runEnd = runs[0]->runEnd;
    const std::size_t runCount = runs.size();
    uint8_t packed[4] = {0, 0, 0, 0};
    // Run colours are 0..255 and the node colour is 0..1. For red 200 and alpha 255 on a node with
    // alpha 0.5, premultiplying gives a = 127.5 and m = 0.5, so red becomes 100.
    const auto pack = [&](const ArmatureCache::ColorRun& run) {
        const float a = run.runColour.a * _nodeColor.a;
        const float m = _premultipliedAlpha ? a / 255.0f : 1.0f;
        packed[0] = colorByte(_nodeColor.r * m * run.runColour.r);
        packed[1] = colorByte(_nodeColor.g * m * run.runColour.g);
        packed[2] = colorByte(_nodeColor.b * m * run.runColour.b);
        packed[3] = colorByte(a);
    };
    if (needColor) pack(*runs[0]);

    std::size_t srcVertexBytes = 0;
    std::size_t srcIndexBytes = 0;
    const std::vector<ArmatureCache::DrawSegment*>& segments = frame->getSegments();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ArmatureCache::DrawSegment& segment = *segments[i];
        const std::size_t vertexBytes = segment.vertexFloats * sizeof(float);
        vb.checkSpace(vertexBytes, true);
        const std::size_t dstVertexBytes = vb.getWritePos();
        // Captured indices start at 0 in each segment, so they are shifted by the vertices already
        // in the shared buffer: a write position of 400 bytes adds 20.
        const auto dstVertexOffset = static_cast<uint16_t>(dstVertexBytes / kVertexBytes);
        const std::size_t vertexCount = segment.vertexFloats / 5;
        // Nothing is copied past the buffer's end if the segment still does not fit.
        if (dstVertexBytes + vertexBytes <= vb.getCapacity()) {
            const uint8_t* source = frame->vb.getBuffer() + srcVertexBytes;
            uint8_t* out = vb.getBuffer() + dstVertexBytes;
            if (!batch && !needColor) {
                std::memcpy(out, source, vertexBytes);
            } else {
                // One pass per vertex: position (moved when batched), UVs, colour.
                for (std::size_t v = 0; v < vertexCount; ++v) {
                    uint8_t* vertex = out + v * kVertexBytes;
                    const uint8_t* captured = source + v * kVertexBytes;
                    if (needColor) {
                        // One run step at most per vertex: runs hold whole vertices.
                        const std::size_t floatIndex = srcVertexBytes / sizeof(float) + v * 5;
                        // The end is exclusive: with runEnd 50, the vertex that starts at float 50
                        // takes the next run. The last run covers whatever follows it.
                        if (floatIndex >= runEnd && runIndex + 1 < runCount) {
                            ++runIndex;
                            runEnd = runs[runIndex]->runEnd;
                            pack(*runs[runIndex]);
                        }
                        // The first 16 bytes are position and UVs; the captured colour in the last
                        // 4 is replaced.
                        std::memcpy(vertex, captured, 16);
                        std::memcpy(vertex + 16, packed, 4);
                    } else {
                        std::memcpy(vertex, captured, kVertexBytes);
                    }
                    // Works in place, so it has to follow the copy.
                    if (batch) mover.move(vertex);
                }
            }
        }
        vb.advance(vertexBytes);

        const std::size_t indexBytes = segment.indexTotal * sizeof(uint16_t);
        ib.checkSpace(indexBytes, true);
        const std::size_t dstIndexBytes = ib.getWritePos();
        // The range counts indices, not bytes, hence the division by the 2 bytes of each.
        assembler->updateIARange(i, static_cast<int32_t>(dstIndexBytes / 2), static_cast<int32_t>(segment.indexTotal));
        if (dstIndexBytes + indexBytes <= ib.getCapacity()) {
            engine::middleware::copyIndicesMoved(
                reinterpret_cast<uint16_t*>(ib.getBuffer() + dstIndexBytes),
                reinterpret_cast<const uint16_t*>(frame->ib.getBuffer() + srcIndexBytes), segment.indexTotal,
                dstVertexOffset);
        }
        ib.advance(indexBytes);
        // Read after space for both vertices and indices was requested, so that the segment refers
        // to the buffer pair in use at that point.
        const std::size_t pair = mesh.getBufferIndex();
        assembler->updateIABuffer(i, mesh.getVertexBuffer(pair), mesh.getIndexBuffer(pair));
        // The segment key does not include premultiplied alpha, so a change of blending has to
        // force the effect's update.
        setUpSegmentEffect(*assembler, i, *effect,
                           segment.getTexture() != nullptr ? segment.getTexture()->getNativeTexture() : nullptr,
                           segment.segmentBlendMode, _premultipliedAlpha, _batch, _blendDirty);
        // Captured segments lie back to back, so the source offsets must grow by each segment's
        // full size.
        srcVertexBytes += vertexBytes;
        srcIndexBytes += indexBytes;
    }

    // Cleared only after the segments were set up; a call that returned early leaves the flag for
    // the next drawn frame.
    _blendDirty = false;
    if (_attachUtil != nullptr) _attachUtil->placeAttachedNodes(nodeProxy, frame);
}

uint32_t EngineArmatureCacheDisplay::getRenderOrder() { return _node.getRenderOrder(); }

void EngineArmatureCacheDisplay::setAttachUtil(CacheModeAttachUtil* attachUtil) {
    engine::renderer::assignRetained(_attachUtil, attachUtil);
}

void EngineArmatureCacheDisplay::addDBEventListener(const std::string& type) { _listenerIDMap[type] = true; }

void EngineArmatureCacheDisplay::removeDBEventListener(const std::string& type) { _listenerIDMap.erase(type); }

void EngineArmatureCacheDisplay::dispatchDBEvent(const std::string& type, EventObject* value) {
    // An event needs both a registered type and a callback; otherwise it is dropped.
    if (_listenerIDMap.find(type) == _listenerIDMap.end() || !_eventCallback) return;
    _eventCallback(value);
}

// With a shared cache this clears the frames for every display that uses it. They are captured
// again as updates ask for them.
void EngineArmatureCacheDisplay::updateAnimationCache(const std::string& animationName) {
    if (_armatureCache != nullptr) _armatureCache->clearAnimationFrames(animationName);
}

void EngineArmatureCacheDisplay::updateAllAnimationCache() {
    if (_armatureCache != nullptr) _armatureCache->clearAllAnimationFrames();
}

// This is the cache's source armature, standing at the last captured pose and not at the frame on
// show. Changes to it reach the screen only through frames captured afterwards.
Armature* EngineArmatureCacheDisplay::getArmature() const {
    if (_armatureCache == nullptr || _armatureCache->getSourceDisplay() == nullptr) return nullptr;
    return _armatureCache->getSourceDisplay()->getArmature();
}

Animation* EngineArmatureCacheDisplay::getAnimation() const {
    Armature* armature = getArmature();
    return armature != nullptr ? armature->getAnimation() : nullptr;
}

} // namespace dragonBones
