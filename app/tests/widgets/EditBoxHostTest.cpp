// The text-input box driven through the host: scripts show it with
// jsb.showInputBox, the events file types into it, and jsb.onTextInput
// records what reaches the scripts. A bridge class snapshots the box.
#include "app/tests/widgets/WidgetsHost.h"
#include "engine/foundation/Log.h"
#include "engine/platform/media/TextInput.h"
#include "engine/platform/system/ClassRegistry.h"
#include "engine/widgets/EditBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::platform::ClassRegistry;
using engine::platform::TextBox;
using widgetstest::Lines;

// Logs the current box as one "box ..." line (its text stays out of it).
class BoxProbe {
public:
    // Registers the snapshot in the process-wide class registry, where the adapter's bridge call
    // finds it by name. A test that calls snap therefore keeps a BoxProbe alive for the whole run.
    BoxProbe() {
        ClassRegistry::instance().addClassMethod<void()>("BoxProbe", "snapshot", [] {
            TextBox* box = engine::EditBox::currentBox();
            if (!box) {
                // Stands for no box at all. A box that was shown and then hidden is still logged
                // in full, ending in "hidden", as several cases expect.
                engine::log("box none");
                return;
            }
            const auto& f = box->frame();
            // The button is the right view if there is one, otherwise the first subview that is a
            // Button.
            std::shared_ptr<engine::platform::Button> button = box->rightView();
            for (const auto& v : box->subviews())
                if (!button) button = std::dynamic_pointer_cast<engine::platform::Button>(v);
            const auto& b = button->frame();
            // %g drops trailing zeros, so a whole number prints as 335 and a fraction as 234.5;
            // the expected lines rely on that.
            engine::log("box %s %g,%g,%g,%g button %g,%g,%g,%g \"%s\" return %d keyboard %d secure %d %s%s",
                        box->kind() == TextBox::Kind::SingleLine ? "single" : "multi", f.x, f.y, f.width, f.height, b.x,
                        b.y, b.width, b.height, button->title().c_str(), box->returnKeyType(), box->keyboardType(),
                        box->isSecure() ? 1 : 0, box->superview() ? "shown" : "hidden",
                        box->isFirstResponder() ? " responder" : "");
        });
    }
    // Takes the class out again, so the next test's probe registers it anew.
    ~BoxProbe() { ClassRegistry::instance().removeClass("BoxProbe"); }
};

// record stays a global of its own so that a case can take jsb.onTextInput away and put it back
// later. JSON.stringify keeps a text with line breaks on one log line, which is why expected texts
// are quoted and escaped.
constexpr const char* kAdapter = R"JS(
var bridge = new JavaScriptObjCBridge();
globalThis.snap = function () { bridge.callStaticMethod('BoxProbe', 'snapshot'); };
globalThis.record = function (name, text) { console.log('ti ' + name + ' ' + JSON.stringify(text)); };
jsb.onTextInput = record;
jsb.onTouchStart = function () { console.log('ti touch'); };
)JS";

// Script lines, snapshots and the host's complaints about text events.
Lines seen(const widgetstest::Run& run) { return widgetstest::picked(run, "ti", {"box ", "text-", "keyboard-"}); }

// The limit of 5 counts UTF-16 units, so a character outside the basic plane uses up two of them.
const std::string kSingle5 = "jsb.showInputBox({defaultValue: '', maxLength: 5, multiple: false})";
const std::string kMulti5 = "jsb.showInputBox({defaultValue: '', maxLength: 5, multiple: true})";

