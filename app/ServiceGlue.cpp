#include "app/ServiceGlue.h"

namespace {
OCVJS::EvalBlock& evalBlock() {
    static OCVJS::EvalBlock block;
    return block;
}

RootViewController* g_alertController = nullptr;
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

GM* GM::getInstance() {
    static GM instance;
    return &instance;
}

void GM::setViewController(RootViewController* controller) { g_alertController = controller; }
RootViewController* GM::viewController() { return g_alertController; }

// No outside client is part of this host: nothing is handled.
namespace ServiceClients {
bool signInDidFinishLaunching() { return false; }
bool socialOpenURL(const std::string&, const OpenURLOptions&) { return false; }
bool facebookDidFinishLaunching() { return false; }
bool facebookOpenURL(const std::string&, const OpenURLOptions&) { return false; }
void facebookActivateApp() {}
bool lineHandleOpenURL(const std::string&) { return false; }
void attributionInit() {}
bool attributionOpenURL(const std::string&, const OpenURLOptions&) { return false; }
bool attributionContinueUserActivity(const std::string&) { return false; }
void attributionDidReceiveRemoteNotification(const RemoteNotification&) {}
void attributionDidRegisterForRemoteNotifications(const std::vector<uint8_t>&) {}
void attributionDidBecomeActive() {}
} // namespace ServiceClients
