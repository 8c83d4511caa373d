#pragma once
// What the phone's system tells an application, kept for a headless Linux
// process: the screen (size in points and scale), the application state, the
// device and status-bar orientations, preferred languages, the clipboard, and
// a notification centre for the life-cycle notifications.

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace platform {

enum class ApplicationState : int { Active = 0, Inactive = 1, Background = 2 };

// Raw device-orientation values, as the phone numbers them.
enum DeviceOrientation : int {
    DeviceOrientationUnknown = 0,
    DeviceOrientationPortrait = 1,
    DeviceOrientationPortraitUpsideDown = 2,
    DeviceOrientationLandscapeLeft = 3,
    DeviceOrientationLandscapeRight = 4,
    DeviceOrientationFaceUp = 5,
    DeviceOrientationFaceDown = 6,
};

// Notification names.
extern const char* const DidBecomeActiveNotification;
extern const char* const WillResignActiveNotification;
extern const char* const DidChangeStatusBarOrientationNotification;
// Asks whatever is editing text in the key window to end (the keyboard goes away).
extern const char* const KeyWindowEndEditingNotification;

class Platform {
public:
    // The screen in pixels and its scale; the bounds in points are the pixels
    // divided by the scale. The device starts in the orientation that matches
    // the screen's shape.
    static void configureScreen(int widthPixels, int heightPixels, float scale);
    static float screenScale();
    static float screenWidth();  // points
    static float screenHeight(); // points
    // The bounds times the scale: the screen's pixels, exactly as configured
    // (the bounds in points may not hold them exactly).
    static int screenPixelWidth();
    static int screenPixelHeight();

    static ApplicationState applicationState();
    static void setApplicationState(ApplicationState state);

    static int deviceOrientation();
    // A portrait or landscape orientation the window allows also turns the
    // status bar, whose bounds then follow the orientation's shape; face up
    // and down and orientations the window does not allow do not.
    static void setDeviceOrientation(int orientation);
    static int statusBarOrientation();
    // Applies the current device orientation again, under the mask the
    // window allows now.
    static void attemptRotationToDeviceOrientation();

    // Interface-orientation masks: bit n allows the device orientation of
    // value n (2 portrait, 4 upside down, 8 and 16 the two landscapes).
    static constexpr int AllInterfaceOrientations = 30;
    // Asked on every turn of the device, as the system asks the application;
    // without a query all four orientations are allowed.
    using OrientationMaskQuery = std::function<int()>;
    static void setSupportedInterfaceOrientationsQuery(const OrientationMaskQuery& query);
    static int supportedInterfaceOrientations();

    // The OS version the scripts see (an iOS-like version number).
    static std::string systemVersion();
    // The machine's hardware name, as uname reports it ("" when unknown).
    static std::string machineName();

    // Whether a desktop session (X11 or Wayland) is there to open URLs in.
    static bool hasDesktop();
    enum class OpenResult { Opened, Failed, NoOpener };
    // Hands the URL to the desktop's opener (xdg-open) as one argument, no
    // shell seeing it, and waits for the opener to finish.
    static OpenResult openWithDesktop(const std::string& url);
    // From LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as "en-US" style tags;
    // "en" when none is set.
    static std::vector<std::string> preferredLanguages();

    static void setClipboardText(const std::string& text);
    static const std::string& clipboardText();
    // The general pasteboard's typed data ("public.jpeg" to bytes). Setting
    // data or text replaces everything the pasteboard held.
    static void setPasteboardData(const std::string& type, const std::vector<unsigned char>& bytes);
    // Empty when the pasteboard holds nothing of the type.
    static std::vector<unsigned char> pasteboardData(const std::string& type);
    static std::string pasteboardName() { return "com.apple.UIKit.pboard.general"; }

    using Observer = std::function<void()>;
    static void addObserver(const std::string& name, const void* owner, const Observer& observer);
    static void removeObserver(const void* owner);
    // Calls the observers of the name in the order they were added.
    static void postNotification(const std::string& name);

    // Back to a fresh process's state (tests run several hosts in one process).
    static void reset();
};

} // namespace platform
} // namespace engine