// Each case pairs script steps with host events. Step n runs in frame n - 1, and a frame's events
// come before its step: a box shown by step 1 is there for the events of frame 1, and a snap in
// step 2 sees what they did. For the limit of 5, "abcd" plus an emoji would be 6 units: typing
// drops the emoji whole and reports "abcd" again, while pasting keeps its first half, which
// reaches the script as U+FFFD. Boxes sit on the bottom edge at 375: with a keyboard of 100.5, the
// 40 high box starts at 234.5.
TEST(EditBoxHost, UserActionsReachTheScripts) {
    BoxProbe probe;
    struct Case {
        const char* name;
        std::string steps; // body of `steps`, keyed by tick (frame + 1)
        std::string events;
        Lines expected;
    } cases[] = {
        {"single line cuts before a character it would split",
         "1: () => " + kSingle5,
         "1 text-type abcd\xF0\x9F\x98\x80\n2 text-type ef\n",
         {"input \"a\"", "input \"ab\"", "input \"abc\"", "input \"abcd\"", "input \"abcd\"", "input \"abcde\"",
          "input \"abcde\""}},
        {"multi-line paste cuts to the units, a broken pair sent as U+FFFD",
         "1: () => " + kMulti5 + ", 3: () => " + kMulti5,
         "1 text-paste abcdefgh\n3 text-paste abcd\xF0\x9F\x98\x80x\n",
         {"input \"abcde\"", "input \"abcd\xEF\xBF\xBD\""}},
        {"negative maximum never cuts, multi-line return is a line break",
         "1: () => jsb.showInputBox({defaultValue: 'x', maxLength: -1, multiple: true})",
         "1 text-paste 0123456789 # not a comment\n2 text-return\n3 text-type \\\\a\\tb\n",
         {"input \"x0123456789 # not a comment\"", "input \"x0123456789 # not a comment\\n\"",
          "input \"x0123456789 # not a comment\\n\\\\\"", "input \"x0123456789 # not a comment\\n\\\\a\"",
          "input \"x0123456789 # not a comment\\n\\\\a\\t\"", "input \"x0123456789 # not a comment\\n\\\\a\\tb\""}},
        {"a composition sends nothing until committed",
         "1: () => " + kSingle5,
         "1 text-type a\n2 text-compose \xE3\x81\x8B\n3 text-compose \xE3\x81\x8B\xE3\x81\xAA\n4 text-commit\n"
         "5 text-compose zz\n6 text-type b\n",
         {"input \"a\"", "input \"a\xE3\x81\x8B\xE3\x81\xAA\"",
          "input \"a\xE3\x81\x8B\xE3\x81\xAA"
          "b\""}},
        {"return of one line completes and hides",
         "1: () => jsb.showInputBox({defaultValue: 'hi', maxLength: 9, multiple: false}), 4: snap",
         "1 text-return\n2 text-type x\n",
         {"complete \"hi\"", "text-type: no text box is first responder",
          "box single 0,335,667,40 button 607,1,60,38 \"\" return 0 keyboard 0 secure 0 hidden"}},
        {"confirm without hold completes",
         "1: () => jsb.showInputBox({defaultValue: 'ok', maxLength: 9, multiple: true, confirmType: 'done'}), 4: snap",
         "1 text-confirm\n",
         {"confirm \"ok\"", "complete \"ok\"",
          "box multi 0,255,667,120 button 607,0,60,38 \"done\" return 0 keyboard 0 secure 0 hidden"}},
        {"confirm with hold keeps the box",
         "1: () => jsb.showInputBox({defaultValue: 'ok', maxLength: 9, multiple: false, confirmHold: true}),"
         " 4: snap",
         "1 text-confirm\n2 text-confirm\n",
         {"confirm \"ok\"", "confirm \"ok\"",
          "box single 0,335,667,40 button 607,1,60,38 \"\" return 0 keyboard 0 secure 0 shown responder"}},
        {"the keyboard going away completes",
         "1: () => jsb.showInputBox({defaultValue: 'k', maxLength: 9, multiple: false})",
         "1 keyboard-hide\n2 keyboard-hide\n",
         {"complete \"k\"", "keyboard-hide: no text box is first responder"}},
        {"a touch on the game completes and is not delivered",
         "1: () => jsb.showInputBox({defaultValue: 't', maxLength: 9, multiple: false})",
         "1 touch-begin 1 100 100\n2 touch-end 1 100 100\n3 touch-begin 2 100 100\n",
         {"complete \"t\"", "touch"}},
        {"hideInputBox hides without a word",
         "1: () => jsb.showInputBox({defaultValue: 'h', maxLength: 9, multiple: false}),"
         " 3: () => jsb.hideInputBox(), 5: snap",
         "1 text-type i\n3 keyboard-hide\n4 text-type j\n",
         {"input \"hi\"", "keyboard-hide: no text box is first responder", "text-type: no text box is first responder",
          "box single 0,335,667,40 button 607,1,60,38 \"\" return 0 keyboard 0 secure 0 hidden"}},
        {"a show with a bad argument shows nothing",
         "1: () => jsb.showInputBox({defaultValue: 1, maxLength: 9, multiple: false})",
         "1 text-type a\n",
         {"text-type: no text box is first responder"}},
        {"onTextInput defined late is found then",
         "1: () => { jsb.onTextInput = undefined; " + kSingle5 + "; }, 3: () => { jsb.onTextInput = record; }",
         "1 text-type a\n3 text-type b\n",
         {"input \"ab\""}},
        {"the keyboard lifts the box and follows its height",
         "1: () => " + kSingle5 + ", 2: snap, 3: snap, 4: () => { " + kMulti5 + "; snap(); }",
         "1 keyboard-height 200\n2 keyboard-height 100.5\n",
         {"box single 0,135,667,40 button 607,1,60,38 \"\" return 0 keyboard 0 secure 0 shown responder",
          "box single 0,234.5,667,40 button 607,1,60,38 \"\" return 0 keyboard 0 secure 0 shown responder",
          "box multi 0,154.5,667,120 button 607,0,60,38 \"\" return 0 keyboard 0 secure 0 shown responder"}},
    };
    // Each case gets a new game folder and a new run, but all of them share this process and its
    // one current box.
    for (const Case& c : cases) {
        GameFolder game;
        // The step runner is appended after the adapter, so snap and record are defined by the
        // time a step uses them.
        game.write("jsb-adapter/jsb-builtin.js", std::string(kAdapter) + widgetstest::kSteps);
        game.write("main.js", "globalThis.steps = {" + c.steps + "};");
        // Eight frames leave room for the latest step, 5 in frame 4, and the latest event, in
        // frame 6.
        const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "8"}, c.events);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(seen(run), c.expected) << c.name << "\n" << run.out;
        // Some cases end with the box still shown, such as the one with confirmHold. Hiding it
        // here keeps it from taking the next case's events.
        engine::EditBox::hide();
    }
}

