/*
 * Answers LINE logins and opened URLs from the provider file, and decides which texts pass as
 * URLs. startLogin records the request, reads the outcome from the "line" section and hands the
 * completion to ServiceProviders::complete, so the answer arrives after startLogin has returned.
 * URLOpener::open validates its text before it records anything.
 */
#include "app/providers/LineClient.h"

#include "app/providers/FacebookClient.h"
#include "app/providers/ServiceProviders.h"

#include <cctype>
#include <cstring>

namespace providers {

namespace {
const char* const kLine = "line";
} // namespace

bool LineClient::canLoginWithApp() { return ServiceProviders::flag(kLine, "app"); }

void LineClient::startLogin(bool withApp, const std::vector<std::string>& permissions, const Completion& completion) {
    ServiceRecord(kLine, "login").text("via", withApp ? "app" : "web").texts("permissions", permissions).write();
    std::string token;
    std::string error;
    // With no file or no "line" section the lookup finds nothing, so the login takes the error
    // branch with the fallback message.
    if (ServiceProviders::text(kLine, "login") == "success")
        token = ServiceProviders::text(kLine, "token");
    else
        error = ServiceProviders::text(kLine, "error", "The operation couldn't be completed.");
    ServiceProviders::complete(kLine, [completion, token, error] { completion(token, error); });
}

bool LineClient::handleOpenURL(const std::string& url) {
    const bool handled = providerTakesURL(kLine, url);
    ServiceRecord(kLine, "open-url").url("url", url).flag("handled", handled).write();
    return handled;
}

bool URLOpener::isValidURL(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    static const char* const kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Two characters must follow: in "a:%4" the '%' is at 2 and the size is 4, so 2 + 2 >=
            // 4 rejects it.
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
                return false;
            continue;
        }
        // strchr also matches the terminating zero of kAllowed, so a zero byte needs its own test.
        if (c == 0 || c >= 0x80 || !(std::isalnum(c) || std::strchr(kAllowed, c))) return false;
    }
    return true;
}

bool URLOpener::open(const std::string& text) {
    if (!isValidURL(text)) return false;
    ServiceRecord("system", "open-url").text("url", text).write();
    return true;
}

} // namespace providers
