#pragma once
// The native text-input box. On this host it shows nothing yet: the calls are
// the points where text input will come in.

#include <string>

namespace engine {

class EditBox {
public:
    struct ShowInfo {
        std::string defaultValue;
        std::string confirmType;
        std::string inputType;
        int maxLength = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool confirmHold = false;
        bool isMultiline = false;
    };

    static void show(const ShowInfo& showInfo);
    static void hide();
    static void updateRect(int x, int y, int width, int height);
    // Ends text input (a touch began while touches were prevented).
    static void complete();
};

} // namespace engine
