/*
 * Stores the setup values of one bone, which Bone::setToSetupPose copies into a live bone and
 * Bone's posing code reads for the transform mode. Values are kept as given, with no range checks.
 * Changing a position, rotation, scale or shear here reaches a bone only at its next
 * setToSetupPose, while a changed transform mode counts the next time the bone is posed.
 */
#pragma once

#include "engine/spine/runtime/Color.h"
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"

namespace spine {

// Numbered as the files number them; any other number is stored as given and
// poses as normal.
enum TransformMode : unsigned {
    TransformMode_Normal = 0,
    TransformMode_OnlyTranslation = 1,
    TransformMode_NoRotationOrReflection = 2,
    TransformMode_NoScale = 3,
    TransformMode_NoScaleOrReflection = 4
};

class BoneData : public SpineObject {
public:
    // Scale starts at 1, so a bone with no values set keeps its parent's size. The grey is 152 /
    // 255, about 0.6.
    BoneData(int index, const String& name, BoneData* parent = nullptr)
        : _index(index), _name(name), _parent(parent), _length(0), _x(0), _y(0), _rotation(0), _scaleX(1), _scaleY(1),
          _shearX(0), _shearY(0), _transformMode(TransformMode_Normal), _skinRequired(false),
          _color(0x98 / 255.0f, 0x98 / 255.0f, 0x98 / 255.0f, 1) {}

    int getIndex() const { return _index; }
    const String& getName() const { return _name; }
    BoneData* getParent() const { return _parent; }
    float getLength() const { return _length; }
    // Not read by the world transform in Bone.cpp, so it does not move child bones.
    void setLength(float v) { _length = v; }
    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() const { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getShearX() const { return _shearX; }
    void setShearX(float v) { _shearX = v; }
    float getShearY() const { return _shearY; }
    void setShearY(float v) { _shearY = v; }
    TransformMode getTransformMode() const { return _transformMode; }
    void setTransformMode(TransformMode v) { _transformMode = v; }
    bool isSkinRequired() const { return _skinRequired; }
    void setSkinRequired(bool v) { _skinRequired = v; }
    // The editor's colour of the bone; not used for posing or drawing.
    Color& getColor() { return _color; }

private:
    // Fixed at construction; being const, it also rules out assigning one BoneData to another.
    const int _index;
    String _name;
    // Null unless given to the constructor; nothing in this class deletes it.
    BoneData* _parent;
    float _length, _x, _y, _rotation, _scaleX, _scaleY, _shearX, _shearY;
    TransformMode _transformMode;
    bool _skinRequired;
    Color _color;
};

} // namespace spine
