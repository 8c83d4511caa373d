/*
 * Builds one posed instance of shared skeleton data and works out the order in which its bones and
 * constraints are evaluated. The constructor creates bones, then slots, then constraints, and ends
 * in updateCache, which marks the active bones and lets the sort methods append bones and
 * constraints to _updateCache. updateWorldTransform then just walks that list, so a change of skin
 * goes through setSkin, which rebuilds it. The _sorted and _active flags on the bones are the
 * state the sort methods share, and updateCache sets both afresh before it calls them.
 */
#include "engine/spine/runtime/Skeleton.h"

#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/Constraints.h"
#include "engine/spine/runtime/SkeletonData.h"
#include "engine/spine/runtime/Skin.h"
#include "engine/spine/runtime/Slot.h"
#include "engine/spine/runtime/SlotData.h"

#include <algorithm>
#include <cstdio>

namespace spine {

Skeleton::Skeleton(SkeletonData* skeletonData)
    : _data(skeletonData), _skin(nullptr), _color(1, 1, 1, 1), _time(0), _scaleX(1), _scaleY(1), _x(0), _y(0) {
    // _bones[i] is built from boneData[i]. The slots below, updateCache and the bone indices
    // stored in weighted paths look bones up by that position, so the two lists must stay in step.
    Vector<BoneData*>& boneData = _data->getBones();
    _bones.ensureCapacity(boneData.size());
    for (size_t i = 0; i < boneData.size(); ++i) {
        BoneData* data = boneData[i];
        Bone* parent = nullptr;
        // Readers put parents first; anything else is left a root.
        if (data->getParent() != nullptr && data->getParent()->getIndex() >= 0 &&
            static_cast<size_t>(data->getParent()->getIndex()) < i)
            parent = _bones[static_cast<size_t>(data->getParent()->getIndex())];
        Bone* bone = new (__FILE__, __LINE__) Bone(*data, *this, parent);
        // sortBone climbs through the parent pointer and sortReset descends through the child
        // lists, so both links have to describe the same tree.
        if (parent != nullptr) parent->getChildren().add(bone);
        _bones.add(bone);
    }

    Vector<SlotData*>& slotData = _data->getSlots();
    _slots.ensureCapacity(slotData.size());
    _drawOrder.ensureCapacity(slotData.size());
    for (size_t i = 0; i < slotData.size(); ++i) {
        SlotData* data = slotData[i];
        Bone* bone = _bones[static_cast<size_t>(data->getBoneData().getIndex())];
        Slot* slot = new (__FILE__, __LINE__) Slot(*data, *bone);
        _slots.add(slot);
        // The draw order starts as the setup order and shares the slot pointers with _slots; it
        // has no slots of its own.
        _drawOrder.add(slot);
    }

    // The constraint constructors are handed this skeleton, so they run once its bones and slots
    // are in place.
    Vector<IkConstraintData*>& ik = _data->getIkConstraints();
    for (size_t i = 0; i < ik.size(); ++i) _ikConstraints.add(new (__FILE__, __LINE__) IkConstraint(*ik[i], *this));
    Vector<TransformConstraintData*>& transform = _data->getTransformConstraints();
    for (size_t i = 0; i < transform.size(); ++i)
        _transformConstraints.add(new (__FILE__, __LINE__) TransformConstraint(*transform[i], *this));
    Vector<PathConstraintData*>& path = _data->getPathConstraints();
    for (size_t i = 0; i < path.size(); ++i)
        _pathConstraints.add(new (__FILE__, __LINE__) PathConstraint(*path[i], *this));

    updateCache();
}

Skeleton::~Skeleton() {
    SpineExtension::beforeDispose(&_color);
    // Constraints go first, then slots, then bones, because the earlier ones refer to the later
    // ones. The draw order and the update caches repeat pointers from the lists deleted here, so
    // nothing is deleted through them. The skeleton data and the skin are left alone.
    for (size_t i = 0; i < _pathConstraints.size(); ++i) delete _pathConstraints[i];
    for (size_t i = 0; i < _transformConstraints.size(); ++i) delete _transformConstraints[i];
    for (size_t i = 0; i < _ikConstraints.size(); ++i) delete _ikConstraints[i];
    for (size_t i = 0; i < _slots.size(); ++i) delete _slots[i];
    for (size_t i = 0; i < _bones.size(); ++i) delete _bones[i];
}

float Skeleton::getScaleY() const { return Bone::isYDown() ? -_scaleY : _scaleY; }

bool Skeleton::skinHasConstraint(void* constraintData) {
    if (_skin == nullptr) return false;
    Vector<ConstraintData*>& constraints = _skin->getConstraints();
    // The match is by address after both sides became void pointers. It therefore relies on the
    // ConstraintData base lying at the very start of the derived constraint data objects.
    for (size_t i = 0; i < constraints.size(); ++i)
        if (static_cast<void*>(constraints[i]) == constraintData) return true;
    return false;
}

void Skeleton::updateCache() {
    _updateCache.clear();
    _updateCacheReset.clear();

    // A bone that needs a skin starts as sorted and inactive. sortBone returns at once for a
    // sorted bone and sortReset passes over an inactive one, so the bone stays out of the cache
    // unless the skin loop below switches it on.
    for (size_t i = 0; i < _bones.size(); ++i) {
        Bone* bone = _bones[i];
        bone->_sorted = bone->getData().isSkinRequired();
        bone->_active = !bone->_sorted;
    }
    if (_skin != nullptr) {
        Vector<BoneData*>& skinBones = _skin->getBones();
        for (size_t i = 0; i < skinBones.size(); ++i) {
            BoneData* data = skinBones[i];
            size_t index = static_cast<size_t>(data->getIndex());
            // A skin may list a bone that is not from this skeleton's data. Comparing the data
            // pointer as well as the index keeps such an entry from activating an unrelated bone
            // with the same number.
            if (data->getIndex() < 0 || index >= _bones.size() || &_bones[index]->getData() != data) continue;
            // The ancestors are activated too, even where they need a skin themselves, because a
            // bone's world transform is computed from its parent's.
            for (Bone* bone = _bones[index]; bone != nullptr; bone = bone->_parent) {
                bone->_sorted = false;
                bone->_active = true;
            }
        }
    }

    // Constraints in their order; IK before transform before path where the
    // order is shared, then by index. Orders need not be 0..n-1.
    struct Item {
        size_t order;
        // 0 is IK, 1 is transform and 2 is path. The value serves both as the tie-break in the
        // sort and as the choice of list below.
        int kind;
        size_t index;
    };
    Vector<Item> items;
    for (size_t i = 0; i < _ikConstraints.size(); ++i) items.add({_ikConstraints[i]->getData().getOrder(), 0, i});
    for (size_t i = 0; i < _transformConstraints.size(); ++i)
        items.add({_transformConstraints[i]->getData().getOrder(), 1, i});
    for (size_t i = 0; i < _pathConstraints.size(); ++i) items.add({_pathConstraints[i]->getData().getOrder(), 2, i});
    // Items were added by ascending index within a kind, and the stable sort keeps that for full
    // ties. With an IK and a path constraint of order 1 and a transform constraint of order 0, the
    // result is transform, IK, path.
    std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
        if (x.order != y.order) return x.order < y.order;
        return x.kind < y.kind;
    });
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.kind == 0) {
            sortIkConstraint(_ikConstraints[item.index]);
        } else if (item.kind == 1) {
            sortTransformConstraint(_transformConstraints[item.index]);
        } else {
            sortPathConstraint(_pathConstraints[item.index]);
        }
    }

    // Picks up the bones no constraint asked for and those sortReset cleared again. A bone can
    // therefore stand in the cache twice: once before a constraint that reads it and once after a
    // constraint that moved one of its ancestors.
    for (size_t i = 0; i < _bones.size(); ++i) sortBone(_bones[i]);
}

