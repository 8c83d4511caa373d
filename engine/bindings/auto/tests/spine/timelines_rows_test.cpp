// The timelines from script: each by its own class, their frames and curves
// written only within the frames there are, the event timeline's ownership
// of its events, and the reports of bad calls.
#include "engine/bindings/auto/tests/spine/ConstrainedRig.h"
#include "engine/foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using spinetest::ConstrainedRigTest;

// Fixture that looks past the bindings at the runtime's own timelines. Script calls go through the
// rig's global timelines, an object keyed by class name, and the helpers here read the native
// object behind an entry, so a setter can be checked without relying on the getter bindings.
class SpineTimelineRowsTest : public ConstrainedRigTest {
protected:
    // Gives the native timeline behind timelines[name], or null when there is no such object or it
    // is unbound. The cast from the untyped private data is unchecked, so T has to be the entry's
    // class or a parent of it. The pointer is borrowed from the loaded data and must not be used
    // after that data is freed.
    template <typename T>
    T* native(const std::string& name) {
        se::Value v = eval("timelines." + name);
        if (!v.isObject()) return nullptr;
        return static_cast<T*>(v.toObject()->getPrivateData());
    }

    template <typename T>
    std::string framesOf(const std::string& name) {
        T* timeline = native<T>(name);
        if (timeline == nullptr) return "<none>";
        std::ostringstream out;
        const spine::Vector<float>& frames = timeline->getFrames();
        for (size_t i = 0; i < frames.size(); ++i) out << (i == 0 ? "" : ",") << frames[i];
        return out.str();
    }

    // The frames of the timeline of that class, as the runtime holds them.
    std::string nativeFrames(const std::string& cls) {
        if (cls == "RotateTimeline") return framesOf<spine::RotateTimeline>(cls);
        // Scale and shear timelines derive from the translate timeline and inherit its frame list,
        // so the parent type is enough to read it. The spacing timeline below stands in the same
        // relation to the position timeline.
        if (cls == "TranslateTimeline" || cls == "ScaleTimeline" || cls == "ShearTimeline")
            return framesOf<spine::TranslateTimeline>(cls);
        if (cls == "ColorTimeline") return framesOf<spine::ColorTimeline>(cls);
        if (cls == "TwoColorTimeline") return framesOf<spine::TwoColorTimeline>(cls);
        if (cls == "IkConstraintTimeline") return framesOf<spine::IkConstraintTimeline>(cls);
        if (cls == "TransformConstraintTimeline") return framesOf<spine::TransformConstraintTimeline>(cls);
        if (cls == "PathConstraintPositionTimeline" || cls == "PathConstraintSpacingTimeline")
            return framesOf<spine::PathConstraintPositionTimeline>(cls);
        if (cls == "AttachmentTimeline") return framesOf<spine::AttachmentTimeline>(cls);
        // Fails the comparison for a class without a branch above, so a table row for a new class
        // needs a branch here first.
        return "<unknown>";
    }
};

