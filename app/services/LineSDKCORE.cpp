/*
 * Signs in through LINE and shares text or an image by opening the LINE app's URLs. login stores
 * the callback id in the single instance, startLogin gives the client a handler, and didLogin
 * turns the result into true with the access token or plain false. Sharing uses none of that state
 * and reports nothing back to the script.
 */
#include "app/services/LineSDKCORE.h"

#include "app/providers/LineClient.h"
#include "app/services/OCVJS.h"
#include "engine/foundation/Log.h"
#include "engine/host/Image.h"
#include "engine/platform/system/Platform.h"

using engine::platform::BridgeObject;
using engine::platform::ObjectRef;
using providers::LineClient;

LineSDKCORE* LineSDKCORE::sharedadb() {
    static LineSDKCORE instance;
    return &instance;
}

void LineSDKCORE::login(const ObjectRef& callbackId) {
    engine::log("LineSDKCORE: logintarnowenaab==========");
    // didLogin reads the id from this member and not from the handler, so it must be stored before
    // the login starts.
    sharedadb()->_lineauthcb = callbackId;
    sharedadb()->startLogin();
}

void LineSDKCORE::startLogin() {
    engine::log("LineSDKCORE: startLogin==========");
    LineClient::startLogin(LineClient::canLoginWithApp(), {"profile", "openid"},
                           [this](const std::string& token, const std::string& error) { didLogin(token, error); });
}

void LineSDKCORE::didLogin(const std::string& accessToken, const std::string& error) {
    engine::log("LineSDKCORE: didLogin==========");
    // The error text alone decides: when it is not empty, the token is ignored. The text goes to
    // the log, and the script gets only false.
    if (!error.empty()) {
        engine::log("LINE Login Failed with Error: %s", error.c_str());
        OCVJSInvokeCall(_lineauthcb, {OCVJSNo});
        return;
    }
    OCVJSInvokeCall(_lineauthcb, {OCVJSYes, BridgeObject::string(accessToken)});
}

void LineSDKCORE::shareUrl(const std::string& text) {
    engine::log("LineSDKCORE: shareUrltarnowenaab==========");
    // The text goes into the URL as given: no escaping.
    providers::URLOpener::open("line://msg/text/" + text);
}

void LineSDKCORE::shareImage(const std::string& path) {
    engine::log("LineSDKCORE: shareImagetarnowenaab==========");
    using engine::platform::Platform;
    // The image is reference counted, so it is given back with release() and not deleted. That
    // line is reached whether or not loading and encoding succeed.
    engine::Image* image = new engine::Image();
    std::vector<unsigned char> jpeg;
    // A path that gives no image leaves the pasteboard as it was.
    if (image->initWithImageFile(path) && image->encodeJPEG(80, &jpeg))
        Platform::setPasteboardData("public.jpeg", jpeg);
    image->release();
    // The URL carries the pasteboard's name and not the picture, so the data has to be on the
    // pasteboard before the app is opened.
    providers::URLOpener::open("line://msg/image/" + Platform::pasteboardName());
}

void LineSDKCORE::linejsomarg() { engine::log("LineSDKCORE: linejsomargtarnowenaab=========="); }

void LineSDKCORE::linejos() { engine::log("LineSDKCORE: linejostarnowenaab=========="); }
