/*
 * Connects the application delegate's service calls to the classes that do the work, and clears
 * service state for a new game. Facebook and Line calls go straight to their providers, while
 * attribution calls pass through aflyerCore. Of the options that come with an opened URL, only the
 * opening application is handed on.
 */
#include "app/services/ServiceGlue.h"

#include "app/providers/AttributionClient.h"
#include "app/providers/FacebookClient.h"
#include "app/providers/LineClient.h"
#include "app/providers/StoreProvider.h"
#include "app/services/ButtonMgarCore.h"
#include "app/services/aflyerCore.h"
#include "engine/foundation/Log.h"
#include "engine/platform/media/Presenter.h"
#include "engine/widgets/WebPage.h"

// SDKWrapper only forgets its instance here; the service list is read again at the next
// getInstance, not during this call.
void resetServiceGlue() {
    SDKWrapper::reset();
    engine::platform::Presenter::reset();
    ButtonMgarCore::remove();
    providers::StoreManager::reset();
    providers::FacebookClient::reset();
    providers::AttributionClient::reset();
    engine::WebPage::resetNumbering();
}

// The outside clients are local providers (engine/platform).
namespace ServiceClients {
bool facebookDidFinishLaunching() { return providers::FacebookClient::didFinishLaunching(); }
bool facebookOpenURL(const std::string& url, const OpenURLOptions& options) {
    return providers::FacebookClient::openURL(url, options.sourceApplication);
}
void facebookActivateApp() { providers::FacebookClient::activateApp(); }
bool lineHandleOpenURL(const std::string& url) { return providers::LineClient::handleOpenURL(url); }
void attributionInit() { aflyerCore::init(); }
bool attributionOpenURL(const std::string& url, const OpenURLOptions& options) {
    return aflyerCore::openURL(url, options.sourceApplication);
}
bool attributionContinueUserActivity(const std::string& activityType) {
    return aflyerCore::continueUserActivity(activityType);
}
// Copying the map into a list of pairs fixes the order: entries arrive sorted by key, with each
// key once.
void attributionDidReceiveRemoteNotification(const RemoteNotification& notification) {
    aflyerCore::didReceiveRemoteNotification({notification.begin(), notification.end()});
}
// The device token stops here, as the method called takes no arguments.
void attributionDidRegisterForRemoteNotifications(const std::vector<uint8_t>&) {
    aflyerCore::didRegisterForRemoteNotifications();
}
void attributionDidBecomeActive() { aflyerCore::applicationDidBecomeActive(); }
} // namespace ServiceClients
