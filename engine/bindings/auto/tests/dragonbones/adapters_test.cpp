// The engine's DragonBones adapters and the hand-written members through
// real script: building and playing, the event callback, argument counts,
// script objects of recycled runtime objects, and the clean-up report.
#include "engine/bindings/auto/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/manual/jsb_dragonbones_manual.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MiddlewareManager.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One armature "main" of two bones with an image slot each and an animation
// "idle" of 6 frames at 60 fps, played once as it is built; its atlas "rig"
// of two regions.
const char kAssets[] = R"JS(
var skeleton = JSON.stringify({
  name: 'rig', version: '5.5', frameRate: 60,
  armature: [{
    name: 'main',
    bone: [{name: 'root'}, {name: 'arm', parent: 'root', length: 10, transform: {x: 5}}],
    slot: [{name: 'body', parent: 'root'}, {name: 'hand', parent: 'arm'}],
    skin: [{name: '', slot: [{name: 'body', display: [{name: 'red'}]}, {name: 'hand', display: [{name: 'blue'}]}]}],
    animation: [{name: 'idle', duration: 6, playTimes: 1}],
    defaultActions: [{gotoAndPlay: 'idle'}]
  }]
});
var atlasText = JSON.stringify({
  name: 'rig', imagePath: 'rig.png', width: 16, height: 16,
  SubTexture: [{name: 'red', x: 0, y: 0, width: 4, height: 4}, {name: 'blue', x: 4, y: 0, width: 4, height: 4}]
});
var tex = new middleware.Texture2D();
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
var factory = dragonBones.EngineFactory.getInstance();
var data = factory.parseDragonBonesDataByPath(skeleton);
var atlas = factory.parseTextureAtlasData(atlasText, tex);
function ticks(n) { for (var i = 0; i < n; ++i) factory.update(1 / 60); }
)JS";

// Runs the DragonBones script classes end to end: a started engine evaluates the asset script,
// whose globals (`factory`, `data`, `atlas`, `tex`, `ticks`) the tests then use to build, play and
// discard armatures. Results come back as joined text, and reports of refused calls are read from
// standard error. Where script alone cannot tell, the tests look at the native side: private data,
// object counts and the clean-up printout. Many of them turn on the two lifetimes involved, since
// runtime objects are pooled while script objects are garbage collected. After each test a
// clean-up must print no "Leak".
class DragonBonesAdaptersTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(start()); }
    void TearDown() override {
        // Every test ends with nothing of the runtime left over.
        if (engine->isValid()) {
            // Skipped when the test has already shut the engine down itself, as there is then
            // nothing left to clean up or print.
            EXPECT_EQ(cleanupOutput().find("Leak"), std::string::npos);
        }
        // The shared managers go only after the script engine's clean-up, which may still let go
        // of displays that use them. The pool is drained last, to free whatever the steps before
        // it have put there.
        dragonBones::ArmatureCacheMgr::destroyInstance();
        engine::middleware::MiddlewareManager::destroyInstance();
        engine::drainAutoreleasePool();
    }
    // Also called in the middle of a test to restart after a clean-up. The asset script needs
    // `middleware.Texture2D` from the editor support classes as well as the dragonBones classes,
    // so it runs once all three registrations are done.
    bool start() {
        return startEngine({register_all_engine_editor_support, register_all_engine_dragonbones,
                            register_all_dragonbones_manual},
                           true) &&
               evalOk(kAssets, "assets.js");
    }
    std::string cleanupOutput() {
        // The capture has to be open before cleanup, because the counts and any leak lines are
        // printed during that call. The engine is unusable afterwards until it is started again.
        testsupport::OutputCapture capture;
        engine->cleanup();
        return capture.out();
    }
    // What a script writes to standard error.
    std::string errorsOf(const std::string& script) {
        testsupport::OutputCapture capture;
        // The value of the script is dropped; a refused call writes its report and the script goes
        // on, so one script can collect several reports.
        run(script);
        return capture.err();
    }
};

TEST_F(DragonBonesAdaptersTest, ClassesSitUnderTheirParents) {
    // The identity checks matter as much as the types: a native object must come back as the
    // script object it already has, or `getInstance() === factory` would fail.
    EXPECT_EQ(run("[factory instanceof dragonBones.EngineFactory, factory instanceof dragonBones.BaseFactory,"
                  " atlas instanceof dragonBones.EngineTextureAtlasData, atlas instanceof dragonBones.TextureAtlasData,"
                  " new dragonBones.RealTimeAttachUtil() instanceof dragonBones.AttachUtilBase,"
                  " new dragonBones.CacheModeAttachUtil() instanceof dragonBones.AttachUtilBase,"
                  " dragonBones.EngineFactory.getInstance() === factory, dragonBones.EngineFactory.isInit()].join()"),
              "true,true,true,true,true,true,true,true");
    // A script-made factory is another factory over the same runtime.
    EXPECT_EQ(run("var own = new dragonBones.EngineFactory(); [own !== factory, own.getTimeScale()].join()"), "true,1");
}