void Skeleton::sortIkConstraint(IkConstraint* constraint) {
    Bone* target = constraint->getTarget();
    Vector<Bone*>& constrained = constraint->getBones();
    // A constraint that needs a skin runs only while the current skin lists it. An inactive one
    // returns before it sorts any bones, so it has no influence on the order.
    bool active = target != nullptr && target->isActive() && constrained.size() > 0 &&
                  (!constraint->getData().isSkinRequired() || skinHasConstraint(&constraint->getData()));
    constraint->setActive(active);
    if (!active) return;

    sortBone(target);
    Bone* parent = constrained[0];
    sortBone(parent);
    // With two bones, the child need not have been updated when the constraint runs. If it is not
    // yet in the cache, its applied pose is filled from the local pose at the start of
    // updateWorldTransform, so the constraint does not read values from the previous frame.
    if (constrained.size() > 1) {
        Bone* child = constrained[constrained.size() - 1];
        if (!_updateCache.contains(child)) _updateCacheReset.add(child);
    }
    _updateCache.add(constraint);
    // Bones below the constrained parent must be computed after the constraint, so their flags are
    // cleared. The last constrained bone is then marked sorted again, which keeps sortBone from
    // appending it behind the constraint as an ordinary bone.
    sortReset(parent->getChildren());
    constrained[constrained.size() - 1]->_sorted = true;
}

