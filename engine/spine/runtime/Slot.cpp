/*
 * Holds what one slot shows in a posed skeleton: its colours, its attachment, and the time and
 * deform values that go with it. The constructor already applies the setup pose, which reaches the
 * skeleton through the bone, so both must be usable before a slot is built.
 */
#include "engine/spine/runtime/Slot.h"

#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/SlotData.h"

namespace spine {

Slot::Slot(SlotData& data, Bone& bone)
    : _data(data), _bone(bone), _color(1, 1, 1, 1), _darkColor(0, 0, 0, 0), _hasDarkColor(data.hasDarkColor()),
      _attachment(nullptr), _attachmentState(0), _attachmentTime(0) {
    setToSetupPose();
}

Slot::~Slot() {
    SpineExtension::beforeDispose(&_color);
    SpineExtension::beforeDispose(&_darkColor);
    if (_attachment != nullptr) _attachment->release();
}

Skeleton& Slot::getSkeleton() { return _bone.getSkeleton(); }

void Slot::setToSetupPose() {
    _color.set(_data.getColor());
    if (_hasDarkColor) _darkColor.set(_data.getDarkColor());
    if (!_data.getAttachmentName().hasBuffer()) {
        setAttachment(nullptr);
        return;
    }
    // Always counts as a change: the attachment time restarts and the deform
    // values go.
    if (_attachment != nullptr) {
        Attachment* previous = _attachment;
        _attachment = nullptr;
        previous->release();
    }
    setAttachment(getSkeleton().getAttachment(_data.getIndex(), _data.getAttachmentName()));
}

void Slot::setAttachment(Attachment* attachment) {
    if (_attachment == attachment) return;
    // The new attachment is held and stored before the old one is released, so the slot never
    // points at a freed object.
    if (attachment != nullptr) attachment->hold();
    Attachment* previous = _attachment;
    _attachment = attachment;
    _attachmentTime = getSkeleton().getTime();
    _deform.clear();
    if (previous != nullptr) previous->release();
}

float Slot::getAttachmentTime() { return getSkeleton().getTime() - _attachmentTime; }

// Stores the starting moment, not the elapsed time: setting 3 at skeleton time 10 stores 7, and at
// time 12 getAttachmentTime gives 5.
void Slot::setAttachmentTime(float time) { _attachmentTime = getSkeleton().getTime() - time; }

} // namespace spine