TEST_F(DragonBonesAdaptersTest, ABuiltDisplayHandsOutItsArmatureSlotsAndBones) {
    ASSERT_TRUE(evalOk("var d = factory.buildArmatureDisplay('main', 'rig'); var a = d.armature();"));
    // `d` has no parent armature, so it is its own root display. The conversion to root space at
    // the end of this test relies on that and leaves the point (1, 2) where it is.
    EXPECT_EQ(run("[d instanceof dragonBones.EngineArmatureDisplay, a instanceof dragonBones.Armature,"
                  " a === d.armature(), a.getDisplay() === d, d.getRootDisplay() === d,"
                  " atlas.getRenderTexture() === tex, data.armatureNames.join('/')].join()"),
              "true,true,true,true,true,true,main");
    // Array.join prints null and undefined as nothing, which is why the expected text ends in a
    // comma: the last entry is the lookup with null. A slot serves as its own display, so
    // slots[1], the "hand", finds both itself and its parent bone bones[1], the "arm".
    EXPECT_EQ(run("var slots = a.getSlots(); var bones = a.getBones();"
                  "[slots.length, slots[0] instanceof dragonBones.EngineSlot, slots[0] === a.getSlots()[0],"
                  " bones.length, bones[1] instanceof dragonBones.Bone, slots[0].getTexture() === tex,"
                  " slots[0].getDisplay() === slots[0], a.getSlotByDisplay(slots[1]) === slots[1],"
                  " a.getBoneByDisplay(slots[1]) === bones[1], a.getSlotByDisplay(null)].join()"),
              "2,true,true,2,true,true,true,true,true,");
    // The display index moves the slot off its display and back.
    EXPECT_EQ(run("var s = slots[0]; s.displayIndex = -1; var off = s.displayIndex; a.advanceTime(0);"
                  "var shown = s.getDisplay(); s.displayIndex = 0; a.advanceTime(0);"
                  "[off, shown, s.displayIndex, s.getDisplay() === s].join()"),
              "-1,,0,true");
    // The replaced texture is a middleware texture, handed back as the same
    // object; an atlas record (or anything else) is refused and changes nothing.
    EXPECT_EQ(run("a.setReplacedTexture(tex); var r = a.getReplacedTexture() === tex;"
                  "a.setReplacedTexture(null); [r, a.getReplacedTexture()].join()"),
              "true,");
    // Every round first puts `tex` back in place, so the check after it shows that the refused
    // value neither replaced nor cleared the texture, whatever the round before did.
    for (const char* other : {"atlas", "a", "5", "{}"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(errorsOf(std::string("a.setReplacedTexture(tex); a.setReplacedTexture(") + other + ")")
                      .find("js_engine_dragonbones_Armature_setReplacedTexture : Error processing arguments"),
                  std::string::npos);
        EXPECT_EQ(run("a.getReplacedTexture() === tex"), "true");
    }
    // The armature keeps the texture it was given alive for scripts.
    ASSERT_TRUE(evalOk("a.setReplacedTexture(new middleware.Texture2D());"));
    // No script variable refers to the new texture. Collecting its first script object and
    // draining the pool gives up the references held on the script's side, so only the armature's
    // own can keep the texture alive.
    collectGarbage();
    engine::drainAutoreleasePool();
    // Writing the width and reading 8 back goes through the native texture, which shows that it is
    // still usable and not merely that a script object was returned.
    EXPECT_EQ(run("var kept = a.getReplacedTexture(); kept.setPixelsWide(8);"
                  "[kept instanceof middleware.Texture2D, kept !== tex, kept === a.getReplacedTexture(),"
                  " kept.getPixelsWide()].join()"),
              "true,true,true,8");
    ASSERT_TRUE(evalOk("a.setReplacedTexture(null);"));
    // The maps arrive as plain objects keyed by name, with the keys in sorted order: the bones
    // read "arm,root" although the data lists root first. Joined, that gives idle, then arm and
    // root, then body and hand.
    EXPECT_EQ(run("var ad = a.getArmatureData();"
                  "[Object.keys(ad.animations).join(), Object.keys(ad.bones).join(), Object.keys(ad.slots).join(),"
                  " ad.animations.idle instanceof dragonBones.AnimationData, ad.bones.arm === ad.bones.arm,"
                  " ad.slots.body instanceof dragonBones.SlotData, Object.keys(ad.skins).length].join()"),
              "idle,arm,root,body,hand,true,true,true,1");
    EXPECT_EQ(run("var p = d.convertToRootSpace({x: 1, y: 2}); [p.x, p.y].join()"), "1,2");
}

// "idle" has 6 frames at 60 a second, so one play lasts 0.1 s; ticks(20) advances about 0.33 s and
// is long enough for the play to end and its events to be delivered.
TEST_F(DragonBonesAdaptersTest, EventsOfAddedTypesReachTheCallbackWithTheDisplayAsThis) {
    // Each display plays "idle" once as it is built (its "start" comes
    // then, before any listener): "loopComplete" and "complete" follow once
    // it is on the clock.
    ASSERT_TRUE(
        evalOk("var got = [], kept = null;"
               "function listen(d) {"
               "  d.setDBEventCallback(function(e) {"
               "    kept = e; got.push((e instanceof dragonBones.EventObject) + ':' + (this === d));"
               "  });"
               "}"
               "function show(types, callback) {"
               "  var d = factory.buildArmatureDisplay('main');"
               "  types.forEach(function(t) { d.addDBEventListener(t, function() { got.push('listener'); }); });"
               "  if (callback) listen(d);"
               "  factory.add(d.armature()); ticks(20); return d;"
               "}"
               "var one = show(['complete'], true);"));
    EXPECT_EQ(run("[one.hasDBEventListener('complete'), one.hasDBEventListener('start')].join()"), "true,false");
    // A single entry proves two things. "loopComplete" was raised too but not added, so it was
    // filtered out, and the function handed to addDBEventListener never ran, or "listener" would
    // be in the list: script hears of events only through the callback.
    EXPECT_EQ(run("got.join()"), "true:true");
    // The runtime took the event back: its script object is left without it.
    se::Value kept = eval("kept");
    ASSERT_TRUE(kept.isObject());
    EXPECT_EQ(kept.toObject()->getPrivateData(), nullptr);
    // The same play with both types added gives two entries, one for each event.
    EXPECT_EQ(run("got = []; show(['loopComplete', 'complete'], true); got.join()"), "true:true,true:true");
    // A type taken off again, a callback set to null and none at all are quiet.
    EXPECT_EQ(run("got = []; var d = factory.buildArmatureDisplay('main'); listen(d);"
                  "d.addDBEventListener('complete', null); d.removeDBEventListener('complete', function() {});"
                  "factory.add(d.armature()); ticks(20); got.length"),
              "0");
    // Here the type stays added and only the callback is taken away, the reverse of the case
    // before; either one missing is enough for silence.
    EXPECT_EQ(run("got = []; d = factory.buildArmatureDisplay('main'); listen(d); d.setDBEventCallback(null);"
                  "d.addDBEventListener('complete', null); factory.add(d.armature()); ticks(20); got.length"),
              "0");
    EXPECT_EQ(run("got = []; show(['complete'], false); got.length"), "0");
}

// The report names the largest count a function takes, not the smallest. buildArmatureDisplay
// works with one argument elsewhere in these tests, yet calling it with none reports "was
// expecting 4".
TEST_F(DragonBonesAdaptersTest, WrongCountsReportTheFullCount) {
    struct Case {
        const char* script;
        const char* report;
    };
    const Case cases[] = {
        {"factory.buildArmatureDisplay()", "wrong number of arguments: 0, was expecting 4"},
        {"factory.buildArmatureDisplay('a', 'b', 'c', 'd', 'e')", "wrong number of arguments: 5, was expecting 4"},
        {"factory.parseDragonBonesDataByPath()", "wrong number of arguments: 0, was expecting 3"},
        {"factory.removeDragonBonesDataByUUID()", "wrong number of arguments: 0, was expecting 2"},
        {"factory.parseTextureAtlasData(atlasText)", "wrong number of arguments: 1, was expecting 4"},
        {"factory.parseTextureAtlasData(atlasText, tex, 'x', 1, 2)", "wrong number of arguments: 5, was expecting 4"},
        {"factory.buildArmatureDisplay('main').dispose(true, 1)", "wrong number of arguments: 2, was expecting 1"},
        {"factory.buildArmatureDisplay('main').setDBEventCallback()", "wrong number of arguments: 0, was expecting 1"},
        {"factory.buildArmatureDisplay('main').armature().getDisplay(1)",
         "wrong number of arguments: 1, was expecting 0"},
        {"factory.buildArmatureDisplay('main').armature().getSlots()[0].setDisplay(null)",
         "wrong number of arguments: 1, was expecting 2"},
        {"new dragonBones.EngineArmatureCacheDisplay('main', 'rig')", "wrong number of arguments: 2, was expecting 4"},
    };
    // Each script builds what it needs, so the cases do not depend on their order. The displays
    // they leave behind are taken care of by the clean-up in TearDown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_NE(errorsOf(c.script).find(c.report), std::string::npos);
    }
    // Bad arguments are refused before the call.
    EXPECT_NE(errorsOf("factory.parseTextureAtlasData(atlasText, 7)")
                  .find("js_engine_dragonbones_BaseFactory_parseTextureAtlasData : Error processing arguments"),
              std::string::npos);
    EXPECT_NE(errorsOf("factory.buildArmatureDisplay('main').armature().getSlots()[0].displayIndex = {}")
                  .find("js_engine_dragonbones_Slot_set_displayIndex : Error processing new value"),
              std::string::npos);
    // This report comes from the conversion of the value and names the type it wanted, so its text
    // differs from the "Error processing" form of the checks above.
    EXPECT_NE(errorsOf("var s = factory.buildArmatureDisplay('main').armature().getSlots()[0]; s.setDisplay(atlas, 0)")
                  .find("Convert se::Value to dragonBones::DBEngineSprite failed!"),
              std::string::npos);
}

