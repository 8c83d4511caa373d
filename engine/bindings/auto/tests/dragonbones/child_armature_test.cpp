// Child armatures through script: what a slot may show, what a disposed
// child leaves behind, and armatures taking objects of other armatures.
#include "engine/bindings/auto/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/manual/jsb_dragonbones_manual.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MiddlewareManager.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "outer" shows "inner" in its slot "hold" and an image in "body", and plays
// "go" with a frame event on every other frame; "inner" has an image slot "pic".
const char kRig[] = R"JS(
var factory = dragonBones.EngineFactory.getInstance();
factory.parseDragonBonesDataByPath(JSON.stringify({
  name: 'nest', version: '5.5', frameRate: 60,
  armature: [
    {name: 'inner', bone: [{name: 'root'}], slot: [{name: 'pic', parent: 'root'}],
     skin: [{name: '', slot: [{name: 'pic', display: [{name: 'red'}]}]}]},
    {name: 'outer', bone: [{name: 'root'}],
     slot: [{name: 'hold', parent: 'root'}, {name: 'body', parent: 'root'}],
     skin: [{name: '', slot: [{name: 'hold', display: [{type: 'armature', path: 'inner'}]},
                              {name: 'body', display: [{name: 'red'}]}]}],
     animation: [{name: 'go', duration: 2, playTimes: 0, frame: [{duration: 1}, {duration: 1, events: [{name: 'e'}]}]}],
     defaultActions: [{gotoAndPlay: 'go'}]}]
}));
var tex = new middleware.Texture2D();
tex.setPixelsWide(8);
tex.setPixelsHigh(8);
factory.parseTextureAtlasData(JSON.stringify({name: 'nest', imagePath: 'nest.png', width: 8, height: 8,
  SubTexture: [{name: 'red', x: 0, y: 0, width: 4, height: 4}]}), tex);
var built = [];
function build(name) {
  var d = factory.buildArmatureDisplay(name, 'nest');
  factory.add(d.armature());
  built.push(d);
  return d;
}
function ticks(n) { for (var i = 0; i < n; ++i) factory.update(1 / 60); }
)JS";

// Builds nested armatures from script and checks that slots refuse display loops, forget disposed
// children and keep to their own armature. SetUp starts a script engine and loads the rig, whose
// build() adds each new armature to the factory and keeps its display in `built`, and whose
// ticks() advances the factory by sixtieths of a second. Tests compare the log of one script with
// the expected report, then tick on to show that the armatures still run. TearDown cleans the
// engine up before it destroys the native singletons.
class ChildArmatureTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        // The registrations must be in place before the rig is evaluated, since its first
        // statements already use the dragonBones and middleware globals.
        ASSERT_TRUE(startEngine(
            {register_all_engine_editor_support, register_all_engine_dragonbones, register_all_dragonbones_manual},
            true));
        ASSERT_TRUE(evalOk(kRig, "rig.js"));
    }
    void TearDown() override {
        // If startEngine failed there is no valid engine to clean up, but the singletons below are
        // still destroyed.
        if (engine->isValid()) {
            // Whatever the test left, child armatures included, the clean-up
            // gives back.
            testsupport::OutputCapture capture;
            // The count is logged during cleanup, so the capture has to be open before this call.
            engine->cleanup();
            EXPECT_NE(capture.out().find("remained count: 0"), std::string::npos) << capture.out();
        }
        // The singletons go after the script objects that may refer to them, and the pool is
        // drained last so that anything autoreleased on the way is released before the next test.
        dragonBones::ArmatureCacheMgr::destroyInstance();
        engine::middleware::MiddlewareManager::destroyInstance();
        engine::drainAutoreleasePool();
    }
    // The script's completion value, and what it logged in `out`.
    std::string runLogging(const std::string& script, std::string* out) {
        // The capture lives only for this call, so `out` holds what this script logged and nothing
        // from the set-up. It is read before the capture goes out of scope.
        testsupport::OutputCapture capture;
        std::string result = run(script);
        *out = capture.out();
        return result;
    }
};

TEST_F(ChildArmatureTest, ASlotRefusesAnArmatureThatHoldsIt) {
    struct Case {
        const char* script;
        const char* report;
    };
    // The reports name the slot and the armature it was offered. Every rig armature built here is
    // "outer", so a second one such as `p` gives the same text as `o`.
    const char* const ownSlot = "DragonBones: slot \"body\" cannot show armature \"outer\": it holds the slot\n";
    const char* const innerSlot = "DragonBones: slot \"pic\" cannot show armature \"outer\": it holds the slot\n";
    // "pic" lies in "inner", which "hold" shows inside "outer", so offering "outer" to "pic"
    // closes a loop two levels deep. In the last row p's "body" may take `o`, as no loop exists
    // yet; showing `p` in o's "body" would then close one.
    const Case cases[] = {
        {"body.setDisplay(o, 1)", ownSlot},
        {"body.setDisplay(o.armature(), 1)", ownSlot},
        {"body.setChildArmature(o.armature())", ownSlot},
        // Two levels up, and an armature kept at a hidden index.
        {"pic.setDisplay(o, 1)", innerSlot},
        {"pic.setChildArmature(o.armature())", innerSlot},
        {"hold.displayIndex = 1; ticks(1); pic.setChildArmature(o.armature())", innerSlot},
        // Two armatures showing each other.
        {"var p = build('outer'); p.armature().getSlot('body').setChildArmature(o.armature()); body.setDisplay(p, 1)",
         ownSlot},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh "outer", so a changed displayIndex or an added child cannot affect
        // the next one.
        ASSERT_TRUE(evalOk("var o = build('outer'), body = o.armature().getSlot('body'),"
                           " hold = o.armature().getSlot('hold'), pic = hold.getChildArmature().getSlot('pic');"));
        std::string out;
        runLogging(c.script, &out);
        // The whole log is compared, not searched, so a second report or any other output fails
        // the row too.
        EXPECT_EQ(out, c.report) << c.script;
        // Nothing changed, and the armatures still update and draw.
        EXPECT_EQ(run("ticks(2); [body.getDisplay() === body, body.displayIndex,"
                      " pic.getDisplay() === pic, pic.getChildArmature()].join()"),
                  "true,0,true,")
            << c.script;
    }
}