void Skeleton::sortTransformConstraint(TransformConstraint* constraint) {
    Bone* target = constraint->getTarget();
    bool active = target != nullptr && target->isActive() &&
                  (!constraint->getData().isSkinRequired() || skinHasConstraint(&constraint->getData()));
    constraint->setActive(active);
    if (!active) return;

    sortBone(target);
    Vector<Bone*>& constrained = constraint->getBones();
    // A local constraint works on the applied local values, so it needs the parents sorted and the
    // bones' applied pose reset. Otherwise the constrained bones themselves have to be in the
    // cache first.
    if (constraint->getData().isLocal()) {
        for (size_t i = 0; i < constrained.size(); ++i) {
            Bone* child = constrained[i];
            if (child->_parent != nullptr) sortBone(child->_parent);
            if (!_updateCache.contains(child)) _updateCacheReset.add(child);
        }
    } else {
        for (size_t i = 0; i < constrained.size(); ++i) sortBone(constrained[i]);
    }
    _updateCache.add(constraint);
    for (size_t i = 0; i < constrained.size(); ++i) sortReset(constrained[i]->getChildren());
    // This is a loop of its own because a constrained bone may lie below another. With the child
    // listed before its parent, a single loop would mark the child and then clear it again while
    // resetting the parent's children.
    for (size_t i = 0; i < constrained.size(); ++i) constrained[i]->_sorted = true;
}

void Skeleton::sortPathConstraint(PathConstraint* constraint) {
    Slot* slot = constraint->getTarget();
    bool active = slot != nullptr && slot->getBone().isActive() &&
                  (!constraint->getData().isSkinRequired() || skinHasConstraint(&constraint->getData()));
    constraint->setActive(active);
    if (!active) return;

    size_t slotIndex = static_cast<size_t>(slot->getData().getIndex());
    Bone& slotBone = slot->getBone();
    // The path shown in the slot can change through setAttachment, which does not rebuild the
    // cache. So the bones of paths in this slot are sorted for the current, default and other
    // skins, and for the attachment shown now. Repeats cost little, as sortBone returns at once
    // for sorted bones.
    if (_skin != nullptr) sortPathConstraintAttachment(_skin, slotIndex, slotBone);
    Skin* defaultSkin = _data->getDefaultSkin();
    if (defaultSkin != nullptr && defaultSkin != _skin) sortPathConstraintAttachment(defaultSkin, slotIndex, slotBone);
    Vector<Skin*>& skins = _data->getSkins();
    for (size_t i = 0; i < skins.size(); ++i) sortPathConstraintAttachment(skins[i], slotIndex, slotBone);
    sortPathConstraintAttachment(slot->getAttachment(), slotBone);

    Vector<Bone*>& constrained = constraint->getBones();
    for (size_t i = 0; i < constrained.size(); ++i) sortBone(constrained[i]);
    _updateCache.add(constraint);
    for (size_t i = 0; i < constrained.size(); ++i) sortReset(constrained[i]->getChildren());
    for (size_t i = 0; i < constrained.size(); ++i) constrained[i]->_sorted = true;
}

void Skeleton::sortPathConstraintAttachment(Skin* skin, size_t slotIndex, Bone& slotBone) {
    // A skin's slot table can be shorter than the skeleton's slot list; a slot beyond it has no
    // entries.
    if (slotIndex >= skin->getSlotTableSize()) return;
    const Vector<Skin::Entry>& entries = skin->getEntries(slotIndex);
    for (size_t i = 0; i < entries.size(); ++i) sortPathConstraintAttachment(entries[i].attachment, slotBone);
}

void Skeleton::sortPathConstraintAttachment(Attachment* attachment, Bone& slotBone) {
    PathAttachment* path = dynamic_cast<PathAttachment*>(attachment);
    if (path == nullptr) return;
    Vector<size_t>& pathBones = path->getBones();
    // A path without a bones array is unweighted and moves with its slot's bone alone.
    if (pathBones.size() == 0) {
        sortBone(&slotBone);
        return;
    }
    // The array holds, per vertex, a count and then that many bone indices. For 2, 0, 3, 1, 5 the
    // loop sorts bones 0 and 3, then bone 5. A count that runs past the array is cut to its end.
    for (size_t i = 0; i < pathBones.size();) {
        size_t n = pathBones[i++];
        for (size_t end = n > pathBones.size() - i ? pathBones.size() : i + n; i < end; ++i)
            if (pathBones[i] < _bones.size()) sortBone(_bones[pathBones[i]]);
    }
}

