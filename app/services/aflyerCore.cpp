/*
 * Turns script calls and application delegate calls into calls on the attribution client. The
 * event methods send an event name with a list of named values, converting bridge objects on the
 * way, and trackEvent chooses among three of them by name. No changing state is kept here: the
 * customer id and the device id are asked of the client whenever they are needed. The delegate's
 * calls start and set up the client, then pass it links, activities and notifications.
 */
#include "app/services/aflyerCore.h"

#include "app/providers/AttributionClient.h"
#include "app/services/OCVJS.h"
#include "engine/foundation/Log.h"

using engine::platform::BridgeObject;
using providers::AttributionClient;
using providers::AttributionValue;

namespace {
// Build settings (CMake cache), empty unless the build gives them.
const char* const kDeveloperKey = ATTRIBUTION_DEVELOPER_KEY;
const char* const kAppStoreId = ATTRIBUTION_APP_STORE_ID;
// UNAuthorizationOptionBadge | Sound | Alert.
constexpr int kNotificationOptions = 7;

// As the bridge made it: a string stays a string, a number a number.
AttributionValue valueOf(const aflyerCore::Value& v) {
    AttributionValue out;
    // For nil the default value is returned, so the event still carries the key.
    if (!v) return out;
    if (v->kind() == BridgeObject::Kind::Number) {
        out.type = AttributionValue::Type::Number;
        out.number = v->doubleValue();
    } else {
        // Every kind other than a number ends up here and is sent as its text.
        out.type = AttributionValue::Type::String;
        out.text = v->text();
    }
    return out;
}

// Wraps fixed text such as "THB". The "1" that some events send therefore goes out as a string,
// not as a number.
AttributionValue textValue(const std::string& text) {
    AttributionValue out;
    out.type = AttributionValue::Type::String;
    out.text = text;
    return out;
}

// Serves the log lines only. Events take their values from valueOf, so the formatting here does
// not change what is sent.
std::string describe(const aflyerCore::Value& v) {
    if (!v) return "(null)";
    return v->kind() == BridgeObject::Kind::Number ? OCVJS::formatNumber(v->doubleValue()) : v->text();
}
} // namespace

void aflyerCore::purchase(const Value& contentId, const Value& contentType, const Value& revenue,
                          const Value& currency) {
    engine::log("A================AF_Purchasetarnowenaab: fsdafsfasf");
    AttributionClient::logEvent("af_purchase", {{"af_content_id", valueOf(contentId)},
                                                {"af_content_type", valueOf(contentType)},
                                                {"af_revenue", valueOf(revenue)},
                                                {"af_currency", valueOf(currency)}});
    engine::log("A--------------sfasf");
}

// The one revenue argument goes out under two keys: a revenue of 100 is sent as both af_revenue
// and af_price.
void aflyerCore::initiatedCheckout(const Value& revenue, const Value& contentType, const Value& contentId,
                                   const Value& currency) {
    engine::log("==============AF_Initiated_Checkout: revenue: %s", describe(revenue).c_str());
    AttributionClient::logEvent("af_initiated_checkout", {{"af_content_id", valueOf(contentId)},
                                                          {"af_content_type", valueOf(contentType)},
                                                          {"af_revenue", valueOf(revenue)},
                                                          {"af_currency", valueOf(currency)},
                                                          {"af_price", valueOf(revenue)}});
}

// The script chooses the event name, but the currency is fixed at "THB". The revenue is sent as
// af_price, with no af_revenue beside it.
void aflyerCore::customData(const std::string& eventName, const Value& revenue) {
    engine::log("A================F_CustomData: revenue: %s", describe(revenue).c_str());
    AttributionClient::logEvent(eventName, {{"af_currency", textValue("THB")}, {"af_price", valueOf(revenue)}});
}

// The match is exact and case-sensitive: "Login" sends af_login, while "login" or an unknown name
// leaves only the log line.
void aflyerCore::trackEvent(const std::string& name) {
    engine::log("A================AF_TrackEventtarnowenaab: asfsf===sf");
    if (name == "Register")
        completeRegistration();
    else if (name == "Login")
        login();
    else if (name == "Update")
        update();
}

void aflyerCore::completeRegistration() {
    engine::log("A================AF_Complete_Registration: asdfasdfasf");
    AttributionClient::logEvent("af_complete_registration", {{"af_complete_registration", textValue("1")}});
}

void aflyerCore::login() {
    engine::log("A================AF_Login: asdfasdfadsafsf===sf");
    AttributionClient::logEvent("af_login", {{"af_login", textValue("1")}});
}

void aflyerCore::update() {
    engine::log("A================AF_Update: asdfasd=============fadsafdsfasfsf===sf");
    AttributionClient::logEvent("af_update", {{"af_content_id", textValue("1")}});
}

void aflyerCore::setCustomerUserId(const std::string& id) {
    // The first id stays.
    if (!AttributionClient::customerUserId()) AttributionClient::setCustomerUserId(id);
    // Reads the id back instead of logging the argument, so the line shows the one in force: with
    // "a" already held, a call with "b" logs "a".
    const auto held = AttributionClient::customerUserId();
    engine::log("========setCustomerUserId: %s", held ? held->c_str() : "(null)");
}

// The id reaches the script through the callback, not as a return value.
void aflyerCore::appsFlyerId(const engine::platform::ObjectRef& callbackId) {
    engine::log("A================AF_appsFlyerIdtarnowenaab: asfsfd==--=fsdff===sf");
    const auto id = AttributionClient::deviceId();
    // Without a device id the callback is not run at all, so the script gets no answer to this
    // call.
    if (!id) return;
    // An empty id is not skipped here: the text it makes fails to run.
    if (callbackId && callbackId->kind() == BridgeObject::Kind::String && callbackId->text().empty()) {
        OCVJSInvokeEval("native.callback(, " + OCVJS::quote(*id) + ")");
        return;
    }
    OCVJSInvokeCall(callbackId, {BridgeObject::string(*id)});
}

void aflyerCore::init() {
    engine::log("AppsFly======--=erjoj: init==========");
    AttributionClient::start();
    AttributionClient::setDeveloperKey(kDeveloperKey);
    AttributionClient::setAppId(kAppStoreId);
    AttributionClient::setDebug(true);
    // The value 7 is 1 + 2 + 4, the bits for badge, sound and alert.
    AttributionClient::requestNotificationAuthorization(kNotificationOptions);
    AttributionClient::registerForRemoteNotifications();
}

// Starts the client on each activation as well as in init, so start has to bear repeated calls.
void aflyerCore::applicationDidBecomeActive() {
    engine::log("A================applicationDidBecomeActive: ==adasd==sf");
    AttributionClient::start();
}

// The answer is true whatever the URL is; it does not reflect what the client made of the link.
bool aflyerCore::openURL(const std::string& url, const std::string& sourceApplication) {
    AttributionClient::handleOpenURL(url, sourceApplication);
    return true;
}

bool aflyerCore::continueUserActivity(const std::string& activityType) {
    AttributionClient::continueUserActivity(activityType);
    return true;
}

void aflyerCore::didReceiveRemoteNotification(const std::vector<std::pair<std::string, std::string>>& userInfo) {
    AttributionClient::handlePushNotification(userInfo);
}

// Leaves a log line and passes nothing to the client.
void aflyerCore::didRegisterForRemoteNotifications() { engine::log("aflyerCore: application=========="); }
