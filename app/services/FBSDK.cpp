/*
 * Signs the user in and out of Facebook for the scripts and passes two app events to the client. A
 * script's login stores its callback id in the single instance, and loginWithBehavior answers that
 * id through OCVJSInvokeCall, either at once with a token already held or later from the client's
 * login handler. There is one callback slot, so an answer goes to the id stored last. Logout ends
 * the client's session first and then picks out the site's cookies by reading cookie-file lines.
 */
#include "app/services/FBSDK.h"

#include "app/providers/FacebookClient.h"
#include "app/providers/ServiceProviders.h"
#include "app/services/OCVJS.h"
#include "engine/foundation/Log.h"
#include "engine/platform/net/HttpTransfer.h"

#include <sstream>

using engine::platform::BridgeObject;
using engine::platform::ObjectRef;
using providers::FacebookClient;
using providers::FacebookEventValue;

namespace {
// The client's own names.
const char* const kCompletedRegistration = "fb_mobile_complete_registration";
const char* const kRegistrationMethod = "fb_registration_method";
const char* const kContentType = "fb_content_type";

FacebookEventValue textValue(const std::string& text) {
    FacebookEventValue value;
    value.text = text;
    return value;
}

// Whether a cookie-file line is one the site's root URL would be sent.
bool storedForSiteRoot(const std::string& line, const std::string& host) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    // A cookie line has seven tab-separated fields: domain, subdomain flag, path, secure flag,
    // expiry, name and value. Shorter lines, such as blank ones and plain comments, are not taken
    // as cookies.
    if (fields.size() < 7) return false;
    std::string domain = fields[0];
    const std::string httpOnly = "#HttpOnly_";
    // The prefix goes before the dot because the dot stands behind it: "#HttpOnly_.a.b" becomes
    // ".a.b" and then "a.b".
    if (domain.compare(0, httpOnly.size(), httpOnly) == 0) domain.erase(0, httpOnly.size());
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    // The host must equal the domain or end in it right after a dot. For "b.c", the host "a.b.c"
    // matches but "ab.c" does not. The size test comes first so that the subtractions cannot wrap.
    const bool hostMatches = host == domain || (host.size() > domain.size() &&
                                                host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                                                host[host.size() - domain.size() - 1] == '.');
    return hostMatches && fields[2] == "/";
}

std::string cookieName(const std::string& line) {
    std::stringstream in(line);
    std::string field;
    // The name is the sixth field, so the loop reads six times and keeps the last one read.
    for (int i = 0; i < 6 && std::getline(in, field, '\t'); ++i) {
    }
    return field;
}
} // namespace

FBSDK* FBSDK::fbinstance() {
    static FBSDK instance;
    return &instance;
}

void FBSDK::login(const ObjectRef& callbackId) {
    // The id has to be in place first, since loginWithBehavior may answer before it returns.
    fbinstance()->_authCallback = callbackId;
    fbinstance()->loginWithBehavior();
}

void FBSDK::logout() { fbinstance()->logoutCallBack(); }

void FBSDK::logCompleteRegistrationEvent(const std::string& registrationMethod) {
    FacebookClient::logEvent(kCompletedRegistration, {{kRegistrationMethod, textValue(registrationMethod)}});
}

void FBSDK::logPurchase(float amount, const std::string& currency, const std::string& contentType) {
    // Widening keeps the float's rounding: 0.99f arrives as about 0.9900000095.
    FacebookClient::logPurchase(static_cast<double>(amount), currency, {{kContentType, textValue(contentType)}});
}

void FBSDK::initWithReadPermissions(const std::vector<std::string>& read, const std::vector<std::string>& publish) {
    _readPermissions = read;
    _publishPermissions = publish;
}

bool FBSDK::isSessionValid() const { return FacebookClient::currentAccessToken().has_value(); }

void FBSDK::loginWithBehavior() {
    // A token still held ends the call here with true and that token, and no new login starts.
    if (const auto token = FacebookClient::currentAccessToken()) {
        OCVJSInvokeCall(_authCallback, {OCVJSYes, BridgeObject::string(*token)});
        return;
    }
    _readPermissions = {"public_profile", "email"};
    // The handler may use `this` at any later time because the only instance is a static.
    FacebookClient::logIn(_readPermissions, [this](const providers::FacebookLoginResult* result, const std::string&) {
        engine::log("getTheMessaGe getget");
        if (!_authCallback) {
            engine::log("NO callback");
            return;
        }
        // A failed login and a cancelled one look the same to the script: false, without the
        // error's text.
        if (!result || result->cancelled) {
            OCVJSInvokeCall(_authCallback, {OCVJSNo});
            return;
        }
        // The token goes to the script alone, never to the log.
        engine::log("get sunccess token");
        OCVJSInvokeCall(_authCallback, {OCVJSYes, BridgeObject::string(result->token)});
    });
}

void FBSDK::logoutCallBack() {
    FacebookClient::logOut();
    const std::string host = FacebookClient::siteHost();
    // The host is captured by reference, so the predicate may only run while this method is still
    // active.
    engine::platform::deleteSharedHttpCookies([&host](const std::string& line) {
        if (!storedForSiteRoot(line, host)) return false;
        providers::ServiceRecord("facebook", "delete-cookie")
            .text("url", "https://" + host + "/")
            .text("name", cookieName(line))
            .write();
        return true;
    });
}
