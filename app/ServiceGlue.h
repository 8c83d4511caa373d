#pragma once
// Where the game's service layer plugs into the application's life cycle. No
// service classes are loaded on this host yet, so the calls reach no class.

#include <functional>
#include <string>

// Forwards each life-cycle call to every loaded service class that answers it,
// in load order.
class SDKWrapper {
public:
    static SDKWrapper* getInstance();

    void didFinishLaunchingWithOptions();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();

private:
    SDKWrapper() = default;
};

// Keeps the block through which the service layer evaluates script text.
class OCVJS {
public:
    using EvalBlock = std::function<void(const std::string&)>;
    static void initEval(const EvalBlock& block);
    // Hands script text to the stored block; nothing without one.
    static void eval(const std::string& text);
};
