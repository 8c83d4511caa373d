/*
 * Runs one armature at a fixed time step and stores every pose as a finished, replayable frame.
 * cacheUntilFrame advances the armature and passes it to captureFrame, where Capture walks bones
 * and slots and fills a FrameData with matrices, vertices, indices, colour runs and draw segments.
 * Frames gather in one AnimationData per animation name, which also decides whether more are
 * needed. An animation has to go through prepareAnimationData first, as cacheUntilFrame ignores
 * names without an entry. All animations share the armature, so a half-filled one is finished
 * before the next begins.
 */
#include "engine/dragonbones/ArmatureCache.h"

#include "engine/dragonbones/AttachUtil.h"
#include "engine/dragonbones/DrawSegments.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/runtime/animation/Animation.h"
#include "engine/dragonbones/runtime/armature/Armature.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/middleware/MeshBuffer.h"
#include "engine/middleware/Texture2D.h"
#include "engine/renderer/gfx/Texture2D.h"

namespace dragonBones {

const float ArmatureCache::CacheFrameInterval = 1.0f / 60.0f;
const float ArmatureCache::CacheTimeLimit = 120.0f;

namespace {

// Two position floats, two UV floats and one float's worth of packed colour bytes.
constexpr std::size_t kFloatsPerVertex = 5;

// A list grows only by its next index, so it never has null gaps and readers can dereference each
// entry. With 3 items, index 2 returns the last, 3 appends a new one and 4 gives null.
template <typename T>
T* obtain(std::vector<T*>& list, std::size_t index) {
    if (index > list.size()) return nullptr;
    if (index == list.size()) list.push_back(new T());
    return list[index];
}

template <typename T>
void deleteAll(std::vector<T*>& list) {
    for (T* item : list) delete item;
    list.clear();
}

} // namespace

ArmatureCache::DrawSegment::~DrawSegment() { setTexture(nullptr); }

// Retaining the new texture before releasing the old one keeps a texture alive when it is set
// again on the same segment. The destructor passes null to drop the last reference.
void ArmatureCache::DrawSegment::setTexture(engine::middleware::Texture2D* texture) {
    if (texture != nullptr) texture->retain();
    if (segmentTexture != nullptr) segmentTexture->release();
    segmentTexture = texture;
}

ArmatureCache::FrameData::FrameData() = default;

ArmatureCache::FrameData::~FrameData() {
    deleteAll(_bones);
    deleteAll(_colors);
    deleteAll(_segments);
}

ArmatureCache::BoneMatrix* ArmatureCache::FrameData::obtainBoneMatrix(std::size_t index) {
    return obtain(_bones, index);
}

// Each record counts twice over, as the object and as the pointer to it in its vector. The result
// is right only after capture, once the buffers and lists have their final size.
std::size_t ArmatureCache::FrameData::byteCount() const {
    return sizeof(FrameData) + engine::middleware::FrameCacheBudget::bufferBytes(ib, vb) +
           _bones.size() * (sizeof(BoneMatrix*) + sizeof(BoneMatrix)) +
           _colors.size() * (sizeof(ColorRun*) + sizeof(ColorRun)) +
           _segments.size() * (sizeof(DrawSegment*) + sizeof(DrawSegment));
}

ArmatureCache::ColorRun* ArmatureCache::FrameData::obtainColorRun(std::size_t index) { return obtain(_colors, index); }

ArmatureCache::DrawSegment* ArmatureCache::FrameData::obtainSegment(std::size_t index) {
    return obtain(_segments, index);
}

ArmatureCache::AnimationData::~AnimationData() { reset(); }

ArmatureCache::FrameData* ArmatureCache::AnimationData::obtainFrame(std::size_t index) {
    return obtain(_frames, index);
}

ArmatureCache::FrameData* ArmatureCache::AnimationData::frameAt(std::size_t index) const {
    return index < _frames.size() ? _frames[index] : nullptr;
}

// With 10 frames cached, index 9 needs nothing and index 10 needs one more. The time limit ends
// endless animations after roughly 7200 frames (120 s at 1/60 s); such an animation never becomes
// complete.
bool ArmatureCache::AnimationData::wantsMoreFrames(int frameIndex) const {
    if (_isComplete || _isCutShort || _totalTime > CacheTimeLimit) return false;
    return frameIndex == -1 || _frames.size() < static_cast<std::size_t>(frameIndex) + 1;
}

// Pointers to frames die here, but the AnimationData itself stays valid for displays that hold it.
// The frame count of 0 makes the next cacheUntilFrame play the animation from its start.
void ArmatureCache::AnimationData::reset() {
    deleteAll(_frames);
    _isComplete = false;
    _isCutShort = false;
    _totalTime = 0;
    _byteCount = 0;
}

// Writes one frame: the armature tree's bones, then its drawn slots.
class ArmatureCache::Capture {
public:
    explicit Capture(FrameData& frame) : _frame(frame) {}

