#pragma once
// What scripts ask of the running application (the global functions of the
// bindings), apart from the class that runs it: the application implements
// this, so a binding needs neither its view nor its main loop.

#include <string>

namespace engine {

class ApplicationServices {
public:
    // The running application; null when none runs.
    static ApplicationServices* current();
    // Ends the program with status 0 after the current frame; without an
    // application at once (see Application::end).
    static void end();

    virtual bool openURL(const std::string& url) = 0;
    virtual void copyTextToClipboard(const std::string& text) = 0;
    virtual void setPreferredFramesPerSecond(int fps) = 0;
    // 4 phone, 5 pad.
    virtual int getPlatform() const = 0;
    virtual std::string getSystemVersion() const = 0;
    // Index into the engine's language table; unknown languages give 0.
    virtual int getCurrentLanguage() const = 0;
    virtual std::string getCurrentLanguageCode() const = 0;
    // Stops the frames and starts the scripts afresh on a later turn.
    virtual void restart() = 0;

protected:
    ~ApplicationServices() = default;
};

} // namespace engine
