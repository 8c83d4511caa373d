#pragma once
// LINE sign-in and sharing with the LINE app for the scripts. An app login
// comes back through an opened URL, which the application delegate passes to
// the LINE client.

#include "engine/platform/system/ClassRegistry.h"

#include <string>

class LineSDKCORE {
public:
    static LineSDKCORE* sharedadb();

    // Script-callable.
    static void login(const engine::platform::ObjectRef& callbackId);
    static void shareUrl(const std::string& text);
    static void shareImage(const std::string& path);
    static void linejsomarg();
    static void linejos();

    void startLogin();
    // The client's report of the end of a login.
    void didLogin(const std::string& accessToken, const std::string& error);

private:
    LineSDKCORE() = default;
    engine::platform::ObjectRef _lineauthcb;
};