// Return key, keyboard and secure entry follow each single-line show; the
// multi-line box keeps its own.
TEST(EditBoxHost, KeysPerShow) {
    BoxProbe probe;
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", std::string(kAdapter) + widgetstest::kSteps);
    // All the shows happen in one step, and their order matters because settings carry over. 'foo'
    // is no known confirm type, so the return key stays at the 6 that 'search' set, though the
    // button's title does change. In the same way 'other' keeps the keyboard at the 3 that 'url'
    // set. The multi-line show asks for a password and still reports secure 0.
    game.write("main.js", R"JS(
function show(confirmType, inputType, multiple) {
    jsb.showInputBox({defaultValue: '', maxLength: 9, multiple: !!multiple, confirmType: confirmType,
                      inputType: inputType, originX: 1.9, originY: 2, width: 3, height: 4});
    snap();
}
globalThis.steps = {1: function () {
    show('search', 'password');
    show('foo', 'text');
    show('go', 'email');
    show('next', 'number');
    show('send', 'url');
    show('done', 'other');
    show('go', 'password', true);
    jsb.updateInputBoxRect(1, 2, 3, 4);
    snap();
}};
)JS");
    const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "3"});
    // One line for each of the seven shows, then one after updateInputBoxRect. The origin and size
    // given by the script leave the frame as it was, both in the shows and in the update.
    const Lines expected = {
        "box single 0,335,667,40 button 607,1,60,38 \"search\" return 6 keyboard 0 secure 1 shown responder",
        "box single 0,335,667,40 button 607,1,60,38 \"foo\" return 6 keyboard 0 secure 0 shown responder",
        "box single 0,335,667,40 button 607,1,60,38 \"go\" return 1 keyboard 7 secure 0 shown responder",
        "box single 0,335,667,40 button 607,1,60,38 \"next\" return 4 keyboard 8 secure 0 shown responder",
        "box single 0,335,667,40 button 607,1,60,38 \"send\" return 7 keyboard 3 secure 0 shown responder",
        "box single 0,335,667,40 button 607,1,60,38 \"done\" return 9 keyboard 3 secure 0 shown responder",
        "box multi 0,255,667,120 button 607,0,60,38 \"go\" return 0 keyboard 0 secure 0 shown responder",
        "box multi 0,255,667,120 button 607,0,60,38 \"go\" return 0 keyboard 0 secure 0 shown responder",
    };
    EXPECT_EQ(seen(run), expected) << run.out;
    engine::EditBox::hide();
}

