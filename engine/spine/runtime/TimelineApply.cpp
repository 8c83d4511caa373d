// How each timeline poses a skeleton, and Animation::apply. Targets are
// looked up by index and checked (scripts can set any index); frame lists
// are read only within their frames.
#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Bone.h"
#include "engine/spine/runtime/Constraints.h"
#include "engine/spine/runtime/Event.h"
#include "engine/spine/runtime/MathUtil.h"
#include "engine/spine/runtime/Skeleton.h"
#include "engine/spine/runtime/Slot.h"
#include "engine/spine/runtime/SlotData.h"
#include "engine/spine/runtime/Timelines.h"

#include <cfloat>

namespace spine {

namespace {

// Looks up an entry without trusting the index. The parameter is a long long, so int and size_t
// indices both fit, and a negative one is turned away before the cast to unsigned could make it
// huge. The result may also be null because the list holds null there, so callers test the pointer
// and not the index.
template <typename T>
T* itemAt(Vector<T*>& items, long long index) {
    if (index < 0 || static_cast<unsigned long long>(index) >= items.size()) return nullptr;
    return items[static_cast<size_t>(index)];
}

// Null stands for both a missing bone and an inactive one, so the bone timelines need a single
// test before they touch the pose.
Bone* activeBone(Skeleton& skeleton, long long index) {
    Bone* bone = itemAt(skeleton.getBones(), index);
    return bone != nullptr && bone->isActive() ? bone : nullptr;
}

// A slot has no active state of its own here: it counts as active when its bone is.
Slot* activeSlot(Skeleton& skeleton, long long index) {
    Slot* slot = itemAt(skeleton.getSlots(), index);
    return slot != nullptr && slot->getBone().isActive() ? slot : nullptr;
}

// Where a time falls among the keys of a curve timeline.
struct Place {
    enum Kind { Before, After, Between } kind;
    size_t at;     // offset of the key at or before the time
    // Usually 0 to 1, but a curve whose control points leave that range in y can push it below or
    // above, and the value then overshoots its keys.
    float percent; // towards the next key, through the curve (Between)
};

// Shared first step of the curve timelines. It needs at least one whole key in frames, since it
// reads the first time unchecked, which is why callers return early on an empty list. Before means
// no key has been reached, After that the last one holds, and Between that a following key exists
// to blend with.
Place locate(CurveTimeline& timeline, const Vector<float>& frames, size_t entries, float time) {
    size_t count = frames.size() / entries;
    // Written as a negated test so that a NaN time also counts as before the first key and never
    // reaches the search.
    if (!(time >= frames[0])) return {Place::Before, 0, 0};
    size_t last = (count - 1) * entries;
    if (time >= frames[last]) return {Place::After, last, 0};
    size_t next = Animation::search(frames, time, entries);
    // The search result is the first key later than the time, so the key to blend from is the one
    // before it. With keys at 0, 1 and 2 and time 1.5, next is 2, at is the offset of key 1, and
    // the raw fraction is (1.5 - 1) / (2 - 1) = 0.5. The divisor is positive because the earlier
    // key is at or before the time and the next one after it.
    size_t at = (next - 1) * entries;
    float t0 = frames[at];
    float percent = timeline.getCurvePercent(next - 1, (time - t0) / (frames[next * entries] - t0));
    return {Place::Between, at, percent};
}

// Value k of the keys around a place.
float keyed(const Vector<float>& frames, const Place& place, size_t entries, size_t k) {
    // Offset k counts from the start of a key, where 0 is the time. The following key is read
    // under Between alone, as after the last key there is none.
    float v = frames[place.at + k];
    if (place.kind != Place::Between) return v;
    return v + (frames[place.at + entries + k] - v) * place.percent;
}

// A plain value of constraint-like timelines: the setup value moves to the
// keyed one (setup blend) or the current value does.
void mixValue(float& current, float setup, float value, float alpha, MixBlend blend) {
    // With setup 1, value 0 and alpha 0.25, the setup blend gives 0.75 whatever the current value
    // was. The other blends, Add included, move the current value a quarter of the way to the key,
    // so Add does not accumulate here.
    if (blend == MixBlend_Setup) {
        current = setup + (value - setup) * alpha;
    } else {
        current += (value - current) * alpha;
    }
}

// Before the first key only setup and first blends act: back to setup.
bool resetBeforeFirst(float& current, float setup, float alpha, MixBlend blend) {
    // The setup blend ignores alpha and restores the setup value outright, while First fades
    // towards it. For Replace and Add the result is false and the value untouched, which tells the
    // caller to write nothing back.
    if (blend == MixBlend_Setup) {
        current = setup;
    } else if (blend == MixBlend_First) {
        current += (setup - current) * alpha;
    } else {
        return false;
    }
    return true;
}

void setupAttachment(Skeleton& skeleton, Slot& slot) {
    // A slot without an attachment name in its data is emptied, so an attachment left over from an
    // earlier pose does not stay visible.
    const String& name = slot.getData().getAttachmentName();
    slot.setAttachment(name.hasBuffer() ? skeleton.getAttachment(slot.getData().getIndex(), name) : nullptr);
}

} // namespace

// Binary search for the first key later than the time, returned as a key index and not a float
// offset. Callers must have ruled out an empty list, where the count minus one would wrap, and a
// time at or past the last key, where the last index would come back although that key is not
// later.
size_t Animation::search(const Vector<float>& frames, float time, size_t entries) {
    size_t low = 0, high = frames.size() / entries - 1;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        // Equal times move on to the right, so a time exactly on a key yields the key after it,
        // and of several keys at one time the last one becomes the starting key.
        if (frames[mid * entries] <= time) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    // Never returns 0, so callers can subtract one to reach the preceding key without wrapping.
    return low == 0 ? 1 : low;
}

void Animation::apply(Skeleton& skeleton, float lastTime, float time, bool loop, Vector<Event*>* events, float alpha,
                      MixBlend blend, MixDirection direction) {
    // Unusable times are replaced before the timelines see them. A lastTime of -1 lies before a
    // key at 0, so events at the very start can still fire.
    if (!MathUtil::isFinite(time)) time = 0;
    if (!MathUtil::isFinite(lastTime)) lastTime = -1;
    // The zero test keeps the modulo from dividing by zero; an animation without length is posed
    // at the time given.
    if (loop && _duration != 0 && MathUtil::isFinite(_duration)) {
        time = MathUtil::fmod(time, _duration);
        // Negative values are kept so that -1 still means nothing has played. After wrapping,
        // lastTime can exceed time: with duration 2, a step from 1.9 to 2.1 becomes 1.9 to 0.1,
        // which the event timeline takes as the loop starting over.
        if (lastTime > 0) lastTime = MathUtil::fmod(lastTime, _duration);
    }
    // Timelines write straight into the skeleton in list order, so a later one sees what earlier
    // ones set. A deform timeline, for example, checks the attachment its slot has at that moment.
    for (size_t i = 0; i < _timelines.size(); ++i)
        _timelines[i]->apply(skeleton, lastTime, time, events, alpha, blend, direction);
}

// Keys hold degrees relative to the setup rotation. The result is mixed along the shorter turn,
// apart from the reset before the first key and the setup and add blends past the last key.
void RotateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection) {
    if (_frames.size() == 0) return;
    Bone* bone = activeBone(skeleton, _boneIndex);
    if (bone == nullptr) return;
    float setup = bone->getData().getRotation();
    Place place = locate(*this, _frames, ENTRIES, time);
    if (place.kind == Place::Before) {
        float rotation = bone->getRotation();
        if (resetBeforeFirst(rotation, setup, alpha, blend)) bone->setRotation(rotation);
        return;
    }
    float r = _frames[place.at + ROTATION];
    if (place.kind == Place::Between) {
        // Interpolates along the shorter turn: from 350 to 10 the difference of -340 wraps to 20,
        // so half way gives 360 and not 180. The sum is not wrapped here; the mix below does that.
        r += MathUtil::wrapDegrees(_frames[place.at + ENTRIES + ROTATION] - r) * place.percent;
    } else if (blend == MixBlend_Setup || blend == MixBlend_Add) {
        // Past the last key the offset is taken as keyed, not the short way.
        bone->setRotation((blend == MixBlend_Setup ? setup : bone->getRotation()) + r * alpha);
        return;
    }
    // Reached between keys in all blends, and past the last key for First and Replace. At the last
    // key the branch above has already handled Setup and Add, so a key of 360 at alpha 0.5 turns
    // the bone by 180 there, where wrapping would give no turn.
    switch (blend) {
        case MixBlend_Setup: bone->setRotation(setup + MathUtil::wrapDegrees(r) * alpha); break;
        case MixBlend_First:
        case MixBlend_Replace:
            // First and Replace head for the absolute angle r + setup. With setup 10, key 20,
            // current rotation 0 and alpha 0.5, the target is 30 and the bone ends at 15.
            bone->setRotation(bone->getRotation() + MathUtil::wrapDegrees(r + setup - bone->getRotation()) * alpha);
            break;
        default: bone->setRotation(bone->getRotation() + MathUtil::wrapDegrees(r) * alpha); break;
    }
}

