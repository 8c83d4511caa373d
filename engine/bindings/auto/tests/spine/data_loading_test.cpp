// Skeleton data from script: loading by uuid, sharing and giving back
// references, the destroy callback, the reports of bad calls, and script
// objects of freed runtime objects losing their native objects.
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/auto/jsb_engine_spine_auto.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/manual/jsb_spine_manual.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A one-page atlas of two regions and a skeleton of two bones showing them.
const char kAssets[] = R"JS(
var atlas = '\ntiny.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n' +
  'red\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n' +
  'blue\n  rotate: false\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n';
var json = JSON.stringify({
  skeleton: { spine: '3.8.99' },
  bones: [ { name: 'root' }, { name: 'arm', parent: 'root', length: 10, rotation: 90 } ],
  slots: [ { name: 'body', bone: 'root', attachment: 'red' }, { name: 'hand', bone: 'arm', attachment: 'blue' } ],
  skins: [ { name: 'default', attachments: {
    body: { red: { width: 8, height: 8 } }, hand: { blue: { width: 8, height: 8 } } } } ]
});
var tex = new middleware.Texture2D();
tex.setRealTextureIndex(7);
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
var freed = [];
var mgr = spine.SkeletonDataMgr.getInstance();
mgr.setDestroyCallback(function (index) { freed.push(index, this === mgr); });
)JS";

// Script loads and frees skeleton data while the native manager's counts are read from C++ beside
// it. Each test that loads has uuids of its own, so counts cannot mix between tests. The script's
// destroy callback adds two entries to freed for each texture, the index and whether this was the
// manager, so one freed texture gives a length of 2.
class SpineDataLoadingTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start());
        ASSERT_TRUE(evalOk(kAssets, "assets.js"));
    }
    void TearDown() override { stopEngine(); }
    // The order matters: the assets need middleware.Texture2D from the editor support, and the
    // manual functions are added to the spine namespace that the automatic registration makes. It
    // is apart from SetUp so that a test can start the engine again without evaluating the assets.
    bool start() {
        return startEngine({register_all_engine_editor_support, register_all_engine_spine, register_all_spine_manual},
                           true);
    }
    // Asks the native manager directly, so reading a count neither takes nor gives back a
    // reference. An unregistered uuid counts 0.
    unsigned references(const char* uuid) { return spine::SkeletonDataMgr::getInstance()->getReferenceCount(uuid); }
    // Returns what the script wrote as errors and also expects it to come to undefined, as a
    // refused call does here.
    std::string errorsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        EXPECT_EQ(run(script), "undefined") << script;
        return capture.err();
    }
};

TEST_F(SpineDataLoadingTest, TheNamespaceGainsItsFourFunctions) {
    // Object.keys lists names in the order they were added, so the first 59 are those registered
    // before the manual functions. The number has to follow any change in what is registered ahead
    // of them.
    EXPECT_EQ(run("Object.keys(spine).slice(59).join()"),
              "initSkeletonRenderer,initSkeletonData,retainSkeletonData,disposeSkeletonData");
}

// Follows one uuid through its count: the first load makes 1, the repeated load 2 and the retain
// 3. Two disposals bring it down to 1 and free nothing; the third reaches 0 and calls the callback
// with texture index 7.
TEST_F(SpineDataLoadingTest, LoadsShareReferencesAndTheLastDisposeReportsTheTextures) {
    ASSERT_TRUE(evalOk("var d = spine.initSkeletonData('u1', json, atlas, {'tiny.png': tex}, 1);"));
    EXPECT_EQ(run("d instanceof spine.SkeletonData"), "true");
    EXPECT_EQ(references("u1"), 1u);
    // Registered: the other arguments are not even looked at.
    EXPECT_EQ(run("spine.initSkeletonData('u1', 'junk', 'junk', 5, 'x') === d"), "true");
    EXPECT_EQ(run("spine.retainSkeletonData('u1') === d"), "true");
    EXPECT_EQ(references("u1"), 3u);
    // Still one reference left, so the callback must not have run.
    EXPECT_EQ(run("spine.disposeSkeletonData('u1'); spine.disposeSkeletonData('u1'); freed.length"), "0");
    EXPECT_EQ(run("spine.disposeSkeletonData('u1'); freed.join()"), "7,true");
    EXPECT_EQ(references("u1"), 0u);
    // Disposing once too often does nothing: freed keeps its two entries, and retaining the uuid
    // finds no data.
    EXPECT_EQ(run("spine.disposeSkeletonData('u1'); [freed.length, typeof spine.retainSkeletonData('u1')].join()"),
              "2,undefined");
    // The freed data's script object lost its native object.
    se::Value d = eval("d");
    ASSERT_TRUE(d.isObject());
    // The variable d still holds the script object, which must not keep a pointer to the freed
    // data.
    EXPECT_EQ(d.toObject()->getPrivateData(), nullptr);
}

