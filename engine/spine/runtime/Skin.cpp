/*
 * Keeps attachments in a table indexed by slot, each row a short list searched by name. Entries
 * come in only through setAttachment, which checks the slot limit and takes one hold per entry;
 * replacing, removing and destroying the skin give that hold back. addSkin shares the other skin's
 * attachments while copySkin makes new ones, and attachAll uses two skins' tables to swap what a
 * skeleton's slots show.
 */
#include "engine/spine/runtime/Skin.h"

#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/Slot.h"
#include "engine/spine/runtime/SlotData.h"

namespace spine {

// Even before a limit is set, the largest size_t is refused as an index, so slotIndex + 1 cannot
// wrap to 0.
Skin::Skin(const String& name) : _name(name), _slotLimit(static_cast<size_t>(-1)) {}

Skin::~Skin() {
    for (size_t i = 0; i < _slots.size(); ++i) {
        Vector<Entry>& entries = _slots[i];
        for (size_t j = 0; j < entries.size(); ++j) entries[j].attachment->release();
    }
}

void Skin::setAttachment(size_t slotIndex, const String& name, Attachment* attachment) {
    if (attachment == nullptr || slotIndex >= _slotLimit) return;
    // Skipped rows are created empty: index 5 in a table of two rows makes six.
    if (slotIndex >= _slots.size()) _slots.setSize(slotIndex + 1, Vector<Entry>());
    Vector<Entry>& entries = _slots[slotIndex];
    // Held before the old one is released, so setting the attachment already stored there cannot
    // free it in between.
    attachment->hold();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name) {
            Attachment* previous = entries[i].attachment;
            entries[i].attachment = attachment;
            previous->release();
            return;
        }
    }
    entries.add(Entry{slotIndex, name, attachment});
}

Attachment* Skin::getAttachment(size_t slotIndex, const String& name) {
    if (slotIndex >= _slots.size()) return nullptr;
    Vector<Entry>& entries = _slots[slotIndex];
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name) return entries[i].attachment;
    return nullptr;
}

void Skin::removeAttachment(size_t slotIndex, const String& name) {
    if (slotIndex >= _slots.size()) return;
    Vector<Entry>& entries = _slots[slotIndex];
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name) {
            // Read out first, because removeAt takes away the entry that holds the pointer.
            Attachment* attachment = entries[i].attachment;
            entries.removeAt(i);
            attachment->release();
            return;
        }
    }
}

void Skin::findNamesForSlot(size_t slotIndex, Vector<String>& names) {
    if (slotIndex >= _slots.size()) return;
    Vector<Entry>& entries = _slots[slotIndex];
    for (size_t i = 0; i < entries.size(); ++i) names.add(entries[i].name);
}

// Appends to the caller's list without taking holds, so the pointers last only while the skin or
// someone else holds them.
void Skin::findAttachmentsForSlot(size_t slotIndex, Vector<Attachment*>& attachments) {
    if (slotIndex >= _slots.size()) return;
    Vector<Entry>& entries = _slots[slotIndex];
    for (size_t i = 0; i < entries.size(); ++i) attachments.add(entries[i].attachment);
}

void Skin::addBonesAndConstraints(Skin* other) {
    for (size_t i = 0; i < other->_bones.size(); ++i)
        if (!_bones.contains(other->_bones[i])) _bones.add(other->_bones[i]);
    for (size_t i = 0; i < other->_constraints.size(); ++i)
        if (!_constraints.contains(other->_constraints[i])) _constraints.add(other->_constraints[i]);
}

void Skin::addSkin(Skin* other) {
    if (other == nullptr || other == this) return;
    addBonesAndConstraints(other);
    for (size_t i = 0; i < other->_slots.size(); ++i) {
        // A copy: setAttachment may not grow the other's table, but keep the
        // walk independent of it anyway.
        Vector<Entry> entries(other->_slots[i]);
        for (size_t j = 0; j < entries.size(); ++j) setAttachment(i, entries[j].name, entries[j].attachment);
    }
}

void Skin::copySkin(Skin* other) {
    if (other == nullptr || other == this) return;
    addBonesAndConstraints(other);
    // Stops at the limit because setAttachment would refuse the copy, leaving a new object that no
    // skin holds.
    for (size_t i = 0; i < other->_slots.size() && i < _slotLimit; ++i) {
        Vector<Entry> entries(other->_slots[i]);
        for (size_t j = 0; j < entries.size(); ++j) {
            Attachment* attachment = entries[j].attachment;
            MeshAttachment* mesh = dynamic_cast<MeshAttachment*>(attachment);
            Attachment* copy = mesh != nullptr ? mesh->newLinkedMesh() : attachment->copy();
            setAttachment(i, entries[j].name, copy);
        }
    }
}

void Skin::attachAll(Skeleton& skeleton, Skin& oldSkin) {
    Vector<Slot*>& slots = skeleton.getSlots();
    for (size_t i = 0; i < oldSkin._slots.size() && i < slots.size(); ++i) {
        Slot* slot = slots[i];
        Vector<Entry>& entries = oldSkin._slots[i];
        for (size_t j = 0; j < entries.size(); ++j) {
            // The slot knows its attachment but not the name the old skin filed it under, so the
            // entry is found by pointer. If this skin has nothing under that name, the slot keeps
            // the old attachment. The first matching entry decides, even if a later one has
            // another name.
            if (slot->getAttachment() != entries[j].attachment) continue;
            Attachment* attachment = getAttachment(i, entries[j].name);
            if (attachment != nullptr) slot->setAttachment(attachment);
            break;
        }
    }
}

} // namespace spine