    // drawSlot closes a segment or colour run only when the next one opens, so the last of each is
    // closed here. Run ends count floats: 8 vertices of 20 bytes put the write position at 160,
    // which gives 40.
    void run(Armature& armature) {
        traverse(armature, 1.0f);
        closeSegment();
        if (_frame.colorRunCount() > 0) {
            _frame.getColors().back()->runEnd = _frame.vb.getWritePos() / sizeof(float);
        }
    }

private:
    // Stores the running totals in the newest segment. It has to run before those totals are
    // cleared for the next one, and does nothing before the first segment.
    void closeSegment() {
        if (_segmentCount == 0) return;
        DrawSegment* segment = _frame.getSegments()[_segmentCount - 1];
        segment->indexTotal = _segmentIndexCount;
        segment->vertexFloats = _segmentVertexFloats;
    }

    // Records all bones of this armature before going into child armatures, in slot order.
    // AttachUtil numbers its entries in the same order, so a change here must be made there too.
    void traverse(Armature& armature, float parentOpacity) {
        for (Bone* bone : armature.getBones()) {
            BoneMatrix* record = _frame.obtainBoneMatrix(_frame.boneMatrixCount());
            record->matrix = boneMatrix(*bone->getGlobalTransformMatrix());
        }
        // Every traversal's first drawn slot opens a colour run.
        engine::Color4F previousColor(-1, -1, -1, -1);
        for (Slot* runtimeSlot : armature.getSlots()) {
            auto* slot = static_cast<EngineSlot*>(runtimeSlot);
            // A hidden slot is skipped together with its child armature, whose bones then get no
            // records in this frame.
            if (!slot->getVisible()) continue;
            slot->updateWorldMatrix();
            // A slot that holds a child armature draws nothing itself. Its alpha dims the whole
            // child: alpha 51 under opacity 1 passes 0.2 down.
            if (Armature* child = slot->getChildArmature()) {
                traverse(*child, parentOpacity * slot->getColor().a / 255.0f);
                continue;
            }
            engine::middleware::Texture2D* texture = slot->getTexture();
            // drawSlot reads the native texture's handle without a check, so slots lacking one
            // have to stop here.
            if (texture == nullptr || texture->getNativeTexture() == nullptr) continue;
            drawSlot(*slot, *texture, parentOpacity, previousColor);
        }
    }

