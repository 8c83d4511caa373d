// Lifetimes a script can reach: the clean-up of a big game, the factory
// destroyed under live armatures, data records given back or unloaded while
// armatures read them. None of them may read freed memory (the sanitizer
// build checks), and the clean-up still reports nothing left.
#include "engine/bindings/auto/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/manual/jsb_dragonbones_manual.h"
#include "engine/dragonbones/ArmatureCacheMgr.h"
#include "engine/dragonbones/EngineFactory.h"
#include "engine/dragonbones/runtime/core/BaseObject.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MiddlewareManager.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "big": a chain of 31 bones, an image slot on the last and a slot showing
// the child armature "kid"; "idle" moves a bone and the slot's colour and
// loops. Skeletons of other names have the same armatures, each with its
// own atlas.
const char kAssets[] = R"JS(
function skeletonOf(name) {
  var bones = [{name: 'b0'}];
  for (var i = 1; i < 31; ++i) bones.push({name: 'b' + i, parent: 'b' + (i - 1), length: 2, transform: {x: 2}});
  return JSON.stringify({
    name: name, version: '5.5', frameRate: 60,
    armature: [{
      name: 'kid', bone: [{name: 'k'}], slot: [{name: 'ks', parent: 'k'}],
      skin: [{name: '', slot: [{name: 'ks', display: [{name: 'red'}]}]}],
      animation: [{name: 'idle', duration: 4, playTimes: 0,
                   bone: [{name: 'k', translateFrame: [{duration: 4, tweenEasing: 0}, {x: 3}]}]}]
    }, {
      name: 'big', bone: bones,
      slot: [{name: 'img', parent: 'b30'}, {name: 'child', parent: 'b0'}],
      skin: [{name: '', slot: [{name: 'img', display: [{name: 'red'}, {name: 'blue'}]},
                               {name: 'child', display: [{type: 'armature', path: 'kid'}]}]}],
      animation: [{name: 'idle', duration: 6, playTimes: 0,
                   bone: [{name: 'b3', translateFrame: [{duration: 6, tweenEasing: 0}, {x: 4}]}],
                   slot: [{name: 'img', colorFrame: [{duration: 6, tweenEasing: 0}, {value: {aM: 50}}]}]}],
      defaultActions: [{gotoAndPlay: 'idle'}]
    }]
  });
}
function atlasOf(name) {
  return JSON.stringify({name: name, imagePath: name + '.png', width: 16, height: 16,
    SubTexture: [{name: 'red', x: 0, y: 0, width: 4, height: 4}, {name: 'blue', x: 4, y: 0, width: 4, height: 4}]});
}
var tex = new middleware.Texture2D();
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
var factory = dragonBones.EngineFactory.getInstance();
var data = factory.parseDragonBonesDataByPath(skeletonOf('rig'));
var atlas = factory.parseTextureAtlasData(atlasOf('rig'), tex);
function ticks(n) {
  for (var i = 0; i < n && dragonBones.EngineFactory.isInit(); ++i) factory.update(1 / 60);
}
function build(name) {
  var d = factory.buildArmatureDisplay('big', name || 'rig');
  factory.add(d.armature());
  return d;
}
)JS";

class DragonBonesLifetimeTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(startEngine(
            {register_all_engine_editor_support, register_all_engine_dragonbones, register_all_dragonbones_manual},
            true));
        ASSERT_TRUE(evalOk(kAssets, "assets.js"));
    }
    void TearDown() override {
        if (engine->isValid()) {
            const std::string out = cleanupOutput();
            EXPECT_NE(out.find("After cleanup, dragonbones object remained count: 0\n"), std::string::npos) << out;
        }
        dragonBones::ArmatureCacheMgr::destroyInstance();
        engine::middleware::MiddlewareManager::destroyInstance();
        engine::drainAutoreleasePool();
    }
    std::string cleanupOutput() {
        testsupport::OutputCapture capture;
        engine->cleanup();
        return capture.out();
    }
};

TEST_F(DragonBonesLifetimeTest, ABigGameCleansUpToNothing) {
    // 100 armatures of 31 bones fill the bone pool past its 3,000; each shows
    // a child armature; some are disposed after the last update, and a
    // non-shared cache display keeps its own armature. Data parsed over and
    // over reuses pooled records in another order than it made them.
    ASSERT_TRUE(evalOk("var shown = []; for (var i = 0; i < 100; ++i) shown.push(build()); ticks(2);"
                       "for (var i = 0; i < 200; ++i) {"
                       "  factory.parseDragonBonesDataByPath(skeletonOf('k' + i));"
                       "  if (i % 3 == 0) factory.removeDragonBonesData('k' + (i >> 1), true); }"
                       "var cached = new dragonBones.EngineArmatureCacheDisplay('big', 'rig', 'rig', false);"
                       "cached.update(0.1); ticks(1);"
                       "for (var i = 0; i < 100; i += 7) shown[i].armature().dispose();"));
    const std::string out = cleanupOutput();
    EXPECT_NE(out.find("Starting to cleanup dragonbones object, count: "), std::string::npos) << out;
    EXPECT_NE(out.find("After cleanup, dragonbones object remained count: 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Leak"), std::string::npos) << out;
}

