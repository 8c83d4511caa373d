#pragma once

#include "engine/dragonbones/ArmatureCache.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/ProducerNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace engine {
namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace engine

namespace dragonBones {

class Animation;
class Armature;
class CacheModeAttachUtil;
class EventObject;

// Replays one animation of an armature from a frame cache (shared through the
// cache manager, or its own) instead of simulating it: the manager's update
// steps the frame and raises "start", "complete" and "loopComplete"; its
// render copies the cached frame into the shared mesh buffer.
class EngineArmatureCacheDisplay : public engine::middleware::IMiddleware, public engine::Ref {
public:
    using EventCallback = std::function<void(EventObject*)>;

    EngineArmatureCacheDisplay(const std::string& armatureName, const std::string& armatureKey,
                               const std::string& atlasUUID, bool isShare);
    ~EngineArmatureCacheDisplay() override;

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() override;

    // playTimes 0 or less plays forever.
    void playAnimation(const std::string& name, int playTimes);
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void setColor(const engine::Color4B& color) { _nodeColor = engine::Color4F(color); }
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setOpacityModifyRGB(bool value) {
        _blendDirty = _blendDirty || value != _premultipliedAlpha;
        _premultipliedAlpha = value;
    }

    void bindNodeProxy(engine::renderer::NodeProxy* node) { _node.bindNodeProxy(node); }
    void setEffect(engine::renderer::EffectVariant* effect) { _node.setEffect(effect); }
    void setAttachUtil(CacheModeAttachUtil* attachUtil);

    void addDBEventListener(const std::string& type);
    void removeDBEventListener(const std::string& type);
    void dispatchDBEvent(const std::string& type, EventObject* value);
    void setDBEventCallback(const EventCallback& callback) { _eventCallback = callback; }

    void updateAnimationCache(const std::string& animationName);
    void updateAllAnimationCache();
    Armature* getArmature() const;
    Animation* getAnimation() const;
    ArmatureCache* getArmatureCache() const { return _armatureCache; }
    int getCurrentFrameIndex() const { return _curFrameIndex; }
    bool isAnimationComplete() const { return _animationComplete; }

    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }
    void beginSchedule();
    void stopSchedule();
    // Lets go of the cache, the node, the effect and the schedule; the
    // display stays inert after.
    void dispose();

private:
    void fire(const char* type);

    float _timeScale = 1;
    int _curFrameIndex = -1;
    float _accTime = 0;
    int _playCount = 0;
    int _playTimes = 0;
    bool _animationComplete = true;
    std::string _animationName;
    ArmatureCache::AnimationData* _animationData = nullptr;
    std::map<std::string, bool> _listenerIDMap;
    engine::Color4F _nodeColor{1, 1, 1, 1};
    bool _batch = false;
    bool _premultipliedAlpha = false;
    // Every segment's blend is set up again at the next render: the first
    // one (the node's assembler may hold another display's effects) and
    // after the premultiplied flag changed.
    bool _blendDirty = true;
    EventCallback _eventCallback;
    engine::middleware::ProducerNode _node;
    ArmatureCache* _armatureCache = nullptr;
    EventObject* _eventObject = nullptr;
    CacheModeAttachUtil* _attachUtil = nullptr;
};

} // namespace dragonBones
