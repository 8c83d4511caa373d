/*
 * Declares an all-static front to the attribution client with two sets of callers: the bridge's
 * selector table, which unpacks script arguments first, and the ServiceClients functions, which
 * the application delegate uses. Event values stay bridge objects, possibly nil, so that their
 * kind survives; names and user ids come as plain text.
 */
#pragma once
// Install attribution and event analytics for the scripts, and the
// application delegate's calls into the attribution client.

#include "engine/platform/system/ClassRegistry.h"

#include <string>
#include <utility>
#include <vector>

class aflyerCore {
public:
    using Value = engine::platform::ObjectRef;

    // Script-callable.
    static void purchase(const Value& contentId, const Value& contentType, const Value& revenue, const Value& currency);
    // Takes the revenue first and the content id third, the reverse of purchase. All four share
    // one type, so the compiler accepts them in the wrong order.
    static void initiatedCheckout(const Value& revenue, const Value& contentType, const Value& contentId,
                                  const Value& currency);
    static void customData(const std::string& eventName, const Value& revenue);
    static void trackEvent(const std::string& name);
    static void completeRegistration();
    static void login();
    static void update();
    static void setCustomerUserId(const std::string& id);
    static void appsFlyerId(const engine::platform::ObjectRef& callbackId);

    // The application delegate's.
    static void init();
    static void applicationDidBecomeActive();
    static bool openURL(const std::string& url, const std::string& sourceApplication);
    static bool continueUserActivity(const std::string& activityType);
    static void didReceiveRemoteNotification(const std::vector<std::pair<std::string, std::string>>& userInfo);
    static void didRegisterForRemoteNotifications();
};
