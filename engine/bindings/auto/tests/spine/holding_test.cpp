// What displays and animation states use from elsewhere stays alive while
// they use it: another display's skeleton or state data, the data a display
// was made from, whatever scripts give back; re-initialising lets go of what
// the earlier initialisation took; and no listener runs once the engine's
// clean-up has begun.
#include "engine/bindings/auto/tests/spine/SpineScriptTest.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kAssets[] = R"JS(
var freed = [];
spine.SkeletonDataMgr.getInstance().setDestroyCallback(function (index) { freed.push(index); });
var data = spine.initSkeletonData('h1', json, atlas, {'tiny.png': tex}, 1);
var Display = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;
function animated() {
  var a = new spine.SkeletonAnimation();
  spine.initSkeletonRenderer(a, 'h1');
  return a;
}
// The turning bone's rotation after playing `name` for `t` seconds.
function turned(display, name, t) {
  display.setAnimation(0, name, false);
  display.update(t);
  return display.findBone('b').getRotation();
}
)JS";

class SpineHoldingTest : public spinetest::SpineScriptTest {
protected:
    SpineHoldingTest() : SpineScriptTest(std::string(spinetest::kTurningBone) + kAssets, "h1") {}
    void TearDown() override {
        SpineScriptTest::TearDown();
        spine::SkeletonDataMgr* mgr = spine::SkeletonDataMgr::getInstance();
        while (mgr->isRegistered("h2")) mgr->releaseData("h2");
    }
    // Collects until a display made in a closure and its runtime objects are gone.
    void collectAll() {
        collectGarbage();
        collectGarbage();
        engine::drainAutoreleasePool();
    }
    static unsigned references(const char* uuid) {
        return spine::SkeletonDataMgr::getInstance()->getReferenceCount(uuid);
    }
};

TEST_F(SpineHoldingTest, WhatAnotherDisplayMadeOutlivesThatDisplay) {
    // `b` takes `s` from a display that is collected then; the data's
    // references while `b` lives: the loader's and b's holds.
    struct Case {
        const char* borrow;
        const char* use;
        const char* result;
        unsigned references;
    };
    const Case cases[] = {
        // A skeleton, with and without the ownership flags: one owner either way.
        {"b = new spine.SkeletonAnimation(); s = a.getSkeleton(); b.initWithSkeleton(s, false, false, false);",
         "[b.getSkeleton() === s, s.getData() === data, turned(b, 'walk', 0.5)]", "true,true,45", 2},
        {"b = new spine.SkeletonAnimation(); s = a.getSkeleton(); b.initWithSkeleton(s, true, true, true);",
         "[b.getSkeleton() === s, s.getData() === data, turned(b, 'walk', 0.5)]", "true,true,45", 2},
        // State data, whose animations are the state's to play.
        {"b = animated(); s = a.getState().getData(); s.setDefaultMix(0.25); b.setAnimationStateData(s);",
         "[b.getState().getData() === s, s.getDefaultMix(), turned(b, 'walk', 0.5),"
         " b.getState().setAnimation(0, s.getSkeletonData().findAnimation('jump'), false) instanceof spine.TrackEntry]",
         "true,0.25,45,true", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.borrow);
        ASSERT_TRUE(evalOk(std::string("var b, s; (function () { var a = animated(); ") + c.borrow + " })();"));
        collectAll();
        EXPECT_EQ(references("h1"), c.references);
        EXPECT_EQ(run(std::string(c.use) + ".join()"), c.result);
        ASSERT_TRUE(evalOk("b = s = null;"));
        collectAll();
        EXPECT_EQ(references("h1"), 1u);
    }
}

TEST_F(SpineHoldingTest, AStateRefusesAnimationsOfDataItDoesNotKeep) {
    ASSERT_TRUE(evalOk("var a = animated(); var s = a.getState();"
                       "var other = spine.initSkeletonData('h2', json, atlas, {'tiny.png': tex}, 1);"
                       "var walk = other.findAnimation('walk');"));
    for (const char* call : {"s.setAnimation(0, walk, true)", "s.addAnimation(0, walk, true, 0)"}) {
        testsupport::OutputCapture capture;
        EXPECT_EQ(run(std::string("String(") + call + ")"), "null") << call;
        EXPECT_NE(capture.out().find("Spine: Animation walk is not of this state's skeleton data"), std::string::npos)
            << capture.out();
    }
    ASSERT_TRUE(evalOk("spine.disposeSkeletonData('h2');"));
    EXPECT_EQ(references("h2"), 0u);
    EXPECT_EQ(run("[s.getCurrent(0), s.setAnimation(0, a.findAnimation('walk'), false) instanceof spine.TrackEntry,"
                  " turned(a, 'walk', 0.5)].join()"),
              ",true,45");
}

