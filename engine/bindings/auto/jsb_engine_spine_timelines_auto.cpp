// Timelines: the rows of their "spine" classes (the class list and
// registration are in jsb_engine_spine_auto.cpp).
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"

#include <cstdint>
#include <type_traits>

JSB_SHARED_CLASS_ROWS(engine_spine, Timeline, spine::Timeline)
JSB_SHARED_CLASS_ROWS(engine_spine, CurveTimeline, spine::CurveTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, AttachmentTimeline, spine::AttachmentTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, ColorTimeline, spine::ColorTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, TwoColorTimeline, spine::TwoColorTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, DeformTimeline, spine::DeformTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, DrawOrderTimeline, spine::DrawOrderTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, EventTimeline, spine::EventTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, IkConstraintTimeline, spine::IkConstraintTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, TransformConstraintTimeline, spine::TransformConstraintTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintMixTimeline, spine::PathConstraintMixTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintPositionTimeline, spine::PathConstraintPositionTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, PathConstraintSpacingTimeline, spine::PathConstraintSpacingTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, RotateTimeline, spine::RotateTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, TranslateTimeline, spine::TranslateTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, ScaleTimeline, spine::ScaleTimeline)
JSB_SHARED_CLASS_ROWS(engine_spine, ShearTimeline, spine::ShearTimeline)

using jsb::SpineSize;
using spine::AttachmentTimeline;
using spine::ColorTimeline;
using spine::CurveTimeline;
using spine::DeformTimeline;
using spine::DrawOrderTimeline;
using spine::EventTimeline;
using spine::IkConstraintTimeline;
using spine::PathConstraintPositionTimeline;
using spine::RotateTimeline;
using spine::Timeline;
using spine::TransformConstraintTimeline;
using spine::TranslateTimeline;
using spine::TwoColorTimeline;

namespace {

// The frames a setter may name: those of the timeline's own frame list.
template <typename T>
size_t framesOf(T* timeline) {
    return timeline->getFrames().size() / T::ENTRIES;
}
size_t attachmentFramesOf(AttachmentTimeline* timeline) { return timeline->getFrameCount(); }
// One curve runs from each frame to the next: none from the last.
size_t curvesOf(CurveTimeline* timeline) { return timeline->getFrameCount() - 1; }

// A frame index the runtime takes as an int comes as an int (booleans are 0
// and 1); one it takes as a size comes as a size (numbers from 0 only).
template <typename I>
struct ScriptIndex {
    using Type = int32_t;
};
template <>
struct ScriptIndex<size_t> {
    using Type = SpineSize;
};

// A call whose first argument names a frame or a curve of the timeline: an
// index past them is refused (reported like an argument that does not
// convert) before the runtime is reached, so nothing is written.
template <typename T, typename R, typename I, typename... A>
auto inRange(size_t (*count)(T*), R (T::*fn)(I, A...)) {
    using Result = std::conditional_t<std::is_void<R>::value, se::Value, R>;
    return [count, fn](T* timeline, typename ScriptIndex<I>::Type index, A... args) -> jsb::Verdict<Result> {
        jsb::Verdict<Result> verdict;
        const int64_t i = static_cast<int64_t>(index);
        if (i < 0 || static_cast<uint64_t>(i) >= count(timeline)) {
            verdict.refused = 1;
        } else if constexpr (std::is_void<R>::value) {
            (timeline->*fn)(static_cast<I>(index), args...);
        } else {
            verdict.value = (timeline->*fn)(static_cast<I>(index), args...);
        }
        return verdict;
    };
}

// Counts and indices the runtime keeps as sizes reach scripts as their low
// 32 bits.
template <typename T>
auto low32(size_t (T::*fn)() const) {
    return [fn](T* object) { return static_cast<uint32_t>((object->*fn)()); };
}

// Every event scripts can reach sits in a frame of the timeline that owns
// it (the runtime makes events for timelines only): giving one to another
// frame would give it two owners. Only the event already at that frame is
// taken (which keys the frame at its time again); null is refused.
uint32_t notTheFramesEvent(EventTimeline* timeline, SpineSize frame, spine::Event* event) {
    if (event == nullptr || frame >= timeline->getFrameCount()) return 1;
    return timeline->getEvents()[frame] == event ? 0 : 1;
}

jsb::Verdict<se::Value> setEventFrame(EventTimeline* timeline, SpineSize frame, spine::Event* event) {
    jsb::Verdict<se::Value> verdict;
    verdict.refused = notTheFramesEvent(timeline, frame, event);
    if (verdict.refused == 0) timeline->setFrame(frame, event);
    return verdict;
}

} // namespace

