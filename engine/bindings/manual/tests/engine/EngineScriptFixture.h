#pragma once
// A script engine started with the engine module's registrations, over a
// scratch folder that is the file layer's writable path.
#include "engine/bindings/jswrapper/SeApi.h"
#include "tests/support/ScriptEngineTest.h"

#include <cstddef>
#include <string>
#include <vector>

namespace enginetest {

// What one script run gave back and printed.
struct Result {
    std::string value;
    std::string out;
    std::string err;
};

// A script, the text its completion value gives, and a part of the standard
// error it writes ("" for nothing at all).
struct Case {
    const char* script;
    const char* value;
    const char* err;
};

class EngineScriptFixture : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The registrations each start runs (the engine module's by default).
    virtual std::vector<se::ScriptEngine::RegisterCallback> registrations() const;
    void restart();
    // Runs the script, its completion value forced to text, and captures the
    // standard output and error it caused.
    Result call(const std::string& script);
    // Runs each case in order and checks its value and report.
    template <size_t N>
    void expectCases(const Case (&cases)[N]) {
        for (const Case& c : cases) expectCase(c);
    }
    void expectCase(const Case& c);

    std::string dir; // ends with "/"
};

} // namespace enginetest
