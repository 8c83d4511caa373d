/*
 * Carries text events from the host into the text box that has the keyboard, and keeps the shared
 * keyboard state of height, visibility and first responder. performTextEvent picks the box and
 * calls its input methods, which change the text through TextBox::edit, where the change handler
 * runs. Boxes take and give up the keyboard through Keyboard::show and Keyboard::hide, which post
 * the notifications. Text is held as UTF-16 and split into user-perceived characters with ICU.
 */
#include "engine/platform/media/TextInput.h"

#include "engine/platform/loop/EventSource.h"
#include "engine/platform/system/Platform.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace engine {
namespace platform {

const char* const KeyboardWillShowNotification = "UIKeyboardWillShowNotification";
const char* const KeyboardWillHideNotification = "UIKeyboardWillHideNotification";

// fromUTF8 puts U+FFFD in place of malformed bytes, so bad input still yields text. The length is
// passed on explicitly, so embedded zero units survive.
std::u16string utf8ToUtf16(const std::string& utf8) {
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(utf8);
    return std::u16string(s.getBuffer(), s.getBuffer() + s.length());
}

std::string utf16ToUtf8(const std::u16string& utf16) {
    std::string out;
    // The false says the buffer is not promised to be zero-terminated. The UnicodeString only
    // borrows the units of `utf16`, which is enough for this one expression.
    icu::UnicodeString(false, utf16.data(), static_cast<int32_t>(utf16.size())).toUTF8String(out);
    return out;
}

namespace {
// A character break iterator over the text; null when ICU cannot make one.
std::unique_ptr<icu::BreakIterator> characterBreaks(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return nullptr;
    // The iterator refers to `text` and does not own it, so the callers declare their string
    // before the iterator and it is destroyed after.
    it->setText(text);
    return it;
}
} // namespace

// Start of the character that holds the unit at `index`; an index at or past the end gives the
// text's size. For "a", "e" and a combining accent (units 0 to 2), index 2 finds the boundary 3
// and then steps back to 1, the "e".
size_t composedCharacterStart(const std::u16string& text, size_t index) {
    if (index >= text.size()) return text.size();
    const icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
    auto it = characterBreaks(s);
    if (!it) return index;
    // The boundary after the index, then the one before it: an index inside
    // a surrogate pair counts as its lead unit, and preceding() would skip
    // past that character.
    it->following(static_cast<int32_t>(index));
    return static_cast<size_t>(it->previous());
}

std::vector<std::u16string> composedCharacters(const std::u16string& text) {
    std::vector<std::u16string> out;
    const icu::UnicodeString s(false, text.data(), static_cast<int32_t>(text.size()));
    auto it = characterBreaks(s);
    // Without an iterator the whole text counts as one character, so no input is lost.
    if (!it) return {text};
    int32_t start = it->first();
    // Each pair of neighbouring boundaries cuts out one character; empty text has no second
    // boundary and gives an empty list.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    return out;
}

void Button::tap() {
    // The target may replace itself.
    const std::function<void()> target = _target;
    if (target) target();
}

// Touches come in the root's points but frame() is in the superview's, so the rectangle is rebuilt
// at the button's origin in the root. A finger lifted outside it does not tap, and several fingers
// lifted inside tap once.
void Button::touchesEnded(const std::vector<OverlayTouch>& touches) {
    float x = 0, y = 0;
    originInRoot(&x, &y);
    const OverlayRect inRoot{x, y, frame().width, frame().height};
    for (const OverlayTouch& t : touches) {
        if (inRoot.contains(t.x, t.y)) {
            tap();
            return;
        }
    }
}

namespace {
struct KeyboardState {
    float height = 0;
    bool shown = false;
    // The box whose text the keys go to; it clears this when it goes.
    TextBox* firstResponder = nullptr;
};

KeyboardState& keyboard() {
    static KeyboardState state;
    return state;
}

// The key window's end-editing notification is registered under this owner.
const char kEndEditingOwner = 0;
} // namespace

TextBox::~TextBox() {
    if (keyboard().firstResponder == this) keyboard().firstResponder = nullptr;
}

// Replaces everything, including text still being composed, without calling the change handler.
void TextBox::setText(const std::u16string& text) {
    _text = text;
    _markedLength = 0;
}

void TextBox::setRightView(const std::shared_ptr<Button>& view) {
    if (_rightView) _rightView->removeFromSuperview();
    _rightView = view;
    if (!view) return;
    // At the right end, inside the box.
    OverlayRect f = view->frame();
    // A button 40 by 20 in a box 200 by 30 lands at x 160, y 5.
    f.x = frame().width - f.width;
    f.y = (frame().height - f.height) / 2;
    view->setFrame(f);
    addSubview(view);
}

void TextBox::becomeFirstResponder() { Keyboard::show(this); }

void TextBox::resignFirstResponder() {
    if (isFirstResponder()) Keyboard::hide(this);
}

bool TextBox::isFirstResponder() const { return keyboard().firstResponder == this; }

// The one path by which input changes the text. Marked text, still being composed, is always the
// last _markedLength units, so cutting the tail removes it before the new text goes in. After
// "ab", composing "k" and then "ka" gives "abk" and then "abka", with 2 units marked.
void TextBox::edit(const std::u16string& with, bool marked) {
    _text.erase(_text.size() - _markedLength);
    _text += with;
    _markedLength = marked ? with.size() : 0;
    // The handler may hide or replace the box.
    const std::function<void(TextBox&)> handler = _onChange;
    // Holds a box owned by shared pointers until the handler returns, even if the handler drops
    // the last other reference; otherwise it is null and holds nothing.
    const std::shared_ptr<OverlayView> keep = weak_from_this().lock();
    if (handler) handler(*this);
}

// Goes in one character at a time, so the change handler sees each step as it would with real
// keys. The first character replaces any marked text.
void TextBox::type(const std::u16string& chars) {
    for (const std::u16string& c : composedCharacters(chars)) {
        edit(c, false);
        // A handler that ended the input takes no more keys.
        if (!isFirstResponder()) return;
    }
}

// An empty string ends the composition and removes what was marked.
void TextBox::compose(const std::u16string& marked) { edit(marked, !marked.empty()); }

void TextBox::commit() {
    if (!hasMarkedText()) return;
    // A copy is needed because edit() cuts this tail off before appending it again. The text ends
    // up the same but unmarked, and the change handler still runs.
    const std::u16string marked = _text.substr(_text.size() - _markedLength);
    edit(marked, false);
}

void TextBox::paste(const std::u16string& text) { edit(text, false); }

void TextBox::pressReturn() {
    if (_kind == Kind::MultiLine) {
        edit(u"\n", false);
        return;
    }
    // Other kinds keep their text and only tell the handler; the keyboard stays up unless the
    // handler takes it down.
    const std::function<void(TextBox&)> handler = _onReturn;
    const std::shared_ptr<OverlayView> keep = weak_from_this().lock();
    if (handler) handler(*this);
}

void Keyboard::setHeight(float height) {
    keyboard().height = height;
    // Posted again while shown, so that observers can pick up the new height.
    if (keyboard().shown) Platform::postNotification(KeyboardWillShowNotification);
}

float Keyboard::height() { return keyboard().height; }

bool Keyboard::isShown() { return keyboard().shown; }

TextBox* Keyboard::firstResponder() { return keyboard().firstResponder; }

void Keyboard::dismiss() {
    if (TextBox* box = keyboard().firstResponder) box->resignFirstResponder();
}

// Moving from one box to another posts no hide, only another show. State is set before the post,
// so observers already see the new responder.
void Keyboard::show(TextBox* box) {
    KeyboardState& k = keyboard();
    k.firstResponder = box;
    k.shown = true;
    // The key window ending editing takes the keyboard down.
    Platform::removeObserver(&kEndEditingOwner);
    Platform::addObserver(KeyWindowEndEditingNotification, &kEndEditingOwner, [] { Keyboard::dismiss(); });
    Platform::postNotification(KeyboardWillShowNotification);
}

void Keyboard::hide(TextBox* box) {
    KeyboardState& k = keyboard();
    // A box that has lost the keyboard to another cannot take it down.
    if (k.firstResponder != box) return;
    k.firstResponder = nullptr;
    Platform::removeObserver(&kEndEditingOwner);
    if (!k.shown) return;
    k.shown = false;
    Platform::postNotification(KeyboardWillHideNotification);
}

// Forgets the height and the responder too, and posts no hide notification.
void Keyboard::reset() {
    Platform::removeObserver(&kEndEditingOwner);
    keyboard() = KeyboardState();
}

bool performTextEvent(const HostEvent& event, std::string* error) {
    // Handled before the responder is looked up, since the height may be set with no box active.
    if (event.kind == HostEventKind::KeyboardHeight) {
        Keyboard::setHeight(event.keyboardHeight);
        return true;
    }
    TextBox* box = Keyboard::firstResponder();
    if (!box) {
        *error = "no text box is first responder";
        return false;
    }
    // The handlers run below may drop the box, and type() still works on it between characters.
    const std::shared_ptr<OverlayView> keep = box->weak_from_this().lock();
    switch (event.kind) {
        case HostEventKind::TextType: box->type(utf8ToUtf16(event.text)); break;
        case HostEventKind::TextCompose: box->compose(utf8ToUtf16(event.text)); break;
        case HostEventKind::TextCommit: box->commit(); break;
        case HostEventKind::TextPaste: box->paste(utf8ToUtf16(event.text)); break;
        case HostEventKind::TextReturn: box->pressReturn(); break;
        case HostEventKind::TextConfirm: {
            std::shared_ptr<Button> button = box->rightView();
            // The right view wins; without one, the first subview that is a Button is used.
            for (const auto& view : box->subviews()) {
                if (!button) button = std::dynamic_pointer_cast<Button>(view);
            }
            if (!button) {
                *error = "the text box has no confirm button";
                return false;
            }
            button->tap();
            break;
        }
        case HostEventKind::KeyboardHide: Keyboard::dismiss(); break;
        default: *error = "not a text event"; return false;
    }
    return true;
}

} // namespace platform
} // namespace engine
