/*
 * Describes a slot as the skeleton data defines it: its bone, setup colours, setup attachment name
 * and blend mode. Slot::setToSetupPose reads the colours and the name from here, and passes the
 * index with the name when it asks the skeleton for the attachment.
 */
#pragma once

#include "engine/spine/runtime/Color.h"
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"

namespace spine {

class BoneData;

// Numbered as the files number them; the renderer draws any other number as normal.
enum BlendMode : unsigned {
    BlendMode_Normal = 0,
    BlendMode_Additive = 1,
    BlendMode_Multiply = 2,
    BlendMode_Screen = 3
};

class SlotData : public SpineObject {
public:
    SlotData(int index, const String& name, BoneData& boneData)
        : _index(index), _name(name), _boneData(boneData), _color(1, 1, 1, 1), _darkColor(0, 0, 0, 0),
          _hasDarkColor(false), _blendMode(BlendMode_Normal) {}
    ~SlotData() override {
        SpineExtension::beforeDispose(&_color);
        SpineExtension::beforeDispose(&_darkColor);
    }

    int getIndex() const { return _index; }
    const String& getName() const { return _name; }
    BoneData& getBoneData() { return _boneData; }
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() const { return _hasDarkColor; }
    // A Slot copies this flag when it is built, so a later change does not reach slots that
    // already exist.
    void setHasDarkColor(bool v) { _hasDarkColor = v; }
    // No buffer when the slot shows nothing in the setup pose.
    const String& getAttachmentName() const { return _attachmentName; }
    // Only a string without buffer means no attachment; "" has a buffer, so the slot would look it
    // up as a name.
    void setAttachmentName(const String& v) { _attachmentName = v; }
    BlendMode getBlendMode() const { return _blendMode; }
    void setBlendMode(BlendMode v) { _blendMode = v; }

private:
    const int _index;
    String _name;
    BoneData& _boneData;
    Color _color;
    Color _darkColor;
    bool _hasDarkColor;
    String _attachmentName;
    BlendMode _blendMode;
};

} // namespace spine
