#pragma once

#include "engine/bindings/jswrapper/SeApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport {

// A test that runs script through the engine. Starting and stopping keep the
// engine's own output out of the test's.
class ScriptEngineTest : public ::testing::Test {
protected:
    // Leak check of every script test: once the engine is cleaned up, with
    // the test and its fixture gone, no script object may be left alive and
    // no native object may still be mapped to one.
    ScriptEngineTest() : _objectsBefore(se::Object::_instanceCount()) {}
    ~ScriptEngineTest() override;

    // Starts the engine with these registrations; with `classRegistry` the
    // native class registry lives as long as the engine.
    bool startEngine(const std::vector<se::ScriptEngine::RegisterCallback>& callbacks, bool classRegistry = false);
    void stopEngine();

    // Evaluates a script (expecting success) and returns its completion value.
    se::Value eval(const std::string& script, const char* fileName = nullptr);
    bool evalOk(const std::string& script, const char* fileName = nullptr);
    // The completion value as text (forced), or "<failed>".
    std::string run(const std::string& script, const char* fileName = nullptr);
    void collectGarbage();

    se::ScriptEngine* engine = se::ScriptEngine::getInstance();

private:
    // Objects an earlier test left are that test's failure, not this one's.
    size_t _objectsBefore;
};

} // namespace testsupport
