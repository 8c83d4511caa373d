/*
 * Holds at most one alert or action sheet, as a kind and its list of actions, and writes it to the
 * log in place of drawing it. A successful present fills the single slot, and a tap or a reset
 * empties it; while it is filled, further presents are refused.
 */
#include "engine/platform/media/Presenter.h"

#include "engine/foundation/Log.h"

#include <memory>

namespace engine {
namespace platform {

namespace {
struct Shown {
    Presenter::Kind kind;
    std::vector<AlertAction> actions;
};

std::unique_ptr<Shown>& shown() {
    static std::unique_ptr<Shown> current;
    return current;
}
} // namespace

bool Presenter::present(Kind kind, const std::string& title, const std::string& message,
                        std::vector<AlertAction> actions) {
    const char* what = kind == Kind::Alert ? "alert" : "action sheet";
    if (shown()) {
        engine::log("Warning: attempt to present an %s \"%s\" while another is presented", what, title.c_str());
        return false;
    }
    std::string buttons;
    // Buttons are logged with the index that tap() takes, so two actions read as 0 "OK", 1
    // "Cancel".
    for (size_t i = 0; i < actions.size(); ++i)
        buttons += (i ? ", " : "") + std::to_string(i) + " \"" + actions[i].title + "\"";
    engine::log("Presented %s \"%s\" \"%s\": %s", what, title.c_str(), message.c_str(), buttons.c_str());
    shown().reset(new Shown{kind, std::move(actions)});
    return true;
}

bool Presenter::isPresenting() { return shown() != nullptr; }

bool Presenter::tap(int index, std::string* error) {
    if (!shown()) {
        *error = "no alert is shown";
        return false;
    }
    // The sign is tested before the cast, which would turn -1 into a huge index. A wrong index
    // leaves the alert shown, so it can still be answered.
    if (index < 0 || static_cast<size_t>(index) >= shown()->actions.size()) {
        *error = "the alert has no button " + std::to_string(index);
        return false;
    }
    // Dismissed first, so the handler may present the next one.
    const std::function<void()> handler = shown()->actions[static_cast<size_t>(index)].handler;
    // This destroys the stored actions, which is why the handler was copied out first.
    shown().reset();
    if (handler) handler();
    return true;
}

// Drops the actions without running a handler.
void Presenter::reset() { shown().reset(); }

} // namespace platform
} // namespace engine