    void drawSlot(EngineSlot& slot, engine::middleware::Texture2D& texture, float parentOpacity,
                  engine::Color4F& previousColor) {
        const auto textureName = static_cast<int64_t>(texture.getNativeTexture()->getHandle());
        const auto vertexCount = static_cast<std::size_t>(slot.getVertexCount());
        const auto indexCount = static_cast<std::size_t>(slot.getIndexCount());
        // The size in bytes comes from SlotVertex and the float counts from kFloatsPerVertex. The
        // two must describe the same layout, because readers step through the buffer by float
        // counts.
        const std::size_t vertexBytes = vertexCount * sizeof(SlotVertex);
        _frame.vb.checkSpace(vertexBytes, true);

        const int blendMode = slot.getBlendMode();
        // A segment's indices count from its first vertex: it never passes 16 bits.
        const bool segmentFull =
            _segmentVertexFloats / kFloatsPerVertex + vertexCount > engine::middleware::MeshBuffer::kMaxVertices;
        // Slots join a segment only while they follow each other in drawing order, which keeps
        // overlaps right: textures A, A, B, A make three segments.
        if (textureName != _previousTexture || blendMode != _previousBlend || segmentFull) {
            closeSegment();
            DrawSegment* segment = _frame.obtainSegment(_segmentCount);
            segment->setTexture(&texture);
            segment->segmentBlendMode = blendMode;
            _previousTexture = textureName;
            _previousBlend = blendMode;
            _segmentIndexCount = 0;
            _segmentVertexFloats = 0;
            ++_segmentCount;
        }

        const engine::Color4B& c = slot.getColor();
        // Only alpha takes the inherited opacity, so 200 under 0.5 is stored as 100. Colours stay
        // unpremultiplied; the display applies that when it draws.
        const engine::Color4F color(c.r, c.g, c.b, c.a * parentOpacity);
        if (color != previousColor) {
            previousColor = color;
            // The previous run ends where this slot's vertices will begin, so this has to happen
            // before they are written.
            if (_frame.colorRunCount() > 0) {
                _frame.getColors().back()->runEnd = _frame.vb.getWritePos() / sizeof(float);
            }
            _frame.obtainColorRun(_frame.colorRunCount())->runColour = color;
        }

        // The colour is also packed into the vertices, which lets a display without a tint copy
        // them unchanged.
        slot.writeWorldVertices(slot.getWorldMatrix(), engine::Color4B(colorByte(color.r), colorByte(color.g),
                                                                       colorByte(color.b), colorByte(color.a)));
        _frame.vb.writeBytes(slot.getWorldVertices(), vertexBytes);

        _frame.ib.checkSpace(indexCount * sizeof(uint16_t), true);
        // Taken before this slot's vertices are added to the total. With 40 floats already in the
        // segment the offset is 8, and the slot's index 2 becomes 10.
        const auto offset = static_cast<uint16_t>(_segmentVertexFloats / kFloatsPerVertex);
        const uint16_t* indices = slot.getIndices();
        for (std::size_t k = 0; k < indexCount; ++k) {
            _frame.ib.writeUint16(static_cast<uint16_t>(indices[k] + offset));
        }
        _segmentIndexCount += indexCount;
        _segmentVertexFloats += vertexCount * kFloatsPerVertex;
    }

