#pragma once

#include "tests/support/OutputCapture.h"
#include "tests/support/ScriptEngineTest.h"

namespace setest {

using testsupport::lines;
using testsupport::OutputCapture;

// Registration callback of the test bindings (TestBindings.cpp).
bool registerTestBindings(se::Object* global);

// Starts the engine around each test with the test bindings registered.
class EngineTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace setest