TEST_F(SpineHoldingTest, ScriptsGiveBackOnlyTheReferencesTheyTook) {
    // The loader's reference and two taken; a display by uuid and one made
    // from the data each hold theirs.
    ASSERT_TRUE(evalOk("var a = animated(); var d = new Display(data); spine.retainSkeletonData('h1');"
                       "spine.initSkeletonData('h1', 0, 0, 0, 0);"));
    EXPECT_EQ(references("h1"), 5u);
    EXPECT_EQ(run("for (var i = 0; i < 6; i++) spine.disposeSkeletonData('h1'); freed.length"), "0");
    EXPECT_EQ(references("h1"), 2u);
    EXPECT_EQ(
        run("[turned(a, 'walk', 0.5), d.findBone('b') instanceof spine.Bone, data.findAnimation('jump').getName()]"
            ".join()"),
        "45,true,jump");
    // The last display that goes frees the data.
    ASSERT_TRUE(evalOk("a = null;"));
    collectAll();
    EXPECT_EQ(references("h1"), 1u);
    ASSERT_TRUE(evalOk("d = null;"));
    collectAll();
    EXPECT_EQ(references("h1"), 0u);
    EXPECT_EQ(eval("data").toObject()->getPrivateData(), nullptr);
}

TEST_F(SpineHoldingTest, ReinitialisingLetsGoOfWhatTheEarlierInitialisationTook) {
    ASSERT_TRUE(evalOk("var a = animated(); var first = a.getSkeleton(); a.setAnimation(0, 'walk', true);"));
    for (const char* again : {"spine.initSkeletonRenderer(a, 'h1')", "a.initWithUUID('h1')",
                              "a.initWithSkeleton(new Display(data).getSkeleton(), true, false, false)"}) {
        SCOPED_TRACE(again);
        ASSERT_TRUE(evalOk(std::string(again) + "; var skeleton = a.getSkeleton();"));
        collectAll();
        EXPECT_EQ(references("h1"), 2u);
        // The earlier skeleton is gone, its script object with it.
        EXPECT_EQ(run("[skeleton === first, first.getData === undefined || first.getData() === undefined,"
                      " turned(a, 'jump', 0.5)].join()"),
                  "false,true,-45");
        ASSERT_TRUE(evalOk("first = skeleton;"));
    }
    // Re-initialising with its own skeleton keeps it.
    EXPECT_EQ(run("a.initWithSkeleton(first, true, false, false); a.getSkeleton() === first"), "true");
    ASSERT_TRUE(evalOk("a = null;"));
    collectAll();
    EXPECT_EQ(references("h1"), 1u);
}

// Five displays with listeners on their entries, as a game that listens to
// track ends has them.
const char kListening[] = R"JS(
var heard = [];
var displays = [0, 1, 2, 3, 4].map(function (i) {
  var a = animated();
  var e = a.setAnimation(0, 'walk', true);
  a.setTrackEndListener(e, function () { heard.push('end ' + i); console.log('heard at clean-up'); });
  a.setTrackDisposeListener(e, function () { heard.push('dispose ' + i); console.log('heard at clean-up'); });
  a.setEndListener(function () { console.log('heard at clean-up'); });
  a.addAnimation(0, 'jump', false, 0);
  return a;
});
displays[0].setTrackEndListener(displays[1].getCurrent(0).getNext(), function () { heard.push('queued'); });
)JS";

TEST_F(SpineHoldingTest, NoListenerRunsOnceTheEnginesCleanUpHasBegun) {
    // The end of the game, then a restart's: each clean-up frees the displays.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(evalOk(kListening));
        EXPECT_EQ(run("displays[2].clearTrack(0); heard.indexOf('end 2') >= 0"), "true");
        testsupport::OutputCapture capture;
        engine->cleanup();
        EXPECT_EQ(capture.out().find("heard at clean-up"), std::string::npos) << capture.out();
        EXPECT_EQ(capture.err().find("released"), std::string::npos) << capture.err();
        EXPECT_EQ(capture.out().find("released"), std::string::npos) << capture.out();
        if (start == 0) {
            ASSERT_TRUE(startEngine(
                {register_all_engine_editor_support, register_all_engine_spine, register_all_spine_manual}, true));
            ASSERT_TRUE(evalOk(std::string(spinetest::kTurningBone) + kAssets));
        }
    }
}

} // namespace
