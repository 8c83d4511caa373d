/*
 * Gives each test a running script engine over a scratch folder, and runs scripts while capturing
 * what they print. SetUp resets the file layer and points it at the new folder before the engine
 * starts; TearDown stops the engine before it removes the folder. expectCase goes through call, so
 * the value and the error output it checks come from the same run.
 */
#include "EngineScriptFixture.h"

#include "engine/bindings/auto/jsb_engine_auto.h"
#include "engine/bindings/manual/jsb_engine_manual.h"
#include "engine/host/FileUtils.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace enginetest {

void EngineScriptFixture::SetUp() {
    dir = testsupport::makeTempDir("engine_bindings_");
    ASSERT_FALSE(dir.empty());
    engine::FileUtils::setDelegate(nullptr);
    engine::FileUtils::getInstance()->setWritablePath(dir);
    ASSERT_TRUE(startEngine(registrations(), true));
}

void EngineScriptFixture::TearDown() {
    stopEngine();
    engine::FileUtils::setDelegate(nullptr);
    EXPECT_TRUE(testsupport::removeTree(dir));
}

std::vector<se::ScriptEngine::RegisterCallback> EngineScriptFixture::registrations() const {
    return {register_all_engine, register_all_engine_manual};
}

void EngineScriptFixture::restart() {
    stopEngine();
    ASSERT_TRUE(startEngine(registrations(), true));
}

Result EngineScriptFixture::call(const std::string& script) {
    Result r;
    // Must exist before the script runs and until both streams are copied.
    testsupport::OutputCapture capture;
    r.value = run(script);
    r.out = capture.out();
    r.err = capture.err();
    return r;
}

void EngineScriptFixture::expectCase(const Case& c) {
    const Result r = call(c.script);
    EXPECT_EQ(r.value, c.value) << c.script << "\n" << r.err;
    // Searching for "" would match anything, so an empty err is compared exactly and demands
    // silence.
    if (c.err[0] == '\0') {
        EXPECT_EQ(r.err, "") << c.script;
    } else {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.script << "\n" << r.err;
    }
}

} // namespace enginetest
