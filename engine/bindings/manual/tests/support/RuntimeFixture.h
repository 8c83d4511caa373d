#pragma once

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_global.h"
#include "engine/bindings/manual/jsb_global_loader.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace runtime_test {

extern const char kScriptKey[];

// Captures standard output and error around a block of script calls.
using Output = testsupport::OutputCapture;

using testsupport::readFile;
using testsupport::writeFile;
// Encrypts `text` (gzipped first when asked) the way the script tools do.
std::string encryptScript(const std::string& text, const std::string& key, bool gzip);

// A game folder "<tmp>/Game.app/" as the bundle, the script key set, the
// script reader installed and the script engine started with the global
// registration.
class RuntimeTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registration callbacks that run before the global registration.
    virtual std::vector<se::ScriptEngine::RegisterCallback> extraCallbacksBefore() { return {}; }

    void startEngine();
    void restartEngine();

    // Writes a file under the bundle.
    void put(const std::string& relPath, const std::string& content);
    void putEncrypted(const std::string& relPath, const std::string& text, bool gzip = false,
                      const std::string& key = kScriptKey);

    // Evaluates script text; the completion value as text (toStringForce),
    // or "<failed>".
    std::string run(const std::string& script);
    bool evalOk(const std::string& script);

    std::string root;   // ends with "/"
    std::string bundle; // ends with "/"
};

} // namespace runtime_test
