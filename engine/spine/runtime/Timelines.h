#pragma once

// Every timeline of an animation: its keys (frames), curves and target, and
// how it poses a skeleton at a time. Frame and curve setters refuse indices
// past their frames; apply checks its target index and reads only the frames
// there are (an empty timeline changes nothing).
#include "engine/spine/runtime/SpineObject.h"
#include "engine/spine/runtime/SpineString.h"
#include "engine/spine/runtime/Vector.h"

namespace spine {

class Event;
class Skeleton;
class VertexAttachment;

// How a timeline mixes its value into the pose (numbered as the track
// entries' mix blend), and whether an animation is mixing in or out.
enum MixBlend : unsigned { MixBlend_Setup = 0, MixBlend_First = 1, MixBlend_Replace = 2, MixBlend_Add = 3 };
enum MixDirection : unsigned { MixDirection_In = 0, MixDirection_Out = 1 };

// The kind part of a property id.
enum TimelineType {
    TimelineType_Rotate = 0,
    TimelineType_Translate,
    TimelineType_Scale,
    TimelineType_Shear,
    TimelineType_Attachment,
    TimelineType_Color,
    TimelineType_Deform,
    TimelineType_Event,
    TimelineType_DrawOrder,
    TimelineType_IkConstraint,
    TimelineType_TransformConstraint,
    TimelineType_PathConstraintPosition,
    TimelineType_PathConstraintSpacing,
    TimelineType_PathConstraintMix,
    TimelineType_TwoColor
};

class Timeline : public SpineObject {
public:
    ~Timeline() override;
    // The kind and target of what the timeline keys; equal ids key the same property.
    virtual int getPropertyId() = 0;
    // Poses the skeleton at time: alpha mixes the keyed value into the pose
    // as blend says. Event timelines add the events keyed in (lastTime, time]
    // to events (when given). A time that is not a number is before the
    // first key.
    virtual void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha,
                       MixBlend blend, MixDirection direction) = 0;
};

// Keys with a curve from each key to the next: linear, stepped or a Bezier
// sampled at ten points.
class CurveTimeline : public Timeline {
public:
    enum { LINEAR = 0, STEPPED = 1, BEZIER = 2, BEZIER_SIZE = 10 * 2 - 1 };

    explicit CurveTimeline(size_t frameCount);
    ~CurveTimeline() override;

    size_t getFrameCount() const { return _curves.size() / BEZIER_SIZE + 1; }
    void setLinear(size_t frameIndex);
    void setStepped(size_t frameIndex);
    // Handles (cx1, cy1) and (cx2, cy2) of a curve from (0, 0) to (1, 1).
    void setCurve(size_t frameIndex, float cx1, float cy1, float cx2, float cy2);
    // The curve's value at percent, clamped to 0..1.
    float getCurvePercent(size_t frameIndex, float percent);
    float getCurveType(size_t frameIndex);

protected:
    Vector<float> _curves;
};

class RotateTimeline : public CurveTimeline {
public:
    enum { ENTRIES = 2, PREV_TIME = -2, PREV_ROTATION = -1, ROTATION = 1 };
    explicit RotateTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, float degrees);
    int getBoneIndex() const { return _boneIndex; }
    void setBoneIndex(int v) { _boneIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _boneIndex;
    Vector<float> _frames; // time, degrees
};

class TranslateTimeline : public CurveTimeline {
public:
    enum { ENTRIES = 3, PREV_TIME = -3, PREV_X = -2, PREV_Y = -1, X = 1, Y = 2 };
    explicit TranslateTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, float x, float y);
    int getBoneIndex() const { return _boneIndex; }
    void setBoneIndex(int v) { _boneIndex = v; }
    Vector<float>& getFrames() { return _frames; }

protected:
    int _boneIndex;
    Vector<float> _frames; // time, x, y
};

class ScaleTimeline : public TranslateTimeline {
public:
    explicit ScaleTimeline(size_t frameCount) : TranslateTimeline(frameCount) {}
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
};

class ShearTimeline : public TranslateTimeline {
public:
    explicit ShearTimeline(size_t frameCount) : TranslateTimeline(frameCount) {}
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
};

class ColorTimeline : public CurveTimeline {
public:
    enum {
        ENTRIES = 5,
        PREV_TIME = -5,
        PREV_R = -4,
        PREV_G = -3,
        PREV_B = -2,
        PREV_A = -1,
        R = 1,
        G = 2,
        B = 3,
        A = 4
    };
    explicit ColorTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, float r, float g, float b, float a);
    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _slotIndex;
    Vector<float> _frames; // time, r, g, b, a
};

class TwoColorTimeline : public CurveTimeline {
public:
    enum { ENTRIES = 8 };
    explicit TwoColorTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, float r, float g, float b, float a, float r2, float g2, float b2);
    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _slotIndex;
    Vector<float> _frames; // time, r, g, b, a, dark r, g, b
};

class AttachmentTimeline : public Timeline {
public:
    explicit AttachmentTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    // A name without buffer clears the slot at that key.
    void setFrame(int frameIndex, float time, const String& attachmentName);
    size_t getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(size_t v) { _slotIndex = v; }
    Vector<float>& getFrames() { return _frames; }
    Vector<String>& getAttachmentNames() { return _attachmentNames; }
    size_t getFrameCount() const { return _frames.size(); }

private:
    size_t _slotIndex;
    Vector<float> _frames;
    Vector<String> _attachmentNames;
};