TEST_F(DragonBonesAdaptersTest, AtlasParsingTakesTwoToFourArguments) {
    // Parsing the same text over the same texture still makes a new record each time, hence `two
    // !== atlas`. The third argument is the name the record is filed under: looking up 'named'
    // with the index of `tex` finds `three`. The fourth is the scale.
    EXPECT_EQ(run("var two = factory.parseTextureAtlasData(atlasText, tex);"
                  "var three = factory.parseTextureAtlasData(atlasText, tex, 'named');"
                  "var four = factory.parseTextureAtlasData(atlasText, tex, 'scaled', 2);"
                  "[two instanceof dragonBones.EngineTextureAtlasData, two !== atlas, three !== two,"
                  " four instanceof dragonBones.EngineTextureAtlasData,"
                  " factory.getTextureAtlasDataByIndex('named', tex.getRealTextureIndex()) === three].join()"),
              "true,true,true,true,true");
}

TEST_F(DragonBonesAdaptersTest, RecycledObjectsLoseTheirNativeObjects) {
    // dispose only marks the armature to be given back; the update, even with a time step of 0, is
    // what returns it and its slots to the pool.
    ASSERT_TRUE(evalOk("var d = factory.buildArmatureDisplay('main'); var a = d.armature(); var s = a.getSlots()[0];"
                       "d.dispose(); factory.update(0);"));
    // All three reports are expected from one script, which also shows that a call on a lost
    // object does not throw: an exception at the first would keep the other two from running.
    const std::string errors = errorsOf("a.getSlots(); s.displayIndex; a.getDisplay()");
    EXPECT_NE(errors.find("js_engine_dragonbones_Armature_getSlots : Invalid Native Object"), std::string::npos);
    EXPECT_NE(errors.find("js_engine_dragonbones_Slot_get_displayIndex : Invalid Native Object"), std::string::npos);
    EXPECT_NE(errors.find("js_engine_dragonbones_Armature_getDisplay : Invalid Native Object"), std::string::npos);
    // The pooled armature is built again under a new script object.
    EXPECT_EQ(run("var again = factory.buildArmatureDisplay('main');"
                  "[again.armature() !== a, again.armature() instanceof dragonBones.Armature,"
                  " again.armature().getSlots().length].join()"),
              "true,true,2");
    // Data given back through the factory goes the same way, once no
    // armature uses it.
    ASSERT_TRUE(evalOk("again.dispose(); factory.update(0); factory.removeDragonBonesDataByUUID('ri');"));
    // The data was removed with 'ri', which is only part of its name "rig", so a partial match is
    // enough. Keep that in mind when choosing names: removing 'ri' would take other data
    // containing it as well.
    EXPECT_NE(errorsOf("data.armatureNames")
                  .find("js_engine_dragonbones_DragonBonesData_get_armatureNames : Invalid Native Object"),
              std::string::npos);
}

