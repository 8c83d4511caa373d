/*
 * Stores the keys that the timelines' apply methods read, and answers which properties an
 * animation drives. A timeline is sized once for its number of keys, then filled key by key
 * through setFrame, with the shape between two keys set separately on the curve timelines. Setters
 * ignore an index outside the timeline. Keys are not sorted here, so their times must be given in
 * ascending order. An Animation takes over finished timelines, collects their property ids once
 * and deletes the timelines at its end.
 */
#include "engine/spine/runtime/Timelines.h"

#include "engine/spine/runtime/Attachments.h"
#include "engine/spine/runtime/Event.h"
#include "engine/spine/runtime/MathUtil.h"

#include <algorithm>

namespace spine {

namespace {
// Packs the type above the low 24 bits and the index into them, so bone 5 has a different id under
// each type: type 3 and index 5 give 50331653. The mask keeps a negative or huge index from
// spilling into the type.
int propertyId(TimelineType type, int index) { return (static_cast<int>(type) << 24) + (index & 0xffffff); }

// Frame i of a flat frame list of `entries` floats per frame, or null when
// the index is past the frames.
float* frameAt(Vector<float>& frames, long long frameIndex, size_t entries) {
    // Dividing by entries counts whole keys, so a pointer that is returned has room for all floats
    // of its key. It points into the list and must not be kept across a resize.
    if (frameIndex < 0 || static_cast<unsigned long long>(frameIndex) >= frames.size() / entries) return nullptr;
    return frames.buffer() + static_cast<size_t>(frameIndex) * entries;
}
} // namespace

Timeline::~Timeline() = default;

CurveTimeline::CurveTimeline(size_t frameCount) {
    // Curves belong to the gaps between keys, so there is one fewer than there are keys. The test
    // also stops a count of 0 from wrapping in the subtraction.
    if (frameCount > 1) _curves.setSize((frameCount - 1) * BEZIER_SIZE, 0);
}

CurveTimeline::~CurveTimeline() = default;

// The last key has no curve, so its index is ignored like any other past the end. Samples of an
// earlier curve may stay behind the type; they are not read while the type is linear.
void CurveTimeline::setLinear(size_t frameIndex) {
    if (frameIndex >= _curves.size() / BEZIER_SIZE) return;
    _curves[frameIndex * BEZIER_SIZE] = LINEAR;
}

// Stepped holds the earlier key's value until the next key is reached.
void CurveTimeline::setStepped(size_t frameIndex) {
    if (frameIndex >= _curves.size() / BEZIER_SIZE) return;
    _curves[frameIndex * BEZIER_SIZE] = STEPPED;
}

// Samples a cubic curve from (0, 0) to (1, 1) with the given control points into x, y pairs, so
// that playback needs no cubic to be solved. The x of the control points should stay within 0 to
// 1, as the lookup expects rising x.
void CurveTimeline::setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2) {
    if (frameIndex >= _curves.size() / BEZIER_SIZE) return;
    // Ten samples at t = 0.1 .. 0.9 by forward differencing.
    float tmpx = (-cx1 * 2 + cx2) * 0.03f, tmpy = (-cy1 * 2 + cy2) * 0.03f;
    // First, second and third differences for a step of 0.1 in t. With control points at one third
    // and two thirds on the diagonal, the second and third come out as 0 and the first as 0.1,
    // which gives evenly spaced samples.
    float dddfx = ((cx1 - cx2) * 3 + 1) * 0.006f, dddfy = ((cy1 - cy2) * 3 + 1) * 0.006f;
    float ddfx = tmpx * 2 + dddfx, ddfy = tmpy * 2 + dddfy;
    float dfx = cx1 * 0.3f + tmpx + dddfx * 0.16666667f, dfy = cy1 * 0.3f + tmpy + dddfy * 0.16666667f;
    size_t i = frameIndex * BEZIER_SIZE;
    _curves[i++] = BEZIER;
    float x = dfx, y = dfy;
    // i has already moved past the type, so n is the end of this curve's block.
    for (size_t n = i + BEZIER_SIZE - 1; i < n; i += 2) {
        _curves[i] = x;
        _curves[i + 1] = y;
        // The order matters: each difference is raised by the next higher one before that one
        // changes itself. Swapping the lines would bend the curve.
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
}

// Turns the share of time between two keys into the share of value. An index without a curve gives
// 0, which leaves the earlier key's value in place.
float CurveTimeline::getCurvePercent(size_t frameIndex, float percent) {
    if (frameIndex >= _curves.size() / BEZIER_SIZE) return 0;
    percent = MathUtil::clamp(percent, 0.0f, 1.0f);
    // NaN is the one value unequal to itself. It becomes 0 so that it cannot spread into the pose.
    if (!(percent == percent)) percent = 0;
    size_t i = frameIndex * BEZIER_SIZE;
    float type = _curves[i];
    if (type == LINEAR) return percent;
    if (type == STEPPED) return 0;
    ++i;
    float x = 0;
    for (size_t start = i, n = i + BEZIER_SIZE - 1; i < n; i += 2) {
        x = _curves[i];
        // Takes the first sample at or beyond the percent and draws a straight line from the one
        // before it, or from (0, 0). Between (0.2, 0.1) and (0.4, 0.5), a percent of 0.3 gives
        // 0.3.
        if (x >= percent) {
            float prevX = i == start ? 0 : _curves[i - 2], prevY = i == start ? 0 : _curves[i - 1];
            // A first sample at x 0 would make the divisor below zero.
            if (x <= prevX) return _curves[i + 1];
            return prevY + (_curves[i + 1] - prevY) * (percent - prevX) / (x - prevX);
        }
    }
    // Beyond the last sample the line runs on to (1, 1). From (0.9, 0.8), a percent of 0.95 gives
    // 0.8 + 0.2 * 0.05 / 0.1 = 0.9.
    float y = _curves[i - 1];
    if (x >= 1) return y;
    return y + (1 - y) * (percent - x) / (1 - x);
}

// An index without a curve reads as linear, although getCurvePercent answers 0 for it.
float CurveTimeline::getCurveType(size_t frameIndex) {
    if (frameIndex >= _curves.size() / BEZIER_SIZE) return LINEAR;
    return _curves[frameIndex * BEZIER_SIZE];
}

// Frames lie in one flat list, ENTRIES floats per key with the time first. Until setFrame fills
// them, keys are zeros at time 0 and take part in apply as such.
RotateTimeline::RotateTimeline(size_t frameCount) : CurveTimeline(frameCount), _boneIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int RotateTimeline::getPropertyId() { return propertyId(TimelineType_Rotate, _boneIndex); }

void RotateTimeline::setFrame(int frameIndex, float time, float degrees) {
    float* f = frameAt(_frames, frameIndex, ENTRIES);
    if (f == nullptr) return;
    f[0] = time;
    f[1] = degrees;
}

TranslateTimeline::TranslateTimeline(size_t frameCount) : CurveTimeline(frameCount), _boneIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int TranslateTimeline::getPropertyId() { return propertyId(TimelineType_Translate, _boneIndex); }

void TranslateTimeline::setFrame(int frameIndex, float time, float x, float y) {
    float* f = frameAt(_frames, frameIndex, ENTRIES);
    if (f == nullptr) return;
    f[0] = time;
    f[1] = x;
    f[2] = y;
}

// Differs from the translate and shear ids of the same bone in the type part alone, so the three
// can be told apart.
int ScaleTimeline::getPropertyId() { return propertyId(TimelineType_Scale, _boneIndex); }

int ShearTimeline::getPropertyId() { return propertyId(TimelineType_Shear, _boneIndex); }

ColorTimeline::ColorTimeline(size_t frameCount) : CurveTimeline(frameCount), _slotIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int ColorTimeline::getPropertyId() { return propertyId(TimelineType_Color, _slotIndex); }

void ColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a) {
    float* f = frameAt(_frames, frameIndex, ENTRIES);
    if (f == nullptr) return;
    f[0] = time;
    f[1] = r;
    f[2] = g;
    f[3] = b;
    f[4] = a;
}

