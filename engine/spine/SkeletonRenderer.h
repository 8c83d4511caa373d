#pragma once

// The display of one skeleton: it owns or refers to a runtime skeleton, keeps
// the settings scripts change, and once initialised is driven every frame by
// the middleware manager. Without a skeleton (null data, an unregistered uuid,
// an unreadable file) every operation does nothing.
#include "engine/foundation/Ref.h"
#include "engine/foundation/math/Color.h"
#include "engine/foundation/math/Geometry.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/middleware/ProducerNode.h"

#include <string>

namespace se {
class Object;
}

namespace engine {
namespace middleware {
class IOTypedArray;
}
namespace renderer {
class EffectVariant;
class NodeProxy;
} // namespace renderer
} // namespace engine

namespace spine {

class Atlas;
class AttachmentLoader;
class Attachment;
class RealTimeAttachUtil;
class Bone;
class Skeleton;
class SkeletonClipping;
class SkeletonData;
class Slot;
class SkeletonDrawer;
class VertexEffectDelegate;

class SkeletonRenderer : public engine::middleware::IMiddleware, public engine::Ref {
public:
    SkeletonRenderer();
    SkeletonRenderer(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                     bool ownsAtlas = false);
    explicit SkeletonRenderer(SkeletonData* skeletonData, bool ownsSkeletonData = false);
    SkeletonRenderer(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    SkeletonRenderer(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    ~SkeletonRenderer() override;

    void update(float dt) override;
    void render(float dt) override;
    uint32_t getRenderOrder() override;
    // In the skeleton's own coordinates, from every slot's region or mesh
    // (colour, range and clipping play no part); all 0 when nothing counts.
    virtual engine::Rect getBoundingBox();
    virtual void beginSchedule();
    virtual void stopSchedule();
    // A clipper, the setup pose with world transforms, and the schedule.
    virtual void initialize();

    // A skeleton that another display or cache keeps is shared: the display
    // holds its keeper and the ownership flags go unheeded, so an object
    // never has two owners. Every initialisation lets go of what the one
    // before it took.
    void initWithSkeleton(Skeleton* skeleton, bool ownsSkeleton = false, bool ownsSkeletonData = false,
                          bool ownsAtlas = false);
    // Holds one reference on the uuid's entry until destruction or the next
    // initialisation; an unregistered uuid leaves the display without skeleton.
    void initWithUUID(const std::string& uuid);
    void initWithJsonFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    void initWithJsonFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, Atlas* atlas, float scale = 1);
    void initWithBinaryFile(const std::string& skeletonDataFile, const std::string& atlasFile, float scale = 1);

    Skeleton* getSkeleton() const { return _skeleton; }

    void updateWorldTransform();
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    Bone* findBone(const std::string& boneName) const;
    Slot* findSlot(const std::string& slotName) const;
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    bool setAttachment(const std::string& slotName, const char* attachmentName);
    void setSkin(const std::string& skinName);
    void setSkin(const char* skinName);

    void setUseTint(bool enabled) { _useTint = enabled; }
    bool isUseTint() const { return _useTint; }
    void setTimeScale(float scale) { _timeScale = scale; }
    float getTimeScale() const { return _timeScale; }
    void paused(bool value) { _paused = value; }
    bool isPaused() const { return _paused; }
    void setBatchEnabled(bool enabled) { _batchEnabled = enabled; }
    bool isBatchEnabled() const { return _batchEnabled; }
    void setDebugMeshEnabled(bool enabled) { _debugMeshEnabled = enabled; }
    void setDebugSlotsEnabled(bool enabled) { _debugSlotsEnabled = enabled; }
    void setDebugBonesEnabled(bool enabled) { _debugBonesEnabled = enabled; }
    bool getDebugMeshEnabled() const { return _debugMeshEnabled; }
    bool getDebugSlotsEnabled() const { return _debugSlotsEnabled; }
    bool getDebugBonesEnabled() const { return _debugBonesEnabled; }
    void setOpacityModifyRGB(bool value) { _premultipliedAlpha = value; }
    bool isOpacityModifyRGB() const { return _premultipliedAlpha; }
    void setColor(const engine::Color4B& color) { _nodeColor = engine::Color4F(color); }
    const engine::Color4F& getNodeColor() const { return _nodeColor; }
    void setSlotsRange(int startSlotIndex, int endSlotIndex) {
        _startSlotIndex = startSlotIndex;
        _endSlotIndex = endSlotIndex;
    }
    int getStartSlotIndex() const { return _startSlotIndex; }
    int getEndSlotIndex() const { return _endSlotIndex; }

    // Retained; the same object again does nothing, null allowed.
    void setVertexEffectDelegate(VertexEffectDelegate* effectDelegate);
    VertexEffectDelegate* getVertexEffectDelegate() const { return _effectDelegate; }
    void bindNodeProxy(engine::renderer::NodeProxy* node) { _node.bindNodeProxy(node); }
    engine::renderer::NodeProxy* getNodeProxy() const { return _node.getNodeProxy(); }
    void setEffect(engine::renderer::EffectVariant* effect) { _node.setEffect(effect); }
    engine::renderer::EffectVariant* getEffect() const { return _node.getEffect(); }
    // Moves the attached nodes to the bones after every render.
    void setAttachUtil(RealTimeAttachUtil* attachUtil);
    RealTimeAttachUtil* getAttachUtil() const { return _attachUtil; }

    // The debug records' typed array; null until a render with a debug flag.
    se::Object* getDebugData() const;

    void onEnable() { beginSchedule(); }
    void onDisable() { stopSchedule(); }

    const std::string& getUUID() const { return _uuid; }

protected:
    friend class SkeletonDrawer;
    void writeBoneRecord();
    // A new skeleton over `data` (none for null data) replaces the display's;
    // takes over the reference on `dataKeeper` (null allowed).
    void adoptSkeletonOf(SkeletonData* data, engine::Ref* dataKeeper);
    // Takes over the references on the keepers (null allowed), initialises,
    // and then lets go of those of the skeleton before.
    void replaceSkeleton(Skeleton* skeleton, engine::Ref* skeletonKeeper, engine::Ref* dataKeeper, bool ownsSkeleton);
    template <typename Reader>
    void initWithFile(const std::string& skeletonDataFile, Atlas* atlas, bool ownsAtlas, float scale);

    // The skeleton's clock is the display's to advance.
    bool _ownsSkeleton = false;
    Skeleton* _skeleton = nullptr;
    // Retained keepers of the skeleton and of its data, null for objects the
    // caller keeps alive itself.
    engine::Ref* _skeletonKeeper = nullptr;
    engine::Ref* _dataKeeper = nullptr;
    VertexEffectDelegate* _effectDelegate = nullptr;
    float _timeScale = 1;
    bool _paused = false;
    bool _batchEnabled = false;
    bool _debugMeshEnabled = false;
    bool _debugSlotsEnabled = false;
    bool _debugBonesEnabled = false;
    engine::Color4F _nodeColor{1, 1, 1, 1};
    bool _premultipliedAlpha = false;
    SkeletonClipping* _clipper = nullptr;
    bool _useTint = false;
    std::string _uuid;
    int _startSlotIndex = -1;
    int _endSlotIndex = -1;
    engine::middleware::IOTypedArray* _debugBuffer = nullptr;
    engine::middleware::ProducerNode _node;
    RealTimeAttachUtil* _attachUtil = nullptr;
};

} // namespace spine