// The display is created inside a function that returns nothing, so no script variable reaches it
// and the collection finalizes it, while `a` and `s` stay reachable as globals and can be examined
// afterwards.
TEST_F(DragonBonesAdaptersTest, AnObjectRecycledInsideAFinalizerIsLetGoOfAtTheNextDrain) {
    // A display made by script gives its armature back when it is collected.
    ASSERT_TRUE(evalOk("var a = factory.buildArmatureDisplay('main').armature(); var s = a.getSlots()[0];"
                       "(function() { new dragonBones.EngineArmatureDisplay().dbInit(a); })();"));
    se::Value armature = eval("a");
    void* native = armature.toObject()->getPrivateData();
    // Without an address to begin with, the checks after the collection would pass for nothing.
    ASSERT_NE(native, nullptr);
    collectGarbage();
    // The address is free at once, and the script object no longer reaches
    // it, though the object itself waits for the drain.
    EXPECT_EQ(se::NativePtrToObjectMap::find(native), se::NativePtrToObjectMap::end());
    EXPECT_EQ(armature.toObject()->getPrivateData(), nullptr);
    EXPECT_NE(errorsOf("a.getSlots()").find("js_engine_dragonbones_Armature_getSlots : Invalid Native Object"),
              std::string::npos);
    engine::drainAutoreleasePool();
    // The drain drops the reference that was put off during finalization; it must not bind the
    // script object to a native object again.
    EXPECT_EQ(armature.toObject()->getPrivateData(), nullptr);
    // The slot was recycled together with its armature, so `s` has to have lost its native object
    // as well, though script never disposed of either.
    const std::string errors = errorsOf("a.getSlots(); s.displayIndex");
    EXPECT_NE(errors.find("js_engine_dragonbones_Armature_getSlots : Invalid Native Object"), std::string::npos);
    EXPECT_NE(errors.find("js_engine_dragonbones_Slot_get_displayIndex : Invalid Native Object"), std::string::npos);
}