// Appends the bone after its unsorted ancestors (parents first), without
// recursion: hierarchies from files can be deep.
void Skeleton::sortBone(Bone* bone) {
    if (bone->_sorted) return;
    _scratch.clear();
    // The chain is gathered from the bone upwards and appended backwards. If c hangs below b and b
    // below a, with a's parent already sorted, _scratch holds c, b, a and the cache receives a, b,
    // c.
    for (Bone* b = bone; b != nullptr && !b->_sorted; b = b->_parent) _scratch.add(b);
    for (size_t i = _scratch.size(); i-- > 0;) {
        _scratch[i]->_sorted = true;
        _updateCache.add(_scratch[i]);
    }
}

// Clears the sorted flag of active bones below a constraint, so they update
// after it; descends only through bones that were sorted.
void Skeleton::sortReset(Vector<Bone*>& bones) {
    Vector<Bone*> stack;
    // Pushed in reverse, so the bones come off the stack in list order.
    for (size_t i = bones.size(); i-- > 0;) stack.add(bones[i]);
    while (stack.size() > 0) {
        Bone* bone = stack[stack.size() - 1];
        stack.setSize(stack.size() - 1, nullptr);
        // An inactive bone keeps its sorted flag, which is what holds it out of the cache.
        if (!bone->_active) continue;
        if (bone->_sorted) {
            Vector<Bone*>& children = bone->getChildren();
            for (size_t i = children.size(); i-- > 0;) stack.add(children[i]);
        }
        bone->_sorted = false;
    }
}

void Skeleton::printUpdateCache() {
    for (size_t i = 0; i < _updateCache.size(); ++i) {
        Updatable* updatable = _updateCache[i];
        // A name without a buffer is printed as an empty string, since passing null to %s is
        // undefined.
        if (Bone* bone = dynamic_cast<Bone*>(updatable)) {
            std::printf("bone %s\n", bone->getData().getName().buffer() ? bone->getData().getName().buffer() : "");
        } else if (IkConstraint* ik = dynamic_cast<IkConstraint*>(updatable)) {
            std::printf("ik %s\n", ik->getData().getName().buffer() ? ik->getData().getName().buffer() : "");
        } else if (TransformConstraint* t = dynamic_cast<TransformConstraint*>(updatable)) {
            std::printf("transform %s\n", t->getData().getName().buffer() ? t->getData().getName().buffer() : "");
        } else if (PathConstraint* p = dynamic_cast<PathConstraint*>(updatable)) {
            std::printf("path %s\n", p->getData().getName().buffer() ? p->getData().getName().buffer() : "");
        }
    }
    std::fflush(stdout);
}

void Skeleton::updateWorldTransform() {
    // These copies must come before the loop over the cache: a constraint may read the applied
    // pose of such a bone before the bone's own update has run, or without one following.
    for (size_t i = 0; i < _updateCacheReset.size(); ++i) {
        Bone* bone = _updateCacheReset[i];
        bone->_ax = bone->_x;
        bone->_ay = bone->_y;
        bone->_arotation = bone->_rotation;
        bone->_ascaleX = bone->_scaleX;
        bone->_ascaleY = bone->_scaleY;
        bone->_ashearX = bone->_shearX;
        bone->_ashearY = bone->_shearY;
        bone->_appliedValid = true;
    }
    for (size_t i = 0; i < _updateCache.size(); ++i) _updateCache[i]->update();
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

// Despite the name, the mixes, modes and offsets that animations change on the constraints are
// restored here as well.
void Skeleton::setBonesToSetupPose() {
    for (size_t i = 0; i < _bones.size(); ++i) _bones[i]->setToSetupPose();
    for (size_t i = 0; i < _ikConstraints.size(); ++i) {
        IkConstraint* c = _ikConstraints[i];
        IkConstraintData& d = c->getData();
        c->setBendDirection(d.getBendDirection());
        c->setCompress(d.getCompress());
        c->setStretch(d.getStretch());
        c->setMix(d.getMix());
        c->setSoftness(d.getSoftness());
    }
    for (size_t i = 0; i < _transformConstraints.size(); ++i) {
        TransformConstraint* c = _transformConstraints[i];
        TransformConstraintData& d = c->getData();
        c->setRotateMix(d.getRotateMix());
        c->setTranslateMix(d.getTranslateMix());
        c->setScaleMix(d.getScaleMix());
        c->setShearMix(d.getShearMix());
    }
    for (size_t i = 0; i < _pathConstraints.size(); ++i) {
        PathConstraint* c = _pathConstraints[i];
        PathConstraintData& d = c->getData();
        c->setPosition(d.getPosition());
        c->setSpacing(d.getSpacing());
        c->setRotateMix(d.getRotateMix());
        c->setTranslateMix(d.getTranslateMix());
    }
}

void Skeleton::setSlotsToSetupPose() {
    // The slot pointers are put back in setup order, which undoes a reordering made through
    // getDrawOrder.
    _drawOrder.clear();
    for (size_t i = 0; i < _slots.size(); ++i) _drawOrder.add(_slots[i]);
    for (size_t i = 0; i < _slots.size(); ++i) _slots[i]->setToSetupPose();
}

Bone* Skeleton::findBone(const String& name) {
    // The name lookups here are linear scans in which the first match wins, so a duplicate name
    // further on is not reached.
    for (size_t i = 0; i < _bones.size(); ++i)
        if (_bones[i]->getData().getName() == name) return _bones[i];
    return nullptr;
}

int Skeleton::findBoneIndex(const String& name) {
    for (size_t i = 0; i < _bones.size(); ++i)
        if (_bones[i]->getData().getName() == name) return static_cast<int>(i);
    return -1;
}

Slot* Skeleton::findSlot(const String& name) {
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i]->getData().getName() == name) return _slots[i];
    return nullptr;
}

