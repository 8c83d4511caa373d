#pragma once
// The local Facebook client: current access token, login manager and app
// events, answering from the provider file's "facebook" section. Logins end
// in "success", "cancel" or "error" (an error without a file).

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace providers {

struct FacebookLoginResult {
    bool cancelled = false;
    std::string token;
};

// An app-event parameter: a string, or a number when `isNumber`.
struct FacebookEventValue {
    bool isNumber = false;
    std::string text;
    double number = 0;
};
using FacebookEventParameters = std::vector<std::pair<std::string, FacebookEventValue>>;

class FacebookClient {
public:
    // The token of the signed-in user, if any (the file may pre-seed one).
    static std::optional<std::string> currentAccessToken();

    // Completes on the main thread at the next frame (or when released) with
    // a result, or null and the error's description.
    using LoginCompletion = std::function<void(const FacebookLoginResult* result, const std::string& error)>;
    static void logIn(const std::vector<std::string>& permissions, const LoginCompletion& completion);
    static void logOut();

    static void logEvent(const std::string& name, const FacebookEventParameters& parameters);
    static void logPurchase(double amount, const std::string& currency, const FacebookEventParameters& parameters);

    // The application delegate's calls.
    static bool didFinishLaunching();
    static bool openURL(const std::string& url, const std::string& sourceApplication);
    static void activateApp();

    // The client's site, whose cookies a logout leaves behind.
    static const char* siteHost() { return "facebook.com"; }

    static void reset();
};

// True when the URL's scheme is one the provider's section lists under "schemes".
bool providerTakesURL(const char* provider, const std::string& url);

} // namespace providers