// Keys are offsets from the setup position, so a key of 0, 0 means the setup position and not the
// parent's origin.
void TranslateTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                              MixDirection) {
    if (_frames.size() == 0) return;
    Bone* bone = activeBone(skeleton, _boneIndex);
    if (bone == nullptr) return;
    BoneData& data = bone->getData();
    Place place = locate(*this, _frames, ENTRIES, time);
    float bx = bone->getX(), by = bone->getY();
    if (place.kind == Place::Before) {
        // Both calls get the same blend and so give the same answer; the && cannot leave one axis
        // reset and the other not. They work on local copies, and the bone is written once both
        // have succeeded.
        if (resetBeforeFirst(bx, data.getX(), alpha, blend) && resetBeforeFirst(by, data.getY(), alpha, blend)) {
            bone->setX(bx);
            bone->setY(by);
        }
        return;
    }
    float x = keyed(_frames, place, ENTRIES, X), y = keyed(_frames, place, ENTRIES, Y);
    // Setup starts from the data and forgets the current pose. First and Replace move the current
    // position towards setup plus key. Add puts the scaled offset on top of what is there: current
    // 5, key 4 and alpha 0.5 give 7.
    switch (blend) {
        case MixBlend_Setup:
            bone->setX(data.getX() + x * alpha);
            bone->setY(data.getY() + y * alpha);
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            bone->setX(bx + (data.getX() + x - bx) * alpha);
            bone->setY(by + (data.getY() + y - by) * alpha);
            break;
        default:
            bone->setX(bx + x * alpha);
            bone->setY(by + y * alpha);
            break;
    }
}