    FrameData& _frame;
    int64_t _previousTexture = -1;
    int _previousBlend = -1;
    std::size_t _segmentCount = 0;
    std::size_t _segmentIndexCount = 0;
    std::size_t _segmentVertexFloats = 0;
};

// If the factory returns no display, the cache still exists but prepareAnimationData gives null
// and no frames are ever made.
ArmatureCache::ArmatureCache(const std::string& armatureName, const std::string& armatureKey,
                             const std::string& atlasUUID)
    : _armatureName(armatureName) {
    _armatureDisplay = EngineFactory::getFactory()->buildArmatureDisplay(armatureName, armatureKey, "", atlasUUID);
    if (_armatureDisplay != nullptr) _armatureDisplay->retain();
}

ArmatureCache::~ArmatureCache() {
    if (_armatureDisplay != nullptr) {
        // The armature goes back to the pool; its display follows once released.
        _armatureDisplay->dispose();
        _armatureDisplay->release();
        _armatureDisplay = nullptr;
    }
    // The map owns these objects. Displays keep raw pointers to them, so they must hold a
    // reference on the cache for as long as they use one.
    for (auto& entry : _animationCaches) delete entry.second;
    _animationCaches.clear();
}

// An entry, once made, stays until the cache is destroyed; clearing only empties it. The returned
// pointer therefore stays valid, and playing a name again reuses its frames.
ArmatureCache::AnimationData* ArmatureCache::prepareAnimationData(const std::string& animationName) {
    if (_armatureDisplay == nullptr || _armatureDisplay->getArmature() == nullptr) return nullptr;
    if (AnimationData* existing = getAnimationData(animationName)) return existing;
    Animation* animation = _armatureDisplay->getArmature()->getAnimation();
    if (animation == nullptr || !animation->hasAnimation(animationName)) return nullptr;
    auto* data = new AnimationData(animationName);
    _animationCaches[animationName] = data;
    return data;
}

ArmatureCache::AnimationData* ArmatureCache::getAnimationData(const std::string& animationName) const {
    const auto it = _animationCaches.find(animationName);
    return it != _animationCaches.end() ? it->second : nullptr;
}

void ArmatureCache::cacheUntilFrame(const std::string& animationName, int frameIndex) {
    AnimationData* data = getAnimationData(animationName);
    if (data == nullptr || !data->wantsMoreFrames(frameIndex)) return;
    if (_armatureDisplay == nullptr || _armatureDisplay->getArmature() == nullptr) return;
    // The recursive call asks for the current name, so it goes only one level deep. Without it the
    // armature would leave the earlier animation midway and could not resume it.
    if (animationName != _curAnimationName) {
        const std::string previous = _curAnimationName;
        cacheUntilFrame(previous, -1);
        _curAnimationName = animationName;
    }
    Armature* armature = _armatureDisplay->getArmature();
    Animation* animation = armature->getAnimation();
    // Play is called only for an empty list. Otherwise the armature still stands at the last
    // captured frame and simply continues. One play is enough, since looping is done by the
    // displays.
    if (data->getFrameCount() == 0) animation->play(animationName, 1);
    do {
        // Checked before each frame, over all animations of this cache. Frames captured so far are
        // kept and remain playable.
        if (_budget.stopsCaching(getCachedBytes(), "DragonBones", _armatureName, animationName)) {
            data->_isCutShort = true;
            return;
        }
        // Time moves before the capture, so frame 0 is the pose after the first step. Completion
        // is tested after it, so the final pose is stored as well.
        armature->advanceTime(CacheFrameInterval);
        captureFrame(*data);
        data->_totalTime += CacheFrameInterval;
        if (animation->isCompleted()) data->_isComplete = true;
    } while (data->wantsMoreFrames(frameIndex));
}

void ArmatureCache::captureFrame(AnimationData& animationData) {
    FrameData* frame = animationData.obtainFrame(animationData.getFrameCount());
    if (frame == nullptr || _armatureDisplay == nullptr || _armatureDisplay->getArmature() == nullptr) return;
    Capture(*frame).run(*_armatureDisplay->getArmature());
    // Added once the capture has filled the buffers, so that getCachedBytes can sum totals without
    // visiting frames.
    animationData._byteCount += frame->byteCount();
}

void ArmatureCache::clearAllAnimationFrames() {
    for (auto& entry : _animationCaches) {
        if (entry.second != nullptr) entry.second->reset();
    }
}

std::size_t ArmatureCache::getCachedBytes() const {
    std::size_t bytes = 0;
    for (const auto& entry : _animationCaches) {
        if (entry.second != nullptr) bytes += entry.second->getByteCount();
    }
    return bytes;
}

void ArmatureCache::clearAnimationFrames(const std::string& animationName) {
    for (auto& entry : _animationCaches) {
        // Names are the map's keys as well, so there is at most one match and the search can end.
        if (entry.second != nullptr && entry.second->getName() == animationName) {
            entry.second->reset();
            return;
        }
    }
}

} // namespace dragonBones
