#pragma once

// The live constraints of a skeleton. Their data says which bones and target
// they use; their update applies them (the math lives with the animation
// code).
#include "engine/spine/runtime/ConstraintData.h"
#include "engine/spine/runtime/Updatable.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Bone;
class Skeleton;
class Slot;

class Constraint : public Updatable {
public:
    ~Constraint() override;
    virtual int getOrder() = 0;
};

class IkConstraint : public Constraint {
public:
    IkConstraint(IkConstraintData& data, Skeleton& skeleton);

    // Applies the constraint once with its current values.
    void apply();
    void update() override;
    int getOrder() override;
    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

    IkConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    // Null leaves the constraint out of the update.
    Bone* getTarget() { return _target; }
    void setTarget(Bone* v) { _target = v; }
    int getBendDirection() const { return _bendDirection; }
    void setBendDirection(int v) { _bendDirection = v; }
    bool getCompress() const { return _compress; }
    void setCompress(bool v) { _compress = v; }
    bool getStretch() const { return _stretch; }
    void setStretch(bool v) { _stretch = v; }
    float getMix() const { return _mix; }
    void setMix(float v) { _mix = v; }
    float getSoftness() const { return _softness; }
    void setSoftness(float v) { _softness = v; }

private:
    IkConstraintData& _data;
    Vector<Bone*> _bones;
    Bone* _target;
    int _bendDirection;
    bool _compress, _stretch;
    float _mix, _softness;
    bool _active;
};

class TransformConstraint : public Constraint {
public:
    TransformConstraint(TransformConstraintData& data, Skeleton& skeleton);

    void apply();
    void update() override;
    int getOrder() override;
    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

    TransformConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Bone* getTarget() { return _target; }
    void setTarget(Bone* v) { _target = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }
    float getScaleMix() const { return _scaleMix; }
    void setScaleMix(float v) { _scaleMix = v; }
    float getShearMix() const { return _shearMix; }
    void setShearMix(float v) { _shearMix = v; }

private:
    TransformConstraintData& _data;
    Vector<Bone*> _bones;
    Bone* _target;
    float _rotateMix, _translateMix, _scaleMix, _shearMix;
    bool _active;
};

class PathConstraint : public Constraint {
public:
    PathConstraint(PathConstraintData& data, Skeleton& skeleton);

    void apply();
    void update() override;
    int getOrder() override;
    bool isActive() override { return _active; }
    void setActive(bool v) override { _active = v; }

    PathConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    // The slot whose path attachment the bones follow; null leaves the
    // constraint out of the update.
    Slot* getTarget() { return _target; }
    void setTarget(Slot* v) { _target = v; }
    float getPosition() const { return _position; }
    void setPosition(float v) { _position = v; }
    float getSpacing() const { return _spacing; }
    void setSpacing(float v) { _spacing = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }

private:
    PathConstraintData& _data;
    Vector<Bone*> _bones;
    Slot* _target;
    float _position, _spacing, _rotateMix, _translateMix;
    bool _active;
};

} // namespace spine