TEST_F(DragonBonesAdaptersTest, TheSharedFactoryGoesWithItsScriptObject) {
    ASSERT_TRUE(
        evalOk("var clock = dragonBones.EngineFactory.getClock(); dragonBones.EngineFactory.destroyFactory();"));
    // The global `factory` still exists as a script object after destroyFactory, but without a
    // native object; the next check calls it to show that it reports instead of reaching freed
    // memory.
    EXPECT_EQ(run("dragonBones.EngineFactory.isInit()"), "false");
    EXPECT_NE(errorsOf("factory.getTimeScale()")
                  .find("js_engine_dragonbones_EngineFactory_getTimeScale : Invalid Native Object"),
              std::string::npos);
    // The clock went with the runtime object.
    se::Value clock = eval("clock");
    ASSERT_TRUE(clock.isObject());
    EXPECT_EQ(clock.toObject()->getPrivateData(), nullptr);
    // getInstance makes a new factory when there is none, with the time scale back at 1. A script
    // that keeps the old object has to fetch the new one itself.
    EXPECT_EQ(run("var next = dragonBones.EngineFactory.getInstance(); [next !== factory, next.getTimeScale()].join()"),
              "true,1");
}

// Three ticks stop "idle" halfway through its 6 frames with the armature still on the clock, and a
// cached display is alive next to it, so the clean-up meets objects that are in active use.
TEST_F(DragonBonesAdaptersTest, ARestartWithAFactoryInUseReportsNothingLeft) {
    ASSERT_TRUE(evalOk("var d = factory.buildArmatureDisplay('main'); factory.add(d.armature()); ticks(3);"
                       "var cached = new dragonBones.EngineArmatureCacheDisplay('main', 'rig', '', true);"));
    const size_t live = dragonBones::BaseObject::getAllObjectsCount();
    // Makes the count of 0 after the clean-up meaningful: there really were runtime objects to
    // remove.
    ASSERT_GT(live, 0u);
    const std::string out = cleanupOutput();
    // Only the text before the number is compared, as the starting count depends on how many
    // objects the runtime needed. The count that remains is compared exactly.
    EXPECT_NE(out.find("Starting to cleanup dragonbones object, count: "), std::string::npos) << out;
    EXPECT_NE(out.find("After cleanup, dragonbones object remained count: 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Leak"), std::string::npos) << out;
    // Asks whether a factory exists without calling getInstance, which would make one and hide the
    // result.
    EXPECT_FALSE(dragonBones::EngineFactory::isInit());
    EXPECT_EQ(dragonBones::BaseObject::getAllObjectsCount(), 0u);

    // The next start registers everything again and makes a new factory.
    ASSERT_TRUE(start());
    // Both slots are there again, so neither the pools nor the class registrations were left in a
    // state that breaks the second run.
    EXPECT_EQ(run("factory.buildArmatureDisplay('main').armature().getSlots().length"), "2");
}

TEST_F(DragonBonesAdaptersTest, ACleanUpWithoutFactoryPrintsNothing) {
    // SetUp has already run the assets and with them made a factory, so the engine is restarted
    // here without them. Nothing asks for a factory this time, and the text searched for is the
    // part common to both count lines of the clean-up.
    stopEngine();
    startEngine({register_all_engine_dragonbones, register_all_dragonbones_manual}, true);
    const std::string out = cleanupOutput();
    EXPECT_EQ(out.find("dragonbones object"), std::string::npos) << out;
}