TEST_F(DragonBonesLifetimeTest, ArmaturesOutliveTheDestroyedFactory) {
    // Disposed after the runtime object went, and from their own event
    // callback (the runtime's pass): nothing writes into a freed runtime.
    ASSERT_TRUE(evalOk("var a = build(), b = build(); ticks(1);"
                       "dragonBones.EngineFactory.destroyFactory(); a.armature().dispose(); a = null;"
                       "factory = dragonBones.EngineFactory.getInstance();"
                       "factory.parseDragonBonesDataByPath(skeletonOf('rig'));"
                       "factory.parseTextureAtlasData(atlasOf('rig'), tex);"
                       "var c = build(), calls = 0;"
                       "c.addDBEventListener('loopComplete', function() {});"
                       "c.setDBEventCallback(function() { ++calls;"
                       "  dragonBones.EngineFactory.destroyFactory(); c.armature().dispose(); });"
                       "ticks(8);"));
    EXPECT_EQ(run("[calls, dragonBones.EngineFactory.isInit()].join()"), "1,false");
    ASSERT_TRUE(evalOk("b.armature().dispose(); factory = dragonBones.EngineFactory.getInstance();"
                       "factory.parseDragonBonesDataByPath(skeletonOf('rig'));"
                       "factory.parseTextureAtlasData(atlasOf('rig'), tex); build(); ticks(2);"));
}

TEST_F(DragonBonesLifetimeTest, RecordsInUseStayUntilTheirLastArmatureGoes) {
    // Each case on a skeleton and atlas of its own, `name`; then the pools
    // are emptied and the armatures played, re-skinned and rebuilt.
    const char* const givenBack[] = {
        "factory.clear(true)",
        "factory.removeTextureAtlasData(name, true); factory.removeDragonBonesData(name, true)",
        "own.atlas.returnToPool(); own.data.returnToPool()",
        "own.atlas.getTexture('red').returnToPool(); own.atlas.getTexture('blue').returnToPool()",
        "var ad = factory.getArmatureData('big', name);"
        "ad.getBone('b3').returnToPool(); ad.getSlot('img').returnToPool(); ad.getDefaultSkin().returnToPool();"
        "ad.returnToPool()",
    };
    int round = 0;
    for (const char* script : givenBack) {
        const std::string name = "r" + std::to_string(round++);
        ASSERT_TRUE(evalOk("var name = '" + name +
                           "'; var own = {data: factory.parseDragonBonesDataByPath(skeletonOf(name)),"
                           "atlas: factory.parseTextureAtlasData(atlasOf(name), tex)};"
                           "var d = build(name); ticks(2);" +
                           script +
                           "; dragonBones.BaseObject.clearPool(); dragonBones.BaseObject.setMaxCount(0, 0);"
                           "ticks(3); d.armature().getSlot('img').displayIndex = 1; ticks(2);"
                           "dragonBones.BaseObject.setMaxCount(0, 3000);"))
            << script;
    }
}

TEST_F(DragonBonesLifetimeTest, RecordsOfAnotherSkeletonStayWhileAnArmatureUsesThem) {
    // The slot showing the child armature keeps it (replacing a child
    // armature is the child-armature tests' matter).
    const char* const swaps[] = {
        "factory.changeSkin(d.armature(), factory.getArmatureData('big', 'other').getDefaultSkin(), ['child'])",
        "factory.replaceSkin(d.armature(), factory.getArmatureData('big', 'other').getDefaultSkin(), true,"
        " ['child'])",
        "factory.replaceAnimation(d.armature(), factory.getArmatureData('big', 'other'), true);"
        "d.armature().getAnimation().play('idle')",
        "factory.replaceSlotDisplay('other', 'big', 'img', 'blue', d.armature().getSlot('img'), 0)",
    };
    for (const char* swap : swaps) {
        ASSERT_TRUE(evalOk(std::string("factory.parseDragonBonesDataByPath(skeletonOf('other'));"
                                       "factory.parseTextureAtlasData(atlasOf('other'), tex);"
                                       "var d = build(); ticks(1);") +
                           swap +
                           "; ticks(2); factory.removeDragonBonesData('other', true);"
                           "factory.removeTextureAtlasData('other', true); dragonBones.BaseObject.clearPool();"
                           "ticks(3);"))
            << swap;
    }
}

} // namespace
