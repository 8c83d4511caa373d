#pragma once
// Sign in with Apple for the scripts. The script gets the authorization code
// and the identity token for its own server; nothing is verified here.

#include "app/providers/AppleIdProvider.h"
#include "engine/platform/system/ClassRegistry.h"

#include <string>

class AppleLoginMgr {
public:
    static void login(const engine::platform::ObjectRef& callbackId);
    static void loginShare();
};

class AppleLogin {
public:
    static AppleLogin* getInstance();

    // Starts a sign-in; its outcome goes to the latest request's id.
    void login(const engine::platform::ObjectRef& callbackId);
    void appleInit();
    void didCompleteWithAuthorization(const providers::AppleIdCredential& credential);
    void didCompleteWithError(int code);

    // The text logged for an AuthenticationServices error code.
    static std::string errorText(int code);

private:
    AppleLogin() = default;
    engine::platform::ObjectRef _pendingCallback;
};