TEST_F(DragonBonesAdaptersTest, CachedDisplaysRaiseTheirEventsAndCountTheirPlays) {
    ASSERT_TRUE(evalOk("var c = new dragonBones.EngineArmatureCacheDisplay('main', 'rig', 'rig', false); var got = [];"
                       "function steps(n) { for (var i = 0; i < n; ++i) c.update(1 / 60); }"
                       "function listen(types) {"
                       "  types.forEach(function(t) { c.addDBEventListener(t); });"
                       "  c.setDBEventCallback(function(e) {"
                       "    got.push((e instanceof dragonBones.EventObject) + ':' + (this === c));"
                       "  });"
                       "}"));
    EXPECT_EQ(run("[c.armature() instanceof dragonBones.Armature, c.getAnimation() instanceof dragonBones.Animation,"
                  " c.armature() === c.armature()].join()"),
              "true,true,true");
    // Two plays of six frames: one "start", and each play ends with
    // "complete" and "loopComplete".
    ASSERT_TRUE(evalOk("listen(['start', 'loopComplete', 'complete']); c.playAnimation('idle', 2); steps(30);"));
    // Five entries are one "start" plus two for each of the two plays. The plays take 12 frames,
    // well within the 30 steps.
    EXPECT_EQ(run("got.length + ',' + got[0]"), "5,true:true");
    // A type taken off again reaches no script.
    ASSERT_TRUE(evalOk("got = []; c.removeDBEventListener('start'); c.playAnimation('idle', 1); steps(10);"));
    // One play leaves "complete" and "loopComplete"; "start" was raised as well but is no longer
    // an added type.
    EXPECT_EQ(run("got.length"), "2");
    // The types added by `listen` are still in force, so the silence in each round is owed to the
    // callback: a value that is not a function leaves none installed.
    for (const char* cleared : {"null", "7", "{}"}) {
        SCOPED_TRACE(cleared);
        ASSERT_TRUE(evalOk(std::string("got = []; c.setDBEventCallback(") + cleared +
                           "); c.playAnimation('idle', 1); steps(10);"));
        EXPECT_EQ(run("got.length"), "0");
    }
    // The array is evaluated from left to right, so armature() is asked after dispose() has run.
    // It then gives nothing, and dispose returns no value either, hence "2" followed by two empty
    // fields.
    EXPECT_EQ(run("c.setTimeScale(2); [c.getTimeScale(), c.dispose(), c.armature()].join()"), "2,,");
    // A display of an armature no data has shows nothing.
    EXPECT_EQ(run("var none = new dragonBones.EngineArmatureCacheDisplay('none', 'rig', 'rig', false);"
                  "[none.armature(), none.getAnimation()].join()"),
              ",");
}

// With true as the fourth argument, displays of the same armature share one cache. That is why `a`
// and `b` hand out the same armature, and why the count is 1 after two displays and one explicit
// build.
TEST_F(DragonBonesAdaptersTest, TheCacheManagerSharesCachesUntilDestroyed) {
    EXPECT_EQ(run("var mgr = dragonBones.ArmatureCacheMgr.getInstance();"
                  "var a = new dragonBones.EngineArmatureCacheDisplay('main', 'rig', 'rig', true);"
                  "var b = new dragonBones.EngineArmatureCacheDisplay('main', 'rig', 'rig', true);"
                  "[mgr === dragonBones.ArmatureCacheMgr.getInstance(), a.armature() === b.armature(),"
                  " mgr.buildArmatureCache('main', 'rig', 'rig')].join()"),
              "true,true,");
    EXPECT_EQ(dragonBones::ArmatureCacheMgr::getInstance()->getCacheCount(), 1u);
    ASSERT_TRUE(evalOk("mgr.removeArmatureCache('ri');"));
    // Part of the name is enough here too: 'ri' removes the cache made for "rig", even though `a`
    // and `b` still exist.
    EXPECT_EQ(dragonBones::ArmatureCacheMgr::getInstance()->getCacheCount(), 0u);
    ASSERT_TRUE(
        evalOk("mgr.buildArmatureCache('main', 'rig', 'rig'); dragonBones.ArmatureCacheMgr.destroyInstance();"));
    EXPECT_NE(errorsOf("mgr.removeArmatureCache('')")
                  .find("js_engine_dragonbones_ArmatureCacheMgr_removeArmatureCache : Invalid Native Object"),
              std::string::npos);
    EXPECT_EQ(run("dragonBones.ArmatureCacheMgr.getInstance() !== mgr"), "true");
    // The manager asked here is the one the script made a line earlier, and it starts empty: the
    // cache built just before destroyInstance went with the old manager.
    EXPECT_EQ(dragonBones::ArmatureCacheMgr::getInstance()->getCacheCount(), 0u);
}