// The expected "|15|47" reads: no timeline failed, 15 different ids, 47 rows asked. The 47 are 15
// for Timeline, 12 for CurveTimeline (not attachment, draw order and event), 3 for
// TranslateTimeline, 2 for PathConstraintPositionTimeline and 15 for each one's own class. A wrong
// answer puts the timeline's name before the first bar, and since some() then stops early it may
// also lower the count.
TEST_F(SpineTimelineRowsTest, EachTimelineIsOfItsOwnClassAndAnswersItsOwnPropertyId) {
    EXPECT_EQ(run("Object.keys(timelines).sort().join()"),
              "AttachmentTimeline,ColorTimeline,DeformTimeline,DrawOrderTimeline,EventTimeline,"
              "IkConstraintTimeline,PathConstraintMixTimeline,PathConstraintPositionTimeline,"
              "PathConstraintSpacingTimeline,RotateTimeline,ScaleTimeline,ShearTimeline,"
              "TransformConstraintTimeline,TranslateTimeline,TwoColorTimeline");
    // Every row of getPropertyId on the object's chain answers its own id
    // (rows of other classes refuse it); the ids of the kinds differ.
    EXPECT_EQ(run("var ids = {}, asked = 0; Object.keys(timelines).filter(function (name) {"
                  "  var t = timelines[name], id = t.getPropertyId();"
                  "  var rows = [spine.Timeline, spine.CurveTimeline, spine.TranslateTimeline,"
                  "              spine.PathConstraintPositionTimeline, spine[name]];"
                  "  ids[id] = name;"
                  "  return !(t instanceof spine.Timeline) || rows.some(function (cls) {"
                  "    if (!(t instanceof cls)) return false;"
                  "    ++asked; return cls.prototype.getPropertyId.call(t) !== id; });"
                  "}).join() + '|' + Object.keys(ids).length + '|' + asked"),
              "|15|47");
    // The event timeline has no curves, so the curve row has to refuse it even though its native
    // object is alive.
    EXPECT_NE(errorsOf("spine.CurveTimeline.prototype.getPropertyId.call(timelines.EventTimeline)")
                  .find("js_engine_spine_CurveTimeline_getPropertyId : Invalid Native Object"),
              std::string::npos);
    // The runtime's ids: kind in the high byte, target index below.
    EXPECT_EQ(run("[timelines.RotateTimeline.getPropertyId(), timelines.ShearTimeline.getPropertyId() === "
                  "spine.TranslateTimeline.prototype.getPropertyId.call(timelines.ShearTimeline),"
                  " timelines.ScaleTimeline instanceof spine.TranslateTimeline,"
                  " timelines.PathConstraintSpacingTimeline instanceof spine.PathConstraintPositionTimeline,"
                  " timelines.EventTimeline instanceof spine.CurveTimeline].join()"),
              "1,true,true,true,false");
}

// One frame setter per row: what it writes, or its report and nothing
// written. Frames count from 0 to the frame count minus one.
struct FrameRow {
    // Serves both as the key into the script's timelines and as the argument of nativeFrames.
    const char* cls;
    // Method call with its arguments, appended to "timelines.<cls>." to make the script.
    const char* call;
    // The whole frame list after the call. For a refused call it is the list as loaded, which
    // proves that nothing was written.
    const char* framesAfter;
    const char* report; // empty when the call is taken
};

