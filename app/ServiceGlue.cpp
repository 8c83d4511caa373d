/*
 * Connects the application's life-cycle calls to the service clients and puts the glue's shared
 * state back to its start. The functions in ServiceClients are thin adapters: they reduce the
 * application's argument types to what a client takes and hand back its answer where there is one.
 * Facebook and Line calls go straight to their clients, attribution calls go through aflyerCore.
 */
#include "app/ServiceGlue.h"

#include "app/ButtonMgarCore.h"
#include "app/aflyerCore.h"
#include "engine/foundation/Log.h"
#include "engine/platform/AttributionClient.h"
#include "engine/platform/FacebookClient.h"
#include "engine/platform/LineClient.h"
#include "engine/platform/Presenter.h"
#include "engine/platform/StoreProvider.h"
#include "engine/widgets/WebPage.h"

void resetServiceGlue() {
    SDKWrapper::reset();
    engine::platform::Presenter::reset();
    ButtonMgarCore::remove();
    engine::platform::StoreManager::reset();
    engine::platform::FacebookClient::reset();
    engine::platform::AttributionClient::reset();
    engine::WebPage::resetNumbering();
}

// The outside clients are local providers (engine/platform).
namespace ServiceClients {
bool facebookDidFinishLaunching() { return engine::platform::FacebookClient::didFinishLaunching(); }
// Of the open options, just the source application is passed on; the result says whether the
// client took the URL.
bool facebookOpenURL(const std::string& url, const OpenURLOptions& options) {
    return engine::platform::FacebookClient::openURL(url, options.sourceApplication);
}
void facebookActivateApp() { engine::platform::FacebookClient::activateApp(); }
bool lineHandleOpenURL(const std::string& url) { return engine::platform::LineClient::handleOpenURL(url); }
void attributionInit() { aflyerCore::init(); }
bool attributionOpenURL(const std::string& url, const OpenURLOptions& options) {
    return aflyerCore::openURL(url, options.sourceApplication);
}
bool attributionContinueUserActivity(const std::string& activityType) {
    return aflyerCore::continueUserActivity(activityType);
}
void attributionDidReceiveRemoteNotification(const RemoteNotification& notification) {
    // Rebuilds the notification's entries in the container type that aflyerCore expects, in their
    // iteration order.
    aflyerCore::didReceiveRemoteNotification({notification.begin(), notification.end()});
}
// The device token is left unnamed and dropped: the client hears that registration succeeded, not
// with which token.
void attributionDidRegisterForRemoteNotifications(const std::vector<uint8_t>&) {
    aflyerCore::didRegisterForRemoteNotifications();
}
void attributionDidBecomeActive() { aflyerCore::applicationDidBecomeActive(); }
} // namespace ServiceClients
