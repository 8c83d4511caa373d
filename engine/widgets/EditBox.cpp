/*
 * Shows one native text box over the bottom of the GL view and reports its use to the scripts.
 * show() stores the settings in one process-wide state, registers keyboard observers, then creates
 * or reuses the box of the wanted kind and gives it focus. Typing runs through textChanged, the
 * confirm button through buttonTapped, and both end in sendTextInputEvent, which calls the script
 * function. A confirm tap without hold, the return key, a touch on the GL view and the closing
 * keyboard all lead to complete(), which sends the text before hide() takes the box away.
 */
#include "engine/widgets/EditBox.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/host/EngineEAGLView.h"
#include "engine/platform/media/TextInput.h"
#include "engine/platform/system/Platform.h"

#include <climits>
#include <cstdint>
#include <memory>

namespace engine {

using platform::Button;
using platform::TextBox;

namespace {

constexpr float kMultiLineHeight = 120;
constexpr float kSingleLineHeight = 40;
constexpr float kButtonWidth = 60;
constexpr float kButtonHeight = 38;
constexpr uint32_t kBlack = 0x000000ff;
constexpr uint32_t kWhite = 0xffffffff;
// Red 31, green 160, blue 20, alpha 0.8.
constexpr uint32_t kButtonGreen = (31u << 24) | (160u << 16) | (20u << 8) | 204u;
constexpr int kBorderStyleLine = 1;

// Kept for the life of the process, so never destroyed.
struct BoxState {
    // Counted in UTF-16 units, because it is compared with the size of a std::u16string.
    int32_t maxLength = INT32_MAX;
    bool multiple = false;
    // When true, a tap on the confirm button sends "confirm" but leaves the box open.
    bool confirmHold = false;
    // Each kind is built at its first show and reused by later ones, so settings a show does not
    // overwrite carry over.
    std::shared_ptr<TextBox> textView;
    std::shared_ptr<TextBox> textField;
    std::shared_ptr<Button> textViewButton;
    std::shared_ptr<Button> textFieldButton;
};

// The start's "jsb.onTextInput", looked up at the first input of a start.
struct TextInputCallback final : se::StartState::Piece {
    se::Value fn;
    // Back to undefined, which makes the next event look the function up again.
    void releaseScriptValues() override { fn.setUndefined(); }
};

BoxState& box() {
    static BoxState* state = new BoxState();
    return *state;
}

// The keyboard observer's registration key.
const char kKeyboardObserver = 0;

// Follows the kind chosen by the latest show; null while that kind has not been built.
TextBox* current() { return box().multiple ? box().textView.get() : box().textField.get(); }

EngineEAGLView* glView() { return EngineEAGLView::main(); }

// The GL view's frame (no safe-area inset on this platform).
platform::OverlayRect safeRect() {
    EngineEAGLView* view = glView();
    return view ? platform::OverlayRect{0, 0, view->frameWidth(), view->frameHeight()} : platform::OverlayRect{};
}

// The handler given to the GL view ends the input through complete(), so the text is still
// reported when the user touches outside the box.
void setPreventTouch(bool prevent) {
    if (EngineEAGLView* view = glView()) view->setPreventTouchEvent(prevent, [] { EditBox::complete(); });
}

// Drops the event silently when there is no valid script engine, no start state or no callable
// function.
void sendTextInputEvent(const char* name, const std::u16string& text) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine || !engine->isValid()) return;
    TextInputCallback* callback = se::StartState::piece<TextInputCallback>();
    if (callback == nullptr) return;
    // Looked up only while undefined: once found, the value is kept until the script values are
    // released.
    if (callback->fn.isUndefined()) {
        se::Value jsb;
        se::Object* global = engine->getGlobalObject();
        if (global && global->getProperty("jsb", &jsb) && jsb.isObject())
            jsb.toObject()->getProperty("onTextInput", &callback->fn);
    }
    if (!callback->fn.isObject() || !callback->fn.toObject()->isFunction()) return;
    se::AutoHandleScope scope;
    se::ValueArray args;
    args.emplace_back(name);
    args.emplace_back(platform::utf16ToUtf8(text));
    // Held for the call: the callback may replace itself.
    const se::Value fn = callback->fn;
    fn.toObject()->call(args, nullptr);
}