TEST_F(SpineTimelineRowsTest, FramesAreWrittenOnlyWithinTheFramesThereAre) {
    // A rotate frame takes two places in the list, so setFrame(1, 0.25, 30) on 0,0,0.5,45,1,90
    // writes places 2 and 3 and gives 0,0,0.25,30,1,90. The other kinds differ in width: three
    // values for translate, five for colour, eight for two colours, six for IK. Most indices are
    // integers, where true counts as 1 and 1.9 as 1, but strings are refused. The attachment name
    // is not part of the frame list, so those rows show times alone.
    const FrameRow rows[] = {
        {"RotateTimeline", "setFrame(1, 0.25, 30)", "0,0,0.25,30,1,90", ""},
        {"RotateTimeline", "setFrame(true, 0.25, 30)", "0,0,0.25,30,1,90", ""},
        {"RotateTimeline", "setFrame(false, 0, 5)", "0,5,0.5,45,1,90", ""},
        {"RotateTimeline", "setFrame(1.9, 0.25, 30)", "0,0,0.25,30,1,90", ""},
        {"RotateTimeline", "setFrame(3, 2, 30)", "0,0,0.5,45,1,90",
         "js_engine_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"RotateTimeline", "setFrame(-1, 2, 30)", "0,0,0.5,45,1,90",
         "js_engine_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"RotateTimeline", "setFrame('1', 2, 30)", "0,0,0.5,45,1,90",
         "js_engine_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"RotateTimeline", "setFrame(1, NaN, 30)", "0,0,0.5,45,1,90",
         "js_engine_spine_RotateTimeline_setFrame : Error processing arguments"},
        {"RotateTimeline", "setFrame(1, 2, 30, 4)", "0,0,0.5,45,1,90", "wrong number of arguments: 4, was expecting 3"},
        // The translate row serves scale and shear timelines.
        {"TranslateTimeline", "setFrame(1, 1, 5, 6)", "0,1,2,1,5,6", ""},
        {"ScaleTimeline", "setFrame(1, 1, 5, 6)", "0,1,1,1,5,6", ""},
        {"ShearTimeline", "setFrame(2, 1, 5, 6)", "0,0,0,1,10,0",
         "js_engine_spine_TranslateTimeline_setFrame : Error processing arguments"},
        {"ColorTimeline", "setFrame(0, 0, 1, 0.5, 0.25, 1)", "0,1,0.5,0.25,1,1,0,1,0,1", ""},
        {"ColorTimeline", "setFrame(2, 0, 1, 0.5, 0.25, 1)", "0,1,0,0,1,1,0,1,0,1",
         "js_engine_spine_ColorTimeline_setFrame : Error processing arguments"},
        {"TwoColorTimeline", "setFrame(0, 0.5, 1, 1, 1, 1, 0, 0, 0)", "0.5,1,1,1,1,0,0,0,1,1,0,0,1,0,1,0", ""},
        {"TwoColorTimeline", "setFrame(true, 2, 0, 0, 0, 0, 0, 0, 0)", "0,1,1,1,1,0,0,0,2,0,0,0,0,0,0,0", ""},
        {"IkConstraintTimeline", "setFrame(1, 1, 0.5, 3, -1, 1, 'yes')", "0,1,0,1,0,0,1,0.5,3,-1,1,1", ""},
        {"IkConstraintTimeline", "setFrame(1, 1, 0.5, 3, -1, 1)", "0,1,0,1,0,0,1,0,0,1,0,0",
         "wrong number of arguments: 6, was expecting 7"},
        {"IkConstraintTimeline", "setFrame(1, 1, '0.5', 3, -1, 1, 1)", "0,1,0,1,0,0,1,0,0,1,0,0",
         "js_engine_spine_IkConstraintTimeline_setFrame : Error processing arguments"},
        // This frame index is a size: numbers from 0 only.
        {"TransformConstraintTimeline", "setFrame(1, 1, 0.5, 0.25, 0.125, 0)", "0,1,1,1,1,1,0.5,0.25,0.125,0", ""},
        {"TransformConstraintTimeline", "setFrame(true, 1, 0.5, 0.25, 0.125, 0)", "0,1,1,1,1,1,0,1,1,1",
         "js_engine_spine_TransformConstraintTimeline_setFrame : Error processing arguments"},
        {"TransformConstraintTimeline", "setFrame(1, 1, 0.5, 0.25, 0.125)", "0,1,1,1,1,1,0,1,1,1",
         "wrong number of arguments: 5, was expecting 6"},
        {"PathConstraintPositionTimeline", "setFrame(1, 1, 7)", "0,0,1,7", ""},
        // The spacing timeline through the position timeline's row.
        {"PathConstraintSpacingTimeline", "setFrame(1, 1, 7)", "0,0,1,7", ""},
        {"PathConstraintSpacingTimeline", "setFrame(2, 1, 7)", "0,0,1,2",
         "js_engine_spine_PathConstraintPositionTimeline_setFrame : Error processing arguments"},
        {"AttachmentTimeline", "setFrame(true, 0.5, 'x')", "0,0.5", ""},
        {"AttachmentTimeline", "setFrame(2, 0.5, 'x')", "0,1",
         "js_engine_spine_AttachmentTimeline_setFrame : Error processing arguments"},
    };
    for (const FrameRow& row : rows) {
        // Names the row in a failure, since all rows share the same expectations.
        SCOPED_TRACE(std::string(row.cls) + "." + row.call);
        // Each row starts from the frames the data was loaded with.
        TearDown();
        // The first TearDown ends the SetUp that gtest ran, and gtest's own TearDown ends the last
        // SetUp made here, so the calls stay in pairs. Without the reload a row would start from
        // the frames its predecessor wrote.
        SetUp();
        const std::string errors = errorsOf(std::string("timelines.") + row.cls + "." + row.call);
        // A call that is taken must leave no error output at all; a refused one must contain the
        // row's text, which may be part of a longer message.
        if (*row.report == '\0') {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_NE(errors.find(row.report), std::string::npos) << errors;
        }
        // Compared for both outcomes, since a setter could report an error and still have written
        // something.
        EXPECT_EQ(nativeFrames(row.cls), row.framesAfter);
    }
}