class DeformTimeline : public CurveTimeline {
public:
    explicit DeformTimeline(size_t frameCount);
    ~DeformTimeline() override;
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, Vector<float>& vertices);
    int getSlotIndex() const { return _slotIndex; }
    void setSlotIndex(int v) { _slotIndex = v; }
    // The attachment whose deform keys these are (compared with a slot
    // attachment's deform attachment); the timeline holds it.
    VertexAttachment* getAttachment() const { return _attachment; }
    void setAttachment(VertexAttachment* attachment);
    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<float>>& getVertices() { return _frameVertices; }

private:
    int _slotIndex;
    VertexAttachment* _attachment;
    Vector<float> _frames;
    Vector<Vector<float>> _frameVertices;
};

// One event per frame, the frame's time the event's. The timeline owns its events.
class EventTimeline : public Timeline {
public:
    explicit EventTimeline(size_t frameCount);
    ~EventTimeline() override;
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    // Takes the event; a replaced event is deleted. Null, or an event the
    // timeline already holds at another frame, changes nothing.
    void setFrame(size_t frameIndex, Event* event);
    size_t getFrameCount() const { return _frames.size(); }
    Vector<float>& getFrames() { return _frames; }
    Vector<Event*>& getEvents() { return _events; }

private:
    Vector<float> _frames;
    Vector<Event*> _events;
};

class DrawOrderTimeline : public Timeline {
public:
    explicit DrawOrderTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    // drawOrder[position] = setup slot index; empty means the setup order.
    void setFrame(size_t frameIndex, float time, Vector<int>& drawOrder);
    size_t getFrameCount() const { return _frames.size(); }
    Vector<float>& getFrames() { return _frames; }
    Vector<Vector<int>>& getDrawOrders() { return _drawOrders; }

private:
    Vector<float> _frames;
    Vector<Vector<int>> _drawOrders;
};

class IkConstraintTimeline : public CurveTimeline {
public:
    enum { ENTRIES = 6 };
    explicit IkConstraintTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, float mix, float softness, int bendDirection, bool compress,
                  bool stretch);
    int getIkConstraintIndex() const { return _ikConstraintIndex; }
    void setIkConstraintIndex(int v) { _ikConstraintIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _ikConstraintIndex;
    Vector<float> _frames; // time, mix, softness, bend direction, compress, stretch
};

class TransformConstraintTimeline : public CurveTimeline {
public:
    enum { ENTRIES = 5 };
    explicit TransformConstraintTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(size_t frameIndex, float time, float rotateMix, float translateMix, float scaleMix, float shearMix);
    int getTransformConstraintIndex() const { return _transformConstraintIndex; }
    void setTransformConstraintIndex(int v) { _transformConstraintIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _transformConstraintIndex;
    Vector<float> _frames; // time, rotate, translate, scale, shear mix
};

class PathConstraintPositionTimeline : public CurveTimeline {
public:
    enum { ENTRIES = 2 };
    explicit PathConstraintPositionTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, float value);
    int getPathConstraintIndex() const { return _pathConstraintIndex; }
    void setPathConstraintIndex(int v) { _pathConstraintIndex = v; }
    Vector<float>& getFrames() { return _frames; }

protected:
    int _pathConstraintIndex;
    Vector<float> _frames; // time, value
};

class PathConstraintSpacingTimeline : public PathConstraintPositionTimeline {
public:
    explicit PathConstraintSpacingTimeline(size_t frameCount) : PathConstraintPositionTimeline(frameCount) {}
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
};

class PathConstraintMixTimeline : public CurveTimeline {
public:
    enum { ENTRIES = 3 };
    explicit PathConstraintMixTimeline(size_t frameCount);
    int getPropertyId() override;
    void apply(Skeleton& skeleton, float lastTime, float time, Vector<Event*>* events, float alpha, MixBlend blend,
               MixDirection direction) override;
    void setFrame(int frameIndex, float time, float rotateMix, float translateMix);
    int getPathConstraintIndex() const { return _pathConstraintIndex; }
    void setPathConstraintIndex(int v) { _pathConstraintIndex = v; }
    Vector<float>& getFrames() { return _frames; }

private:
    int _pathConstraintIndex;
    Vector<float> _frames; // time, rotate mix, translate mix
};

class Animation : public SpineObject {
public:
    // Takes the timelines.
    Animation(const String& name, Vector<Timeline*>& timelines, float duration);
    ~Animation() override;

    const String& getName() const { return _name; }
    Vector<Timeline*>& getTimelines() { return _timelines; }
    // Whether a timeline of the animation keys that property id.
    bool hasTimeline(int id);
    float getDuration() const { return _duration; }
    void setDuration(float v) { _duration = v; }

    // Every timeline at time; a looping animation of non-zero duration wraps
    // both times into it first. A time that is not finite is 0, a last time
    // that is not finite is before the start.
    void apply(Skeleton& skeleton, float lastTime, float time, bool loop, Vector<Event*>* events, float alpha,
               MixBlend blend, MixDirection direction);

    // For frames of `entries` floats whose first keys lie at or before time
    // and whose last key lies after it: the index of the first frame after
    // time, from 1 to the frame count - 1 whatever the keys' order.
    static size_t search(const Vector<float>& frames, float time, size_t entries = 1);

private:
    String _name;
    Vector<Timeline*> _timelines;
    Vector<int> _timelineIds; // sorted
    float _duration;
};

} // namespace spine