TwoColorTimeline::TwoColorTimeline(size_t frameCount) : CurveTimeline(frameCount), _slotIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int TwoColorTimeline::getPropertyId() { return propertyId(TimelineType_TwoColor, _slotIndex); }

// The dark colour has no alpha argument; its three parts follow the light colour's four.
void TwoColorTimeline::setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2,
                                float b2) {
    float* f = frameAt(_frames, frameIndex, ENTRIES);
    if (f == nullptr) return;
    f[0] = time;
    f[1] = r;
    f[2] = g;
    f[3] = b;
    f[4] = a;
    f[5] = r2;
    f[6] = g2;
    f[7] = b2;
}

AttachmentTimeline::AttachmentTimeline(size_t frameCount) : _slotIndex(0) {
    _frames.setSize(frameCount, 0);
    _attachmentNames.setSize(frameCount, String());
}

int AttachmentTimeline::getPropertyId() { return propertyId(TimelineType_Attachment, static_cast<int>(_slotIndex)); }

// Times and names are parallel lists of the same length, so the check on the time covers the name
// as well.
void AttachmentTimeline::setFrame(int frameIndex, float time, const String& attachmentName) {
    float* f = frameAt(_frames, frameIndex, 1);
    if (f == nullptr) return;
    f[0] = time;
    _attachmentNames[static_cast<size_t>(frameIndex)] = attachmentName;
}

