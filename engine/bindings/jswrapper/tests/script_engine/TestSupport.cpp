/*
 * Starts the engine with the test bindings for a test, then clears callbacks before stopping it.
 */
#include "TestSupport.h"

namespace setest {

void EngineTest::SetUp() { ASSERT_TRUE(startEngine({registerTestBindings}, true)); }

void EngineTest::TearDown() {
    engine->setExceptionCallback(nullptr);
    engine->setJSExceptionCallback(nullptr);
    stopEngine();
}

} // namespace setest