TEST_F(SpineDataLoadingTest, UnreadableInputRegistersNothingAndKeepsNoTexture) {
    // In turn: broken JSON, a broken atlas, and two names ending in .skel, in both letter cases,
    // for which there is no file. The other arguments are good in each, so only one thing can
    // fail.
    const char* const cases[] = {
        "spine.initSkeletonData('bad', '{', atlas, {'tiny.png': tex}, 1)",
        "spine.initSkeletonData('bad', json, 'tiny.png\\nsize: x', {'tiny.png': tex}, 1)",
        "spine.initSkeletonData('bad', 'missing.skel', atlas, {'tiny.png': tex}, 1)",
        "spine.initSkeletonData('bad', 'nothing.SKEL', atlas, {'tiny.png': tex}, 1)",
    };
    for (const char* script : cases) {
        EXPECT_EQ(run(std::string("typeof ") + script), "undefined") << script;
        // Nothing may stay registered after a failure, or the next load under 'bad' would return
        // it without reading its input.
        EXPECT_EQ(references("bad"), 0u) << script;
    }
    // Objects left over from the failed loads are collected first, so that the count below holds
    // only what is really kept.
    collectGarbage();
    se::Value tex = eval("tex");
    auto* native = static_cast<engine::Ref*>(tex.toObject()->getPrivateData());
    ASSERT_NE(native, nullptr);
    // The one reference belongs to the script's own texture object; a failed load that kept the
    // texture would make it more.
    EXPECT_EQ(native->getReferenceCount(), 1u);
}

TEST_F(SpineDataLoadingTest, BadCallsReportAndChangeNothing) {
    struct Case {
        const char* script;
        const char* text;
        // The name expected in the line that says which binding failed.
        const char* binding;
    };
    // The texture rows and the scale rows are good in all but one argument. A scale given as text
    // is refused even if it reads as a number. The count is checked before the values, so
    // initSkeletonRenderer(null) is reported for its count and not for its null.
    const Case cases[] = {
        {"spine.initSkeletonData('u2', json, atlas, {})", "wrong number of arguments: 4, was expecting 5",
         "js_register_spine_initSkeletonData"},
        {"spine.initSkeletonData('u2', json, atlas, {'tiny.png': tex}, '1')",
         "js_register_spine_initSkeletonData: Invalid scale!", "js_register_spine_initSkeletonData"},
        {"spine.initSkeletonData('u2', json, atlas, {'tiny.png': tex}, NaN)",
         "js_register_spine_initSkeletonData: Invalid scale!", "js_register_spine_initSkeletonData"},
        {"spine.initSkeletonData('u2', json, atlas, 5, 1)", "js_register_spine_initSkeletonData: Invalid textures!",
         "js_register_spine_initSkeletonData"},
        {"spine.initSkeletonData('u2', json, atlas, {'tiny.png': {}}, 1)",
         "js_register_spine_initSkeletonData: Invalid textures!", "js_register_spine_initSkeletonData"},
        {"spine.retainSkeletonData()", "wrong number of arguments: 0, was expecting 1",
         "js_register_spine_retainSkeletonData"},
        {"spine.disposeSkeletonData('a', 'b')", "wrong number of arguments: 2, was expecting 1",
         "js_register_spine_disposeSkeletonData"},
        {"spine.initSkeletonRenderer(5, 'u2')",
         "js_register_spine_initSkeletonRenderer: Converting SpineRenderer failed!",
         "js_register_spine_initSkeletonRenderer"},
        {"spine.initSkeletonRenderer(null)", "wrong number of arguments: 1, was expecting 2",
         "js_register_spine_initSkeletonRenderer"},
        {"mgr.setDestroyCallback()", "wrong number of arguments: 0, was expecting 1",
         "js_engine_spine_SkeletonDataMgr_setDestroyCallback"},
    };
    for (const Case& c : cases) {
        const std::string err = errorsOf(c.script);
        EXPECT_NE(err.find(c.text), std::string::npos) << c.script << "\n" << err;
        EXPECT_NE(err.find(std::string("[ERROR] Failed to invoke ") + c.binding), std::string::npos) << c.script;
        // No refused call may register the uuid, including those where the skeleton and atlas were
        // good.
        EXPECT_EQ(references("u2"), 0u) << c.script;
    }
    se::Value tex = eval("tex");
    // The rows with a wrong scale passed a good texture, which must have no reference left over
    // from them.
    EXPECT_EQ(static_cast<engine::Ref*>(tex.toObject()->getPrivateData())->getReferenceCount(), 1u);
    // An undefined renderer is passed over in silence, unlike the number 5 in the table, which is
    // reported.
    EXPECT_EQ(errorsOf("spine.initSkeletonRenderer(undefined, 'u2')"), "");
}