TEST_F(ChildArmatureTest, ADisposedChildLeavesEverySlotThatListsIt) {
    // Kept at a hidden index, and shown by a second slot.
    const char* const cases[] = {
        "hold.displayIndex = 1; ticks(1);",
        "var other = build('outer').armature().getSlot('body'); other.setDisplay(child, 1); ticks(1);",
    };
    // The child is always disposed while some slot still lists it without being its plain visible
    // owner: first "hold" at a hidden index, then a "body" slot of another armature as well.
    for (const char* setup : cases) {
        // The child is fetched while "hold" still shows it, because the first setup moves the slot
        // to index 1 before the disposal.
        ASSERT_TRUE(evalOk("var o = build('outer'), hold = o.armature().getSlot('hold'),"
                           " child = hold.getChildArmature();"));
        ASSERT_TRUE(evalOk(setup)) << setup;
        // The tick lets the runtime finish the disposal before the pools are emptied. A slot that
        // still pointed at the child would then touch a deleted object when "hold" returns to
        // index 0 and updates.
        ASSERT_TRUE(evalOk("child.dispose(); ticks(1); dragonBones.BaseObject.clearPool(0);"
                           "hold.displayIndex = 0; ticks(2);"))
            << setup;
        // Index 0 may be selected although its entry is gone: child and display are both empty,
        // and the index itself stays 0.
        EXPECT_EQ(run("[hold.getChildArmature(), hold.getDisplay(), hold.displayIndex].join()"), ",,0") << setup;
        // The parent goes before the next setup, so its remaining slots take no part in the
        // following case.
        ASSERT_TRUE(evalOk("o.dispose(); ticks(1);"));
    }
}

TEST_F(ChildArmatureTest, AnArmatureTakesNoObjectOfAnotherArmature) {
    struct Case {
        const char* script;
        const char* report;
    };
    // The last row takes a slot from a's own child armature. Being nested inside `a` does not make
    // the slot one of a's own, so it is refused like a slot of `b`.
    const Case cases[] = {
        {"a._addBone(b.getBones()[0])", "DragonBones: a bone of another armature is not added to armature \"outer\"\n"},
        {"a._addSlot(b.getSlots()[1])", "DragonBones: a slot of another armature is not added to armature \"outer\"\n"},
        {"a._addSlot(a.getSlot('hold').getChildArmature().getSlots()[0])",
         "DragonBones: a slot of another armature is not added to armature \"outer\"\n"},
    };
    for (const Case& c : cases) {
        // A new pair for each row, as every row ends by disposing `b`.
        ASSERT_TRUE(evalOk("var a = build('outer').armature(), b = build('outer').armature();"));
        std::string out;
        runLogging(c.script, &out);
        EXPECT_EQ(out, c.report) << c.script;
        // The rig gives "outer" one bone and two slots, "hold" and "body", so "1,2" means nothing
        // was added.
        EXPECT_EQ(run("[a.getBones().length, a.getSlots().length].join()"), "1,2") << c.script;
        // The other armature's objects go with it; this one still updates.
        ASSERT_TRUE(evalOk("b.dispose(); ticks(1); dragonBones.BaseObject.clearPool(0); ticks(2);")) << c.script;
    }
    // An event being dispatched belongs to the runtime's queue.
    ASSERT_TRUE(evalOk("var d = build('outer'), e2 = build('outer').armature(), queued = 0;"
                       "d.setDBEventCallback(function(e) { e2._bufferAction(e, true); ++queued; });"
                       "d.addDBEventListener('frameEvent', function() {});"));
    std::string out;
    // "go" loops over two frames at 60 frames a second with its event on the second, so four ticks
    // of 1/60 s are enough to reach it. Emptying the pools and ticking again would expose an event
    // wrongly left on e2's queue.
    runLogging("ticks(4); dragonBones.BaseObject.clearPool(0); ticks(2);", &out);
    // Shows that the callback really ran, which separates a missing event from one that was not
    // refused.
    EXPECT_NE(run("queued"), "0");
    // The report is searched for, not compared whole, because each dispatched event logs its own
    // line.
    EXPECT_NE(out.find("DragonBones: an event held elsewhere is not queued on armature \"outer\"\n"), std::string::npos)
        << out;
}

} // namespace