// Works as the translate timeline does, on the two shear values. They are mixed as plain numbers,
// without the wrapping that rotation gets.
void ShearTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection) {
    if (_frames.size() == 0) return;
    Bone* bone = activeBone(skeleton, _boneIndex);
    if (bone == nullptr) return;
    BoneData& data = bone->getData();
    Place place = locate(*this, _frames, ENTRIES, time);
    float bx = bone->getShearX(), by = bone->getShearY();
    if (place.kind == Place::Before) {
        if (resetBeforeFirst(bx, data.getShearX(), alpha, blend) &&
            resetBeforeFirst(by, data.getShearY(), alpha, blend)) {
            bone->setShearX(bx);
            bone->setShearY(by);
        }
        return;
    }
    float x = keyed(_frames, place, ENTRIES, X), y = keyed(_frames, place, ENTRIES, Y);
    // With setup 10, key 20, current 0 and alpha 0.5, Setup gives 20, First and Replace give 15,
    // and Add gives 10.
    switch (blend) {
        case MixBlend_Setup:
            bone->setShearX(data.getShearX() + x * alpha);
            bone->setShearY(data.getShearY() + y * alpha);
            break;
        case MixBlend_First:
        case MixBlend_Replace:
            bone->setShearX(bx + (data.getShearX() + x - bx) * alpha);
            bone->setShearY(by + (data.getShearY() + y - by) * alpha);
            break;
        default:
            bone->setShearX(bx + x * alpha);
            bone->setShearY(by + y * alpha);
            break;
    }
}