void textChanged(TextBox& textBox) {
    // Text still being composed is neither cut nor reported; the check comes first because
    // replacing the text would disturb the composition.
    if (textBox.hasMarkedText()) return;
    std::u16string text = textBox.text();
    // A negative maximum widens to a huge unsigned one and never cuts.
    const auto limit = static_cast<size_t>(static_cast<int64_t>(box().maxLength));
    // With a maximum of 5, seven units in a multi-line box are cut to the first five; exactly five
    // pass unchanged.
    if (text.size() > limit) {
        // One line never splits a composed character; several lines cut exactly.
        const size_t cut =
            textBox.kind() == TextBox::Kind::SingleLine ? platform::composedCharacterStart(text, limit) : limit;
        text.erase(cut);
        textBox.setText(text);
    }
    // Read again from the box, so the scripts get the text after any cut.
    sendTextInputEvent("input", textBox.text());
}

// Without confirmHold one tap gives two events, "confirm" and then "complete", both sent while the
// box still exists.
void buttonTapped() {
    TextBox* textBox = current();
    sendTextInputEvent("confirm", textBox ? textBox->text() : std::u16string());
    if (!box().confirmHold) EditBox::complete();
}

std::shared_ptr<Button> confirmButton(const std::string& title) {
    auto button = std::make_shared<Button>();
    button->setTarget(buttonTapped);
    button->setFrame({0, 0, kButtonWidth, kButtonHeight});
    button->setBackgroundColor(kButtonGreen);
    button->setTitle(title);
    button->setTitleColor(kWhite);
    return button;
}

float boxHeight() { return box().multiple ? kMultiLineHeight : kSingleLineHeight; }

void keyboardWillShow() {
    TextBox* textBox = current();
    if (!textBox) return;
    const platform::OverlayRect safe = safeRect();
    const float h = boxHeight();
    // The bottom edge rests on the keyboard: with a view 600 high, a keyboard of 250 and a
    // single-line box of 40, the top is at 600 - 40 - 250 = 310.
    textBox->setFrame({safe.x, safe.height - h - platform::Keyboard::height(), safe.width, h});
}

// A keyboard that goes away counts as the end of the input, so "complete" is sent.
void keyboardWillHide() {
    EditBox::complete();
    EditBox::hide();
}

// An unknown type returns the key passed in, so a reused field keeps the return key of its
// previous show.
int returnKeyFor(const std::string& confirmType, int unchanged) {
    if (confirmType == "done") return platform::ReturnKeyDone;
    if (confirmType == "next") return platform::ReturnKeyNext;
    if (confirmType == "search") return platform::ReturnKeySearch;
    if (confirmType == "go") return platform::ReturnKeyGo;
    if (confirmType == "send") return platform::ReturnKeySend;
    return unchanged;
}

void setInputType(TextBox& field, const std::string& inputType) {
    struct Row {
        const char* name;
        bool secure;
        int keyboard;
    };
    static const Row rows[] = {{"password", true, platform::KeyboardDefault},
                               {"email", false, platform::KeyboardEmailAddress},
                               {"number", false, platform::KeyboardDecimalPad},
                               {"url", false, platform::KeyboardURL},
                               {"text", false, platform::KeyboardDefault}};
    for (const Row& row : rows) {
        if (inputType == row.name) {
            field.setSecure(row.secure);
            field.setKeyboardType(row.keyboard);
            return;
        }
    }
    // An unknown type only switches secure entry off; the keyboard type stays as the previous show
    // left it.
    field.setSecure(false);
}

std::shared_ptr<TextBox> makeBox(TextBox::Kind kind, const platform::OverlayRect& frame) {
    auto made = std::make_shared<TextBox>(kind);
    made->setFrame(frame);
    made->setTextColor(kBlack);
    made->setBackgroundColor(kWhite);
    made->setChangeHandler(textChanged);
    return made;
}

} // namespace

