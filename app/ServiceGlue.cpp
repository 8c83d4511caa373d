#include "app/ServiceGlue.h"

namespace {
RootViewController* g_alertController = nullptr;
} // namespace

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