namespace {
// One scale axis: the keyed scale x (already times the setup scale) mixed
// into the current scale; under full alpha it is set (or added), otherwise
// the sign is kept from where the mix starts.
float mixScale(float current, float setup, float x, float alpha, MixBlend blend, MixDirection direction) {
    // Full alpha needs no care for signs, so x is taken with its own. For Add, the setup scale is
    // subtracted because x already contains it: a key of 1 gives x equal to setup and leaves the
    // current scale as it was.
    if (alpha == 1) return blend == MixBlend_Add ? current + x - setup : x;
    if (direction == MixDirection_Out) {
        // Mixing out keeps the sign of the starting scale and blends sizes, so a flipped key does
        // not pull the bone through zero. With setup 1, x -2 and alpha 0.5, the setup blend gives
        // 1 + (2 - 1) * 0.5 = 1.5.
        float base = blend == MixBlend_Setup ? setup : current;
        float from = blend == MixBlend_Add ? setup : base;
        return base + (MathUtil::abs(x) * MathUtil::sign(base) - from) * alpha;
    }
    switch (blend) {
        case MixBlend_Setup: {
            // Mixing in takes the sign of the keyed scale at once and blends the size from there.
            // The same setup 1, x -2 and alpha 0.5 give -1 + (-2 + 1) * 0.5 = -1.5.
            float base = MathUtil::abs(setup) * MathUtil::sign(x);
            return base + (x - base) * alpha;
        }
        case MixBlend_First:
        case MixBlend_Replace: {
            float base = MathUtil::abs(current) * MathUtil::sign(x);
            return base + (x - base) * alpha;
        }
        default: {
            // Add also takes the key's sign, then adds the part of x that goes beyond the setup
            // size. Current 1.5, setup 1, x -2 and alpha 0.5 give -1.5 + (-2 + 1) * 0.5 = -2.
            float sign = MathUtil::sign(x);
            return MathUtil::abs(current) * sign + (x - MathUtil::abs(setup) * sign) * alpha;
        }
    }
}
} // namespace

// Keys are factors on the setup scale, unlike the offsets of the translate and shear timelines.
// This is also the bone timeline that looks at the direction, because of how mixScale treats
// signs.
void ScaleTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection direction) {
    if (_frames.size() == 0) return;
    Bone* bone = activeBone(skeleton, _boneIndex);
    if (bone == nullptr) return;
    BoneData& data = bone->getData();
    Place place = locate(*this, _frames, ENTRIES, time);
    if (place.kind == Place::Before) {
        float sx = bone->getScaleX(), sy = bone->getScaleY();
        if (resetBeforeFirst(sx, data.getScaleX(), alpha, blend) &&
            resetBeforeFirst(sy, data.getScaleY(), alpha, blend)) {
            bone->setScaleX(sx);
            bone->setScaleY(sy);
        }
        return;
    }
    // Multiplied before mixing, as mixScale expects x to include the setup scale. A key of 1.5 on
    // a setup scale of 2 makes x 3.
    float x = keyed(_frames, place, ENTRIES, X) * data.getScaleX();
    float y = keyed(_frames, place, ENTRIES, Y) * data.getScaleY();
    bone->setScaleX(mixScale(bone->getScaleX(), data.getScaleX(), x, alpha, blend, direction));
    bone->setScaleY(mixScale(bone->getScaleY(), data.getScaleY(), y, alpha, blend, direction));
}

namespace {
// Light (and dark) colour keys: under full alpha they are set, otherwise
// mixed into the current colour (from setup under the setup blend).
void mixColor(Color& color, const Color& setup, float r, float g, float b, float a, float alpha, MixBlend blend) {
    // Applies to Add as well: at full alpha the keyed colour replaces the current one and is not
    // summed with it.
    if (alpha == 1) {
        color.set(r, g, b, a);
        return;
    }
    // The colour is first put back to setup so that the differences on the next line are measured
    // from there. Reversing the two steps would lose the keyed colour.
    if (blend == MixBlend_Setup) color.set(setup);
    color.add((r - color.r) * alpha, (g - color.g) * alpha, (b - color.b) * alpha, (a - color.a) * alpha);
}

// Changes the colour in place and has nothing to report back, unlike resetBeforeFirst. Replace and
// Add leave it as it is.
void colorBeforeFirst(Color& color, const Color& setup, float alpha, MixBlend blend, bool keepAlpha) {
    float a = color.a;
    if (blend == MixBlend_Setup) {
        color.set(setup);
    } else if (blend == MixBlend_First) {
        color.add((setup.r - color.r) * alpha, (setup.g - color.g) * alpha, (setup.b - color.b) * alpha,
                  (setup.a - color.a) * alpha);
    }
    // Undoes whatever the reset did to alpha, for the dark colour, whose alpha is not keyed.
    if (keepAlpha) color.a = a;
}
} // namespace

