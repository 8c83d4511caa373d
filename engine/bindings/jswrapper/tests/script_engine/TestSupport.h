#pragma once

#include <gtest/gtest.h>

#include "engine/bindings/jswrapper/SeApi.h"

#include <string>
#include <vector>

namespace setest {

// Redirects the process's standard output and error descriptors into files,
// so the exact lines that native and script code write can be compared.
class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    // Stops capturing (once) and returns what was written.
    const std::string& out();
    const std::string& err();

private:
    void stop();
    int _savedOut = -1, _savedErr = -1;
    FILE* _outFile = nullptr;
    FILE* _errFile = nullptr;
    bool _stopped = false;
    std::string _out, _err;
};

std::vector<std::string> lines(const std::string& text);

// Registration callback of the test bindings (TestBindings.cpp).
bool registerTestBindings(se::Object* global);

// Starts the engine around each test with the test bindings registered.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Evaluates a script and returns its completion value.
    se::Value eval(const std::string& script, const char* fileName = nullptr);
    bool evalOk(const std::string& script, const char* fileName = nullptr);
    void collectGarbage();

    se::ScriptEngine* engine = nullptr;
};

} // namespace setest
