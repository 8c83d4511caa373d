#pragma once
// The script engine of the benchmarks that feed native objects from script
// arrays: started with no classes registered.

#include "engine/bindings/jswrapper/SeApi.h"

namespace benchsupport {

inline se::ScriptEngine* startBareScriptEngine() {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->addRegisterCallback([](se::Object*) { return true; });
    engine->start();
    return engine;
}

} // namespace benchsupport