TEST_F(SpineDataLoadingTest, SeparateManagersAndTheSharedOne) {
    // getInstance belongs to the constructor, so an instance has none. Building a manager of one's
    // own does not replace the shared one.
    EXPECT_EQ(run("var own = new spine.SkeletonDataMgr(1, 2);"
                  "[own !== mgr, spine.SkeletonDataMgr.getInstance() === mgr,"
                  " typeof own.getInstance, typeof spine.SkeletonDataMgr.getInstance].join()"),
              "true,true,undefined,function");
    // The separate manager's callback is not the shared one's; a non-function clears.
    ASSERT_TRUE(evalOk("own.setDestroyCallback(function () { freed.push('own'); });"
                       "spine.initSkeletonData('u3', json, atlas, {'tiny.png': tex}, 1);"
                       "spine.disposeSkeletonData('u3');"));
    // The load and the disposal went through the shared manager, so only its callback was heard
    // and 'own' is missing.
    EXPECT_EQ(run("freed.join()"), "7,true");
    ASSERT_TRUE(evalOk("mgr.setDestroyCallback(3); spine.initSkeletonData('u3', json, atlas, {'tiny.png': tex}, 1);"
                       "spine.disposeSkeletonData('u3');"));
    // The data was loaded and freed a second time after the callback was cleared, so the list must
    // not have grown.
    EXPECT_EQ(run("freed.join()"), "7,true");
}

TEST_F(SpineDataLoadingTest, ARestartWithDataAliveStartsClean) {
    // Leaves one reference open on purpose; the native data has to outlive the script engine that
    // loaded it.
    ASSERT_TRUE(evalOk("var d = spine.initSkeletonData('u4', json, atlas, {'tiny.png': tex}, 1);"));
    stopEngine();
    // Only the engine starts again. The assets are not evaluated, so no callback is set this time.
    ASSERT_TRUE(start());
    // Retaining finds the data by uuid alone and raises the count to 2, with a script object made
    // under the new engine.
    ASSERT_TRUE(evalOk("var log = []; var again = spine.retainSkeletonData('u4');"));
    EXPECT_EQ(run("again instanceof spine.SkeletonData"), "true");
    // The earlier start's callback is gone with it.
    EXPECT_EQ(run("spine.disposeSkeletonData('u4'); spine.disposeSkeletonData('u4');"
                  "typeof spine.retainSkeletonData('u4')"),
              "undefined");
    // The two disposals match the load before the restart and the retain after it.
    EXPECT_EQ(references("u4"), 0u);
}

} // namespace
