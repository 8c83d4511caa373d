/*
 * Holds the settings of three kinds of constraint: a shared base with name, order and skin flag,
 * and one class each for IK, transform and path constraints. The classes only store values and do
 * no posing; numbers are accepted without clamping or checks. Each object starts with usable
 * defaults but with no bones and a null target, so both have to be filled in after construction.
 * Bones and targets are plain pointers that no code here deletes, so they must outlive their use
 * through the constraint.
 */
#pragma once

#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

// Declarations are enough because only pointers are kept; code that looks inside a bone or slot
// has to include its header.
class BoneData;
class SlotData;

// Common part of the three kinds, so that code ordering constraints can treat them alike through
// getOrder.
class ConstraintData : public SpineObject {
public:
    explicit ConstraintData(const String& name) : _name(name), _order(0), _skinRequired(false) {}

    const String& getName() const { return _name; }
    // Where the constraint goes in the one evaluation order of all constraints.
    size_t getOrder() const { return _order; }
    // Starts at 0 for every constraint, and duplicates are not detected here; whoever fills the
    // data must give each constraint its own place.
    void setOrder(size_t v) { _order = v; }
    bool isSkinRequired() const { return _skinRequired; }
    void setSkinRequired(bool v) { _skinRequired = v; }

private:
    String _name;
    size_t _order;
    bool _skinRequired;
};

// Settings for an IK constraint, whose target is a bone.
class IkConstraintData : public ConstraintData {
public:
    // Starts with full mix, bend direction 1, no softness, and compress, stretch and uniform
    // switched off.
    explicit IkConstraintData(const String& name)
        : ConstraintData(name), _target(nullptr), _bendDirection(1), _compress(false), _stretch(false), _uniform(false),
          _mix(1), _softness(0) {}

    // The list has no setter: it is filled through this reference, and changes take effect
    // directly in the constraint.
    Vector<BoneData*>& getBones() { return _bones; }
    BoneData* getTarget() const { return _target; }
    void setTarget(BoneData* v) { _target = v; }
    int getBendDirection() const { return _bendDirection; }
    // Any int is stored, 0 included, so a caller that needs a sign must pass one.
    void setBendDirection(int v) { _bendDirection = v; }
    bool getCompress() const { return _compress; }
    void setCompress(bool v) { _compress = v; }
    bool getStretch() const { return _stretch; }
    void setStretch(bool v) { _stretch = v; }
    bool getUniform() const { return _uniform; }
    void setUniform(bool v) { _uniform = v; }
    float getMix() const { return _mix; }
    void setMix(float v) { _mix = v; }
    float getSoftness() const { return _softness; }
    void setSoftness(float v) { _softness = v; }

private:
    Vector<BoneData*> _bones;
    BoneData* _target;
    int _bendDirection;
    bool _compress, _stretch, _uniform;
    float _mix, _softness;
};

// Settings for a transform constraint: one mix for each of rotation, translation, scale and shear,
// plus offsets for the separate components.
class TransformConstraintData : public ConstraintData {
public:
    // All mixes start at 1 and all offsets at 0, so only the values that differ need to be set.
    // The relative and local flags start off and are independent of each other, giving four
    // combinations.
    explicit TransformConstraintData(const String& name)
        : ConstraintData(name), _target(nullptr), _rotateMix(1), _translateMix(1), _scaleMix(1), _shearMix(1),
          _offsetRotation(0), _offsetX(0), _offsetY(0), _offsetScaleX(0), _offsetScaleY(0), _offsetShearY(0),
          _relative(false), _local(false) {}

