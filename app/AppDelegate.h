#pragma once
// The game's application: starts the scripts at every first start and passes
// pause and resume on to the event dispatcher.

#include "engine/host/Application.h"

#include <string>

class AppDelegate : public engine::Application {
public:
    // Width and height in pixels.
    AppDelegate(int width, int height);
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void onPause() override;
    void onResume() override;

    // The 16-character key compiled scripts are decrypted with; a setting of
    // the program (--script-key), set again at every start.
    static void setScriptKey(const std::string& key);
    static const std::string& getScriptKey();

    // The game's main script when it did not run at some start (missing,
    // unreadable, not decrypted, not parsed, or threw), else empty; kept until
    // cleared.
    static const std::string& scriptThatDidNotRun();
    static void clearScriptThatDidNotRun();
};
