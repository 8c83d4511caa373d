#include "app/ServiceGlue.h"

namespace {
OCVJS::EvalBlock& evalBlock() {
    static OCVJS::EvalBlock block;
    return block;
}
} // namespace

SDKWrapper* SDKWrapper::getInstance() {
    static SDKWrapper instance;
    return &instance;
}

// No service class is loaded: each call has no one to reach.
void SDKWrapper::didFinishLaunchingWithOptions() {}
void SDKWrapper::applicationWillResignActive() {}
void SDKWrapper::applicationDidBecomeActive() {}
void SDKWrapper::applicationDidEnterBackground() {}
void SDKWrapper::applicationWillEnterForeground() {}
void SDKWrapper::applicationWillTerminate() {}

void OCVJS::initEval(const EvalBlock& block) { evalBlock() = block; }

void OCVJS::eval(const std::string& text) {
    if (evalBlock()) evalBlock()(text);
}