// Every timeline answers the property id of its own kind, whichever class's
// row the script reaches.

// ---- Timeline, AttachmentTimeline
JSB_MEMBER(engine_spine, Timeline, getPropertyId)

JSB_METHOD(engine_spine, AttachmentTimeline, "getAttachmentNames", getAttachmentNames,
           &AttachmentTimeline::getAttachmentNames)
JSB_METHOD(engine_spine, AttachmentTimeline, "setSlotIndex", setSlotIndex,
           [](AttachmentTimeline* t, SpineSize index) { t->setSlotIndex(index); })
JSB_MEMBER(engine_spine, AttachmentTimeline, getPropertyId)
JSB_METHOD(engine_spine, AttachmentTimeline, "setFrame", setFrame,
           inRange(&attachmentFramesOf, &AttachmentTimeline::setFrame))
JSB_METHOD(engine_spine, AttachmentTimeline, "getSlotIndex", getSlotIndex, low32(&AttachmentTimeline::getSlotIndex))
JSB_METHOD(engine_spine, AttachmentTimeline, "getFrameCount", getFrameCount, low32(&AttachmentTimeline::getFrameCount))
JSB_METHOD(engine_spine, AttachmentTimeline, "getFrames", getFrames, &AttachmentTimeline::getFrames)

// ---- CurveTimeline
JSB_METHOD(engine_spine, CurveTimeline, "setCurve", setCurve, inRange(&curvesOf, &CurveTimeline::setCurve))
JSB_MEMBER(engine_spine, CurveTimeline, getPropertyId)
JSB_METHOD(engine_spine, CurveTimeline, "setLinear", setLinear, inRange(&curvesOf, &CurveTimeline::setLinear))
JSB_METHOD(engine_spine, CurveTimeline, "getFrameCount", getFrameCount, low32(&CurveTimeline::getFrameCount))
JSB_METHOD(engine_spine, CurveTimeline, "setStepped", setStepped, inRange(&curvesOf, &CurveTimeline::setStepped))
JSB_METHOD(engine_spine, CurveTimeline, "getCurvePercent", getCurvePercent,
           inRange(&curvesOf, &CurveTimeline::getCurvePercent))
JSB_METHOD(engine_spine, CurveTimeline, "getCurveType", getCurveType, inRange(&curvesOf, &CurveTimeline::getCurveType))

// ---- ColorTimeline, TwoColorTimeline
JSB_METHOD(engine_spine, ColorTimeline, "setSlotIndex", setSlotIndex, &ColorTimeline::setSlotIndex)
JSB_MEMBER(engine_spine, ColorTimeline, getPropertyId)
JSB_METHOD(engine_spine, ColorTimeline, "setFrame", setFrame,
           inRange(&framesOf<ColorTimeline>, &ColorTimeline::setFrame))
JSB_METHOD(engine_spine, ColorTimeline, "getSlotIndex", getSlotIndex, &ColorTimeline::getSlotIndex)
JSB_METHOD(engine_spine, ColorTimeline, "getFrames", getFrames, &ColorTimeline::getFrames)

JSB_METHOD(engine_spine, TwoColorTimeline, "setSlotIndex", setSlotIndex, &TwoColorTimeline::setSlotIndex)
JSB_MEMBER(engine_spine, TwoColorTimeline, getPropertyId)
JSB_METHOD(engine_spine, TwoColorTimeline, "setFrame", setFrame,
           inRange(&framesOf<TwoColorTimeline>, &TwoColorTimeline::setFrame))
JSB_METHOD(engine_spine, TwoColorTimeline, "getSlotIndex", getSlotIndex, &TwoColorTimeline::getSlotIndex)

