// The animated display from script: playing and queueing, the animation
// state, its data and track entries handed out once each, listeners with
// the display as this, and the reports of bad calls.
#include "engine/bindings/auto/tests/spine/SpineScriptTest.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs after the turning-bone script in the same source, since it reads the globals `atlas`,
// `json` and `tex` made there. Each call of `animated()` makes a new display over the one data
// loaded as "a1", so a test can change its display and state without loading anything again.
const char kAssets[] = R"JS(
var data = spine.initSkeletonData('a1', json, atlas, {'tiny.png': tex}, 1);
function animated() {
  var a = new spine.SkeletonAnimation();
  spine.initSkeletonRenderer(a, 'a1');
  return a;
}
)JS";

// The base starts an engine and evaluates the assets before each test and stops the engine after
// it, so tests may reuse global names such as `a`, `s` and `e`.
class SpineAnimationBindingTest : public spinetest::SpineScriptTest {
protected:
    // The uuid must be the one the assets load under, because the base's TearDown releases the
    // data by it. The base keeps only the pointer, so it has to outlive the test, as a literal
    // does.
    SpineAnimationBindingTest() : SpineScriptTest(std::string(spinetest::kTurningBone) + kAssets, "a1") {}
};

TEST_F(SpineAnimationBindingTest, PlayingHandsOutEachEntryAndAnimationOnce) {
    ASSERT_TRUE(evalOk("var a = animated(); var e = a.setAnimation(0, 'walk', true); var s = a.getState();"));
    // The strict comparisons hold only if every route to an entry or animation gives the same
    // script object, not a new wrapper around the same native one. The duration of 1 comes from
    // the last rotate key of "walk".
    EXPECT_EQ(run("[a.getSkeleton() instanceof spine.Skeleton, e instanceof spine.TrackEntry, s instanceof "
                  "spine.AnimationState,"
                  " a.getCurrent() === e, a.getCurrent(0) === e, s.getCurrent(0) === e, s.getTracks()[0] === e,"
                  " a.findAnimation('walk') === e.getAnimation(), e.getAnimation().getName(),"
                  " e.getAnimation().getDuration(), e.getLoop(), e.getTrackIndex()].join()"),
              "true,true,true,true,true,true,true,true,walk,1,true,0");
    // Queued entries: with the delay left out, with the name or the
    // animation object through the state.
    ASSERT_TRUE(evalOk("var q = a.addAnimation(0, 'jump', false); var r = s.addAnimation(0, a.findAnimation('walk'),"
                       " false, 0.5); var t = s.addAnimation(0, 'jump', true, 0);"));
    // The entry queued without a delay waits for the end of the one before it: "walk" lasts 1
    // second, no time has passed and no mix is set, so its delay reads 1. The last entry has no
    // next, and join() writes that null as an empty field.
    EXPECT_EQ(run("[e.getNext() === q, q.getNext() === r, r.getNext() === t, t.getNext(), q.getDelay(),"
                  " r.getAnimation().getName(), t.getAnimation().getName()].join()"),
              "true,true,true,,1,walk,jump");
    // Unknown names and empty tracks answer null. Mapping through String matters, as join() alone
    // would write null and undefined alike as nothing.
    EXPECT_EQ(run("[a.setAnimation(0, 'none', true), s.getCurrent(5), a.getCurrent(3), a.findAnimation('none')]"
                  ".map(String).join()"),
              "null,null,null,null");
    // The timelines by their own classes.
    EXPECT_EQ(run("a.findAnimation('walk').getTimelines().map(function (t) {"
                  " return (t instanceof spine.RotateTimeline && t instanceof spine.CurveTimeline) ? 'rotate' :"
                  " t instanceof spine.EventTimeline ? 'event' : 'other'; }).join()"),
              "rotate,event");
}

