#pragma once
// The local install-attribution and analytics client: records what it is
// told (start, settings, events, URLs, notifications) and answers the device
// identifier from the provider file's "attribution" section ("deviceId"),
// or none. Also the notification centre and remote registration it asks for.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace providers {

// An event value: a string, a number, or nothing.
struct AttributionValue {
    enum class Type { String, Number, Null } type = Type::Null;
    std::string text;
    double number = 0;
};
using AttributionValues = std::vector<std::pair<std::string, AttributionValue>>;

class AttributionClient {
public:
    static void start();
    // Neither setting is recorded or logged: only whether it is set.
    static void setDeveloperKey(const std::string& key);
    static void setAppId(const std::string& appId);
    static void setDebug(bool on);
    static void logEvent(const std::string& name, const AttributionValues& values);
    static std::optional<std::string> customerUserId();
    static void setCustomerUserId(const std::string& id);
    static std::optional<std::string> deviceId();
    static void handleOpenURL(const std::string& url, const std::string& sourceApplication);
    static void continueUserActivity(const std::string& activityType);
    static void handlePushNotification(const std::vector<std::pair<std::string, std::string>>& userInfo);

    // The notification centre and remote registration.
    static void requestNotificationAuthorization(int options);
    static void registerForRemoteNotifications();

    static void reset();
};

} // namespace providers
