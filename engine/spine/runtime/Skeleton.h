#pragma once

// A posed instance of skeleton data: bones, slots in setup and draw order,
// constraints, the current skin and the update cache that orders bones and
// constraints for updateWorldTransform.
#include "engine/spine/runtime/Color.h"
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Attachment;
class Bone;
class IkConstraint;
class PathAttachment;
class PathConstraint;
class SkeletonData;
class Skin;
class Slot;
class TransformConstraint;
class Updatable;

class Skeleton : public SpineObject {
public:
    explicit Skeleton(SkeletonData* skeletonData);
    ~Skeleton() override;

    // Rebuilds the evaluation order of bones and constraints; called when the
    // skin or the constraints change.
    void updateCache();
    void printUpdateCache();
    // Resets the applied pose of the bones a constraint reads before their
    // own update, then updates every cache entry in order.
    void updateWorldTransform();

    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();

    Bone* findBone(const String& name);
    int findBoneIndex(const String& name);
    Slot* findSlot(const String& name);
    int findSlotIndex(const String& name);
    IkConstraint* findIkConstraint(const String& name);
    TransformConstraint* findTransformConstraint(const String& name);
    PathConstraint* findPathConstraint(const String& name);

    // An unknown name changes nothing.
    void setSkin(const String& skinName);
    // Shows the new skin's attachments where the old skin's were shown (or,
    // without an old skin, the setup attachments the new skin has); null
    // leaves the slots as they are.
    void setSkin(Skin* newSkin);
    // From the current skin, then the default skin; null when either the slot
    // or the attachment is unknown.
    Attachment* getAttachment(const String& slotName, const String& attachmentName);
    Attachment* getAttachment(int slotIndex, const String& attachmentName);
    // An empty name clears the slot; an unknown slot or attachment changes nothing.
    void setAttachment(const String& slotName, const String& attachmentName);

    // Advances the skeleton's clock (attachment times run on it).
    void update(float delta) { _time += delta; }

    SkeletonData* getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Vector<Updatable*>& getUpdateCacheList() { return _updateCache; }
    Bone* getRootBone() { return _bones.size() == 0 ? nullptr : _bones[0]; }
    Vector<Slot*>& getSlots() { return _slots; }
    Vector<Slot*>& getDrawOrder() { return _drawOrder; }
    Vector<IkConstraint*>& getIkConstraints() { return _ikConstraints; }
    Vector<PathConstraint*>& getPathConstraints() { return _pathConstraints; }
    Vector<TransformConstraint*>& getTransformConstraints() { return _transformConstraints; }
    Skin* getSkin() { return _skin; }
    Color& getColor() { return _color; }
    float getTime() const { return _time; }
    void setTime(float v) { _time = v; }
    void setPosition(float x, float y) {
        _x = x;
        _y = y;
    }
    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    // Negated while the process-wide y-down flag is set; the pose math reads
    // the stored value.
    float getScaleY() const;
    void setScaleY(float v) { _scaleY = v; }
    float getStoredScaleY() const { return _scaleY; }

private:
    void sortIkConstraint(IkConstraint* constraint);
    void sortTransformConstraint(TransformConstraint* constraint);
    void sortPathConstraint(PathConstraint* constraint);
    void sortPathConstraintAttachment(Skin* skin, size_t slotIndex, Bone& slotBone);
    void sortPathConstraintAttachment(Attachment* attachment, Bone& slotBone);
    void sortBone(Bone* bone);
    void sortReset(Vector<Bone*>& bones);
    bool skinHasConstraint(void* constraintData);

    SkeletonData* _data;
    Vector<Bone*> _bones;
    Vector<Slot*> _slots;
    Vector<Slot*> _drawOrder;
    Vector<IkConstraint*> _ikConstraints;
    Vector<TransformConstraint*> _transformConstraints;
    Vector<PathConstraint*> _pathConstraints;
    Vector<Updatable*> _updateCache;
    Vector<Bone*> _updateCacheReset;
    Vector<Bone*> _scratch;
    Skin* _skin;
    Color _color;
    float _time;
    float _scaleX, _scaleY;
    float _x, _y;
};

} // namespace spine
