#pragma once
// Text boxes and the keyboard on a headless machine. A box keeps its text in
// UTF-16 with the marked text of a composition, its secure flag, keyboard type
// and return key as values, and draws nothing. The keyboard comes up when a box
// becomes first responder, with the height last set (0 before); the user's
// typing, compositions, pastes, return and confirm taps come from the events
// file or a C++ test and reach the first responder. Text is never logged.

#include "engine/platform/media/OverlayView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace platform {

struct HostEvent;

// Keyboard notifications (Platform::addObserver); the keyboard's end frame
// height is Keyboard::height() when they are posted.
extern const char* const KeyboardWillShowNotification;
extern const char* const KeyboardWillHideNotification;

std::u16string utf8ToUtf16(const std::string& utf8);
// An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const std::u16string& utf16);
// Start of the composed character sequence (user-perceived character) that
// holds the UTF-16 index; the text's length for an index at or past its end.
size_t composedCharacterStart(const std::u16string& text, size_t index);
// The text cut into composed character sequences.
std::vector<std::u16string> composedCharacters(const std::u16string& text);

enum ReturnKeyType {
    ReturnKeyDefault = 0,
    ReturnKeyGo = 1,
    ReturnKeyNext = 4,
    ReturnKeySearch = 6,
    ReturnKeySend = 7,
    ReturnKeyDone = 9
};
enum KeyboardType { KeyboardDefault = 0, KeyboardURL = 3, KeyboardEmailAddress = 7, KeyboardDecimalPad = 8 };

// A button laid over the game: a title and a target called on a tap (a
// touch that ends inside it, or tap()).
class Button : public OverlayView {
public:
    const std::string& title() const { return _title; }
    void setTitle(const std::string& title) { _title = title; }
    uint32_t backgroundColor() const { return _background; }
    void setBackgroundColor(uint32_t rgba) { _background = rgba; }
    uint32_t titleColor() const { return _titleColor; }
    void setTitleColor(uint32_t rgba) { _titleColor = rgba; }
    void setTarget(const std::function<void()>& target) { _target = target; }
    void tap();

    void touchesEnded(const std::vector<OverlayTouch>& touches) override;

private:
    std::string _title;
    uint32_t _background = 0;
    uint32_t _titleColor = 0;
    std::function<void()> _target;
};

class TextBox : public OverlayView {
public:
    // One line with its button as right view, or several lines where the
    // return key breaks the line.
    enum class Kind { SingleLine, MultiLine };

    explicit TextBox(Kind kind) : _kind(kind) {}
    ~TextBox() override;
    Kind kind() const { return _kind; }

    // The whole text, marked text included.
    const std::u16string& text() const { return _text; }
    // Set by the program: ends any composition and calls no delegate.
    void setText(const std::u16string& text);
    bool hasMarkedText() const { return _markedLength > 0; }

    bool isSecure() const { return _secure; }
    void setSecure(bool secure) { _secure = secure; }
    int keyboardType() const { return _keyboardType; }
    void setKeyboardType(int type) { _keyboardType = type; }
    int returnKeyType() const { return _returnKeyType; }
    void setReturnKeyType(int type) { _returnKeyType = type; }
    int borderStyle() const { return _borderStyle; }
    void setBorderStyle(int style) { _borderStyle = style; }
    uint32_t textColor() const { return _textColor; }
    void setTextColor(uint32_t rgba) { _textColor = rgba; }
    uint32_t backgroundColor() const { return _background; }
    void setBackgroundColor(uint32_t rgba) { _background = rgba; }
    // The single-line box's view at its right end, shown always.
    const std::shared_ptr<Button>& rightView() const { return _rightView; }
    void setRightView(const std::shared_ptr<Button>& view);

    // The user changed the text (editing changed / did change).
    void setChangeHandler(const std::function<void(TextBox&)>& handler) { _onChange = handler; }
    // Return key of a single-line box (should return).
    void setReturnHandler(const std::function<void(TextBox&)>& handler) { _onReturn = handler; }

    // Brings the keyboard up (or keeps it up) for this box.
    void becomeFirstResponder();
    // The keyboard goes away when this box was its first responder.
    void resignFirstResponder();
    bool isFirstResponder() const;

    // What the user does in the box: each composed character typed is one
    // edit; a paste is one edit; a composition replaces the marked text and
    // its commit makes it plain text.
    void type(const std::u16string& chars);
    void compose(const std::u16string& marked);
    void commit();
    void paste(const std::u16string& text);
    void pressReturn();

private:
    // Replaces the marked text (or inserts at the end) and tells the delegate.
    void edit(const std::u16string& with, bool marked);

    Kind _kind;
    std::u16string _text;
    size_t _markedLength = 0; // marked text is always at the end: the caret stays there
    bool _secure = false;
    int _keyboardType = KeyboardDefault;
    int _returnKeyType = ReturnKeyDefault;
    int _borderStyle = 0;
    uint32_t _textColor = 0;
    uint32_t _background = 0;
    std::shared_ptr<Button> _rightView;
    std::function<void(TextBox&)> _onChange;
    std::function<void(TextBox&)> _onReturn;
};

class Keyboard {
public:
    // The keyboard's height in points from now on; a shown keyboard moves to
    // it (will-show again).
    static void setHeight(float height);
    static float height();
    static bool isShown();
    // The user dismisses the keyboard: will-hide, and the first responder resigns.
    static void dismiss();
    static TextBox* firstResponder();

    // Down, no first responder, height 0 (a new application in the same process).
    static void reset();

private:
    friend class TextBox;
    static void show(TextBox* box);
    static void hide(TextBox* box);
};

// Runs a text or keyboard event of the events file; false with the reason
// (which never holds the text) when no box is first responder.
bool performTextEvent(const HostEvent& event, std::string* error);

} // namespace platform
} // namespace engine