TEST_F(SpineTimelineRowsTest, RotateFramesAreSnapshotsAndItsBoneIndexRoundTrips) {
    // f is a copy taken before the write: its own 99 does not reach the timeline, and the later
    // angle of 90 does not reach f, which keeps 45.
    EXPECT_EQ(run("var r = timelines.RotateTimeline; var f = r.getFrames(); f[1] = 99;"
                  "r.setFrame(1, 0.5, 90);"
                  "[f.join(':'), r.getFrames().join(':'), r.getFrames() !== r.getFrames(), r.getBoneIndex()].join()"),
              "0:99:0.5:45:1:90,0:0:0.5:90:1:90,true,1");
    // The bone index is an integer: true overwrites 3 with 1, and 2.9 is cut to 2. The variable r
    // is the one made by the script above.
    EXPECT_EQ(run("r.setBoneIndex(3); r.setBoneIndex(true); var a = r.getBoneIndex(); r.setBoneIndex(2.9);"
                  "[a, r.getBoneIndex()].join()"),
              "1,2");
    // A numeric string is refused instead of being converted.
    EXPECT_NE(errorsOf("r.setBoneIndex('3')")
                  .find("js_engine_spine_RotateTimeline_setBoneIndex : Error processing "
                        "arguments"),
              std::string::npos);
}

// A curve lies between a frame and the next, so three frames have curves 0 and 1 and the last
// frame has none. The types read back as 1 for stepped, 2 for a curve with control points and 0
// for linear. On linear curve 0 a percent of 0.25 stays 0.25 and 7 is limited to 1; on stepped
// curve 1 the answer is 0 at 0.5.
TEST_F(SpineTimelineRowsTest, CurvesAreSetAndReadOnlyBetweenFrames) {
    // Three rotate frames: curves 0 and 1.
    EXPECT_EQ(run("var r = timelines.RotateTimeline; var types = [];"
                  "r.setStepped(0); types.push(r.getCurveType(0)); r.setCurve(0, 0.25, 0, 0.75, 1);"
                  "types.push(r.getCurveType(0)); r.setLinear(0); types.push(r.getCurveType(0));"
                  "r.setStepped(1);"
                  "[r.getFrameCount(), types.join(':'), r.getCurveType(1), r.getCurvePercent(0, 0.25),"
                  " r.getCurvePercent(0, 7), r.getCurvePercent(1, 0.5)].join()"),
              "3,1:2:0,1,0.25,1,0");
    // Curve 2 would start at the last frame. This index is a size, so true is refused here
    // although the rotate timeline's setFrame takes it. The translate timeline has two frames and
    // therefore just curve 0, which makes 1 too high there.
    const char* const refused[] = {
        "r.setLinear(2)",
        "r.setStepped(2)",
        "r.setCurve(2, 0.25, 0, 0.75, 1)",
        "r.getCurveType(2)",
        "r.getCurvePercent(2, 0.5)",
        "r.setLinear(-1)",
        "r.setLinear(true)",
        "r.getCurveType('0')",
        "r.getCurvePercent(0, NaN)",
        "timelines.TranslateTimeline.setStepped(1)",
    };
    for (const char* call : refused) {
        SCOPED_TRACE(call);
        // The calls belong to different methods, so the part of the report that they share is what
        // is looked for.
        EXPECT_NE(errorsOf(call).find(" : Error processing arguments"), std::string::npos);
    }
    EXPECT_NE(errorsOf("r.setCurve(0, 0.25, 0, 0.75)").find("wrong number of arguments: 4, was expecting 5"),
              std::string::npos);
    // Nothing written by the refused calls.
    EXPECT_EQ(run("[r.getCurveType(0), r.getCurveType(1), timelines.TranslateTimeline.getFrameCount()].join()"),
              "0,1,2");
}

