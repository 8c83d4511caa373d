#pragma once

#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/geom/ColorTransform.h"
#include "engine/dragonbones/runtime/geom/Rectangle.h"
#include "engine/dragonbones/runtime/geom/Transform.h"

#include <map>
#include <string>
#include <vector>

namespace dragonBones {

class ActionData;
class AnimationData;
class BoneData;
class CanvasData;
class ConstraintData;
class DragonBonesData;
class MeshDisplayData;
class SkinData;
class SlotData;
class UserData;

// One armature of a skeleton file. Owns its bones, slots, constraints,
// skins, animations, actions and canvas.
class ArmatureData : public BaseObject {
    BIND_CLASS_TYPE(ArmatureData)

public:
    ArmatureType type = ArmatureType::Armature;
    unsigned int frameRate = 0;
    unsigned int cacheFrameRate = 0;
    // The parse scale: run-time values (translate key frames, mesh vertices,
    // weight offsets, deform values) are multiplied by it.
    float scale = 1.0f;
    std::string name;
    Rectangle aabb;
    std::vector<std::string> animationNames;
    // Parents before children, IK roots after their targets (sortBones); in
    // the order they were added until then.
    std::vector<BoneData*> sortedBones;
    // Setup draw order.
    std::vector<SlotData*> sortedSlots;
    // Constraints in the order they were added.
    std::vector<ConstraintData*> sortedConstraints;
    // Play actions run when an armature is built.
    std::vector<ActionData*> defaultActions;
    // The actions key frames refer to by index.
    std::vector<ActionData*> actions;
    std::map<std::string, BoneData*> bones;
    std::map<std::string, SlotData*> slots;
    std::map<std::string, ConstraintData*> constraints;
    std::map<std::string, SkinData*> skins;
    std::map<std::string, AnimationData*> animations;
    SkinData* defaultSkin = nullptr;
    AnimationData* defaultAnimation = nullptr;
    // Owned.
    CanvasData* canvas = nullptr;
    UserData* userData = nullptr;
    DragonBonesData* parent = nullptr;

    // Orders sortedBones so that every parent comes before its children and
    // every IK root after its target; where IK targets and roots depend on
    // each other in a circle only the parents count. False (order unchanged)
    // when parents form a circle.
    bool sortBones();

    // Each add takes ownership and answers false (nothing kept) for null or a
    // name already present.
    bool addBone(BoneData* value);
    bool addSlot(SlotData* value);
    bool addConstraint(ConstraintData* value);
    bool addSkin(SkinData* value);
    bool addAnimation(AnimationData* value);
    // Appends to the default actions or to the key frames' actions.
    void addAction(ActionData* value, bool isDefault);

    BoneData* getBone(const std::string& boneName) const;
    SlotData* getSlot(const std::string& slotName) const;
    ConstraintData* getConstraint(const std::string& constraintName) const;
    SkinData* getSkin(const std::string& skinName) const;
    MeshDisplayData* getMesh(const std::string& skinName, const std::string& slotName,
                             const std::string& meshName) const;
    AnimationData* getAnimation(const std::string& animationName) const;

    int getType() const { return static_cast<int>(type); }
    void setType(int value) { type = static_cast<ArmatureType>(value); }
    Rectangle* getAABB() { return &aabb; }
    const std::vector<std::string>& getAnimationNames() const { return animationNames; }
    SkinData* getDefaultSkin() const { return defaultSkin; }
    void setDefaultSkin(SkinData* value) { defaultSkin = value; }
    AnimationData* getDefaultAnimation() const { return defaultAnimation; }
    void setDefaultAnimation(AnimationData* value) { defaultAnimation = value; }
    UserData* getUserData() const { return userData; }
    // Takes ownership; the previous user data goes back to its pool.
    void setUserData(UserData* value);
    DragonBonesData* getParent() const { return parent; }
    void setParent(DragonBonesData* value) { parent = value; }
    unsigned int getCacheFrameRate() const { return cacheFrameRate; }

protected:
    void _onClear() override;
};

// A bone's setup data.
class BoneData : public BaseObject {
    BIND_CLASS_TYPE(BoneData)

public:
    bool inheritTranslation = true;
    bool inheritRotation = true;
    bool inheritScale = true;
    bool inheritReflection = true;
    float length = 0.0f;
    std::string name;
    // Setup transform relative to the parent (or the armature).
    Transform transform;
    // Owned.
    UserData* userData = nullptr;
    BoneData* parent = nullptr;

    // The name keeps the runtime's spelling.
    Transform* getTransfrom() { return &transform; }
    BoneData* getParent() const { return parent; }
    void setParent(BoneData* value) { parent = value; }
    UserData* getUserData() const { return userData; }
    // Takes ownership; the previous user data goes back to its pool.
    void setUserData(UserData* value);

protected:
    void _onClear() override;
    std::size_t _getMembers(void** members, std::size_t capacity) override {
        if (capacity == 0) return 0;
        members[0] = &transform;
        return 1;
    }
};

// A slot's setup data.
class SlotData : public BaseObject {
    BIND_CLASS_TYPE(SlotData)

public:
    // The one shared colour of slots without their own (never changed by the runtime).
    static ColorTransform DEFAULT_COLOR;
    // A new colour transform, every multiplier 1 and every offset 0; a slot
    // data given it with setColor owns it.
    static ColorTransform* createColor() { return new ColorTransform(); }
    static ColorTransform* getDefaultColor() { return &DEFAULT_COLOR; }

    BlendMode blendMode = BlendMode::Normal;
    // -1 shows nothing.
    int displayIndex = 0;
    // Setup draw-order position.
    int zOrder = 0;
    std::string name;
    // Owned unless it is DEFAULT_COLOR.
    ColorTransform* color = nullptr;
    // Owned.
    UserData* userData = nullptr;
    BoneData* parent = nullptr;

    ColorTransform* getColor() const { return color; }
    // Takes ownership of anything but DEFAULT_COLOR; the previous colour is freed.
    void setColor(ColorTransform* value);
    int getBlendMode() const { return static_cast<int>(blendMode); }
    void setBlendMode(int value) { blendMode = static_cast<BlendMode>(value); }
    BoneData* getParent() const { return parent; }
    void setParent(BoneData* value) { parent = value; }
    UserData* getUserData() const { return userData; }
    // Takes ownership; the previous user data goes back to its pool.
    void setUserData(UserData* value);

protected:
    void _onClear() override;
};

} // namespace dragonBones
