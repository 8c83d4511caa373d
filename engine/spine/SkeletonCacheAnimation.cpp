/*
 * Plays captured animations: update turns elapsed time into a frame index and has the cache
 * capture as far as that frame, and render copies the frame's vertices and indices into the
 * middleware's mesh buffers with the node's colour applied. setAnimation picks the record and
 * restarts the clock; without a record nothing is shown. Displays can share one cache, which the
 * manager at the end holds by uuid, so a change of skin or attachment reaches all of them, while
 * each keeps its own time, frame index and queue.
 */
#include "engine/spine/SkeletonCacheAnimation.h"

#include "engine/foundation/math/MathBase.h"
#include "engine/middleware/CachedVertices.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/core/EffectVariant.h"
#include "engine/renderer/flow/CustomAssembler.h"
#include "engine/renderer/flow/NodeProxy.h"
#include "engine/renderer/flow/Retained.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/spine/AttachUtil.h"
#include "engine/spine/RenderSegments.h"

#include <cmath>
#include <cstring>

namespace spine {

namespace {

using engine::middleware::MiddlewareManager;

constexpr size_t kCapturedVertexBytes = 24;

// A colour run as a frame's vertices get it: node colour and opacity applied,
// premultiplied when asked.
struct RunColors {
    uint8_t light[4];
    uint8_t dark[4];
};

// Run colours are 0 to 255 and node factors 0 to 1, so the products are already byte sized.
// Premultiplied, a light alpha of 255 under node alpha 0.5 gives alpha 127.5 and m 0.5, and a red
// of 200 becomes 100. The dark colour is scaled by the light alpha too, since its own is 0.
RunColors runColors(const SkeletonCache::ColorRun& run, const engine::Color4F& node, bool premultipliedAlpha) {
    const float alpha = run.light.a * node.a;
    const float m = premultipliedAlpha ? alpha / 255 : 1;
    RunColors out;
    out.light[0] = colorByte(node.r * m * run.light.r);
    out.light[1] = colorByte(node.g * m * run.light.g);
    out.light[2] = colorByte(node.b * m * run.light.b);
    out.light[3] = colorByte(alpha);
    out.dark[0] = colorByte(node.r * m * run.dark.r);
    out.dark[1] = colorByte(node.g * m * run.dark.g);
    out.dark[2] = colorByte(node.b * m * run.dark.b);
    out.dark[3] = premultipliedAlpha ? 255 : 0;
    return out;
}

} // namespace

SkeletonCacheAnimation::SkeletonCacheAnimation(const std::string& uuid, bool isShare) {
    if (isShare) {
        _skeletonCache = SkeletonCacheMgr::getInstance()->buildSkeletonCache(uuid);
        _skeletonCache->retain();
    } else {
        _skeletonCache = new SkeletonCache();
        _skeletonCache->initWithUUID(uuid);
        _skeletonCache->retain();
        // Gives up the reference from new once the pool drains, leaving the one retained above as
        // this display's own.
        _skeletonCache->autorelease();
    }
    beginSchedule();
}

SkeletonCacheAnimation::~SkeletonCacheAnimation() {
    engine::renderer::assignRetained(_skeletonCache, nullptr);
    _animationQueue.clear();
    _waitingEntry.reset();
    engine::renderer::assignRetained(_attachUtil, nullptr);
    _node.clear();
    stopSchedule();
}

void SkeletonCacheAnimation::beginSchedule() { MiddlewareManager::getInstance()->addMiddleware(this); }

void SkeletonCacheAnimation::stopSchedule() {
    // Without a manager there is nothing to leave.
    if (MiddlewareManager* manager = MiddlewareManager::peekInstance()) manager->removeMiddleware(this);
}

void SkeletonCacheAnimation::call(const AnimationListener& listener) const {
    if (!listener) return;
    // A copy of both: the listener may replace itself or set another animation.
    const AnimationListener callee = listener;
    const std::string name = _animationName;
    callee(name);
}

void SkeletonCacheAnimation::update(float dt) {
    if (_paused) return;
    const float step = SkeletonAnimation::getGlobalTimeScale() * _timeScale * dt;
    if (_playFinished) {
        if (_animationQueue.empty() && _waitingEntry == nullptr) {
            // Nothing follows: capture the rest of the last animation at once.
            if (_animationFrames != nullptr && !_animationFrames->isComplete()) {
                // Finishing needs a complete record, so an incomplete one here was reset
                // afterwards, for example by setSkin. For a record cut short the call returns at
                // once.
                _skeletonCache->advanceToFrame(_animationName, -1);
            }
            return;
        }
        // The entry is taken off the queue once and held while its delay runs. _elapsed was set to
        // 0 when the animation finished, so the delay counts from that end.
        if (_waitingEntry == nullptr) {
            _waitingEntry.reset(new QueuedAnimation(_animationQueue.front()));
            _animationQueue.pop_front();
        }
        _elapsed += step;
        if (_elapsed > _waitingEntry->delay) {
            const std::string name = _waitingEntry->name;
            const bool loop = _waitingEntry->loop;
            _waitingEntry.reset();
            setAnimation(name, loop);
            return;
        }
    }
    if (_animationFrames == nullptr) return;
    if (static_cast<double>(_elapsed) <= 0.00001 && _playCount == 0) call(_startListener);
    _elapsed += step;
    // An infinite or NaN time scale must not reach an undefined conversion.
    int frame = engine::truncToInt32(std::floor(_elapsed / SkeletonCache::FrameInterval));
    // A listener may have set another animation: read the record afresh.
    if (_animationFrames == nullptr) return;
    // Capturing is lazy: at 0.055 s the quotient is 3.3, so frame 3 is asked for and at most 4
    // frames need to exist. After a reset the same call captures all steps up to the current frame
    // again.
    if (!_animationFrames->isComplete()) _skeletonCache->advanceToFrame(_animationName, frame);
    const int frameCount = _animationFrames->getFrameCount();
    // With 30 frames, reaching index 29 ends the round: looping play goes back to frame 0 with its
    // clock at 0, while the last of a limited number of rounds holds frame 29. A _playTimes of 0
    // sets no limit.
    if (_animationFrames->isComplete() && frame >= frameCount - 1) {
        frame = 0;
        ++_playCount;
        _elapsed = 0;
        if (_playTimes >= 1 && _playCount >= _playTimes) {
            _playCount = 0;
            _playFinished = true;
            frame = frameCount - 1;
        }
        // Stored before the listeners run, and nothing is written after them, because a listener
        // may call setAnimation, which sets its own index and clock.
        _frameIndex = frame;
        call(_endListener);
        call(_completeListener);
        return;
    }
    // Capturing stopped at the cache's byte bound: the last captured frame stays.
    if (_animationFrames->isCutShort() && frame >= frameCount) frame = frameCount - 1;
    // If capturing stopped before the first frame, the index is -1; getFrame returns null for it
    // and render draws nothing.
    _frameIndex = frame;
}

void SkeletonCacheAnimation::render(float) {
    engine::renderer::NodeProxy* nodeProxy = _node.getNodeProxy();
    engine::renderer::EffectVariant* effect = _node.getEffect();
    if (nodeProxy == nullptr || effect == nullptr) return;
    const engine::Mat4* world = nodeProxy->getWorldMatrix();
    if (world == nullptr) return; // an invalid node counts as none
    engine::renderer::CustomAssembler* assembler = _node.getAssembler();
    if (assembler == nullptr) return;
    // The reset comes before the checks for a frame, so a display with nothing to show does not
    // keep its previous segments. When batching, vertices are moved to world space below, so the
    // model matrix must not be applied again.
    assembler->reset();
    assembler->setUseModel(!_batchEnabled);
    if (_animationFrames == nullptr) return;
    const SkeletonCache::CacheFrame* frame = _animationFrames->getFrame(_frameIndex);
    if (frame == nullptr || frame->segments.empty() || frame->colorRuns.empty()) return;
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    if (!manager->isRendering()) return;

    _nodeColor.a = static_cast<float>(nodeProxy->getEffectiveOpacity()) / 255.0f;
    // The argument is the floats per vertex: 6 with a dark colour (24 bytes), 5 without (20
    // bytes).
    engine::middleware::MeshBuffer& mesh = *manager->getMeshBuffer(_useTint ? 6 : 5);
    engine::middleware::IOBuffer& vb = mesh.getVertexData();
    engine::middleware::IOBuffer& ib = mesh.getIndexData();
    const size_t outVertexBytes = _useTint ? 24 : 20;

    // Captured colour bytes are straight alpha under a white, opaque node, so they can be copied
    // unchanged only in that case.
    const bool recolor = std::fabs(_nodeColor.r - 1) > 0.0001f || std::fabs(_nodeColor.g - 1) > 0.0001f ||
                         std::fabs(_nodeColor.b - 1) > 0.0001f || std::fabs(_nodeColor.a - 1) > 0.0001f ||
                         _premultipliedAlpha;
    // Locals, not members: the vertex loops store through byte pointers.
    const bool tint = _useTint;
    const bool batch = _batchEnabled;
    const engine::middleware::PositionMover mover(*world);
    size_t run = 0;
    RunColors colors = runColors(frame->colorRuns[0], _nodeColor, _premultipliedAlpha);

    size_t srcVertexOffset = 0;
    size_t srcIndexOffset = 0;
    size_t segmentIndex = 0;
    for (const auto& segmentPtr : frame->segments) {
        const SkeletonCache::CacheSegment& segment = *segmentPtr;
        const auto vertexCount = static_cast<size_t>(segment.vertexFloatCount / 6);
        const auto indexCount = static_cast<size_t>(segment.indexCount);
        const uint8_t* srcVertices = frame->vertices.getBuffer() + srcVertexOffset;
        const uint8_t* srcIndices = frame->indices.getBuffer() + srcIndexOffset;
        srcVertexOffset += static_cast<size_t>(segment.vertexFloatCount) * 4;
        srcIndexOffset += indexCount * sizeof(uint16_t);
        engine::renderer::Texture* native =
            segment.getTexture() != nullptr ? segment.getTexture()->getNativeTexture() : nullptr;
        const size_t firstFloat = static_cast<size_t>(srcVertices - frame->vertices.getBuffer()) / 4;
        // A run starts at most once per vertex, also in a segment not drawn.
        auto colorsAt = [&](size_t v) {
            // Must be called with rising vertex numbers, as the run only moves forward and carries
            // over from one segment to the next. If run 0 ends at float 48, vertices 0 to 7 use it
            // and vertex 8 moves on to run 1.
            if (run + 1 < frame->colorRuns.size() &&
                firstFloat + v * 6 >= static_cast<size_t>(frame->colorRuns[run].endOffset)) {
                ++run;
                colors = runColors(frame->colorRuns[run], _nodeColor, _premultipliedAlpha);
            }
            return colors;
        };
        if (native == nullptr) {
            // The runs are walked although nothing is drawn, or the next segment would start with
            // a stale colour. segmentIndex stays put, so the assembler's segments have no gaps.
            for (size_t v = 0; v < vertexCount; ++v) colorsAt(v);
            continue;
        }

        const size_t outBytes = vertexCount * outVertexBytes;
        vb.checkSpace(outBytes, true);
        if (vb.getCapacity() < vb.getWritePos() + outBytes) return;
        // Read after checkSpace, so that whatever it did to make room is already reflected in the
        // position and the pointer.
        const size_t vertexStart = vb.getWritePos();
        uint8_t* out = vb.getBuffer() + vertexStart;
        // One pass per vertex: position (moved when batched), UVs, colours.
        // The plain copy of a frame drawn as captured gets a loop of its own.
        if (!recolor && !tint && !batch) {
            for (size_t v = 0; v < vertexCount; ++v) {
                std::memcpy(out + v * 20, srcVertices + v * kCapturedVertexBytes, 20);
            }
        } else {
            for (size_t v = 0; v < vertexCount; ++v) {
                uint8_t* vertex = out + v * outVertexBytes;
                const uint8_t* captured = srcVertices + v * kCapturedVertexBytes;
                if (recolor) {
                    const RunColors vertexColors = colorsAt(v);
                    std::memcpy(vertex, captured, 16);
                    std::memcpy(vertex + 16, vertexColors.light, 4);
                    if (tint) std::memcpy(vertex + 20, vertexColors.dark, 4);
                } else if (tint) {
                    std::memcpy(vertex, captured, 24); // fixed sizes: a few moves, not a byte loop
                } else {
                    std::memcpy(vertex, captured, 20);
                }
                // Moves the copy, not the captured vertex, because the frame is played again and
                // may be shared with other displays.
                if (batch) mover.move(vertex);
            }
        }
        vb.advance(outBytes);

        const size_t indexBytes = indexCount * sizeof(uint16_t);
        ib.checkSpace(indexBytes, true);
        if (ib.getCapacity() < ib.getWritePos() + indexBytes) return;
        assembler->updateIARange(segmentIndex, static_cast<int32_t>(ib.getWritePos() / 2),
                                 static_cast<int32_t>(indexCount));
        // Segment indices count from 0, so they are shifted by the vertices already in the buffer:
        // at byte 400 with 20-byte vertices the base is 20, and index 3 becomes 23.
        engine::middleware::copyIndicesMoved(reinterpret_cast<uint16_t*>(ib.getBuffer() + ib.getWritePos()),
                                             reinterpret_cast<const uint16_t*>(srcIndices), indexCount,
                                             static_cast<uint16_t>(vertexStart / outVertexBytes));
        ib.advance(indexBytes);
        const size_t pair = mesh.getBufferIndex();
        assembler->updateIABuffer(segmentIndex, mesh.getVertexBuffer(pair), mesh.getIndexBuffer(pair));

        const auto textureName = static_cast<uint32_t>(native->getHandle());
        const double key =
            segmentKey(textureName, segment.blendMode, _premultipliedAlpha, _useTint, _batchEnabled, effect->getHash());
        setUpSegmentEffect(*assembler, segmentIndex, *effect, native, key,
                           blendFactors(segment.blendMode, _premultipliedAlpha));
        ++segmentIndex;
    }
    // Attached nodes get the same frame that was just drawn, so they match the visible pose.
    if (_attachUtil != nullptr) _attachUtil->syncAttachedNodes(nodeProxy, frame);
}

uint32_t SkeletonCacheAnimation::getRenderOrder() { return _node.getRenderOrder(); }

// Nothing is captured yet; update does that as frames are needed. An unknown name leaves a null
// record, with which update and render do nothing more. The queue is kept, so its entries follow
// once this animation finishes.
void SkeletonCacheAnimation::setAnimation(const std::string& name, bool loop) {
    _playTimes = loop ? 0 : 1;
    _animationName = name;
    _animationFrames = _skeletonCache->buildAnimationFrames(name);
    _playFinished = false;
    _playCount = 0;
    _frameIndex = 0;
    _elapsed = 0;
}

void SkeletonCacheAnimation::addAnimation(const std::string& name, bool loop, float delay) {
    // Entries are looked at only after an animation has finished, so they wait for as long as a
    // looping one plays.
    _animationQueue.push_back({name, loop, delay});
}

Animation* SkeletonCacheAnimation::findAnimation(const std::string& name) const {
    return _skeletonCache->findAnimation(name);
}

Bone* SkeletonCacheAnimation::findBone(const std::string& boneName) const { return _skeletonCache->findBone(boneName); }

Slot* SkeletonCacheAnimation::findSlot(const std::string& slotName) const { return _skeletonCache->findSlot(slotName); }

Attachment* SkeletonCacheAnimation::getAttachment(const std::string& slotName,
                                                  const std::string& attachmentName) const {
    return _skeletonCache->getAttachment(slotName, attachmentName);
}

// This is the skeleton used for capturing: it has the pose of the last captured step, which need
// not be the frame on display.
Skeleton* SkeletonCacheAnimation::getSkeleton() const { return _skeletonCache->getSkeleton(); }

// Captured frames hold the old skin's vertices, so all animations are dropped, for each display on
// this cache. Their record pointers stay valid because the records are emptied in place.
void SkeletonCacheAnimation::setSkin(const std::string& skinName) {
    _skeletonCache->setSkin(skinName);
    _skeletonCache->resetAllAnimationFrames();
}

void SkeletonCacheAnimation::setSkin(const char* skinName) {
    _skeletonCache->setSkin(skinName);
    _skeletonCache->resetAllAnimationFrames();
}

bool SkeletonCacheAnimation::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    const bool result = _skeletonCache->setAttachment(slotName, attachmentName);
    // Frames are dropped whatever the result was.
    _skeletonCache->resetAllAnimationFrames();
    return result;
}

