/*
 * Stands in for an attribution service by writing a record of each call it is told about. Event
 * values are turned into a typed JSON list, while sensitive or bulky input is reduced to a flag or
 * to its keys. The customer id is the one piece of state kept in memory, and it lasts until reset
 * or the end of the process; the device id is looked up afresh on each call.
 */
#include "app/providers/AttributionClient.h"

#include "app/providers/ServiceProviders.h"

namespace providers {

namespace {
const char* const kAttribution = "attribution";

// An optional, so that an id never set can be told from one set to an empty string.
std::optional<std::string>& customerId() {
    static std::optional<std::string> id;
    return id;
}
} // namespace

void AttributionClient::start() { ServiceRecord(kAttribution, "start").write(); }

void AttributionClient::setDeveloperKey(const std::string& key) {
    ServiceRecord(kAttribution, "developer-key").flag("set", !key.empty()).write();
}

void AttributionClient::setAppId(const std::string& appId) {
    ServiceRecord(kAttribution, "app-id").flag("set", !appId.empty()).write();
}

void AttributionClient::setDebug(bool on) { ServiceRecord(kAttribution, "debug").flag("on", on).write(); }

// Each value becomes an object with its key, type and value, for example key "price", type
// "number", value 9.5. Using an array rather than one object keeps the order of the values and
// lets a key occur twice.
void AttributionClient::logEvent(const std::string& name, const AttributionValues& values) {
    rapidjson::Document list(rapidjson::kArrayType);
    auto& a = list.GetAllocator();
    for (const auto& v : values) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("key", rapidjson::Value(v.first.c_str(), a), a);
        switch (v.second.type) {
            case AttributionValue::Type::String:
                item.AddMember("type", "string", a);
                item.AddMember("value", rapidjson::Value(v.second.text.c_str(), a), a);
                break;
            case AttributionValue::Type::Number:
                item.AddMember("type", "number", a);
                item.AddMember("value", jsonNumber(v.second.number), a);
                break;
            case AttributionValue::Type::Null:
                item.AddMember("type", "null", a);
                // An explicit null keeps the three members present for this type too, so readers
                // of the record need no special case.
                item.AddMember("value", rapidjson::Value(), a);
                break;
        }
        // PushBack moves the item's content into the list, which is why a new item is made in each
        // round.
        list.PushBack(item, a);
    }
    ServiceRecord(kAttribution, "event").text("name", name).value("values", list).write();
}

std::optional<std::string> AttributionClient::customerUserId() { return customerId(); }

// Records the id and then replaces the stored one, which customerUserId returns from then on.
void AttributionClient::setCustomerUserId(const std::string& id) {
    ServiceRecord(kAttribution, "customer-user-id").text("id", id).write();
    customerId() = id;
}

// No section, no "deviceId" member and a member that is not a string all give nullopt. The string
// is built with its length, so an embedded zero character does not cut it short.
std::optional<std::string> AttributionClient::deviceId() {
    const rapidjson::Value* section = ServiceProviders::section(kAttribution);
    if (!section) return std::nullopt;
    const auto it = section->FindMember("deviceId");
    if (it == section->MemberEnd() || !it->value.IsString()) return std::nullopt;
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

void AttributionClient::handleOpenURL(const std::string& url, const std::string& sourceApplication) {
    ServiceRecord(kAttribution, "open-url").url("url", url).text("source", sourceApplication).write();
}

void AttributionClient::continueUserActivity(const std::string& activityType) {
    ServiceRecord(kAttribution, "continue-user-activity").text("type", activityType).write();
}

// Records the keys alone, in the order given, so the notification's contents stay out of the
// record.
void AttributionClient::handlePushNotification(const std::vector<std::pair<std::string, std::string>>& userInfo) {
    std::vector<std::string> keys;
    for (const auto& entry : userInfo) keys.push_back(entry.first);
    ServiceRecord(kAttribution, "push-notification").texts("keys", keys).write();
}

// Leaves a record of the requested option bits; no prompt is shown here and no decision is
// reported back.
void AttributionClient::requestNotificationAuthorization(int options) {
    ServiceRecord(kAttribution, "notification-authorization").number("options", options).write();
}

void AttributionClient::registerForRemoteNotifications() {
    ServiceRecord(kAttribution, "register-remote-notifications").write();
}

void AttributionClient::reset() { customerId().reset(); }

} // namespace providers