DeformTimeline::DeformTimeline(size_t frameCount) : CurveTimeline(frameCount), _slotIndex(0), _attachment(nullptr) {
    _frames.setSize(frameCount, 0);
    _frameVertices.setSize(frameCount, Vector<float>());
}

// Gives back the hold taken in setAttachment.
DeformTimeline::~DeformTimeline() {
    if (_attachment != nullptr) _attachment->release();
}

void DeformTimeline::setAttachment(VertexAttachment* attachment) {
    if (attachment == _attachment) return;
    // The new attachment is held before the old one is released, so it cannot go away in between
    // if the old one was what kept it alive.
    if (attachment != nullptr) attachment->hold();
    VertexAttachment* previous = _attachment;
    _attachment = attachment;
    if (previous != nullptr) previous->release();
}

int DeformTimeline::getPropertyId() {
    // Slot and attachment together: one id per deformed attachment of a slot.
    int attachmentId = _attachment != nullptr ? _attachment->getId() : 0;
    // The slot takes bits 0 to 11, the attachment id bits 12 to 26, and the type the bits above.
    // Attachment 3 on slot 5 gives 12293 below the type. As the id depends on the attachment, set
    // that before building the Animation, which reads ids once.
    return (static_cast<int>(TimelineType_Deform) << 27) | ((attachmentId & 0x7fff) << 12) | (_slotIndex & 0xfff);
}

void DeformTimeline::setFrame(int frameIndex, float time, Vector<float>& vertices) {
    float* f = frameAt(_frames, frameIndex, 1);
    if (f == nullptr) return;
    f[0] = time;
    _frameVertices[static_cast<size_t>(frameIndex)] = vertices;
}

EventTimeline::EventTimeline(size_t frameCount) {
    _frames.setSize(frameCount, 0);
    _events.setSize(frameCount, nullptr);
}

// The timeline owns its events. Frames that were never set hold null, which delete accepts.
EventTimeline::~EventTimeline() {
    for (size_t i = 0; i < _events.size(); ++i) delete _events[i];
}

int EventTimeline::getPropertyId() { return propertyId(TimelineType_Event, 0); }

void EventTimeline::setFrame(size_t frameIndex, Event* event) {
    if (frameIndex >= _frames.size() || event == nullptr) return;
    // Setting the same event again just takes over its time. Without this test the call would be
    // refused below as a duplicate, and a changed time would not arrive.
    if (_events[frameIndex] == event) {
        _frames[frameIndex] = event->getTime();
        return;
    }
    // One owner per event: one held at another frame is not taken twice.
    if (_events.contains(event)) return;
    // The frame's former event is freed here, so pointers to it from an earlier apply become
    // invalid. An event turned down above is not taken over and stays with the caller.
    delete _events[frameIndex];
    _frames[frameIndex] = event->getTime();
    _events[frameIndex] = event;
}

DrawOrderTimeline::DrawOrderTimeline(size_t frameCount) {
    _frames.setSize(frameCount, 0);
    _drawOrders.setSize(frameCount, Vector<int>());
}

int DrawOrderTimeline::getPropertyId() { return propertyId(TimelineType_DrawOrder, 0); }

void DrawOrderTimeline::setFrame(size_t frameIndex, float time, Vector<int>& drawOrder) {
    if (frameIndex >= _frames.size()) return;
    // A key must name each slot once: one given twice would be drawn twice
    // and another not at all.
    Vector<bool> seen;
    seen.setSize(drawOrder.size(), false);
    for (size_t i = 0; i < drawOrder.size(); ++i) {
        int slot = drawOrder[i];
        // With as many entries as slots, all in range and none repeated, the list has to be a full
        // permutation: 2, 0, 1 passes and 0, 0, 2 does not. A refused list leaves the frame's old
        // time and order. An empty one passes and means the setup order.
        if (slot < 0 || static_cast<size_t>(slot) >= drawOrder.size() || seen[static_cast<size_t>(slot)]) return;
        seen[static_cast<size_t>(slot)] = true;
    }
    _frames[frameIndex] = time;
    _drawOrders[frameIndex] = drawOrder;
}

