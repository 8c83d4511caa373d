#pragma once
// The native text-input box: a one-line or multi-line box with a confirm
// button laid over the bottom of the GL view, lifted above the keyboard. What
// the user does reaches the scripts as jsb.onTextInput(name, text) with
// "input", "confirm" or "complete". Main thread only.

#include <string>

namespace engine {

namespace platform {
class TextBox;
}

class EditBox {
public:
    struct ShowInfo {
        std::string defaultValue;
        std::string confirmType;
        std::string inputType;
        int maxLength = 0;
        // Position and size are not used on this platform.
        int originX = 0;
        int originY = 0;
        int width = 0;
        int height = 0;
        bool confirmHold = false;
        bool multiple = false;
    };

    static void show(const ShowInfo& showInfo);
    // Hidden without any event.
    static void hide();
    // Does nothing on this platform.
    static void updateRect(int x, int y, int width, int height);
    // Sends "complete" with the text, then hides (the GL view was touched).
    static void complete();

    // The box of the current kind, null before its first show (tests).
    static platform::TextBox* currentBox();
};

} // namespace engine