TEST_F(SpineAnimationBindingTest, TheStateItsDataAndTheEntrySettings) {
    ASSERT_TRUE(evalOk("var a = animated(); var s = a.getState(); var d = s.getData();"
                       "var walk = a.findAnimation('walk'), jump = a.findAnimation('jump');"));
    // A mix belongs to an ordered pair, so walk to jump (0.5) and jump to walk (0.75) differ, and
    // the pair never set, walk to walk, falls back to the default 0.25. Names and animation
    // objects are both accepted as keys.
    EXPECT_EQ(run("d.setDefaultMix(0.25); d.setMix('walk', 'jump', 0.5); d.setMix(jump, walk, 0.75);"
                  "[d instanceof spine.AnimationStateData, d.getSkeletonData() === data, d.getDefaultMix(),"
                  " d.getMix(walk, jump), d.getMix(jump, walk), d.getMix(walk, walk)].join()"),
              "true,true,0.25,0.5,0.75,0.25");
    // Arguments of another type are converted, not refused: true reads back as mix blend 1, 'no'
    // as true and 0.5 for hold previous as false. The time scale of 2 set here also feeds the next
    // step, where update(2) at state scale 0.5 gives 2 * 0.5 * 2 = 2 seconds of track time, two
    // whole loops of "walk", hence animation time 0.
    EXPECT_EQ(run("var e = s.setAnimation(0, walk, false); e.setMixBlend(true); e.setTimeScale(2); e.setLoop('no');"
                  "e.setHoldPrevious(0.5); e.setAlpha(0.5);"
                  "[e.getMixBlend(), e.getTimeScale(), e.getLoop(), e.getHoldPrevious(), e.getAlpha(),"
                  " e.isComplete()].join()"),
              "1,2,true,false,0.5,false");
    // Looping now ("no" is true): the animation time wraps.
    EXPECT_EQ(
        run("s.setTimeScale(0.5); s.update(2); [s.getTimeScale(), e.getTrackTime(), e.getAnimationTime()].join()"),
        "0.5,2,0");
    // Applied once by the display, the entry mixes out under the next one.
    ASSERT_TRUE(evalOk("a.update(0);"));
    // Without the update(0) before this, `e` would never have been applied, and the runtime
    // replaces such an entry outright, leaving nothing to mix from.
    EXPECT_EQ(run("var m = s.setEmptyAnimation(0, 0.5); [m.getAnimation().getName(), m.getMixingFrom() === e,"
                  " e.getMixingTo() === m, s.addEmptyAnimation(1, 0.5, 0) instanceof spine.TrackEntry].join()"),
              "<empty>,true,true,true");
    // Both tracks are null now, so join() leaves only the comma between two empty fields.
    EXPECT_EQ(run("s.clearTracks(); [s.getCurrent(0), s.getCurrent(1)].join()"), ",");
    // The display's own forms, unscheduled.
    EXPECT_EQ(run("var c = spine.SkeletonAnimation.create(); [c instanceof spine.SkeletonAnimation, c.getState(),"
                  " c.setAnimation(0, 'walk', true), c.getSkeleton()].map(String).join()"),
              "true,null,null,null");
}

