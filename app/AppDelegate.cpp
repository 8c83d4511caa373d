/*
 * Holds the script settings and brings the script engine up. The key has to be set before
 * applicationDidFinishLaunching, which reads it once and then runs the scripts. A failed main
 * script is not reported through the return value but kept in a process-wide string, which the
 * host reads after the run.
 */
#include "app/AppDelegate.h"

#include "app/ModuleRegistration.h"
#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/bindings/manual/jsb_global_loader.h"
#include "engine/events/EventDispatcher.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/StartupTimes.h"

namespace {
// A static inside a function is built on first use, so it does not depend on the order in which
// files initialise their globals.
std::string& scriptKey() {
    static std::string key;
    return key;
}

const char* const kMainScript = "main.js";

std::string& failedScript() {
    static std::string script;
    return script;
}
} // namespace

AppDelegate::AppDelegate(int width, int height) : engine::Application("Game", width, height) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setScriptKey(const std::string& key) { scriptKey() = key; }
const std::string& AppDelegate::getScriptKey() { return scriptKey(); }

const std::string& AppDelegate::scriptThatDidNotRun() { return failedScript(); }
void AppDelegate::clearScriptThatDidNotRun() { failedScript().clear(); }

bool AppDelegate::applicationDidFinishLaunching() {
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    // The key and the file delegate are set, and the modules registered, before the engine starts
    // and the first script is loaded.
    jsb_set_xxtea_key(scriptKey());
    jsb_init_file_operation_delegate();
    se->setExceptionCallback([](const char* location, const char* message, const char* stack) {
        engine::log("\nUncaught Exception:\n - location :  %s\n - msg : %s\n - detail : \n      %s\n", location,
                    message, stack);
    });
    jsb_register_all_modules();
    {
        engine::startup::Timer timer(engine::startup::Phase::ScriptEngineStart);
        se->start();
    }
    // Stays false when the engine is not valid, so an engine that failed to start also counts as a
    // main script that did not run.
    bool mainRan = false;
    if (se->isValid()) {
        engine::startup::Timer timer(engine::startup::Phase::FirstScripts);
        se::AutoHandleScope scope;
        jsb_run_script("jsb-adapter/jsb-builtin.js");
        mainRan = jsb_run_script(kMainScript);
    }
    // Written only on failure, so a later successful start does not wipe out an earlier failure.
    if (!mainRan) failedScript() = kMainScript;
    return true;
}

void AppDelegate::onPause() { engine::EventDispatcher::dispatchOnPauseEvent(); }

void AppDelegate::onResume() { engine::EventDispatcher::dispatchOnResumeEvent(); }
