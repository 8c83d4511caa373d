#pragma once
// The local LINE login client and the system's URL opener. Logins answer
// from the provider file's "line" section ("app": whether the LINE app can
// be used; "login": "success" or an error, an error without a file). The URL
// opener records URLs and never starts a program.

#include <functional>
#include <string>
#include <vector>

namespace providers {

class LineClient {
public:
    static bool canLoginWithApp();
    // Completes on the main thread at the next frame (or when released): the
    // access token, or a non-empty error description.
    using Completion = std::function<void(const std::string& accessToken, const std::string& error)>;
    static void startLogin(bool withApp, const std::vector<std::string>& permissions, const Completion& completion);
    static bool handleOpenURL(const std::string& url);
};

class URLOpener {
public:
    // Whether the text is a URL the system would make: a scheme, and only
    // characters a URL may hold ('%' before two hex digits).
    static bool isValidURL(const std::string& text);
    // Records the URL; a text that is no valid URL opens nothing (false).
    static bool open(const std::string& text);
};

} // namespace providers