int Skeleton::findSlotIndex(const String& name) {
    for (size_t i = 0; i < _slots.size(); ++i)
        if (_slots[i]->getData().getName() == name) return static_cast<int>(i);
    return -1;
}

IkConstraint* Skeleton::findIkConstraint(const String& name) {
    for (size_t i = 0; i < _ikConstraints.size(); ++i)
        if (_ikConstraints[i]->getData().getName() == name) return _ikConstraints[i];
    return nullptr;
}

TransformConstraint* Skeleton::findTransformConstraint(const String& name) {
    for (size_t i = 0; i < _transformConstraints.size(); ++i)
        if (_transformConstraints[i]->getData().getName() == name) return _transformConstraints[i];
    return nullptr;
}

PathConstraint* Skeleton::findPathConstraint(const String& name) {
    for (size_t i = 0; i < _pathConstraints.size(); ++i)
        if (_pathConstraints[i]->getData().getName() == name) return _pathConstraints[i];
    return nullptr;
}

void Skeleton::setSkin(const String& skinName) {
    Skin* skin = _data->findSkin(skinName);
    if (skin != nullptr) setSkin(skin);
}

void Skeleton::setSkin(Skin* newSkin) {
    if (_skin == newSkin) return;
    if (newSkin != nullptr) {
        if (_skin != nullptr) {
            newSkin->attachAll(*this, *_skin);
        } else {
            // Slots are walked by index because a skin's entries are keyed by slot index and name.
            // A slot whose setup attachment the skin lacks keeps what it shows.
            for (size_t i = 0; i < _slots.size(); ++i) {
                Slot* slot = _slots[i];
                const String& name = slot->getData().getAttachmentName();
                if (!name.hasBuffer()) continue;
                Attachment* attachment = newSkin->getAttachment(i, name);
                if (attachment != nullptr) slot->setAttachment(attachment);
            }
        }
    }
    _skin = newSkin;
    // The skin decides which skin-required bones and constraints are active, so the order has to
    // be rebuilt, also when the skin is removed.
    updateCache();
}

Attachment* Skeleton::getAttachment(const String& slotName, const String& attachmentName) {
    return getAttachment(_data->findSlotIndex(slotName), attachmentName);
}

Attachment* Skeleton::getAttachment(int slotIndex, const String& attachmentName) {
    if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= _data->getSlots().size()) return nullptr;
    if (_skin != nullptr) {
        Attachment* attachment = _skin->getAttachment(static_cast<size_t>(slotIndex), attachmentName);
        if (attachment != nullptr) return attachment;
    }
    Skin* defaultSkin = _data->getDefaultSkin();
    if (defaultSkin != nullptr) return defaultSkin->getAttachment(static_cast<size_t>(slotIndex), attachmentName);
    return nullptr;
}

void Skeleton::setAttachment(const String& slotName, const String& attachmentName) {
    for (size_t i = 0; i < _slots.size(); ++i) {
        Slot* slot = _slots[i];
        if (slot->getData().getName() != slotName) continue;
        Attachment* attachment = nullptr;
        if (!attachmentName.isEmpty()) {
            attachment = getAttachment(static_cast<int>(i), attachmentName);
            // Returning here keeps the current attachment; falling through with null would clear
            // the slot, which is reserved for an empty name.
            if (attachment == nullptr) return;
        }
        slot->setAttachment(attachment);
        return;
    }
}

} // namespace spine
