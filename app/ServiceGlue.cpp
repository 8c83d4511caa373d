#include "app/ServiceGlue.h"

#include "app/ButtonMgarCore.h"
#include "engine/foundation/Log.h"
#include "engine/platform/Presenter.h"

void resetServiceGlue() {
    SDKWrapper::reset();
    engine::platform::Presenter::reset();
    ButtonMgarCore::remove();
}

// No outside client is part of this host: nothing is handled.
namespace ServiceClients {
bool facebookDidFinishLaunching() { return false; }
bool facebookOpenURL(const std::string&, const OpenURLOptions&) { return false; }
void facebookActivateApp() {}
bool lineHandleOpenURL(const std::string& url) {
    engine::log("LINE client (not part of this host): URL %s not handled", url.c_str());
    return false;
}
void attributionInit() {}
bool attributionOpenURL(const std::string&, const OpenURLOptions&) { return false; }
bool attributionContinueUserActivity(const std::string&) { return false; }
void attributionDidReceiveRemoteNotification(const RemoteNotification&) {}
void attributionDidRegisterForRemoteNotifications(const std::vector<uint8_t>&) {}
void attributionDidBecomeActive() {}
} // namespace ServiceClients
