// The cached display, the manager of shared caches and the attach utilities
// from script: shared and private caches, listeners with the animation's
// name, the manager after destroyInstance, and the reports of bad calls.
#include "engine/bindings/auto/tests/spine/SpineScriptTest.h"
#include "engine/spine/SkeletonCacheAnimation.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Follows kTurningBone in one script, so json, atlas and tex must already exist when this line
// runs. It registers the data as 'c1', the uuid that the tests' cached displays are built from.
const char kAssets[] = R"JS(
var data = spine.initSkeletonData('c1', json, atlas, {'tiny.png': tex}, 1);
)JS";

// Every test gets a started engine with 'c1' loaded, and the display's native cache pointer can be
// compared through cacheOf, because script itself has no object for a cache.
class SpineCacheBindingTest : public spinetest::SpineScriptTest {
protected:
    // The two script texts are joined into one, bone first, and "c1" names the data for the base
    // fixture.
    SpineCacheBindingTest() : SpineScriptTest(std::string(spinetest::kTurningBone) + kAssets, "c1") {}
    // The manager of shared caches is a process-wide singleton, so it is destroyed before the base
    // fixture's tear-down; otherwise a cache built by one test could be found by the next. The
    // first test has already destroyed it from script by then, so this call also runs with no
    // instance left.
    void TearDown() override {
        spine::SkeletonCacheMgr::destroyInstance();
        SpineScriptTest::TearDown();
    }
    // Reads the native display behind a script expression and returns its cache. The cast from the
    // private pointer is unchecked, so the name must stand for a SkeletonCacheAnimation. A
    // non-object fails the test and gives null; an object without a native display gives null
    // quietly.
    spine::SkeletonCache* cacheOf(const char* name) {
        se::Value v = eval(name);
        EXPECT_TRUE(v.isObject()) << name;
        if (!v.isObject()) return nullptr;
        auto* display = static_cast<spine::SkeletonCacheAnimation*>(v.toObject()->getPrivateData());
        return display != nullptr ? display->getSkeletonCache() : nullptr;
    }
};

TEST_F(SpineCacheBindingTest, SharedDisplaysUseTheManagersCache) {
    ASSERT_TRUE(evalOk("var a = new spine.SkeletonCacheAnimation('c1', true);"
                       "var b = new spine.SkeletonCacheAnimation('c1', 'false');"
                       "var c = new spine.SkeletonCacheAnimation('c1', false);"));
    // Two null caches would compare equal on the next line, so null has to be ruled out first.
    ASSERT_NE(cacheOf("a"), nullptr);
    EXPECT_EQ(cacheOf("a"), cacheOf("b")) << "a non-empty string is true";
    EXPECT_NE(cacheOf("a"), cacheOf("c"));
    // join() prints null and undefined as empty text, hence the gap between two commas for the
    // bone that is not found.
    EXPECT_EQ(run("[a.getSkeleton() instanceof spine.Skeleton, a.findBone('b') === a.findBone('b'),"
                  " a.findSlot('s') instanceof spine.Slot, a.findAnimation('walk') instanceof spine.Animation,"
                  " a.getAttachment('s', 'one') instanceof spine.PointAttachment, a.findBone('none'),"
                  " a.setAttachment('s', 'none')].join()"),
              "true,true,true,true,true,,true");
    EXPECT_EQ(run("a.setTimeScale(2); a.setOpacityModifyRGB(1); [a.getTimeScale(), a.isOpacityModifyRGB()].join()"),
              "2,true");
    // The manager: one script object, no script object for a cache, and
    // nothing native left after destroyInstance.
    ASSERT_TRUE(evalOk("var m = spine.SkeletonCacheMgr.getInstance();"));
    // String() keeps null and undefined apart, which join() alone would not. The elements are
    // evaluated from left to right, so destroyInstance has to stay last: the calls before it still
    // need the native manager.
    EXPECT_EQ(run("[m === spine.SkeletonCacheMgr.getInstance(), m.buildSkeletonCache('c1'),"
                  " m.removeSkeletonCache('c1'), spine.SkeletonCacheMgr.destroyInstance()].map(String).join()"),
              "true,null,undefined,undefined");
    testsupport::OutputCapture capture;
    // With a live manager this call gave undefined as well, so only the report shows that the
    // native object is gone.
    EXPECT_EQ(run("m.removeSkeletonCache('c1')"), "undefined");
    EXPECT_NE(capture.err().find("js_engine_spine_SkeletonCacheMgr_removeSkeletonCache : Invalid Native Object"),
              std::string::npos)
        << capture.err();
}

