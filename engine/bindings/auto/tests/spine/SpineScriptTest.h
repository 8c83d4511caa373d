#pragma once

// A started engine with the "spine" namespace and the skeleton data that the
// test's assets script loads under its uuid; the data goes with the test.
#include "engine/bindings/auto/jsb_engine_editor_support_auto.h"
#include "engine/bindings/auto/jsb_engine_spine_auto.h"
#include "engine/bindings/manual/jsb_spine_manual.h"
#include "engine/foundation/AutoreleasePool.h"
#include "engine/middleware/MiddlewareManager.h"
#include "engine/spine/SkeletonDataMgr.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace spinetest {

// `atlas`, `json` and `tex` of a bone turning in "walk" (one user event) and
// "jump"; a point slot, so the atlas needs no region.
constexpr const char kTurningBone[] = R"JS(
var atlas = '\ntiny.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n';
var json = JSON.stringify({
  skeleton: { spine: '3.8.99' },
  bones: [ { name: 'root' }, { name: 'b', parent: 'root', length: 10 } ],
  slots: [ { name: 's', bone: 'b', attachment: 'one' } ],
  skins: [ { name: 'default', attachments: { s: { one: { type: 'point' } } } } ],
  events: { footstep: { int: 1 } },
  animations: {
    walk: { bones: { b: { rotate: [ { angle: 0 }, { time: 1, angle: 90 } ] } },
            events: [ { time: 0.25, name: 'footstep' } ] },
    jump: { bones: { b: { rotate: [ { angle: 0 }, { time: 0.5, angle: -45 } ] } } }
  }
});
var tex = new middleware.Texture2D();
tex.setPixelsWide(16);
tex.setPixelsHigh(16);
)JS";

class SpineScriptTest : public testsupport::ScriptEngineTest {
protected:
    SpineScriptTest(std::string assets, const char* uuid) : _assets(std::move(assets)), _uuid(uuid) {}

    void SetUp() override {
        ASSERT_TRUE(startEngine(
            {register_all_engine_editor_support, register_all_engine_spine, register_all_spine_manual}, true));
        ASSERT_TRUE(evalOk(_assets, "assets.js"));
    }
    void TearDown() override {
        stopEngine();
        engine::drainAutoreleasePool();
        spine::SkeletonDataMgr* mgr = spine::SkeletonDataMgr::getInstance();
        while (mgr->isRegistered(_uuid)) mgr->releaseData(_uuid);
        engine::middleware::MiddlewareManager::destroyInstance();
    }

private:
    std::string _assets;
    const char* _uuid;
};

} // namespace spinetest