// ---- DeformTimeline: null clears the attachment it deforms.
JSB_METHOD(engine_spine, DeformTimeline, "setSlotIndex", setSlotIndex, &DeformTimeline::setSlotIndex)
JSB_MEMBER(engine_spine, DeformTimeline, getPropertyId)
JSB_METHOD(engine_spine, DeformTimeline, "getSlotIndex", getSlotIndex, &DeformTimeline::getSlotIndex)
JSB_METHOD(engine_spine, DeformTimeline, "getAttachment", getAttachment, &DeformTimeline::getAttachment)
JSB_METHOD(engine_spine, DeformTimeline, "setAttachment", setAttachment, &DeformTimeline::setAttachment)
JSB_METHOD(engine_spine, DeformTimeline, "getFrames", getFrames, &DeformTimeline::getFrames)

// ---- DrawOrderTimeline, EventTimeline
JSB_MEMBER(engine_spine, DrawOrderTimeline, getPropertyId)
JSB_METHOD(engine_spine, DrawOrderTimeline, "getFrameCount", getFrameCount, low32(&DrawOrderTimeline::getFrameCount))
JSB_METHOD(engine_spine, DrawOrderTimeline, "getFrames", getFrames, &DrawOrderTimeline::getFrames)

JSB_MEMBER(engine_spine, EventTimeline, getPropertyId)
JSB_METHOD(engine_spine, EventTimeline, "setFrame", setFrame, &setEventFrame)
JSB_METHOD(engine_spine, EventTimeline, "getFrameCount", getFrameCount, low32(&EventTimeline::getFrameCount))
JSB_METHOD(engine_spine, EventTimeline, "getFrames", getFrames, &EventTimeline::getFrames)
JSB_METHOD(engine_spine, EventTimeline, "getEvents", getEvents, &EventTimeline::getEvents)

// ---- Constraint timelines
JSB_MEMBER(engine_spine, IkConstraintTimeline, getPropertyId)
JSB_METHOD(engine_spine, IkConstraintTimeline, "setFrame", setFrame,
           inRange(&framesOf<IkConstraintTimeline>, &IkConstraintTimeline::setFrame))

JSB_MEMBER(engine_spine, TransformConstraintTimeline, getPropertyId)
JSB_METHOD(engine_spine, TransformConstraintTimeline, "setFrame", setFrame,
           inRange(&framesOf<TransformConstraintTimeline>, &TransformConstraintTimeline::setFrame))

JSB_MEMBER(engine_spine, PathConstraintMixTimeline, getPropertyId)
JSB_MEMBER(engine_spine, PathConstraintPositionTimeline, getPropertyId)
// Also the spacing timeline's, which is a position timeline.
JSB_METHOD(engine_spine, PathConstraintPositionTimeline, "setFrame", setFrame,
           inRange(&framesOf<PathConstraintPositionTimeline>, &PathConstraintPositionTimeline::setFrame))
JSB_MEMBER(engine_spine, PathConstraintSpacingTimeline, getPropertyId)

// ---- Bone timelines
JSB_MEMBER(engine_spine, RotateTimeline, getPropertyId)
JSB_METHOD(engine_spine, RotateTimeline, "setFrame", setFrame,
           inRange(&framesOf<RotateTimeline>, &RotateTimeline::setFrame))
JSB_METHOD(engine_spine, RotateTimeline, "getFrames", getFrames, &RotateTimeline::getFrames)
JSB_METHOD(engine_spine, RotateTimeline, "setBoneIndex", setBoneIndex, &RotateTimeline::setBoneIndex)
JSB_METHOD(engine_spine, RotateTimeline, "getBoneIndex", getBoneIndex, &RotateTimeline::getBoneIndex)

JSB_MEMBER(engine_spine, TranslateTimeline, getPropertyId)
// Also the scale and shear timelines', which are translate timelines.
JSB_METHOD(engine_spine, TranslateTimeline, "setFrame", setFrame,
           inRange(&framesOf<TranslateTimeline>, &TranslateTimeline::setFrame))
JSB_MEMBER(engine_spine, ScaleTimeline, getPropertyId)
JSB_MEMBER(engine_spine, ShearTimeline, getPropertyId)
