#pragma once

// The live constraints of a skeleton. Their data says which bones and target
// they use; their update applies them. A target is always of the
// constraint's own skeleton (another skeleton's bone or slot is refused, as
// the constraint could outlive it); a null target leaves the bones as their
// own update left them.
#include "engine/spine/runtime/ConstraintData.h"
#include "engine/spine/runtime/Updatable.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Bone;
class PathAttachment;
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

    // One bone turned (and with compress or stretch, scaled) towards a
    // world point.
    static void apply(Bone& bone, float targetX, float targetY, bool compress, bool stretch, bool uniform, float alpha);
    // A parent and child bent to reach a world point.
    static void apply(Bone& parent, Bone& child, float targetX, float targetY, int bendDirection, bool stretch,
                      float softness, float alpha);

    IkConstraintData& getData() { return _data; }
    Vector<Bone*>& getBones() { return _bones; }
    Bone* getTarget() { return _target; }
    // A bone of another skeleton changes nothing.
    void setTarget(Bone* v);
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
    Skeleton& _skeleton;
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
    // A bone of another skeleton changes nothing.
    void setTarget(Bone* v);
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }
    float getScaleMix() const { return _scaleMix; }
    void setScaleMix(float v) { _scaleMix = v; }
    float getShearMix() const { return _shearMix; }
    void setShearMix(float v) { _shearMix = v; }

private:
    void applyAbsoluteWorld();
    void applyRelativeWorld();
    void applyAbsoluteLocal();
    void applyRelativeLocal();

    TransformConstraintData& _data;
    Skeleton& _skeleton;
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
    // The slot whose path attachment the bones follow.
    Slot* getTarget() { return _target; }
    // A slot of another skeleton changes nothing.
    void setTarget(Slot* v);
    float getPosition() const { return _position; }
    void setPosition(float v) { _position = v; }
    float getSpacing() const { return _spacing; }
    void setSpacing(float v) { _spacing = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }

private:
    // Point and tangent angle (x, y, radians) at each space along the path,
    // or false when the path cannot place them (too few vertices, no length).
    bool computeWorldPositions(PathAttachment& path, size_t spacesCount, bool tangents, bool percentPosition,
                               bool percentSpacing);
    bool computeFixedLengthPositions(PathAttachment& path, size_t spacesCount, bool tangents, bool percentPosition,
                                     bool percentSpacing);
    bool computeConstantSpeedPositions(PathAttachment& path, size_t spacesCount, bool tangents, bool percentPosition,
                                       bool percentSpacing);

    PathConstraintData& _data;
    Skeleton& _skeleton;
    Vector<Bone*> _bones;
    Slot* _target;
    float _position, _spacing, _rotateMix, _translateMix;
    bool _active;
    // Scratch kept between updates.
    Vector<float> _spaces, _positions, _world, _curves, _lengths;
    float _segments[10];
};

} // namespace spine