// `heard` logs the callbacks in order, and `ends` keeps the entries passed to the end listener, so
// that the dispose listener can add "seen" when it gets the same script object afterwards. Bad
// track listeners are mixed in: a string as the function and a null entry must neither throw nor
// be heard.
TEST_F(SpineAnimationBindingTest, ListenersHearTheirEventsWithTheDisplayAsThis) {
    ASSERT_TRUE(evalOk(R"JS(
var a = animated(), heard = [], ends = [];
function name(e) { return e.getAnimation().getName(); }
a.setStartListener(function (e) { heard.push('start ' + name(e) + (this === a ? '' : ' wrong this')); });
a.setEndListener(function (e) { ends.push(e); heard.push('end ' + name(e)); });
a.setDisposeListener(function (e) { heard.push('dispose ' + name(e) + (ends.indexOf(e) >= 0 ? ' seen' : '')); });
a.setCompleteListenerNative(function (e) { heard.push('complete ' + name(e)); });
a.setEventListener(function (e, ev) { heard.push('event ' + name(e) + (ev instanceof spine.Event)); });
var walk = a.setAnimation(0, 'walk', false);
var jump = a.addAnimation(0, 'jump', false, 0.5);
a.setTrackStartListener(jump, function (e) { heard.push('track start ' + (e === jump) + (this === a)); });
a.setTrackEndListener(jump, 'not a function');
a.setTrackEndListener(null, function () { heard.push('never'); });
a.setTrackEventListener(walk, function (e, ev) { heard.push('track event ' + (e === walk)); });
)JS"));
    EXPECT_EQ(run("heard.join('|')"), "start walk");
    // The step to 0.3 passes the event key at 0.25. The entry's own listener is called before the
    // display's.
    EXPECT_EQ(run("heard = []; a.update(0.3); heard.join('|')"), "track event true|event walktrue");
    // The queued entry starts once the applied time passed its delay.
    EXPECT_EQ(run("heard = []; a.update(0.3); heard.join('|')"), "");
    // The delay of 0.5 is compared with the time last applied. The second update still compares
    // 0.3, though it moves the track to 0.6; this third one finds 0.6 and starts "jump".
    EXPECT_EQ(run("heard = []; a.update(0.1); heard.join('|')"), "track start truetrue|start jump");
    // Clearing a track ends and disposes its entry, then the one mixing out
    // under it; a listener set to null hears nothing more.
    EXPECT_EQ(run("heard = []; a.setStartListener(null); a.clearTrack(); heard.join('|')"),
              "end jump|dispose jump seen|end walk|dispose walk seen");
    // With the start listener still in place, this new entry would log "start walk"; the length of
    // 0 shows that it was removed.
    EXPECT_EQ(run("heard = []; a.setAnimation(1, 'walk', true); [heard.length, ends[0] === jump, ends[1] === walk]"
                  ".join()"),
              "0,true,true");
}

TEST_F(SpineAnimationBindingTest, AThrowingListenerIsReportedAndTheOthersStillRun) {
    std::string errors;
    {
        // The block ends the capture before the checks below, so the text is copied out while the
        // capture still exists.
        testsupport::OutputCapture capture;
        // The start listener throws inside native calls, once for each entry, yet the script must
        // run to its end. For "jump" the track's listener comes first and logs before the
        // display's throws.
        EXPECT_TRUE(evalOk(R"JS(
var a = animated(), heard = [];
a.setStartListener(function () { throw new Error('listener failed'); });
a.setEndListener(function (e) { heard.push('end ' + e.getAnimation().getName()); });
a.setAnimation(0, 'walk', false);
var jump = a.addAnimation(0, 'jump', false, 0.5);
a.setTrackStartListener(jump, function () { heard.push('track start'); });
a.update(0.3); a.update(0.3); a.update(0.1);
)JS"));
        errors = capture.err();
    }
    // No "end walk" is logged, because "walk" is still held as the entry mixing out under "jump".
    EXPECT_EQ(run("[heard.join('|'), a.getCurrent() === jump].join()"), "track start,true");
    EXPECT_NE(errors.find("listener failed"), std::string::npos) << errors;
}

TEST_F(SpineAnimationBindingTest, BadCallsReport) {
    ASSERT_TRUE(evalOk("var a = animated(); var s = a.getState(); var e = a.setAnimation(0, 'walk', true);"));
    struct Case {
        const char* script;
        const char* text;
    };
    // Each text is only a part of the expected report. The state's setAnimation takes a name or an
    // animation object, and there a wrong type is reported as a wrong number of arguments, even
    // though three is the right number.
    const Case cases[] = {
        {"a.addAnimation(0, 'walk')", "wrong number of arguments: 2, was expecting 4"},
        {"a.getCurrent(0, 1)", "wrong number of arguments: 2, was expecting 1"},
        {"a.setStartListener()", "wrong number of arguments: 0, was expecting 1"},
        {"a.setTrackEndListener(5, function () {})",
         "js_engine_spine_SkeletonAnimation_setTrackEndListener : Error processing arguments"},
        {"a.setTrackEndListener(s, function () {})",
         "js_engine_spine_SkeletonAnimation_setTrackEndListener : Error processing arguments"},
        {"a.setAnimation(0, 'walk')", "wrong number of arguments: 2, was expecting 3"},
        {"s.setAnimation(true, 'walk', false)", "wrong number of arguments: 3"},
        {"s.addAnimation(0, 'walk', true)", "wrong number of arguments: 3"},
        {"s.getCurrent(-1)", "js_engine_spine_AnimationState_getCurrent : Error processing arguments"},
        {"e.setDelay('1')", "js_engine_spine_TrackEntry_setDelay : Error processing arguments"},
        {"e.getLoop(1)", "wrong number of arguments: 1, was expecting 0"},
        {"spine.SkeletonAnimation.prototype.getState.call({})",
         "js_engine_spine_SkeletonAnimation_getState : Invalid Native Object"},
        {"spine.TrackEntry.prototype.getNext()", "js_engine_spine_TrackEntry_getNext : Invalid Native Object"},
        {"spine.SkeletonAnimation.createWithJsonFile('a')", "wrong number of arguments: 1"},
        {"spine.SkeletonAnimation.create(1)", "wrong number of arguments: 1, was expecting 0"},
    };
    for (const Case& c : cases) {
        // A capture for each case keeps one call's report from satisfying the check of another.
        testsupport::OutputCapture capture;
        EXPECT_EQ(run(c.script), "undefined") << c.script;
        EXPECT_NE(capture.err().find(c.text), std::string::npos) << c.script << "\n" << capture.err();
    }
    // The complete listener is bound only as `setCompleteListenerNative`, so the plain name must
    // not exist on the display.
    EXPECT_EQ(run("typeof a.setCompleteListener"), "undefined");
}

TEST_F(SpineAnimationBindingTest, EntriesOfACollectedDisplayLoseTheirNativeObjectsAtOnce) {
    // The display goes in a collector's finalizer, and its entries with it:
    // their script objects are released at the next drain, but calls on
    // them already find no native object.
    ASSERT_TRUE(evalOk("var e = (function () { return animated().setAnimation(0, 'walk', true); })();"));
    // The script holds only the entry; its display was local to the function that made it and can
    // be collected. No drain may come between this and the first call below, or the test would no
    // longer show that the native object is lost at once.
    collectGarbage();
    collectGarbage();
    testsupport::OutputCapture capture;
    EXPECT_EQ(run("e.getLoop()"), "undefined");
    EXPECT_NE(capture.err().find("js_engine_spine_TrackEntry_getLoop : Invalid Native Object"), std::string::npos)
        << capture.err();
    // After the drain has released the entry's script object, the variable `e` still refers to it,
    // and a call must go on answering undefined.
    engine::drainAutoreleasePool();
    EXPECT_EQ(run("e.getLoop()"), "undefined");
}

TEST_F(SpineAnimationBindingTest, ScriptsDeriveThroughCtor) {
    // `Mine` does not run the bound constructor, so its instance gets its native object from the
    // inherited `ctor`, which has to run before initSkeletonRenderer uses it. The flag `made`
    // shows that `ctor` calls the script's own `_ctor` in turn.
    EXPECT_EQ(run("function Mine() { this.ctor(); }"
                  "Mine.prototype = Object.create(spine.SkeletonAnimation.prototype);"
                  "Mine.prototype._ctor = function () { this.made = true; };"
                  "var m = new Mine(); spine.initSkeletonRenderer(m, 'a1');"
                  "[m.made, m.setAnimation(0, 'jump', false) instanceof spine.TrackEntry].join()"),
              "true,true");
    // Only the last expression's value is compared; the static time scale call just has to run
    // without an error.
    EXPECT_EQ(run("spine.SkeletonAnimation.setGlobalTimeScale(1); typeof spine.SkeletonAnimation.extend"), "undefined");
}

} // namespace
