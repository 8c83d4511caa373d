#pragma once
// Alerts and action sheets on a headless machine: one at a time, shown as a
// log line and answered by a tap on one of its buttons (the events file's
// "alert-tap INDEX", or a C++ test).

#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace platform {

struct AlertAction {
    enum class Style { Default, Cancel, Destructive };
    std::string title;
    Style style = Style::Default;
    std::function<void()> handler;
};

class Presenter {
public:
    enum class Kind { Alert, ActionSheet };

    // Shows the controller; false, with nothing shown and no handler ever
    // called, while another one is shown.
    static bool present(Kind kind, const std::string& title, const std::string& message,
                        std::vector<AlertAction> actions);
    static bool isPresenting();
    // Taps the button at the index (in the order the actions were added):
    // the controller goes away, then the button's handler runs. False, with
    // the reason, when nothing is shown or there is no such button.
    static bool tap(int index, std::string* error);
    // Nothing shown (a new application in the same process).
    static void reset();
};

} // namespace platform
} // namespace engine
