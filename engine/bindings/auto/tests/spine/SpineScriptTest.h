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

namespace spinetest {

class SpineScriptTest : public testsupport::ScriptEngineTest {
protected:
    SpineScriptTest(const char* assets, const char* uuid) : _assets(assets), _uuid(uuid) {}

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
    const char* _assets;
    const char* _uuid;
};

} // namespace spinetest