bool SkeletonCacheAnimation::setAttachment(const std::string& slotName, const char* attachmentName) {
    const bool result = _skeletonCache->setAttachment(slotName, attachmentName);
    _skeletonCache->resetAllAnimationFrames();
    return result;
}

// Changes only the capturing skeleton; frames captured earlier stay until one of the cache updates
// below drops them.
void SkeletonCacheAnimation::setToSetupPose() { _skeletonCache->setToSetupPose(); }

void SkeletonCacheAnimation::setBonesToSetupPose() { _skeletonCache->setBonesToSetupPose(); }

void SkeletonCacheAnimation::setSlotsToSetupPose() { _skeletonCache->setSlotsToSetupPose(); }

void SkeletonCacheAnimation::updateAnimationCache(const std::string& animationName) {
    _skeletonCache->resetAnimationFrames(animationName);
}

void SkeletonCacheAnimation::updateAllAnimationCache() { _skeletonCache->resetAllAnimationFrames(); }

void SkeletonCacheAnimation::setAttachUtil(CacheModeAttachUtil* attachUtil) {
    engine::renderer::assignRetained(_attachUtil, attachUtil);
}

SkeletonCacheMgr* SkeletonCacheMgr::s_instance = nullptr;

SkeletonCacheMgr* SkeletonCacheMgr::getInstance() {
    if (s_instance == nullptr) s_instance = new SkeletonCacheMgr();
    return s_instance;
}

