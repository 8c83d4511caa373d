#pragma once

// Pre-rendered animation frames of one armature. A cache owns a display the
// factory built and drives its armature only while it fills frames, at
// 1/60 s a frame; every cached frame holds finished vertices (format 5),
// 16-bit indices counted from each segment's first vertex, draw segments,
// colour runs and bone matrices, so many cached displays replay one
// simulation.
#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/middleware/FrameCacheBudget.h"
#include "engine/middleware/IOBuffer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {
namespace middleware {
class Texture2D;
}
} // namespace engine

namespace dragonBones {

class Armature;
class EngineArmatureDisplay;

class ArmatureCache : public engine::Ref {
public:
    static const float CacheFrameInterval;
    static const float CacheTimeLimit;

    struct BoneMatrix {
        engine::Mat4 matrix;
    };

    // A run of vertex floats that share one colour (0..255 floats).
    struct ColorRun {
        engine::Color4F runColour{0, 0, 0, 0};
        std::size_t runEnd = 0; // exclusive, in vertex floats
    };

    class DrawSegment {
    public:
        DrawSegment() = default;
        ~DrawSegment();
        DrawSegment(const DrawSegment&) = delete;
        DrawSegment& operator=(const DrawSegment&) = delete;
        // Retained.
        void setTexture(engine::middleware::Texture2D* texture);
        engine::middleware::Texture2D* getTexture() const { return segmentTexture; }

        int32_t segmentBlendMode = 0;
        std::size_t indexTotal = 0;
        std::size_t vertexFloats = 0;

    private:
        engine::middleware::Texture2D* segmentTexture = nullptr;
    };

    class FrameData {
    public:
        FrameData();
        ~FrameData();
        FrameData(const FrameData&) = delete;
        FrameData& operator=(const FrameData&) = delete;

        // Record `index`: a new one when it equals the count, null past it.
        BoneMatrix* obtainBoneMatrix(std::size_t index);
        ColorRun* obtainColorRun(std::size_t index);
        DrawSegment* obtainSegment(std::size_t index);
        std::size_t boneMatrixCount() const { return _bones.size(); }
        std::size_t colorRunCount() const { return _colors.size(); }
        std::size_t segmentCount() const { return _segments.size(); }
        // What the frame holds, as counted against the cache's byte bound.
        std::size_t byteCount() const;
        const std::vector<BoneMatrix*>& getBones() const { return _bones; }
        const std::vector<ColorRun*>& getColors() const { return _colors; }
        const std::vector<DrawSegment*>& getSegments() const { return _segments; }

        engine::middleware::IOBuffer ib{0};
        engine::middleware::IOBuffer vb{0};

    private:
        std::vector<BoneMatrix*> _bones;
        std::vector<ColorRun*> _colors;
        std::vector<DrawSegment*> _segments;
    };

    class AnimationData {
    public:
        explicit AnimationData(const std::string& name) : _animationName(name) {}
        ~AnimationData();
        AnimationData(const AnimationData&) = delete;
        AnimationData& operator=(const AnimationData&) = delete;

        FrameData* obtainFrame(std::size_t index);
        // Null past the frames cached so far.
        FrameData* frameAt(std::size_t index) const;
        std::size_t getFrameCount() const { return _frames.size(); }
        bool isComplete() const { return _isComplete; }
        // Caching stopped at the cache's byte bound: no more frames come
        // until a reset, and displays hold the last one.
        bool isCutShort() const { return _isCutShort; }
        std::size_t getByteCount() const { return _byteCount; }
        // Whether caching up to frameIndex (-1: to the end) needs more frames.
        bool wantsMoreFrames(int frameIndex) const;
        void reset();
        const std::string& getName() const { return _animationName; }
        float getTotalTime() const { return _totalTime; }

    private:
        friend class ArmatureCache;
        std::string _animationName;
        bool _isComplete = false;
        bool _isCutShort = false;
        float _totalTime = 0;
        std::size_t _byteCount = 0;
        std::vector<FrameData*> _frames;
    };

    // The factory's display of that armature from the skeleton data stored
    // under armatureKey, with the atlas named atlasUUID.
    ArmatureCache(const std::string& armatureName, const std::string& armatureKey, const std::string& atlasUUID);
    ~ArmatureCache() override;

    EngineArmatureDisplay* getSourceDisplay() const { return _armatureDisplay; }
    // Null without display or for an animation the armature lacks.
    AnimationData* prepareAnimationData(const std::string& animationName);
    AnimationData* getAnimationData(const std::string& animationName) const;
    // Caches frames until frameIndex exists (-1: until the animation ends).
    // Another animation half cached is finished first: they share the armature.
    void cacheUntilFrame(const std::string& animationName, int frameIndex = -1);
    // One frame of the armature's present pose.
    void captureFrame(AnimationData& animationData);
    void clearAllAnimationFrames();
    void clearAnimationFrames(const std::string& animationName);
    // The bytes of every animation's frames.
    std::size_t getCachedBytes() const;
    engine::middleware::FrameCacheBudget& getBudget() { return _budget; }

private:
    class Capture;

    std::string _armatureName;
    engine::middleware::FrameCacheBudget _budget;
    EngineArmatureDisplay* _armatureDisplay = nullptr;
    std::string _curAnimationName;
    std::map<std::string, AnimationData*> _animationCaches;
};

} // namespace dragonBones