// Slot colours are reached by reference, so the helpers change the slot itself and no setter
// follows. Keys are full colours and not offsets from the setup colour.
void ColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                          MixDirection) {
    if (_frames.size() == 0) return;
    Slot* slot = activeSlot(skeleton, _slotIndex);
    if (slot == nullptr) return;
    Place place = locate(*this, _frames, ENTRIES, time);
    if (place.kind == Place::Before) {
        colorBeforeFirst(slot->getColor(), slot->getData().getColor(), alpha, blend, false);
        return;
    }
    mixColor(slot->getColor(), slot->getData().getColor(), keyed(_frames, place, ENTRIES, R),
             keyed(_frames, place, ENTRIES, G), keyed(_frames, place, ENTRIES, B), keyed(_frames, place, ENTRIES, A),
             alpha, blend);
}

// One key holds the light colour with alpha and then the dark colour without. Both are mixed with
// the same place and alpha, so they stay in step.
void TwoColorTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                             MixDirection) {
    if (_frames.size() == 0) return;
    Slot* slot = activeSlot(skeleton, _slotIndex);
    if (slot == nullptr) return;
    Color& light = slot->getColor();
    Color& dark = slot->getDarkColor();
    Place place = locate(*this, _frames, ENTRIES, time);
    if (place.kind == Place::Before) {
        colorBeforeFirst(light, slot->getData().getColor(), alpha, blend, false);
        colorBeforeFirst(dark, slot->getData().getDarkColor(), alpha, blend, true);
        return;
    }
    float values[ENTRIES];
    // Starts at 1 because entry 0 is the key's time; values[0] stays unset and is not read.
    for (size_t k = 1; k < ENTRIES; ++k) values[k] = keyed(_frames, place, ENTRIES, k);
    mixColor(light, slot->getData().getColor(), values[1], values[2], values[3], values[4], alpha, blend);
    // The dark colour has no alpha of its own to animate.
    mixColor(dark, slot->getData().getDarkColor(), values[5], values[6], values[7], dark.a, alpha, blend);
}

// An attachment cannot be blended, so alpha plays no part: the name at or before the time is shown
// in full.
void AttachmentTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                               MixDirection direction) {
    size_t count = _frames.size();
    if (count == 0) return;
    Slot* slot = activeSlot(skeleton, static_cast<long long>(_slotIndex));
    if (slot == nullptr) return;
    // While mixing out the keys are not consulted. A setup blend goes back to the slot's setup
    // attachment, and other blends leave the current one for whatever else poses the slot.
    if (direction == MixDirection_Out) {
        if (blend == MixBlend_Setup) setupAttachment(skeleton, *slot);
        return;
    }
    if (!(time >= _frames[0])) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) setupAttachment(skeleton, *slot);
        return;
    }
    // The last key holds from its time on. It is tested first because the search cannot report a
    // position past it, and so would pick the key before.
    size_t key = time >= _frames[count - 1] ? count - 1 : Animation::search(_frames, time) - 1;
    // A key without a name is a real key: it hides the attachment.
    const String& name = _attachmentNames[key];
    slot->setAttachment(name.hasBuffer() ? skeleton.getAttachment(static_cast<int>(_slotIndex), name) : nullptr);
}