TEST_F(DragonBonesAdaptersTest, AttachUtilitiesPairNodesWithBones) {
    // Passing null is accepted both as the node and as the utility of the cached display. The
    // script ending in 'ok' shows that each of these calls came back without an exception.
    EXPECT_EQ(run("var d = factory.buildArmatureDisplay('main'); var u = new dragonBones.RealTimeAttachUtil();"
                  "u.associateAttachedNode(d.armature(), null); d.setAttachUtil(u);"
                  "var c = new dragonBones.EngineArmatureCacheDisplay('main', 'rig', 'rig', false);"
                  "c.setAttachUtil(new dragonBones.CacheModeAttachUtil()); c.setAttachUtil(null); 'ok'"),
              "ok");
    // A utility of the other kind is refused rather than taken for one.
    EXPECT_NE(errorsOf("c.setAttachUtil(u)")
                  .find("js_engine_dragonbones_EngineArmatureCacheDisplay_setAttachUtil : Error processing arguments"),
              std::string::npos);
}

TEST_F(DragonBonesAdaptersTest, ADisplayNativeCodeKeepsLetsGoOfItsScriptFunctionsAtCleanUp) {
    ASSERT_TRUE(evalOk("var m = factory.getSoundEventManager(); m.addDBEventListener('soundEvent', function() {});"
                       "m.setDBEventCallback(function(e) {});"));
    auto* kept = dragonBones::EngineFactory::getFactory()->getSoundEventManager();
    // This reference keeps the display alive beyond the engine. Without it the display could be
    // destroyed during the shutdown and free its functions that way, and the test would not show
    // that the clean-up lets go of them itself.
    kept->retain();
    stopEngine();
    // No script object may be left although the native display still exists, so the listener and
    // the callback it held have been released.
    EXPECT_EQ(se::Object::_instanceCount(), 0u);
    // Comes after the count, since giving up the last reference earlier would change what is being
    // tested.
    kept->release();
}

// Two owners are involved. `g`, `m` and `off` belong to the bone and are lost when it is recycled,
// while `origin` and `setup` are one transform inside the parsed data and last until that data is
// removed.
TEST_F(DragonBonesAdaptersTest, MembersHandedOutGoWithTheirOwner) {
    ASSERT_TRUE(
        evalOk("var d = factory.buildArmatureDisplay('main'); var arm = d.armature().getBone('arm');"
               "var g = arm.getGlobal(), m = arm.getGlobalTransformMatrix(), off = arm.getOffset(),"
               "    origin = arm.getOrigin(), setup = data.getArmature('main').getBone('arm').getTransfrom();"));
    // `setup.x` is 5 because the asset script places the bone "arm" at x: 5. `origin === setup`
    // holds because both calls hand out the same native transform, which has a single script
    // object.
    EXPECT_EQ(run("[g instanceof dragonBones.Transform, m instanceof dragonBones.Matrix, origin === setup, setup.x,"
                  " g === arm.getGlobal()].join()"),
              "true,true,true,5,true");
    // The bone goes back to its pool: its own transforms and matrix go with
    // it, the setup transform of its data stays.
    ASSERT_TRUE(evalOk("d.dispose(); factory.update(0);"));
    // Reads and writes are both tried: the assignment to `off.rotation` must be refused just like
    // the reads, or it would write into a bone waiting in the pool for its next use.
    std::string errors = errorsOf("g.x; m.a; off.rotation = 1;");
    for (const char* report : {"js_engine_dragonbones_Transform_get_x : Invalid Native Object",
                               "js_engine_dragonbones_Matrix_get_a : Invalid Native Object",
                               "js_engine_dragonbones_Transform_set_rotation : Invalid Native Object"}) {
        EXPECT_NE(errors.find(report), std::string::npos) << report << "\n" << errors;
    }
    // The bone has gone but its data has not, so the setup transform still answers with the value
    // from the assets.
    EXPECT_EQ(run("setup.x"), "5");
    // A bone taken from the pool again hands out new script objects.
    EXPECT_EQ(
        run("var again = factory.buildArmatureDisplay('main').armature().getBone('arm');"
            "[again.getGlobal() !== g, again.getGlobalTransformMatrix() !== m, again.getOrigin() === setup].join()"),
        "true,true,true");
    // The data given back takes its bone data's transform along.
    ASSERT_TRUE(evalOk("again.getArmature().getDisplay().dispose(); factory.update(0);"
                       "factory.removeDragonBonesDataByUUID('ri');"));
    EXPECT_NE(errorsOf("setup.x").find("js_engine_dragonbones_Transform_get_x : Invalid Native Object"),
              std::string::npos);
    se::Value setup = eval("setup");
    ASSERT_TRUE(setup.isObject());
    // Losing the native pointer is what makes the later access a report; a stale address here
    // could come to belong to another object.
    EXPECT_EQ(setup.toObject()->getPrivateData(), nullptr);
}

