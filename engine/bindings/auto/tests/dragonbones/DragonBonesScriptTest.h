#pragma once

// Script tests of the "dragonBones" rows: a started engine with the module,
// a runtime factory with the engine's slots and atlas records (no GL), a
// small skeleton and atlas parsed into it, an armature built from them, and
// helpers to hand native objects to scripts and read what a call reported.
#include "engine/bindings/auto/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"
#include "engine/dragonbones/tests/support/EngineFactory.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace dbscript {

// Three bones, two image slots, two animations (one with an event frame).
constexpr const char* kSkeleton = R"JSON(
{"name": "hero", "version": "5.5", "compatibleVersion": "5.5", "frameRate": 30,
 "armature": [{"name": "body", "type": "Armature", "frameRate": 30,
  "bone": [
    {"name": "root"},
    {"name": "torso", "parent": "root", "length": 40, "transform": {"x": 5, "y": 10}},
    {"name": "arm", "parent": "torso", "length": 30, "transform": {"x": 40, "skX": 30, "skY": 30}}],
  "slot": [
    {"name": "chest", "parent": "torso"},
    {"name": "hand", "parent": "arm", "color": {"aM": 50}}],
  "skin": [{"name": "", "slot": [
    {"name": "chest", "display": [{"name": "chest", "transform": {"x": 2}}]},
    {"name": "hand", "display": [{"name": "hand"}]}]}],
  "animation": [
    {"name": "wave", "duration": 10, "playTimes": 0,
     "frame": [{"duration": 5}, {"duration": 5, "events": [{"name": "peak"}]}],
     "bone": [{"name": "arm", "rotateFrame": [{"duration": 10, "tweenEasing": 0}, {"duration": 0, "rotate": 60}]}]},
    {"name": "idle", "duration": 20, "playTimes": 2}],
  "defaultActions": [{"gotoAndPlay": "wave"}]
 }]}
)JSON";

constexpr const char* kAtlas = R"JSON(
{"name": "hero", "imagePath": "hero.png", "width": 64, "height": 64,
 "SubTexture": [
  {"name": "chest", "x": 0, "y": 0, "width": 32, "height": 16},
  {"name": "hand", "x": 32, "y": 0, "width": 8, "height": 8, "frameX": -1, "frameY": -2, "frameWidth": 10,
   "frameHeight": 12}]}
)JSON";

class DragonBonesScriptTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(startEngine({register_all_engine_dragonbones}, true));
        data = factory.parseDragonBonesData(kSkeleton, "hero");
        ASSERT_NE(data, nullptr);
        atlas = factory.parseTextureAtlasData(kAtlas, texture, "hero");
        ASSERT_NE(atlas, nullptr);
        armature = factory.buildArmature("body", "hero");
        ASSERT_NE(armature, nullptr);
        expose<dragonBones::Armature>("armature", armature);
    }
    // The engine goes first: runtime objects outlive their script objects,
    // as they do in the game.
    void TearDown() override {
        stopEngine();
        if (armature != nullptr) armature->dispose();
        factory.runtime.advanceTime(0.0f);
    }
    ~DragonBonesScriptTest() override { texture->release(); }

    // The global `name` set to what the result converter of T* gives.
    template <typename T>
    void expose(const char* name, T* native) {
        se::AutoHandleScope scope;
        se::Value v;
        ASSERT_TRUE(jsb::ResultConverter<T*>::to(native, &v));
        engine->getGlobalObject()->setProperty(name, v);
    }

    // The script's completion value as text, and what it wrote to standard
    // error in `errors`.
    std::string runReporting(const std::string& script, std::string* errors) {
        testsupport::OutputCapture capture;
        std::string result = run(script);
        *errors = capture.err();
        return result;
    }

    engine::middleware::Texture2D* texture = dbtest::makeTexture(64, 64);
    dbtest::EngineFactory factory;
    dragonBones::DragonBonesData* data = nullptr;
    dragonBones::TextureAtlasData* atlas = nullptr;
    dragonBones::Armature* armature = nullptr;
};

} // namespace dbscript