// A later getInstance starts over with an empty manager.
void SkeletonCacheMgr::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

SkeletonCacheMgr::~SkeletonCacheMgr() {
    // Gives back only the map's references; a cache still retained by a display lives on.
    for (auto& entry : _caches) entry.second->release();
}

SkeletonCache* SkeletonCacheMgr::buildSkeletonCache(const std::string& uuid) {
    auto it = _caches.find(uuid);
    if (it != _caches.end()) return it->second;
    auto* cache = new SkeletonCache();
    cache->initWithUUID(uuid);
    cache->retain(); // the map's
    // emplace would not replace an existing entry, so the name is cleared first.
    removeSkeletonCache(uuid);
    _caches.emplace(uuid, cache);
    // Leaves the map's reference as the lasting one. A caller that wants the cache to outlive its
    // removal from the map has to retain it, as the display's constructor does.
    cache->autorelease();
    return cache;
}

void SkeletonCacheMgr::removeSkeletonCache(const std::string& uuid) {
    auto it = _caches.find(uuid);
    if (it == _caches.end()) return;
    SkeletonCache* cache = it->second;
    // Erased before the release, which may destroy the cache, so the map never holds a dead
    // pointer. Displays that retained it keep playing, while the next build for this uuid makes a
    // new one.
    _caches.erase(it);
    cache->release();
}

} // namespace spine