TEST_F(SpineCacheBindingTest, ListenersGetTheAnimationNameWithTheDisplayAsThis) {
    ASSERT_TRUE(evalOk(R"JS(
var a = new spine.SkeletonCacheAnimation('c1', false), heard = [];
a.setStartListener(function (name) { heard.push('start ' + name + (this === a)); });
a.setCompleteListener(function (name) { heard.push('complete ' + name); });
a.setEndListener(function (name) { heard.push('end ' + name); });
a.setAnimation('walk', false);
a.addAnimation('jump', true);
)JS"));
    // Seventy steps of 1/60 make about 1.17 seconds, enough for 'walk' to finish and the queued
    // 'jump' to start. End is reported before complete. The slice keeps out later reports of
    // 'jump', which loops. The "true" glued to each start name is the check of this.
    EXPECT_EQ(run("for (var i = 0; i < 70; ++i) a.update(1 / 60); heard.slice(0, 4).join('|')"),
              "start walktrue|end walk|complete walk|start jumptrue");
    // Null clears the start listener. The end and complete listeners are still set, so the empty
    // text also says that replacing 'jump' and taking one short step reports neither.
    EXPECT_EQ(run("heard = []; a.setStartListener(null); a.setAnimation('walk', true); a.update(1 / 60);"
                  " heard.join('|')"),
              "");
}

TEST_F(SpineCacheBindingTest, AttachUtilitiesGoToTheirDisplays) {
    // The base class's constructor is reached through SkeletonAnimation's prototype chain, which
    // gives a plain display to set the real-time utility on.
    ASSERT_TRUE(evalOk("var Display = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;"
                       "var r = new spine.RealTimeAttachUtil(), c = new spine.CacheModeAttachUtil();"
                       "var d = new Display(data), a = new spine.SkeletonCacheAnimation('c1', false);"));
    // Null is taken both as the attached node and as a cached display's utility, the latter after
    // a real one was set.
    EXPECT_EQ(run("[r instanceof spine.AttachUtilBase, c instanceof spine.AttachUtilBase,"
                  " r.associateAttachedNode(d.getSkeleton(), null), d.setAttachUtil(r), a.setAttachUtil(c),"
                  " a.setAttachUtil(null)].map(String).join()"),
              "true,true,undefined,undefined,undefined,undefined");
}

TEST_F(SpineCacheBindingTest, BadCallsReport) {
    ASSERT_TRUE(evalOk("var Display = Object.getPrototypeOf(spine.SkeletonAnimation.prototype).constructor;"
                       "var a = new spine.SkeletonCacheAnimation('c1', false), d = new Display(data);"));
    struct Case {
        const char* script;
        const char* text;
    };
    // addAnimation works with two arguments in the listener test, yet its report names three, the
    // longest form. Each kind of display refuses the other kind's attach utility. The last row
    // passes update its right count of arguments, so only the receiver can be at fault.
    const Case cases[] = {
        {"new spine.SkeletonCacheAnimation('c1').getTimeScale()", "wrong number of arguments: 1, was expecting 2"},
        {"a.addAnimation('walk')", "wrong number of arguments: 1, was expecting 3"},
        {"a.addAnimation('walk', true, 0, 1)", "wrong number of arguments: 4, was expecting 3"},
        {"a.setSkin()", "wrong number of arguments: 0"},
        {"a.setColor(5)", "js_engine_spine_SkeletonCacheAnimation_setColor : Error processing arguments"},
        {"a.setAttachUtil(new spine.RealTimeAttachUtil())",
         "js_engine_spine_SkeletonCacheAnimation_setAttachUtil : Error processing arguments"},
        {"d.setAttachUtil(new spine.CacheModeAttachUtil())",
         "js_engine_spine_SkeletonRenderer_setAttachUtil : Error processing arguments"},
        {"new spine.RealTimeAttachUtil().associateAttachedNode(1, null)",
         "js_engine_spine_AttachUtilBase_associateAttachedNode : Error processing arguments"},
        {"spine.AttachUtilBase.prototype.associateAttachedNode.call({}, null, null)",
         "js_engine_spine_AttachUtilBase_associateAttachedNode : Invalid Native Object"},
        {"spine.SkeletonCacheAnimation.prototype.update.call(d, 1)",
         "js_engine_spine_SkeletonCacheAnimation_update : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        // The strings outlive the inner block, which ends the capture before the expectations run;
        // their own output then does not go into it.
        std::string result, errors;
        {
            testsupport::OutputCapture capture;
            result = run(c.script);
            errors = capture.err();
        }
        EXPECT_EQ(result, "undefined") << c.script;
        EXPECT_NE(errors.find(c.text), std::string::npos) << c.script << "\n" << errors;
    }
}

} // namespace
