// The display ("Skeleton", reached as SkeletonAnimation's parent) and the
// vertex-effect delegate from script: constructors, what the methods hand
// out, the reports of bad calls, and effects freed by the delegate.
#include "engine/bindings/auto/tests/spine/SpineScriptTest.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Script handed to the fixture's base; the tests read its globals data and Display. The texture
// key 'tiny.png' has to match the page name in the atlas, and the texture gets its size before
// initSkeletonData uses it. Display is the constructor found one step up the prototype chain from
// SkeletonAnimation.
const char kAssets[] = R"JS(
var atlas = '\ntiny.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n' +
  'red\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n';
var json = JSON.stringify({
  skeleton: { spine: '3.8.99' },
  bones: [ { name: 'root' }, { name: 'arm', parent: 'root', length: 10, rotation: 90 } ],
  slots: [ { name: 'body', bone: 'root', attachment: 'red' } ],
  skins: [ { name: 'default', attachments: { body: { red: { width: 8, height: 8 } } } } ]
});
var tex = new middleware.Texture2D();
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
var data = spine.initSkeletonData('r1', json, atlas, {'tiny.png': tex}, 1);
var Display = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;
)JS";

class SpineRendererBindingTest : public spinetest::SpineScriptTest {
protected:
    // The uuid is the one the script passes to initSkeletonData and the reference count test asks
    // for, so all of them change together.
    SpineRendererBindingTest() : SpineScriptTest(kAssets, "r1") {}
};

TEST_F(SpineRendererBindingTest, TheDisplayHandsOutTheRuntimeObjectsOnce) {
    ASSERT_TRUE(evalOk("var d = new Display(data);"));
    // Array join prints null and undefined as nothing, so the blank fields are the unknown bone
    // and the debug data. Setting an unknown attachment on an unknown slot still answers true.
    EXPECT_EQ(run("[d.getSkeleton() instanceof spine.Skeleton, d.findBone('arm') instanceof spine.Bone,"
                  " d.findBone('arm') === d.findBone('arm'), d.findSlot('body') instanceof spine.Slot,"
                  " d.getAttachment('body', 'red') instanceof spine.RegionAttachment, d.findBone('none'),"
                  " d.setAttachment('none', 'none'), d.getDebugData()].join()"),
              "true,true,true,true,true,,true,");
    // The 8 by 8 region is centred on the root bone at the origin, so the box starts at 0 - 8/2 =
    // -4 on both axes.
    EXPECT_EQ(run("var b = d.getBoundingBox(); [b.x, b.y, b.width, b.height].join()"), "-4,-4,8,8");
    // The number 1 is taken as a boolean here and reads back as true.
    EXPECT_EQ(run("d.setTimeScale(2); d.setOpacityModifyRGB(1); [d.getTimeScale(), d.isOpacityModifyRGB()].join()"),
              "2,true");
}

TEST_F(SpineRendererBindingTest, ConstructorsByCountAndClass) {
    // Without arguments or with null there is no skeleton, and the bounding box is then all zeros
    // instead of an error.
    EXPECT_EQ(run("[new Display().getSkeleton(), new Display(null).getSkeleton(),"
                  " new Display(data, false).getSkeleton() instanceof spine.Skeleton,"
                  " JSON.stringify(new Display(null).getBoundingBox())].join()"),
              ",,true,{\"x\":0,\"y\":0,\"width\":0,\"height\":0}");
    // A display made from another display's skeleton shares it.
    EXPECT_EQ(run("var a = new Display(data); var b = new Display(a.getSkeleton(), false, false, false);"
                  "b.getSkeleton() === a.getSkeleton()"),
              "true");
    // The capture starts after the calls above, so it holds the report of the five-argument call
    // alone.
    testsupport::OutputCapture capture;
    // The failed constructor reports but does not throw: script still gets an object with the
    // class's methods.
    EXPECT_EQ(run("typeof new Display(1, 2, 3, 4, 5).getSkeleton"), "function");
    EXPECT_NE(capture.err().find("wrong number of arguments: 5"), std::string::npos) << capture.err();
    EXPECT_NE(capture.err().find("Failed to invoke js_engine_spine_SkeletonRenderer_constructor"), std::string::npos);
}