void EditBox::show(const ShowInfo& showInfo) {
    BoxState& s = box();
    // Stored before anything else, since boxHeight() and current() read the kind from this state.
    s.maxLength = showInfo.maxLength;
    s.multiple = showInfo.multiple;
    s.confirmHold = showInfo.confirmHold;

    setPreventTouch(true);
    // Registered once however many shows come: a second registration would
    // end the input twice when the keyboard goes.
    platform::Platform::removeObserver(&kKeyboardObserver);
    platform::Platform::addObserver(platform::KeyboardWillShowNotification, &kKeyboardObserver, keyboardWillShow);
    platform::Platform::addObserver(platform::KeyboardWillHideNotification, &kKeyboardObserver, keyboardWillHide);

    const platform::OverlayRect safe = safeRect();
    const float h = boxHeight();
    // Starts at the very bottom; keyboardWillShow lifts it later. A view 600 high puts a
    // single-line box at 560.
    const platform::OverlayRect frame{safe.x, safe.height - h, safe.width, h};
    std::shared_ptr<TextBox> textBox;
    std::shared_ptr<Button> button;
    if (s.multiple) {
        if (!s.textView) {
            s.textView = makeBox(TextBox::Kind::MultiLine, frame);
            s.textViewButton = confirmButton(showInfo.confirmType);
            // Aligned with the right edge: in a box 320 wide the button starts at 260.
            s.textViewButton->setFrame({frame.width - kButtonWidth, 0, kButtonWidth, kButtonHeight});
            s.textView->addSubview(s.textViewButton);
        }
        s.textView->setFrame(frame);
        textBox = s.textView;
        button = s.textViewButton;
    } else {
        if (!s.textField) {
            s.textField = makeBox(TextBox::Kind::SingleLine, frame);
            s.textField->setBorderStyle(kBorderStyleLine);
            s.textFieldButton = confirmButton(showInfo.confirmType);
            s.textField->setRightView(s.textFieldButton);
            // The return key goes straight to "complete", without the "confirm" event of the
            // button.
            s.textField->setReturnHandler([](TextBox&) { EditBox::complete(); });
        }
        s.textField->setFrame(frame);
        s.textField->setRightView(s.textFieldButton);
        s.textField->setReturnKeyType(returnKeyFor(showInfo.confirmType, s.textField->returnKeyType()));
        setInputType(*s.textField, showInfo.inputType);
        textBox = s.textField;
        button = s.textFieldButton;
    }

    textBox->setText(platform::utf8ToUtf16(showInfo.defaultValue));
    // Without a translation the localised title is the key itself.
    button->setTitle(showInfo.confirmType);
    if (EngineEAGLView* view = glView()) {
        if (view->overlays()) view->overlays()->addSubview(textBox);
    }
    // Comes last, when the observers are registered and the box is in place, so a keyboard raised
    // by the focus finds a box to move.
    textBox->becomeFirstResponder();
}

void EditBox::hide() {
    BoxState& s = box();
    // Removed before the box gives up focus; otherwise the closing keyboard would run
    // keyboardWillHide and send another "complete".
    platform::Platform::removeObserver(&kKeyboardObserver);
    if (TextBox* textBox = current()) {
        // Keep it while it leaves its superview.
        const std::shared_ptr<platform::OverlayView> keep = s.multiple ? s.textView : s.textField;
        textBox->removeFromSuperview();
        textBox->resignFirstResponder();
    }
    // Done even when no box exists, so touches reach the GL view again in every case.
    setPreventTouch(false);
}

void EditBox::updateRect(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}

// The text is read and sent before hiding; without a box the event carries an empty string.
void EditBox::complete() {
    TextBox* textBox = current();
    sendTextInputEvent("complete", textBox ? textBox->text() : std::u16string());
    hide();
}

// The shared state keeps ownership; the caller must not delete the box.
platform::TextBox* EditBox::currentBox() { return current(); }

} // namespace engine
