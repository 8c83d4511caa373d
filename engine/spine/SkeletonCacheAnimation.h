#pragma once

// A skeleton shown from captured frames: each frame it copies one frame of a
// skeleton cache into the shared mesh buffers, re-coloured and with its
// indices rebased. It plays one animation at a time in steps of 1/60 s,
// queues further ones itself and tells listeners the animation's name.
#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/ProducerNode.h"
#include "engine/spine/SkeletonCache.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine {
namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace engine

namespace spine {

class CacheModeAttachUtil;

class SkeletonCacheAnimation : public engine::middleware::IMiddleware, public engine::Ref {
public:
    using AnimationListener = std::function<void(const std::string& animationName)>;

    // Shared: the cache manager's cache of the uuid; otherwise a cache of its
    // own. Joins the middleware manager.
    SkeletonCacheAnimation(const std::string& uuid, bool isShare);
    ~SkeletonCacheAnimation() override;

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() override;

    // Plays from the next update; the queue is left as it is. An animation
    // the data lacks shows nothing.
    void setAnimation(const std::string& name, bool loop);
    // Starts once the current animation has finished its plays and the
    // delay has passed.
    void addAnimation(const std::string& name, bool loop, float delay = 0);

    // The cache's skeleton, shared by every display of a shared cache.
    Animation* findAnimation(const std::string& name) const;
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    Skeleton* getSkeleton() const;
    // These drop every captured frame of the cache.
    void setSkin(const std::string& skinName);
    void setSkin(const char* skinName);
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    void updateAnimationCache(const std::string& animationName);
    void updateAllAnimationCache();

    void setColor(const engine::Color4B& color) { _nodeColor = engine::Color4F(color); }
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    void setBatchEnabled(bool enabled) { _batchEnabled = enabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setUseTint(bool enabled) { _useTint = enabled; }

    // Retained; the same object again does nothing, null allowed.
    void bindNodeProxy(engine::renderer::NodeProxy* node) { _node.bindNodeProxy(node); }
    void setEffect(engine::renderer::EffectVariant* effect) { _node.setEffect(effect); }
    void setAttachUtil(CacheModeAttachUtil* attachUtil);

    void setStartListener(const AnimationListener& listener) { _startListener = listener; }
    void setEndListener(const AnimationListener& listener) { _endListener = listener; }
    void setCompleteListener(const AnimationListener& listener) { _completeListener = listener; }

    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }
    void beginSchedule();
    void stopSchedule();

    SkeletonCache* getSkeletonCache() const { return _skeletonCache; }
    // The frame render draws (-1 before the first update).
    int getFrameIndex() const { return _frameIndex; }

private:
    struct QueuedAnimation {
        std::string name;
        bool loop;
        float delay;
    };

    void call(const AnimationListener& listener) const;

    float _timeScale = 1;
    bool _paused = false;
    bool _batchEnabled = false;
    engine::Color4F _nodeColor{1, 1, 1, 1};
    bool _premultipliedAlpha = false;
    engine::middleware::ProducerNode _node;
    AnimationListener _startListener;
    AnimationListener _endListener;
    AnimationListener _completeListener;
    SkeletonCache* _skeletonCache = nullptr;
    SkeletonCache::AnimationFrames* _animationFrames = nullptr;
    int _frameIndex = -1;
    float _elapsed = 0;
    int _playCount = 0;
    int _playTimes = 0;
    bool _playFinished = true;
    std::string _animationName;
    bool _useTint = false;
    std::deque<QueuedAnimation> _animationQueue;
    std::unique_ptr<QueuedAnimation> _waitingEntry;
    CacheModeAttachUtil* _attachUtil = nullptr;
};

// Shared caches by skeleton data uuid, one reference held on each.
class SkeletonCacheMgr {
public:
    static SkeletonCacheMgr* getInstance();
    // Releases every mapped cache; displays using one keep it.
    static void destroyInstance();

    // The mapped cache, else a new one (autoreleased, then mapped). The
    // caller gets no reference of its own.
    SkeletonCache* buildSkeletonCache(const std::string& uuid);
    void removeSkeletonCache(const std::string& uuid);

private:
    SkeletonCacheMgr() = default;
    ~SkeletonCacheMgr();

    static SkeletonCacheMgr* s_instance;

    std::unordered_map<std::string, SkeletonCache*> _caches;
};

} // namespace spine
