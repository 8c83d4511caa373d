#pragma once
// The game's utility class: clipboard, alerts and action sheets, the review
// prompt, device and build facts, and the interface orientations the window
// allows. Scripts reach the script-callable part through the bridge; later
// answers travel back through the callback path.

#include "engine/platform/system/ClassRegistry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class RootViewController;

class GM {
public:
    static GM* getInstance();

    // The controller alerts and sheets are presented on (the root view
    // controller, set at launch).
    static void setViewController(RootViewController* controller);
    static void initWithViewController(RootViewController* controller);
    static RootViewController* viewController();

    // Script-callable. Absent answers are nullopt (undefined in the script).
    static std::optional<std::string> clipboardText();
    static void setClipboardText(const std::string& text);
    // Calls back with 'ok' or 'cancel'.
    static void msgBox(const std::string& message, const std::string& title, const std::string& okTitle,
                       const std::string& cancelTitle, const engine::platform::ObjectRef& callbackId);
    // Calls back with true and '0' whether or not a prompt is shown.
    static void showReview(const engine::platform::ObjectRef& callbackId);
    static std::optional<std::string> systemLanguage();
    static std::string packageTime();
    static std::string systemVersion();
    static std::string nativeUUID();
    static std::string deviceDetail();
    static std::string systemModel();
    static std::string deviceBrand() { return "AppleLoginMgr"; }
    // The information list's value as stored, or "" without the key.
    static engine::platform::ObjectRef customBuildData();
    static std::string version();
    static std::optional<std::string> appQuery();
    // "portrait", "landscape" or "all"; any other text changes nothing.
    static void setSupportedOrientation(const std::string& which);

    // Native only.
    static void handleOpenURL(const std::string& url);
    // Action sheets; the block gets the tapped button's index, -1 for the
    // cancel button of the second form.
    static void makeChoice(const std::string& title, const std::vector<std::string>& buttonTitles,
                           const std::function<void(int)>& callback);
    static void makeChoiceWithCancel(const std::string& title, const std::vector<std::string>& buttonTitles,
                                     const std::function<void(int)>& callback);

    // Landscape left and right at launch.
    int superUIInterfaceOrientation() const { return _orientationMask; }
    void setSuperUIInterfaceOrientation(int mask) { _orientationMask = mask; }
    // Turns the device to the orientation (through "no orientation" first);
    // the window follows when the mask allows it.
    void setOrientation(int64_t orientation);
    const std::optional<std::string>& query() const { return _query; }
    void setQuery(const std::optional<std::string>& query) { _query = query; }

private:
    GM() = default;
    int _orientationMask = 24;
    std::optional<std::string> _query;
};