// Mixes per-vertex values into the slot's deform list. An empty list means the slot is undeformed,
// and the result depends on which attachment the slot shows when this runs.
void DeformTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                           MixDirection) {
    size_t count = _frames.size();
    if (count == 0) return;
    Slot* slot = activeSlot(skeleton, _slotIndex);
    if (slot == nullptr) return;
    VertexAttachment* attachment = dynamic_cast<VertexAttachment*>(slot->getAttachment());
    // Keys fit one particular vertex attachment. If the slot shows something unrelated, its deform
    // is left alone, as the values would be applied to the wrong vertices. An attachment naming
    // this one as its deform attachment accepts the keys too.
    if (attachment == nullptr || attachment->getDeformAttachment() != _attachment) return;

    // Weighted attachments keep an offset per bone influence (setup 0),
    // unweighted ones a position per vertex (setup the vertices). The
    // attachment sets the length; keys of another length (set from code)
    // read as setup where they are short.
    bool weighted = attachment->getBones().size() != 0;
    const Vector<float>& setup = attachment->getVertices();
    // Weighted vertices take three floats per bone influence, of which two are deformed: 12 floats
    // make a deform length of 8.
    size_t length = weighted ? setup.size() / 3 * 2 : setup.size();
    auto setupAt = [&](size_t k) { return weighted ? 0.0f : setup[k]; };
    auto keyAt = [&](const Vector<float>& key, size_t k) { return k < key.size() ? key[k] : setupAt(k); };

    Vector<float>& deform = slot->getDeform();
    // An empty list has no earlier deform to mix from, so the blend starts from setup. This also
    // means the zeros filled in further down are not read as if they were a pose.
    if (deform.size() == 0) blend = MixBlend_Setup;
    if (!(time >= _frames[0])) {
        // Clearing stands for the setup shape, so a complete reset needs no values. A partial fade
        // under First has to keep the list and move its values.
        if (blend == MixBlend_Setup || (blend == MixBlend_First && alpha == 1)) {
            deform.clear();
        } else if (blend == MixBlend_First) {
            deform.setSize(length, 0);
            for (size_t k = 0; k < length; ++k) deform[k] += (setupAt(k) - deform[k]) * alpha;
        }
        return;
    }
    deform.setSize(length, 0);

    const Vector<float>* from;
    const Vector<float>* to = nullptr;
    float percent = 0;
    if (time >= _frames[count - 1]) {
        from = &_frameVertices[count - 1];
    } else {
        // Neighbouring keys are searched by time alone, as the vertex lists are kept apart from
        // the times, one list per key.
        size_t next = Animation::search(_frames, time);
        from = &_frameVertices[next - 1];
        to = &_frameVertices[next];
        float t0 = _frames[next - 1];
        percent = getCurvePercent(next - 1, (time - t0) / (_frames[next] - t0));
    }
    for (size_t k = 0; k < length; ++k) {
        float v = keyAt(*from, k);
        if (to != nullptr) v += (keyAt(*to, k) - v) * percent;
        float s = setupAt(k);
        // At full alpha the key replaces the deform, except under Add. There the setup value is
        // subtracted first, since unweighted keys hold positions: current 12, key 15 and setup 10
        // give 17. For weighted ones setup is 0 and the key is added whole.
        if (alpha == 1) {
            deform[k] = blend == MixBlend_Add ? deform[k] + v - s : v;
            continue;
        }
        switch (blend) {
            // With setup 10, key 14 and alpha 0.5 this gives 12. The add blend below would instead
            // put the scaled offset of 2 on the current value.
            case MixBlend_Setup: deform[k] = s + (v - s) * alpha; break;
            case MixBlend_First:
            case MixBlend_Replace: deform[k] += (v - deform[k]) * alpha; break;
            default: deform[k] += (v - s) * alpha; break;
        }
    }
}

namespace {
// Events keyed in (after, upTo]; none when `after` is not before the last key.
void fireEvents(const Vector<float>& frames, Vector<Event*>& keyed, float after, float upTo, Vector<Event*>& events) {
    size_t count = frames.size();
    // Besides ending early, this keeps the search within its terms: past this line a key later
    // than `after` exists.
    if (!(after < frames[count - 1])) return;
    // The search skips keys at exactly `after`. They fired in the step that ended there, so an
    // event is not reported twice in consecutive steps.
    size_t i = after < frames[0] ? 0 : Animation::search(frames, after);
    // Keys at one time fire together, in frame order. Frames without an event are skipped. The
    // pointers handed out still belong to the timeline, which deletes them in its destructor, so
    // the list must not free them.
    for (; i < count && frames[i] <= upTo; ++i)
        if (keyed[i] != nullptr) events.add(keyed[i]);
}
} // namespace

// Does not touch the skeleton and ignores alpha, blend and direction: it reports the keys passed
// since lastTime. Without a list to fill there is nothing to do.
void EventTimeline::apply(Skeleton&, float lastTime, float time, Vector<Event*>* events, float, MixBlend,
                          MixDirection) {
    if (events == nullptr || _frames.size() == 0) return;
    // With lastTime 1.9 and time 0.1, keys after 1.9 fire first and then those up to 0.1, so
    // events arrive in playing order. The -1 lets a key at time 0 take part in the second call.
    // Any step backwards is read this way.
    if (lastTime > time) {
        // Wrapped: the rest of the loop, then from its start.
        fireEvents(_frames, _events, lastTime, FLT_MAX, *events);
        lastTime = -1;
    }
    fireEvents(_frames, _events, lastTime, time, *events);
}

