/*
 * Drives a script engine for tests: registrations go in, the engine starts, scripts are evaluated,
 * and cleanup is followed by a leak check in the destructor. The capture objects around start,
 * cleanup and garbage collection swallow what the engine prints there.
 */
#include "tests/support/ScriptEngineTest.h"

#include "tests/support/OutputCapture.h"

namespace testsupport {

ScriptEngineTest::~ScriptEngineTest() {
    // A fixture that keeps the engine for the next test is checked when it stops.
    if (engine->isValid()) return;
    // Compares with the count taken at construction, so objects that were alive before this test
    // are not charged to it.
    EXPECT_EQ(se::Object::_instanceCount(), _objectsBefore) << "script objects outlived the engine";
    EXPECT_EQ(se::NativePtrToObjectMap::size(), 0u) << "native objects are still mapped to script objects";
}

bool ScriptEngineTest::startEngine(const std::vector<se::ScriptEngine::RegisterCallback>& callbacks,
                                   bool classRegistry) {
    if (classRegistry) {
        // The hooks and callbacks have to be in place before start() below, which is when the
        // engine is brought up.
        engine->addBeforeInitHook([] { JSBClassRegistry::init(); });
        engine->addAfterCleanupHook([] { JSBClassRegistry::destroy(); });
    }
    for (auto cb : callbacks) engine->addRegisterCallback(cb);
    OutputCapture quiet;
    return engine->start();
}

void ScriptEngineTest::stopEngine() {
    OutputCapture quiet;
    engine->cleanup();
}

se::Value ScriptEngineTest::eval(const std::string& script, const char* fileName) {
    se::Value result;
    // A failed script is reported with its source but does not end the test; the caller then gets
    // whatever `result` holds.
    EXPECT_TRUE(engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()), &result, fileName)) << script;
    return result;
}

bool ScriptEngineTest::evalOk(const std::string& script, const char* fileName) {
    se::AutoHandleScope scope;
    return engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()), nullptr, fileName);
}

std::string ScriptEngineTest::run(const std::string& script, const char* fileName) {
    se::AutoHandleScope scope;
    // Declared after the scope, so it is destroyed before the scope closes.
    se::Value result;
    if (!engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()), &result, fileName)) {
        return "<failed>";
    }
    return result.toStringForce();
}

void ScriptEngineTest::collectGarbage() {
    OutputCapture quiet;
    engine->garbageCollect();
}

} // namespace testsupport