TEST_F(SpineRendererBindingTest, ADisplayInitialisedByUuidHoldsAReferenceUntilCollected) {
    // The display starts empty and gets its data by uuid, which is what adds a reference of its
    // own.
    ASSERT_TRUE(evalOk("var d = new Display(); spine.initSkeletonRenderer(d, 'r1');"));
    // One reference comes from initSkeletonData, the second from the display.
    EXPECT_EQ(spine::SkeletonDataMgr::getInstance()->getReferenceCount("r1"), 2u);
    EXPECT_EQ(run("d.findBone('arm') instanceof spine.Bone"), "true");
    // The global has to be cleared first, because an object it still names would survive the
    // collection.
    ASSERT_TRUE(evalOk("d = null;"));
    collectGarbage();
    EXPECT_EQ(spine::SkeletonDataMgr::getInstance()->getReferenceCount("r1"), 1u);
}

TEST_F(SpineRendererBindingTest, TheDelegateHandsOutItsEffectUntilItFreesIt) {
    // t0 is read before initJitter, so it shows the type of a delegate without an effect.
    ASSERT_TRUE(evalOk("var v = new spine.VertexEffectDelegate(1, 2); var t0 = v.getEffectType();"
                       "var j = v.initJitter(1, 2);"));
    EXPECT_EQ(run("[t0, v.getEffectType(), j instanceof spine.JitterVertexEffect, v.getVertexEffect() === j,"
                  " v.getJitterVertexEffect() === j, v.getSwirlVertexEffect()].join()"),
              "none,jitter,true,true,true,");
    // Starting a swirl replaces the jitter, and the delegate frees the effect it drops.
    ASSERT_TRUE(evalOk("var s = v.initSwirlWithPow(3, 2);"));
    EXPECT_EQ(run("[v.getEffectType(), s instanceof spine.SwirlVertexEffect, v.getVertexEffect() === s].join()"),
              "swirl,true,true");
    // The variable j still keeps the script object alive; what must be gone is its link to the
    // freed native effect.
    se::Value jitter = eval("j");
    EXPECT_EQ(jitter.toObject()->getPrivateData(), nullptr) << "a replaced effect keeps its native object";
    // Clearing frees the swirl, and the emptied delegate must still be accepted by a display.
    ASSERT_TRUE(evalOk("v.clear(); new Display(data).setVertexEffectDelegate(v);"));
    EXPECT_EQ(eval("s").toObject()->getPrivateData(), nullptr);
    EXPECT_EQ(run("[v.getEffectType(), v.getVertexEffect()].join()"), "none,");
}

TEST_F(SpineRendererBindingTest, BadCallsReport) {
    // A script to run and a piece of the report it must leave in the error output.
    struct Case {
        const char* script;
        const char* text;
    };
    const Case cases[] = {
        {"new Display(data).setTimeScale('2')", "js_engine_spine_SkeletonRenderer_setTimeScale : Error processing"},
        {"new Display(data).findBone()", "wrong number of arguments: 0, was expecting 1"},
        {"new Display(data).initWithJsonFile('a')", "wrong number of arguments: 1"},
        {"Display.prototype.update.call({}, 1)", "js_engine_spine_SkeletonRenderer_update : Invalid Native Object"},
        {"new spine.VertexEffectDelegate().initJitter(1, NaN)",
         "js_engine_spine_VertexEffectDelegate_initJitter : Error processing"},
    };
    for (const Case& c : cases) {
        // One capture for each case, so that a report from an earlier case cannot satisfy a later
        // one.
        testsupport::OutputCapture capture;
        // A refused call gives undefined and does not throw.
        EXPECT_EQ(run(c.script), "undefined") << c.script;
        EXPECT_NE(capture.err().find(c.text), std::string::npos) << c.script << "\n" << capture.err();
    }
}

} // namespace
