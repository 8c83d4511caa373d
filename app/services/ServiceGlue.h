#pragma once
// Where the game's service layer and its outside clients (sign-in, attribution,
// social log-ins) plug into the application's life cycle. The clients are
// local providers that answer from the --services file.

#include "app/services/GM.h"
#include "app/services/OCVJS.h"
#include "app/services/SDKWrapper.h"
#include "app/services/ServiceHooks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What the system passes with an opened URL: the opening application and the
// annotation it sent.
struct OpenURLOptions {
    std::string sourceApplication;
    std::string annotation;
};

using RemoteNotification = std::map<std::string, std::string>;
// Called with the fetch result; 0 is "new data".
using FetchCompletionHandler = std::function<void(int)>;

// The sign-in, attribution and outside clients the application delegate
// forwards to. Each answer says whether a client handled the call.
namespace ServiceClients {
bool facebookDidFinishLaunching();
bool facebookOpenURL(const std::string& url, const OpenURLOptions& options);
void facebookActivateApp();
bool lineHandleOpenURL(const std::string& url);
void attributionInit();
bool attributionOpenURL(const std::string& url, const OpenURLOptions& options);
bool attributionContinueUserActivity(const std::string& activityType);
void attributionDidReceiveRemoteNotification(const RemoteNotification& notification);
void attributionDidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken);
void attributionDidBecomeActive();
} // namespace ServiceClients

// Back to a fresh process's service state for a new game in the same
// process: the service list is read again and nothing is presented.
void resetServiceGlue();