TEST_F(DragonBonesAdaptersTest, EventsArriveByTypeWithTheirStateAndPlayCount) {
    // Three plays of "idle"; only the types added reach the callback.
    ASSERT_TRUE(evalOk("var got = [];"
                       "function record(d) {"
                       "  d.setDBEventCallback(function(e) {"
                       "    got.push(e.type + ':' + (this === d) + ':' + e.animationState.name + ':' +"
                       "             e.animationState.getCurrentPlayTimes());"
                       "  });"
                       "}"
                       "var d = factory.buildArmatureDisplay('main'); record(d);"
                       "function noop() {}"
                       "d.addDBEventListener('loopComplete', noop); d.addDBEventListener('complete', noop);"
                       "d.armature().getAnimation().play('idle', 3); factory.add(d.armature()); ticks(30);"));
    // Three plays of 6 frames take 18 of the 30 ticks. The play count has already gone up when
    // each "loopComplete" arrives, so it reads 1, 2 and 3, and the single "complete" follows the
    // last one with 3.
    EXPECT_EQ(run("got.join()"), "loopComplete:true:idle:1,loopComplete:true:idle:2,loopComplete:true:idle:3,"
                                 "complete:true:idle:3");
    // The armature is still on the clock from before, so it is not added again. "start" arrives
    // with a play count of 0, "complete" with 2, and the two "loopComplete" events between them
    // are no longer passed on.
    EXPECT_EQ(run("got = []; d.removeDBEventListener('loopComplete', noop); d.addDBEventListener('start', noop);"
                  "d.armature().getAnimation().play('idle', 2); ticks(30); got.join()"),
              "start:true:idle:0,complete:true:idle:2");

    // The cached display raises "complete" before "loopComplete" at the end
    // of each play.
    ASSERT_TRUE(evalOk("got = []; var c = new dragonBones.EngineArmatureCacheDisplay('main', 'rig', 'rig', false);"
                       "c.setDBEventCallback(function(e) { got.push(e.type + ':' + (this === c)); });"
                       "['start', 'loopComplete', 'complete'].forEach(function(t) { c.addDBEventListener(t); });"
                       "c.playAnimation('idle', 2); for (var i = 0; i < 30; ++i) c.update(1 / 60);"));
    // Unlike the display played in real time, which raises "complete" once after all its plays,
    // the cached one raises it for every play: one "start" and two pairs make five entries.
    EXPECT_EQ(run("got.join()"), "start:true,complete:true,loopComplete:true,complete:true,loopComplete:true");
}

// In C++, converting a floating-point value outside the range of the target integer is undefined,
// so such values have to be limited before the conversion. 1e30 seconds of a 0.1 s animation would
// be about 1e31 plays; the count stops at 4294967295, the largest 32-bit unsigned value.
TEST_F(DragonBonesAdaptersTest, HugeTimesAndColoursStayInRange) {
    // Colour multipliers past 100 % in data are kept to a byte.
    ASSERT_TRUE(evalOk("var bright = JSON.parse(skeleton); bright.name = 'bright';"
                       "bright.armature[0].slot[0].color = {rM: 400, gM: 150, aM: 1e6};"
                       "factory.parseDragonBonesDataByPath(JSON.stringify(bright));"
                       "var b = factory.buildArmatureDisplay('main', 'bright', '', 'rig'); factory.add(b.armature());"
                       "ticks(2);"));
    // A looping animation driven by a huge time counts as many plays as it can.
    EXPECT_EQ(run("var d = factory.buildArmatureDisplay('main'); factory.add(d.armature());"
                  "var state = d.armature().getAnimation().play('idle', 0);"
                  "d.armature().getClock().advanceTime(1e30); state.getCurrentPlayTimes()"),
              "4294967295");
    // A cached display with an infinite or huge time scale plays on; the time
    // scale 0 after Infinity makes a NaN step.
    ASSERT_TRUE(evalOk("var c = new dragonBones.EngineArmatureCacheDisplay('main', 'rig', 'rig', false); var got = [];"
                       "c.setDBEventCallback(function(e) { got.push(e.type); }); c.addDBEventListener('complete');"
                       "c.playAnimation('idle', 0);"
                       "[Infinity, -Infinity, 1e38, -1e38].forEach(function(scale) {"
                       "  c.setTimeScale(scale); c.update(1 / 60); c.update(0); c.update(1 / 60);"
                       "});"));
    // Back at scale 1, one play gives exactly one "complete" within 10 steps, so the infinite,
    // huge and NaN steps before it left no lasting mark on the display's clock.
    EXPECT_EQ(run("got = []; c.setTimeScale(1); c.playAnimation('idle', 1);"
                  "for (var i = 0; i < 10; ++i) c.update(1 / 60); got.join()"),
              "complete");
}

} // namespace