    Vector<BoneData*>& getBones() { return _bones; }
    BoneData* getTarget() const { return _target; }
    void setTarget(BoneData* v) { _target = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }
    float getScaleMix() const { return _scaleMix; }
    void setScaleMix(float v) { _scaleMix = v; }
    float getShearMix() const { return _shearMix; }
    void setShearMix(float v) { _shearMix = v; }
    float getOffsetRotation() const { return _offsetRotation; }
    void setOffsetRotation(float v) { _offsetRotation = v; }
    float getOffsetX() const { return _offsetX; }
    void setOffsetX(float v) { _offsetX = v; }
    float getOffsetY() const { return _offsetY; }
    void setOffsetY(float v) { _offsetY = v; }
    float getOffsetScaleX() const { return _offsetScaleX; }
    void setOffsetScaleX(float v) { _offsetScaleX = v; }
    float getOffsetScaleY() const { return _offsetScaleY; }
    void setOffsetScaleY(float v) { _offsetScaleY = v; }
    float getOffsetShearY() const { return _offsetShearY; }
    // Shear has an offset for y only; there is no x counterpart, although scale and position have
    // both.
    void setOffsetShearY(float v) { _offsetShearY = v; }
    bool isRelative() const { return _relative; }
    void setRelative(bool v) { _relative = v; }
    bool isLocal() const { return _local; }
    void setLocal(bool v) { _local = v; }

private:
    Vector<BoneData*> _bones;
    BoneData* _target;
    float _rotateMix, _translateMix, _scaleMix, _shearMix;
    float _offsetRotation, _offsetX, _offsetY, _offsetScaleX, _offsetScaleY, _offsetShearY;
    bool _relative, _local;
};

// Numbered as the files number them; other numbers are stored as given.
enum PositionMode : unsigned { PositionMode_Fixed = 0, PositionMode_Percent = 1 };
// The same word has different numbers in different enums: Fixed is 0 as a position mode but 1
// here, and Percent is 1 there but 2 here. A raw number must be cast to the enum it was written
// for.
enum SpacingMode : unsigned { SpacingMode_Length = 0, SpacingMode_Fixed = 1, SpacingMode_Percent = 2 };
// The fixed unsigned base lets the enum carry unknown numbers, so a switch over it needs a default
// case.
enum RotateMode : unsigned { RotateMode_Tangent = 0, RotateMode_Chain = 1, RotateMode_ChainScale = 2 };

// Settings for a path constraint. Unlike the other two kinds, its target is a slot rather than a
// bone.
class PathConstraintData : public ConstraintData {
public:
    // The position mode starts as Percent, which is number 1, while the spacing and rotate modes
    // start at number 0. Clearing the fields to zero would therefore not restore these defaults.
    explicit PathConstraintData(const String& name)
        : ConstraintData(name), _target(nullptr), _positionMode(PositionMode_Percent), _spacingMode(SpacingMode_Length),
          _rotateMode(RotateMode_Tangent), _offsetRotation(0), _position(0), _spacing(0), _rotateMix(1),
          _translateMix(1) {}

    Vector<BoneData*>& getBones() { return _bones; }
    SlotData* getTarget() const { return _target; }
    void setTarget(SlotData* v) { _target = v; }
    PositionMode getPositionMode() const { return _positionMode; }
    void setPositionMode(PositionMode v) { _positionMode = v; }
    SpacingMode getSpacingMode() const { return _spacingMode; }
    void setSpacingMode(SpacingMode v) { _spacingMode = v; }
    RotateMode getRotateMode() const { return _rotateMode; }
    void setRotateMode(RotateMode v) { _rotateMode = v; }
    float getOffsetRotation() const { return _offsetRotation; }
    void setOffsetRotation(float v) { _offsetRotation = v; }
    float getPosition() const { return _position; }
    // Stored without regard to the position mode, so changing the mode later does not convert the
    // number.
    void setPosition(float v) { _position = v; }
    float getSpacing() const { return _spacing; }
    // Like the position, a bare number whose meaning depends on its mode; set the two together.
    void setSpacing(float v) { _spacing = v; }
    float getRotateMix() const { return _rotateMix; }
    void setRotateMix(float v) { _rotateMix = v; }
    float getTranslateMix() const { return _translateMix; }
    void setTranslateMix(float v) { _translateMix = v; }

private:
    Vector<BoneData*> _bones;
    SlotData* _target;
    PositionMode _positionMode;
    SpacingMode _spacingMode;
    RotateMode _rotateMode;
    float _offsetRotation, _position, _spacing, _rotateMix, _translateMix;
};

} // namespace spine