TEST_F(SpineTimelineRowsTest, AttachmentDeformAndDrawOrderTimelines) {
    // before is turned into text ahead of the writes, so it shows the loaded names: "tip" and a
    // frame without an attachment. Writing null does not make such a frame: it stores the text
    // "null", just as 12 becomes "12".
    EXPECT_EQ(run("var at = timelines.AttachmentTimeline;"
                  "var before = JSON.stringify(at.getAttachmentNames());"
                  "at.setFrame(0, 0.5, null); at.setFrame(1, 1, 12);"
                  "[before, JSON.stringify(at.getAttachmentNames()), at.getSlotIndex(), at.getFrameCount(),"
                  " at.getFrames().join(':')].join()"),
              "[\"tip\",null],[\"null\",\"12\"],0,2,0.5:1");
    EXPECT_EQ(run("at.setSlotIndex(3); at.getSlotIndex()"), "3");
    // This slot index is a size, so both true and -1 are refused, while the deform timeline's
    // setSlotIndex below takes true as 1.
    EXPECT_NE(errorsOf("at.setSlotIndex(true)")
                  .find("js_engine_spine_AttachmentTimeline_setSlotIndex : Error "
                        "processing arguments"),
              std::string::npos);
    EXPECT_NE(errorsOf("at.setSlotIndex(-1)").find("Error processing arguments"), std::string::npos);

    // The deform timeline's attachment is the mesh's own script object; null
    // clears it.
    EXPECT_EQ(run("var d = timelines.DeformTimeline, mesh = d.getAttachment();"
                  "var was = [mesh instanceof spine.MeshAttachment, mesh === d.getAttachment(), d.getSlotIndex(),"
                  " d.getFrames().join(':')];"
                  "d.setAttachment(null); was.push(d.getAttachment()); d.setAttachment(mesh);"
                  "was.push(d.getAttachment() === mesh); d.setSlotIndex(true); was.push(d.getSlotIndex());"
                  "was.map(String).join()"),
              "true,true,2,0:1,null,true,1");
    // A bound object of another class is refused, unlike null, which is a valid way to clear the
    // attachment.
    EXPECT_NE(errorsOf("d.setAttachment(timelines.RotateTimeline)").find("Error processing arguments"),
              std::string::npos);
    EXPECT_EQ(run("var o = timelines.DrawOrderTimeline; [o.getFrameCount(), o.getFrames().join(':')].join()"), "1,0.5");
}