IkConstraintTimeline::IkConstraintTimeline(size_t frameCount) : CurveTimeline(frameCount), _ikConstraintIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int IkConstraintTimeline::getPropertyId() { return propertyId(TimelineType_IkConstraint, _ikConstraintIndex); }

void IkConstraintTimeline::setFrame(int frameIndex, float time, float mix, float softness, int bendDirection,
                                    bool compress, bool stretch) {
    float* f = frameAt(_frames, frameIndex, ENTRIES);
    if (f == nullptr) return;
    f[0] = time;
    f[1] = mix;
    f[2] = softness;
    // Stored as floats to share the flat list; apply casts the direction back and compares the
    // switches with 0.
    f[3] = static_cast<float>(bendDirection);
    f[4] = compress ? 1.0f : 0.0f;
    f[5] = stretch ? 1.0f : 0.0f;
}

TransformConstraintTimeline::TransformConstraintTimeline(size_t frameCount)
    : CurveTimeline(frameCount), _transformConstraintIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int TransformConstraintTimeline::getPropertyId() {
    return propertyId(TimelineType_TransformConstraint, _transformConstraintIndex);
}

void TransformConstraintTimeline::setFrame(size_t frameIndex, float time, float rotateMix, float translateMix,
                                           float scaleMix, float shearMix) {
    // Checks by hand because the index is unsigned, where the other constraint timelines use
    // frameAt. The limit is in keys, not floats.
    if (frameIndex >= _frames.size() / ENTRIES) return;
    float* f = _frames.buffer() + frameIndex * ENTRIES;
    f[0] = time;
    f[1] = rotateMix;
    f[2] = translateMix;
    f[3] = scaleMix;
    f[4] = shearMix;
}

PathConstraintPositionTimeline::PathConstraintPositionTimeline(size_t frameCount)
    : CurveTimeline(frameCount), _pathConstraintIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int PathConstraintPositionTimeline::getPropertyId() {
    return propertyId(TimelineType_PathConstraintPosition, _pathConstraintIndex);
}

void PathConstraintPositionTimeline::setFrame(int frameIndex, float time, float value) {
    float* f = frameAt(_frames, frameIndex, ENTRIES);
    if (f == nullptr) return;
    f[0] = time;
    f[1] = value;
}

// Carries its own type, so position and spacing of one path constraint count as separate
// properties.
int PathConstraintSpacingTimeline::getPropertyId() {
    return propertyId(TimelineType_PathConstraintSpacing, _pathConstraintIndex);
}

PathConstraintMixTimeline::PathConstraintMixTimeline(size_t frameCount)
    : CurveTimeline(frameCount), _pathConstraintIndex(0) {
    _frames.setSize(frameCount * ENTRIES, 0);
}

int PathConstraintMixTimeline::getPropertyId() {
    return propertyId(TimelineType_PathConstraintMix, _pathConstraintIndex);
}

void PathConstraintMixTimeline::setFrame(int frameIndex, float time, float rotateMix, float translateMix) {
    float* f = frameAt(_frames, frameIndex, ENTRIES);
    if (f == nullptr) return;
    f[0] = time;
    f[1] = rotateMix;
    f[2] = translateMix;
}

Animation::Animation(const String& name, Vector<Timeline*>& timelines, float duration)
    : _name(name), _timelines(timelines), _duration(duration) {
    // Ids are read once, so a bone, slot or attachment changed on a timeline later is not noticed
    // by hasTimeline. The pointers must not be null.
    for (size_t i = 0; i < _timelines.size(); ++i) _timelineIds.add(_timelines[i]->getPropertyId());
    // hasTimeline searches by halving and needs ascending ids.
    std::sort(_timelineIds.begin(), _timelineIds.end());
}

Animation::~Animation() {
    // Deleting the timelines here makes the animation their owner, so a timeline must not be given
    // to two animations.
    for (size_t i = 0; i < _timelines.size(); ++i) delete _timelines[i];
}

// Finds the first id not below the one asked for, then checks that it matches. Among 3, 7 and 9, a
// search for 7 stops at index 1 and succeeds, while 8 stops at 9 and fails. With no timelines lo
// equals the size, and the bound test prevents a read.
bool Animation::hasTimeline(int id) {
    size_t lo = 0, hi = _timelineIds.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (_timelineIds[mid] < id) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < _timelineIds.size() && _timelineIds[lo] == id;
}

} // namespace spine
