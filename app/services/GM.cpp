/*
 * Answers the scripts' questions about the device, the build and the clipboard, shows alerts and
 * action sheets, and changes the allowed interface orientations. The single instance holds the
 * orientation mask and the query of the last opened URL, while the presenting controller is a
 * file-level pointer. Build facts come from "Info.plist", which is read again for each question.
 * An alert answers a script through OCVJSInvokeCall, whereas an action sheet answers native code
 * through a function. Device turns go through rotate, so that the controller can wrap the whole
 * change.
 */
#include "app/services/GM.h"

#include "app/RootViewController.h"
#include "app/providers/DeviceFacts.h"
#include "app/services/OCVJS.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/Value.h"
#include "engine/host/FileUtilsLinux.h"
#include "engine/host/PropertyList.h"
#include "engine/platform/media/Presenter.h"
#include "engine/platform/system/Platform.h"

#include <cstdio>
#include <fstream>
#include <iterator>

using engine::platform::AlertAction;
using engine::platform::BridgeObject;
namespace DeviceFacts = providers::DeviceFacts;
using engine::platform::ObjectRef;
using engine::platform::Platform;
using engine::platform::Presenter;

namespace {
// Not owned here. It is null until a controller is set, and whoever sets it must replace or clear
// it before the controller is destroyed.
RootViewController* g_presenting = nullptr;

std::string bundleFile(const std::string& name) {
    std::string path = engine::FileUtilsLinux::getMainBundlePath();
    // The slash is added only when it is lacking. An empty name therefore gives the game folder
    // itself, ending in a slash, which nativeUUID uses as its fallback.
    if (path.empty() || path.back() != '/') path += '/';
    return path + name;
}

// The game folder's "Info.plist"; empty when it is missing or malformed.
engine::ValueMap infoDictionary() {
    std::ifstream in(bundleFile("Info.plist"), std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::Value root;
    // The order matters: the parser is not called for an empty or unreadable file, and the root's
    // type is looked at only after a successful parse.
    if (data.empty() ||
        !engine::plist::parse(reinterpret_cast<const unsigned char*>(data.data()), data.size(), &root) ||
        root.getType() != engine::Value::Type::MAP)
        return {};
    return root.asValueMap();
}

ObjectRef toObject(const engine::Value& value) {
    using Type = engine::Value::Type;
    switch (value.getType()) {
        case Type::STRING: return BridgeObject::string(value.asString());
        // Booleans keep a tag of their own, while the number types below all become one double
        // form.
        case Type::BOOLEAN: return BridgeObject::number("B", value.asBool() ? 1 : 0);
        case Type::BYTE:
        case Type::INTEGER:
        case Type::UNSIGNED:
        case Type::FLOAT:
        case Type::DOUBLE: return BridgeObject::number("d", value.asDouble());
        case Type::MAP:
        case Type::INT_KEY_MAP: return BridgeObject::dictionary();
        default: return BridgeObject::other(value.asString());
    }
}

// "%@" of a missing information-list value.
std::string infoText(const engine::ValueMap& info, const std::string& key) {
    auto it = info.find(key);
    return it == info.end() ? "(null)" : it->second.asString();
}

// Runs the change; when the window turned, lays the view out and tells the observers.
void rotate(const std::function<void()>& change) {
    // Without a controller the change still runs, only with no layout or notice around it.
    if (g_presenting) {
        g_presenting->rotate(change);
    } else {
        change();
    }
}

void presentChoice(const std::string& title, const std::vector<std::string>& buttonTitles, bool withCancel,
                   const std::function<void(int)>& callback) {
    std::vector<AlertAction> actions;
    // Each action holds its own copy of the callback and of the index, so a tap can come after
    // this function has returned. Two titles give the answers 0 and 1, and the cancel button gives
    // -1, which no index can equal. An empty callback is allowed and makes the tap do nothing
    // more.
    for (size_t i = 0; i < buttonTitles.size(); ++i)
        actions.push_back({buttonTitles[i], AlertAction::Style::Default, [callback, i] {
                               if (callback) callback(static_cast<int>(i));
                           }});
    if (withCancel)
        actions.push_back({"取消", AlertAction::Style::Destructive, [callback] {
                               if (callback) callback(-1);
                           }});
    Presenter::present(Presenter::Kind::ActionSheet, title, "", std::move(actions));
}
} // namespace

GM* GM::getInstance() {
    static GM instance;
    return &instance;
}

void GM::setViewController(RootViewController* controller) { initWithViewController(controller); }
void GM::initWithViewController(RootViewController* controller) { g_presenting = controller; }
RootViewController* GM::viewController() { return g_presenting; }

std::optional<std::string> GM::clipboardText() {
    const std::string& text = Platform::clipboardText();
    // Empty text and no text cannot be told apart here, so both give nullopt.
    if (text.empty()) return std::nullopt;
    return text;
}

void GM::setClipboardText(const std::string& text) { Platform::setClipboardText(text); }

void GM::msgBox(const std::string& message, const std::string& title, const std::string& okTitle,
                const std::string& cancelTitle, const ObjectRef& callbackId) {
    // The id is captured by value in both actions, because a button may be tapped long after the
    // caller's reference has gone.
    Presenter::present(Presenter::Kind::Alert, title, message,
                       {{okTitle, AlertAction::Style::Default,
                         [callbackId] { OCVJSInvokeCall(callbackId, {BridgeObject::string("ok")}); }},
                        {cancelTitle, AlertAction::Style::Cancel,
                         [callbackId] { OCVJSInvokeCall(callbackId, {BridgeObject::string("cancel")}); }}});
}

void GM::showReview(const ObjectRef& callbackId) {
    Platform::postNotification(engine::platform::KeyWindowEndEditingNotification);
    engine::log("Review prompt requested");
    OCVJSInvokeCall(callbackId, {OCVJSYes, BridgeObject::string("0")});
}

std::optional<std::string> GM::systemLanguage() {
    const std::vector<std::string> languages = Platform::preferredLanguages();
    if (languages.empty()) return std::nullopt;
    // Keeps the part before the first hyphen: "zh-Hans-CN" gives "zh". In "en" no hyphen is found,
    // and substr then takes the whole text.
    return languages.front().substr(0, languages.front().find('-'));
}

std::string GM::packageTime() {
    double seconds = 0;
    // A failed lookup sets the time back to 0, whatever it may have written, so the script gets
    // "0".
    if (!DeviceFacts::birthTime(engine::FileUtilsLinux::getDocumentsDirectory(), &seconds)) seconds = 0;
    char text[32];
    // The precision is zero, so the seconds are rounded to a whole number: 1700000000.7 becomes
    // "1700000001".
    std::snprintf(text, sizeof text, "%0.f", seconds);
    return text;
}

std::string GM::systemVersion() { return Platform::systemVersion(); }

std::string GM::nativeUUID() {
    const engine::ValueMap info = infoDictionary();
    auto id = info.find("CFBundleIdentifier");
    // A missing or empty bundle identifier is replaced by the game folder's path. The value passed
    // on then depends on where the game is installed.
    const std::string bundleId =
        id != info.end() && !id->second.asString().empty() ? id->second.asString() : bundleFile("");
    return DeviceFacts::deviceIdentifier(bundleId, engine::FileUtilsLinux::getDocumentsDirectory() + "device-id");
}

std::string GM::deviceDetail() {
    int major = 0, minor = 0;
    // Both parts start at 0, so a version of "17" gives 17.0, and "17.4.1" gives 17.4 because
    // reading stops after the second number. An overlong model name is cut to fit the buffer
    // below.
    std::sscanf(Platform::systemVersion().c_str(), "%d.%d", &major, &minor);
    char text[256];
    std::snprintf(text, sizeof text, "%s-%d.%d", DeviceFacts::modelName().c_str(), major, minor);
    engine::log("%s", text);
    return text;
}

std::string GM::systemModel() { return DeviceFacts::machineName(); }

ObjectRef GM::customBuildData() {
    const engine::ValueMap info = infoDictionary();
    auto it = info.find("CustomBuildData");
    return it == info.end() ? BridgeObject::string("") : toObject(it->second);
}

std::string GM::version() {
    const engine::ValueMap info = infoDictionary();
    // For example "1.2" and "34" give "1.2-34". With neither key present the result is
    // "(null)-(null)".
    return infoText(info, "CFBundleShortVersionString") + "-" + infoText(info, "CFBundleVersion");
}

std::optional<std::string> GM::appQuery() { return getInstance()->query(); }

void GM::setSupportedOrientation(const std::string& which) {
    GM* gm = getInstance();
    if (which == "portrait") {
        // The mask is a set of bits, one for each interface orientation: 2 is portrait, and 24 is
        // 8 + 16, the two landscapes. It is set before the turn because the window follows only
        // where the mask allows it.
        gm->setSuperUIInterfaceOrientation(2);
        gm->setOrientation(engine::platform::DeviceOrientationPortrait);
    } else if (which == "landscape") {
        gm->setSuperUIInterfaceOrientation(24);
        gm->setOrientation(engine::platform::DeviceOrientationLandscapeLeft);
    } else if (which == "all") {
        gm->setSuperUIInterfaceOrientation(Platform::AllInterfaceOrientations);
        // No orientation is forced here: the window is only asked to follow the one the device
        // already has.
        rotate([] { Platform::attemptRotationToDeviceOrientation(); });
    }
}

void GM::setOrientation(int64_t orientation) {
    rotate([orientation] {
        // Passing through "unknown" makes the next assignment a change even when the device
        // already has that orientation. All three steps sit in one rotate call, so the controller
        // sees them as a single turn.
        Platform::setDeviceOrientation(engine::platform::DeviceOrientationUnknown);
        Platform::setDeviceOrientation(static_cast<int>(orientation));
        Platform::attemptRotationToDeviceOrientation();
    });
}

void GM::handleOpenURL(const std::string& url) {
    const size_t mark = url.find('?');
    if (mark == std::string::npos) {
        // A URL without a query clears the stored one, so appQuery does not answer with that of an
        // earlier URL.
        getInstance()->setQuery(std::nullopt);
        return;
    }
    // Takes what lies between '?' and '#'. In "go?a=1#top" the marks are at 2 and 6, so 3
    // characters, "a=1", are kept. Without a '#' the length is huge and substr stops at the end.
    // "go?" stores an empty string, which is not the same as nullopt.
    getInstance()->setQuery(url.substr(mark + 1, url.find('#', mark) - mark - 1));
}

void GM::makeChoice(const std::string& title, const std::vector<std::string>& buttonTitles,
                    const std::function<void(int)>& callback) {
    presentChoice(title, buttonTitles, false, callback);
}

void GM::makeChoiceWithCancel(const std::string& title, const std::vector<std::string>& buttonTitles,
                              const std::function<void(int)>& callback) {
    presentChoice(title, buttonTitles, true, callback);
}
