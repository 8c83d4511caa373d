/*
 * Runs Sign in with Apple for a script and reports back through its callback id. AppleLoginMgr
 * forwards to the single AppleLogin, whose login keeps the id and starts the request; the
 * provider's answer then goes to one of the two didComplete methods. Success passes on the
 * authorization code and identity token, and failure passes OCVJSNo.
 */
#include "app/services/AppleLogin.h"

#include "app/services/GM.h"
#include "app/services/OCVJS.h"
#include "engine/foundation/Log.h"

#include <cstdio>

using engine::platform::BridgeObject;
using engine::platform::ObjectRef;

void AppleLoginMgr::login(const ObjectRef& callbackId) {
    engine::log("AppleLoginMgr: init");
    AppleLogin::getInstance()->login(callbackId);
}

void AppleLoginMgr::loginShare() {
    engine::log("AppleLoginMgr: loginShare");
    AppleLogin::getInstance()->appleInit();
}

AppleLogin* AppleLogin::getInstance() {
    static AppleLogin instance;
    return &instance;
}

void AppleLogin::appleInit() { engine::log("Appl====eLogin======--=Appleinit=========="); }

void AppleLogin::login(const ObjectRef& callbackId) {
    _pendingCallback = callbackId;
    int major = 0;
    // Reads the leading number, so "13.4.1" gives 13. Text without one leaves major at 0, which
    // counts as too old.
    std::sscanf(GM::systemVersion().c_str(), "%d", &major);
    if (major < 13) return;
    // No scopes: neither the full name nor the e-mail.
    providers::AppleIdProvider::performRequest({}, [this](const providers::AppleIdCredential* credential, int error) {
        if (credential)
            didCompleteWithAuthorization(*credential);
        else
            didCompleteWithError(error);
    });
}

void AppleLogin::didCompleteWithAuthorization(const providers::AppleIdCredential& credential) {
    // Another kind of credential is ignored: no user is stored and no callback is made.
    if (credential.kind != "apple-id") return;
    // Stored before the callback is queued.
    providers::StandardUserDefaults::setString("appleID", credential.user);
    OCVJSInvokeCall(_pendingCallback, {OCVJSYes, BridgeObject::string(credential.authorizationCode),
                                       BridgeObject::string(credential.identityToken)});
}

std::string AppleLogin::errorText(int code) {
    switch (code) {
        case 1000: return "授权请求失败未知原因...";
        case 1001: return "用户取消了授权请求...";
        case 1002: return "授权请求响应无效..";
        case 1003: return "未能处理授权请求...";
        case 1004: return "授权请求失败...";
        default: return "(null)";
    }
}

void AppleLogin::didCompleteWithError(int code) {
    // The reason goes to the log alone; the script is told just that the sign-in failed.
    engine::log("%s", errorText(code).c_str());
    OCVJSInvokeCall(_pendingCallback, {OCVJSNo});
}
