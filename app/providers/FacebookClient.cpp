/*
 * Plays a Facebook client from a configured section: logins, token lookups and URL handling are
 * answered from it, and calls that act or report leave a service record. The current token depends
 * on shared state and on the section together: a token from a completed login comes first, then a
 * logout hides the configured one, and otherwise the configured token applies. A login changes
 * that state when its completion runs, not when it is requested.
 */
#include "app/providers/FacebookClient.h"

#include "app/providers/ServiceProviders.h"

#include <algorithm>
#include <cctype>

namespace providers {

namespace {
const char* const kFacebook = "facebook";

struct State {
    // Unset: the file's pre-seeded token still applies.
    bool loggedOut = false;
    // Set by a successful login and cleared by logout or reset; while set, it is returned without
    // looking at the logout flag or the section.
    std::optional<std::string> token;
};

State& state() {
    static State s;
    return s;
}

// The returned list uses memory from the given allocator, so the document owning that allocator
// must outlive it.
rapidjson::Value parametersValue(const FacebookEventParameters& parameters, rapidjson::Document::AllocatorType& a) {
    rapidjson::Value list(rapidjson::kArrayType);
    for (const auto& p : parameters) {
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("name", rapidjson::Value(p.first.c_str(), a), a);
        item.AddMember("type", rapidjson::Value(p.second.isNumber ? "number" : "string"), a);
        if (p.second.isNumber)
            item.AddMember("value", jsonNumber(p.second.number), a);
        else
            item.AddMember("value", rapidjson::Value(p.second.text.c_str(), a), a);
        list.PushBack(item, a);
    }
    return list;
}
} // namespace

bool providerTakesURL(const char* provider, const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme = url.substr(0, colon);
    // Taking the character as unsigned matters: std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const rapidjson::Value* section = ServiceProviders::section(provider);
    if (!section) return false;
    const auto it = section->FindMember("schemes");
    if (it == section->MemberEnd() || !it->value.IsArray()) return false;
    for (const auto& s : it->value.GetArray()) {
        // An entry of another type is skipped, so it does not hide valid schemes after it.
        if (!s.IsString()) continue;
        std::string listed = s.GetString();
        std::transform(listed.begin(), listed.end(), listed.begin(), [](unsigned char c) { return std::tolower(c); });
        if (listed == scheme) return true;
    }
    return false;
}

std::optional<std::string> FacebookClient::currentAccessToken() {
    if (state().token) return state().token;
    if (state().loggedOut) return std::nullopt;
    const std::string seeded = ServiceProviders::text(kFacebook, "token");
    return seeded.empty() ? std::nullopt : std::optional<std::string>(seeded);
}

// The outcome is read from the section at the time of the call and carried to the completion by
// value. Anything other than "success" or "cancel" counts as an error, including an unknown word.
void FacebookClient::logIn(const std::vector<std::string>& permissions, const LoginCompletion& completion) {
    ServiceRecord(kFacebook, "login").texts("permissions", permissions).write();
    const std::string outcome = ServiceProviders::text(kFacebook, "login", "error");
    FacebookLoginResult result;
    std::string error;
    if (outcome == "success") {
        result.token = ServiceProviders::text(kFacebook, "loginToken");
    } else if (outcome == "cancel") {
        result.cancelled = true;
    } else {
        error = ServiceProviders::text(kFacebook, "error", "The operation couldn't be completed.");
    }
    ServiceProviders::complete(kFacebook, [completion, result, error] {
        // A non-empty error text is what marks failure here; the token state is then left as it
        // was.
        if (!error.empty()) {
            completion(nullptr, error);
            return;
        }
        // The state is updated before the caller's completion runs, so a call to
        // currentAccessToken from inside it already returns the new token. A cancelled login keeps
        // the earlier state.
        if (!result.cancelled) {
            state().token = result.token;
            state().loggedOut = false;
        }
        completion(&result, "");
    });
}

void FacebookClient::logOut() {
    ServiceRecord(kFacebook, "logout").write();
    state().token.reset();
    // Clearing the token is not enough: without this flag currentAccessToken would fall back to
    // the configured token and the user would seem signed in again.
    state().loggedOut = true;
}

void FacebookClient::logEvent(const std::string& name, const FacebookEventParameters& parameters) {
    ServiceRecord record(kFacebook, "event");
    // Lends its allocator to the parameter list and has to stay alive until the record is written.
    rapidjson::Document scratch;
    record.text("name", name).value("parameters", parametersValue(parameters, scratch.GetAllocator())).write();
}

void FacebookClient::logPurchase(double amount, const std::string& currency,
                                 const FacebookEventParameters& parameters) {
    ServiceRecord record(kFacebook, "purchase");
    rapidjson::Document scratch;
    record.number("amount", amount)
        .text("currency", currency)
        .value("parameters", parametersValue(parameters, scratch.GetAllocator()))
        .write();
}

bool FacebookClient::didFinishLaunching() {
    ServiceRecord(kFacebook, "launch").write();
    return true;
}

bool FacebookClient::openURL(const std::string& url, const std::string& sourceApplication) {
    // Worked out before recording, so that the record carries the same answer the caller gets.
    const bool handled = providerTakesURL(kFacebook, url);
    ServiceRecord(kFacebook, "open-url")
        .url("url", url)
        .text("source", sourceApplication)
        .flag("handled", handled)
        .write();
    return handled;
}

void FacebookClient::activateApp() { ServiceRecord(kFacebook, "activate").write(); }

// Clears the logout flag along with the token, so the configured token applies again.
void FacebookClient::reset() { state() = State(); }

} // namespace providers