TEST_F(SpineTimelineRowsTest, AnEventStaysWithTheFrameThatOwnsIt) {
    // events keeps the script objects from before any change; the later checks compare fresh lists
    // with it.
    ASSERT_TRUE(evalOk("var et = timelines.EventTimeline, events = et.getEvents();"));
    // The events are shared objects inside a new array on each call, the same pattern as the
    // skeleton's lists.
    EXPECT_EQ(run("[et.getFrameCount(), et.getFrames().join(':'), events.length, events[0] === et.getEvents()[0],"
                  " events[0] !== events[1], events[0] instanceof spine.Event, et.getEvents() !== events].join()"),
              "2,0.25:0.75,2,true,true,true,true");
    // The event already at a frame is taken again there (nothing moves).
    EXPECT_EQ(errorsOf("et.setFrame(0, events[0])"), "");
    // Anything else is refused and nothing changes: an event held by
    // another frame (or, which is the same to it, by another timeline),
    // null, an index past the frames or not a size, an unbound object.
    const char* const refused[] = {
        "et.setFrame(1, events[0])",    "et.setFrame(0, null)",
        "et.setFrame(0, undefined)",    "et.setFrame(2, events[0])",
        "et.setFrame(true, events[1])", "et.setFrame(-1, events[0])",
        "et.setFrame(0, {})",           "et.setFrame(0, timelines.RotateTimeline)",
    };
    // Each refusal has to come from the setFrame row itself, with its full name in the report.
    for (const char* call : refused) {
        SCOPED_TRACE(call);
        EXPECT_NE(errorsOf(call).find("js_engine_spine_EventTimeline_setFrame : Error processing arguments"),
                  std::string::npos);
    }
    // Both events are still in their places and the times are unchanged, so no refused call took
    // effect halfway.
    EXPECT_EQ(run("var now = et.getEvents(); [now[0] === events[0], now[1] === events[1],"
                  " et.getFrames().join(':')].join()"),
              "true,true,0.25:0.75");

    // A frame the runtime gives a new event frees the one it replaces: the
    // old event's script object is unbound before it goes.
    auto* timeline = native<spine::EventTimeline>("EventTimeline");
    ASSERT_NE(timeline, nullptr);
    // Read before the replacement, because setFrame frees this event. Its data is still needed for
    // the new event, and old->getData() is evaluated as an argument before setFrame runs.
    spine::Event* old = timeline->getEvents()[1];
    // The timeline takes ownership of the new event, so it is not deleted here. The frame's time
    // comes from the event, which is why the second time becomes 0.5 below.
    timeline->setFrame(1, new spine::Event(0.5f, old->getData()));
    // Drained before script looks at the old event again, so that no release is still pending.
    engine::drainAutoreleasePool();
    // The array events still holds the old script object, which has to be alive but without a
    // native object.
    se::Value replaced = eval("events[1]");
    ASSERT_TRUE(replaced.isObject());
    EXPECT_EQ(replaced.toObject()->getPrivateData(), nullptr);
    // The new event gets a script object of its own and does not inherit the old one; frame 0
    // keeps its event.
    EXPECT_EQ(run("var now = et.getEvents(); [now[0] === events[0], now[1] !== events[1], now[1] instanceof "
                  "spine.Event, et.getFrames().join(':')].join()"),
              "true,true,true,0.25:0.5");
    // The replaced event can no longer be put back, since there is no native object behind it.
    EXPECT_NE(errorsOf("et.setFrame(1, events[1])").find("Error processing arguments"), std::string::npos);
}

TEST_F(SpineTimelineRowsTest, TimelinesOfFreedDataLoseTheirNativeObjects) {
    // The global timelines survives the freed data, so every call below starts from a script
    // object whose native side is gone.
    freeTheData();
    // The second text names the row that answers, which may belong to a parent class:
    // getFrameCount of the rotate timeline is found on CurveTimeline, and setFrame of the scale
    // timeline on TranslateTimeline. Inherited rows must notice the missing native object just as
    // the class's own rows do.
    expectUnbound({
        {"timelines.RotateTimeline.getFrames()", "js_engine_spine_RotateTimeline_getFrames"},
        {"timelines.RotateTimeline.getFrameCount()", "js_engine_spine_CurveTimeline_getFrameCount"},
        {"timelines.EventTimeline.getPropertyId()", "js_engine_spine_EventTimeline_getPropertyId"},
        {"timelines.ScaleTimeline.setFrame(0, 0, 1, 1)", "js_engine_spine_TranslateTimeline_setFrame"},
        {"timelines.AttachmentTimeline.getAttachmentNames()", "js_engine_spine_AttachmentTimeline_getAttachmentNames"},
    });
}

} // namespace
