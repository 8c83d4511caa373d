#pragma once
// The local Sign in with Apple provider and the standard user defaults.
// An authorization request answers from the provider file's "apple" section:
// a credential (an Apple ID one with user, code and token, or another kind)
// or an AuthenticationServices error code (1000 without a file).

#include <functional>
#include <string>
#include <vector>

namespace providers {

struct AppleIdCredential {
    // "apple-id", or another credential kind (a "password" one).
    std::string kind = "apple-id";
    std::string user;
    std::string authorizationCode;
    std::string identityToken;
};

class AppleIdProvider {
public:
    // The completion gets a credential, or null and the error code.
    using Completion = std::function<void(const AppleIdCredential* credential, int errorCode)>;
    // Performs an Apple ID request with the given scopes; completes on the
    // main thread at the next frame (or when released).
    static void performRequest(const std::vector<std::string>& scopes, const Completion& completion);
};

// The application's standard user defaults: a small JSON file in the
// writable folder, strings only.
class StandardUserDefaults {
public:
    static void setString(const std::string& key, const std::string& value);
    // "" when the key is not set.
    static std::string string(const std::string& key);
    static std::string path();
};

} // namespace providers
