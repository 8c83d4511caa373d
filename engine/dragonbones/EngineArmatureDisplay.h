#pragma once

#include "engine/dragonbones/runtime/armature/IArmatureProxy.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Vec2.h"
#include "engine/middleware/ProducerNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace se {
class Object;
}

namespace engine {
namespace middleware {
class IOTypedArray;
class MeshBuffer;
} // namespace middleware
namespace renderer {
class CustomAssembler;
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace engine

namespace dragonBones {

class Armature;
class AttachUtilBase;
class EngineSlot;

// Shows one armature: the runtime tells it its armature and asks it to render
// into the shared format-5 mesh buffer, one draw segment per run of slots with
// the same texture and blend mode, on the custom assembler of its node. Events
// of the types a listener was added for go to one callback.
class EngineArmatureDisplay : public engine::Ref, public virtual IArmatureProxy {
public:
    using EventCallback = std::function<void(EventObject*)>;

    // Autoreleased.
    static EngineArmatureDisplay* create();

    EngineArmatureDisplay() = default;
    ~EngineArmatureDisplay() override;

    void dbInit(Armature* armature) override;
    // Drops the reference the factory took for the armature, once.
    void dbClear() override;
    void dbUpdate() override {}
    void dbRender() override;
    void dispose(bool disposeProxy = true) override;
    Armature* getArmature() const override { return _armature; }
    Animation* getAnimation() const override;
    unsigned int getRenderOrder() const override;

    bool hasDBEventListener(const std::string& type) const override;
    void dispatchDBEvent(const std::string& type, EventObject* value) override;
    // Only the type is kept: every event goes to the one callback.
    void addDBEventListener(const std::string& type, const EventCallback& listener) override;
    void removeDBEventListener(const std::string& type, const EventCallback& listener) override;
    void setDBEventCallback(const EventCallback& callback) { _eventCallback = callback; }

    // Each retained, the old one released; null allowed.
    void bindNodeProxy(engine::renderer::NodeProxy* node) { _node.bindNodeProxy(node); }
    void setEffect(engine::renderer::EffectVariant* effect) { _node.setEffect(effect); }
    void setAttachUtil(AttachUtilBase* attachUtil);
    engine::renderer::NodeProxy* getNodeProxy() const { return _node.getNodeProxy(); }
    engine::renderer::EffectVariant* getEffect() const { return _node.getEffect(); }
    AttachUtilBase* getAttachUtil() const { return _attachUtil; }

    void setColor(const engine::Color4B& color);
    void setBatchEnabled(bool enabled) { _batch = enabled; }
    void setOpacityModifyRGB(bool value) {
        _blendDirty = _blendDirty || value != _premultipliedAlpha;
        _premultipliedAlpha = value;
    }
    void setDebugBonesEnabled(bool enabled) { _debugBones = enabled; }
    bool isBatchEnabled() const { return _batch; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }

    // The bone lines' float32 array (a count, then x1, y1, x2, y2 per bone);
    // null until a render with bone lines on.
    se::Object* getDebugData() const;

    // The display of the outermost armature this one's is a child of (itself
    // for a root).
    EngineArmatureDisplay* getRootDisplay();
    // A point of a child armature in its root armature's space.
    engine::Vec2 convertToRootSpace(const engine::Vec2& pos) const;

    // Marks the reference the factory's armature hook took, which dbClear
    // gives back.
    void holdForArmature();

private:
    class Drawer;
    void writeDebugBones();

    bool _debugBones = false;
    Armature* _armature = nullptr;
    bool _heldForArmature = false;
    std::map<std::string, bool> _listenerIDMap;
    engine::middleware::IOTypedArray* _debugBuffer = nullptr;
    engine::Color4F _nodeColor{1, 1, 1, 1};
    bool _batch = false;
    bool _premultipliedAlpha = false;
    // Every segment's blend is set up again at the next render: the first
    // one (the node's assembler may hold another display's effects) and
    // after the premultiplied flag changed.
    bool _blendDirty = true;
    EventCallback _eventCallback;
    engine::middleware::ProducerNode _node;
    AttachUtilBase* _attachUtil = nullptr;
};

} // namespace dragonBones
