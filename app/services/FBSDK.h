#pragma once
// Facebook sign-in and two app events for the scripts. The application
// delegate talks to the Facebook client directly for launch, URLs and
// activation.

#include "engine/platform/system/ClassRegistry.h"

#include <string>
#include <vector>

class FBSDK {
public:
    static FBSDK* fbinstance();

    // Script-callable.
    static void login(const engine::platform::ObjectRef& callbackId);
    static void logout();
    static void logCompleteRegistrationEvent(const std::string& registrationMethod);
    static void logPurchase(float amount, const std::string& currency, const std::string& contentType);

    void initWithReadPermissions(const std::vector<std::string>& read, const std::vector<std::string>& publish);
    bool isSessionValid() const;
    void loginWithBehavior();
    void logoutCallBack();

private:
    FBSDK() = default;
    std::vector<std::string> _readPermissions;
    std::vector<std::string> _publishPermissions;
    engine::platform::ObjectRef _authCallback;
};
