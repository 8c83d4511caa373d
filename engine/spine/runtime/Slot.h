#pragma once

#include "engine/spine/runtime/Color.h"
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Attachment;
class Bone;
class Skeleton;
class SlotData;

class Slot : public SpineObject {
public:
    Slot(SlotData& data, Bone& bone);
    ~Slot() override;

    // The setup colours and the setup attachment of the slot's data.
    void setToSetupPose();

    SlotData& getData() { return _data; }
    Bone& getBone() { return _bone; }
    Skeleton& getSkeleton();
    Color& getColor() { return _color; }
    Color& getDarkColor() { return _darkColor; }
    bool hasDarkColor() const { return _hasDarkColor; }

    Attachment* getAttachment() { return _attachment; }
    // Another attachment restarts the attachment time and empties the deform
    // values; the current one again changes nothing. The slot holds it.
    void setAttachment(Attachment* attachment);
    // Bookkeeping of the animation state for attachment keys.
    int getAttachmentState() const { return _attachmentState; }
    void setAttachmentState(int v) { _attachmentState = v; }

    // Time since the attachment was set, on the skeleton's clock.
    float getAttachmentTime();
    void setAttachmentTime(float time);
    // Deform values of the current attachment: absolute positions
    // (unweighted) or offsets per bone influence (weighted); empty for none.
    Vector<float>& getDeform() { return _deform; }

private:
    SlotData& _data;
    Bone& _bone;
    Color _color;
    Color _darkColor;
    bool _hasDarkColor;
    Attachment* _attachment;
    int _attachmentState;
    float _attachmentTime;
    Vector<float> _deform;
};

} // namespace spine
