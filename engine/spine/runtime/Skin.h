#pragma once

// A named set of attachments, one per (slot index, name), with the bones and
// constraints the skin requires. The skin holds its attachments.
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Attachment;
class BoneData;
class ConstraintData;
class Skeleton;

class Skin : public SpineObject {
public:
    struct Entry {
        size_t slotIndex;
        String name;
        Attachment* attachment;
        bool operator==(const Entry& other) const { return attachment == other.attachment && name == other.name; }
    };

    explicit Skin(const String& name);
    ~Skin() override;

    const String& getName() const { return _name; }

    // Slot indices at or past the limit are refused by every member, so no
    // table grows past the skeleton's slots. Unlimited until set.
    void setSlotLimit(size_t limit) { _slotLimit = limit; }
    size_t getSlotLimit() const { return _slotLimit; }

    // Replaces the attachment at that place; null, or a slot index past the
    // limit, changes nothing.
    void setAttachment(size_t slotIndex, const String& name, Attachment* attachment);
    Attachment* getAttachment(size_t slotIndex, const String& name);
    void removeAttachment(size_t slotIndex, const String& name);
    void findNamesForSlot(size_t slotIndex, Vector<String>& names);
    void findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments);
    // Adds the other skin's bones and constraints that this one lacks, and its
    // attachments: the same objects, or copies (a mesh as a linked mesh).
    void addSkin(Skin* other);
    void copySkin(Skin* other);

    Vector<BoneData*>& getBones() { return _bones; }
    Vector<ConstraintData*>& getConstraints() { return _constraints; }

    // The table by slot index (its size is one past the highest index used).
    size_t getSlotTableSize() const { return _slots.size(); }
    const Vector<Entry>& getEntries(size_t slotIndex) const { return _slots[slotIndex]; }

    // For every slot showing an attachment of oldSkin, this skin's attachment
    // of the same name, when it has one.
    void attachAll(Skeleton& skeleton, Skin& oldSkin);

private:
    void addBonesAndConstraints(Skin* other);

    String _name;
    size_t _slotLimit;
    Vector<Vector<Entry>> _slots;
    Vector<BoneData*> _bones;
    Vector<ConstraintData*> _constraints;
};

} // namespace spine
