#pragma once
// The platform side of the application's life cycle: builds the window's
// content, the engine-side application and the root view controller at
// launch, forwards every life-cycle call to the engine and the service layer,
// and hands the platform's input to the GL view.

#include "app/services/ServiceGlue.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/platform/loop/EventSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class AppDelegate;
class RootViewController;
namespace engine {
namespace platform {
class OverlayView;
}
} // namespace engine

class AppController {
public:
    AppController();
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    bool didFinishLaunching();
    // An opened URL: true when a client handled it.
    bool openURL(const std::string& url, const OpenURLOptions& options);
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);
    bool continueUserActivity(const std::string& activityType);
    // Calls the handler with 0 (new data) before the clients see the notification.
    void didReceiveRemoteNotification(const RemoteNotification& notification,
                                      const FetchCompletionHandler& completionHandler);
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& deviceToken);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning() {}
    // The utility's mask: landscape left and right at launch.
    int supportedInterfaceOrientationsForWindow() const;
    void statusBarOrientationChanged();

    RootViewController* viewController() const { return _viewController.get(); }

    // Delivers one platform event: touches to the view, life-cycle changes to
    // this delegate and the notification observers.
    void handleEvent(const engine::platform::HostEvent& event);

    // The block through which the service layer evaluates script text; safe
    // to call from any thread.
    static void evaluateScriptText(const std::string& text);

    // The process-wide application, from launch to termination.
    static AppDelegate* application();

private:
    void resignActive();
    void deliverTouches(const engine::platform::HostEvent& event);
    void deliverViewTouches(const engine::platform::HostEvent& event);

    std::unique_ptr<RootViewController> _viewController;
    std::map<int, std::unique_ptr<engine::PlatformTouch>> _touches;
    // Fingers that began on an overlay, which gets their whole sequence.
    std::map<int, std::weak_ptr<engine::platform::OverlayView>> _overlayTouches;
};
