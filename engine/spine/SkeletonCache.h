#pragma once

// A skeleton's animations captured frame by frame: the cache plays an
// animation on its own state in fixed steps of 1/60 s and keeps, per step,
// the whole pose as ready-made 24-byte vertices, per-segment indices, bone
// matrices and colour runs. Cached displays then only copy frames. It is
// never drawn and never scheduled itself.
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Mat4.h"
#include "engine/middleware/FrameCacheBudget.h"
#include "engine/middleware/IOBuffer.h"
#include "engine/spine/SkeletonAnimation.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace middleware {
class Texture2D;
}
} // namespace engine

namespace spine {

class SkeletonCache : public SkeletonAnimation {
public:
    static const float FrameInterval;  // one captured step
    static const float CacheTimeLimit; // an animation stops being captured past it

    // The colours of a stretch of vertices, components 0..255.
    struct ColorRun {
        engine::Color4F light;
        engine::Color4F dark; // alpha always 0
        // Vertex floats from the previous run's end up to here.
        int32_t endOffset = 0;
    };

    // Indices and vertices drawn with one texture and blend mode; segments lie
    // back to back in their frame's buffers.
    class CacheSegment {
    public:
        explicit CacheSegment(engine::middleware::Texture2D* texture, int32_t blendMode);
        ~CacheSegment();
        CacheSegment(const CacheSegment&) = delete;
        CacheSegment& operator=(const CacheSegment&) = delete;
        engine::middleware::Texture2D* getTexture() const { return _texture; }

        int32_t indexCount = 0;
        int32_t vertexFloatCount = 0; // 6 per vertex
        int32_t blendMode = 0;

    private:
        engine::middleware::Texture2D* _texture; // retained
    };

    struct CacheFrame {
        CacheFrame() : indices(0), vertices(0) {}
        size_t getBoneCount() const { return bones.size(); }
        // What the frame holds, as counted against the cache's byte bound.
        size_t byteCount() const;

        std::vector<engine::Mat4> bones; // m0 a, m1 c, m4 b, m5 d, m12 x, m13 y
        std::vector<ColorRun> colorRuns;
        std::vector<std::unique_ptr<CacheSegment>> segments;
        // Indices count from their own segment's first vertex.
        engine::middleware::IOBuffer indices;
        engine::middleware::IOBuffer vertices;
    };

    struct AnimationFrames {
        explicit AnimationFrames(const std::string& animationName) : name(animationName) {}
        CacheFrame* getFrame(int index) const {
            return index >= 0 && static_cast<size_t>(index) < frames.size() ? frames[static_cast<size_t>(index)].get()
                                                                            : nullptr;
        }
        int getFrameCount() const { return static_cast<int>(frames.size()); }
        bool isComplete() const { return complete; }
        // Capturing stopped at the cache's byte bound: no more frames come
        // until a reset, and displays hold the last one.
        bool isCutShort() const { return cutShort; }
        // Empty again, to be captured anew from the animation's start.
        void reset();

        std::string name;
        bool complete = false;
        bool cutShort = false;
        float totalTime = 0;
        size_t byteCount = 0;
        std::vector<std::unique_ptr<CacheFrame>> frames; // frame i: the pose after step i + 1
    };

    SkeletonCache();
    ~SkeletonCache() override;

    // One fixed step: no pause, no time scales.
    void update(float dt) override;
    void render(float) override {}
    void beginSchedule() override {}
    void stopSchedule() override {}
    void dispatchStateEvent(TrackEntry* entry, EventType type, Event* event) override;

    // The record of the name, made empty when the data has that animation;
    // null otherwise.
    AnimationFrames* buildAnimationFrames(const std::string& animationName);
    // Captures the named animation until its frame `frameIndex` exists (-1:
    // until it is complete or over the time limit). Another animation being
    // built is first captured to its end.
    void advanceToFrame(const std::string& animationName, int frameIndex = -1);
    void resetAnimationFrames(const std::string& animationName);
    void resetAllAnimationFrames();
    // The bytes of every animation's frames.
    size_t getCachedBytes() const;
    engine::middleware::FrameCacheBudget& getBudget() { return _budget; }

private:
    void captureFrame(AnimationFrames& animationFrames);

    engine::middleware::FrameCacheBudget _budget;
    std::string _building;
    std::map<std::string, std::unique_ptr<AnimationFrames>> _animations;
};

} // namespace spine