// Rearranges the skeleton's draw order without changing its slot list, which stays the setup
// order. As with attachments there is no blending, so alpha is ignored.
void DrawOrderTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float, MixBlend blend,
                              MixDirection direction) {
    size_t count = _frames.size();
    if (count == 0) return;
    Vector<Slot*>& drawOrder = skeleton.getDrawOrder();
    Vector<Slot*>& slots = skeleton.getSlots();
    auto setupOrder = [&]() {
        drawOrder.clear();
        drawOrder.addAll(slots);
    };
    // Mixing out restores the setup order under a setup blend and otherwise keeps the order as it
    // stands.
    if (direction == MixDirection_Out) {
        if (blend == MixBlend_Setup) setupOrder();
        return;
    }
    if (!(time >= _frames[0])) {
        if (blend == MixBlend_Setup || blend == MixBlend_First) setupOrder();
        return;
    }
    size_t key = time >= _frames[count - 1] ? count - 1 : Animation::search(_frames, time) - 1;
    const Vector<int>& order = _drawOrders[key];
    // An empty key stands for the setup order.
    if (order.size() == 0) {
        setupOrder();
        return;
    }
    // A key that does not fit the skeleton's slots (set from code) is passed over.
    if (order.size() != slots.size()) return;
    // Indices are checked before the first write, so a bad key leaves the old order whole and not
    // half replaced.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] < 0 || static_cast<size_t>(order[i]) >= slots.size()) return;
    // The loop below assigns by index, so the draw order must already have one entry per slot.
    if (drawOrder.size() != slots.size()) setupOrder();
    // Reads from the slot list and not from the current draw order, so keys do not build on each
    // other. An order of 2, 0, 1 puts slot 2 at position 0.
    for (size_t i = 0; i < order.size(); ++i) drawOrder[i] = slots[static_cast<size_t>(order[i])];
}

// Mix and softness are blended between keys, while the bend direction and the two switches jump
// from key to key. Entries 1 to 5 of a key are read in the order setFrame stores them.
void IkConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha, MixBlend blend,
                                 MixDirection direction) {
    if (_frames.size() == 0) return;
    IkConstraint* constraint = itemAt(skeleton.getIkConstraints(), _ikConstraintIndex);
    if (constraint == nullptr || !constraint->isActive()) return;
    IkConstraintData& data = constraint->getData();
    auto flagsFromData = [&]() {
        constraint->setBendDirection(data.getBendDirection());
        constraint->setCompress(data.getCompress());
        constraint->setStretch(data.getStretch());
    };
    Place place = locate(*this, _frames, ENTRIES, time);
    float mix = constraint->getMix(), softness = constraint->getSoftness();
    if (place.kind == Place::Before) {
        // Under First the numbers fade by alpha, but the flags go back to the data at once, having
        // no values in between.
        if (resetBeforeFirst(mix, data.getMix(), alpha, blend) &&
            resetBeforeFirst(softness, data.getSoftness(), alpha, blend)) {
            constraint->setMix(mix);
            constraint->setSoftness(softness);
            flagsFromData();
        }
        return;
    }
    mixValue(mix, data.getMix(), keyed(_frames, place, ENTRIES, 1), alpha, blend);
    mixValue(softness, data.getSoftness(), keyed(_frames, place, ENTRIES, 2), alpha, blend);
    constraint->setMix(mix);
    constraint->setSoftness(softness);
    // The flags are stepped: the key at or before the time holds them.
    if (direction == MixDirection_In) {
        // Limited before the cast, because a float outside the range of int cannot be converted to
        // one.
        constraint->setBendDirection(static_cast<int>(MathUtil::clamp(_frames[place.at + 3], -1.0f, 1.0f)));
        constraint->setCompress(_frames[place.at + 4] != 0);
        constraint->setStretch(_frames[place.at + 5] != 0);
    } else if (blend == MixBlend_Setup) {
        flagsFromData();
    }
}

void TransformConstraintTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                        MixBlend blend, MixDirection) {
    if (_frames.size() == 0) return;
    TransformConstraint* constraint = itemAt(skeleton.getTransformConstraints(), _transformConstraintIndex);
    if (constraint == nullptr || !constraint->isActive()) return;
    TransformConstraintData& data = constraint->getData();
    // The order of the four mixes matches both the setup array and entries 1 to 4 of a key, so one
    // loop index serves all three. The setters at the end rely on it as well.
    float mixes[4] = {constraint->getRotateMix(), constraint->getTranslateMix(), constraint->getScaleMix(),
                      constraint->getShearMix()};
    const float setup[4] = {data.getRotateMix(), data.getTranslateMix(), data.getScaleMix(), data.getShearMix()};
    Place place = locate(*this, _frames, ENTRIES, time);
    for (size_t k = 0; k < 4; ++k) {
        if (place.kind == Place::Before) {
            // The answer depends on the blend alone, so this return happens on the first round,
            // before a setter has run.
            if (!resetBeforeFirst(mixes[k], setup[k], alpha, blend)) return;
        } else {
            mixValue(mixes[k], setup[k], keyed(_frames, place, ENTRIES, k + 1), alpha, blend);
        }
    }
    constraint->setRotateMix(mixes[0]);
    constraint->setTranslateMix(mixes[1]);
    constraint->setScaleMix(mixes[2]);
    constraint->setShearMix(mixes[3]);
}

namespace {

// One keyed value of a path constraint (its position or its spacing) with
// the value in its data as the setup.
void applyPathValue(CurveTimeline& timeline, const Vector<float>& frames, size_t entries, PathConstraint* constraint,
                    float time, float alpha, MixBlend blend, float (PathConstraint::*get)() const,
                    void (PathConstraint::*set)(float), float (PathConstraintData::*setupOf)() const) {
    // The getter, setter and setup getter come in as member pointers, so position and spacing
    // share this code. The null test belongs here because callers pass the result of itemAt
    // unchecked.
    if (frames.size() == 0 || constraint == nullptr || !constraint->isActive()) return;
    float value = (constraint->*get)();
    float setup = (constraint->getData().*setupOf)();
    Place place = locate(timeline, frames, entries, time);
    if (place.kind == Place::Before) {
        if (resetBeforeFirst(value, setup, alpha, blend)) (constraint->*set)(value);
        return;
    }
    // The value sits at entry 1, after the time, and mixes like the constraint mixes: even under
    // Add it moves towards the key.
    mixValue(value, setup, keyed(frames, place, entries, 1), alpha, blend);
    (constraint->*set)(value);
}

} // namespace

// Keys are absolute positions and not offsets from the position in the data, which serves as the
// setup value.
void PathConstraintPositionTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                           MixBlend blend, MixDirection) {
    applyPathValue(*this, _frames, ENTRIES, itemAt(skeleton.getPathConstraints(), _pathConstraintIndex), time, alpha,
                   blend, &PathConstraint::getPosition, &PathConstraint::setPosition, &PathConstraintData::getPosition);
}

// Same path as the position timeline, with the spacing accessors passed in.
void PathConstraintSpacingTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                          MixBlend blend, MixDirection) {
    applyPathValue(*this, _frames, ENTRIES, itemAt(skeleton.getPathConstraints(), _pathConstraintIndex), time, alpha,
                   blend, &PathConstraint::getSpacing, &PathConstraint::setSpacing, &PathConstraintData::getSpacing);
}

// Handles two values per key, so it does not go through applyPathValue, but it follows the same
// steps.
void PathConstraintMixTimeline::apply(Skeleton& skeleton, float, float time, Vector<Event*>*, float alpha,
                                      MixBlend blend, MixDirection) {
    if (_frames.size() == 0) return;
    PathConstraint* constraint = itemAt(skeleton.getPathConstraints(), _pathConstraintIndex);
    if (constraint == nullptr || !constraint->isActive()) return;
    PathConstraintData& data = constraint->getData();
    float rotate = constraint->getRotateMix(), translate = constraint->getTranslateMix();
    Place place = locate(*this, _frames, ENTRIES, time);
    if (place.kind == Place::Before) {
        // As the blend decides the answer for both mixes, they are reset together or not at all.
        if (resetBeforeFirst(rotate, data.getRotateMix(), alpha, blend) &&
            resetBeforeFirst(translate, data.getTranslateMix(), alpha, blend)) {
            constraint->setRotateMix(rotate);
            constraint->setTranslateMix(translate);
        }
        return;
    }
    // With a current mix of 0.2, a key of 1 and alpha 0.5, Replace gives 0.6.
    mixValue(rotate, data.getRotateMix(), keyed(_frames, place, ENTRIES, 1), alpha, blend);
    mixValue(translate, data.getTranslateMix(), keyed(_frames, place, ENTRIES, 2), alpha, blend);
    constraint->setRotateMix(rotate);
    constraint->setTranslateMix(translate);
}

} // namespace spine
