#pragma once
// Loads, once, the service classes that the game's "project.json" names under
// "serviceClassPath", and forwards the application's launch and life-cycle
// calls to their instances in list order. Only classes registered with an
// instance factory can be created; a call reaches an instance only when its
// class answers that instance selector.

#include "engine/platform/system/ClassRegistry.h"

#include <memory>
#include <string>
#include <vector>

class SDKWrapper {
public:
    // Made on first use; the list is read then from the game folder.
    static SDKWrapper* getInstance();
    // Forgets the instance, so the next getInstance reads the list again (a
    // new game in the same process).
    static void reset();

    struct Service {
        std::string className;
        std::shared_ptr<engine::platform::BridgeInstance> instance;
    };
    const std::vector<Service>& sdkClasses() const { return _sdkClasses; }

    void didFinishLaunchingWithOptions();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();

    SDKWrapper(const SDKWrapper&) = delete;
    SDKWrapper& operator=(const SDKWrapper&) = delete;

private:
    SDKWrapper() = default;
    void loadSDKClass();
    void forward(const std::string& selector, bool withLaunchOptions);

    std::vector<Service> _sdkClasses;
};