// Every start shows the box with its own id and restarts two ticks later: an
// input must reach the function of the start it happens in.
TEST(EditBoxHost, RestartAsksTheNewEngine) {
    GameFolder game;
    // The adapter runs again at every start, so each start draws a new id: 0.4821936 gives
    // "482193", the six digits after "0.". The id is both the box's default text and a part of
    // each logged line, which ties a text to the function that received it.
    game.write("jsb-adapter/jsb-builtin.js", R"JS(
var id = String(Math.random()).slice(2, 8);
jsb.onTextInput = function (name, text) { console.log('ti ' + id + ' ' + text); };
var ticks = 0;
globalThis.gameTick = function () {
    ticks++;
    if (ticks === 1) jsb.showInputBox({defaultValue: id, maxLength: 99, multiple: false});
    if (ticks === 3) __restartVM();
};
)JS");
    game.write("main.js", "// everything is in the adapter\n");
    std::string events;
    // One character in every frame from 1 to 39, so that input falls before, between and after the
    // shows and restarts. Six digits and at most 39 characters stay below the maxLength of 99, so
    // nothing is cut.
    for (int frame = 1; frame < 40; ++frame) events += std::to_string(frame) + " text-type x\n";
    const widgetstest::Run run = widgetstest::runInProcess(game, {"--frames", "40"}, events);
    EXPECT_EQ(run.status, 0);
    // Before a new start shows the box again, its text is the last start's.
    std::vector<std::string> ids;
    // "JS: ti " is 7 characters long, so the id runs from there to the next space and the text
    // follows it: "JS: ti 482193 482193x" splits into "482193" and "482193x".
    for (const std::string& line : run.lines) {
        if (line.rfind("JS: ti ", 0) != 0) continue;
        const std::string id = line.substr(7, line.find(' ', 7) - 7);
        const std::string text = line.substr(line.find(' ', 7) + 1);
        // Lines in a row with the same id count as one start, so the last entry is the start being
        // checked and the one before it is its predecessor.
        if (ids.empty() || ids.back() != id) ids.push_back(id);
        const bool own = text.rfind(id, 0) == 0;
        // The first start has no predecessor, hence the size check before indexing.
        const bool previous = ids.size() > 1 && text.rfind(ids[ids.size() - 2], 0) == 0;
        EXPECT_TRUE(own || previous) << line;
    }
    // At least three starts must have received input; otherwise the loop could pass without having
    // crossed a restart.
    EXPECT_GE(ids.size(), 3u) << run.out;
    // The last start may leave its box shown, and the box outlives the run.
    engine::EditBox::hide();
}

} // namespace
