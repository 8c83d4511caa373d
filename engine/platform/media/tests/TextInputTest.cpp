// Text boxes and the keyboard without a host: UTF-16 text, composed-character
// cuts, marked text, first responder and the keyboard's notifications.
#include "engine/platform/media/TextInput.h"
#include "engine/platform/loop/EventSource.h"
#include "engine/platform/system/Platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine::platform;

// Indices count UTF-16 units, not characters. U+1F600 fills units 4 and 5 of the first text, so
// both cut back to 4, while 6 is already the length.
TEST(TextInput, ComposedCharacterCuts) {
    // Each indicator is a surrogate pair, so the flag takes four units. After "ab" it fills units
    // 2 to 5, and index 4, though a whole code point starts there, still cuts back to 2.
    const std::u16string flag = u"\U0001F1EF\U0001F1F5"; // two regional indicators, one character
    struct Case {
        std::u16string text;
        size_t index;
        size_t start;
    } cases[] = {
        {u"abcd\U0001F600", 5, 4},
        {u"abcd\U0001F600", 4, 4},
        {u"abcd\U0001F600", 6, 6},
        {u"abcde\u0301f", 5, 4},
        {u"ab" + flag, 4, 2},
        {u"ab" + flag, 5, 2},
        {u"", 0, 0},
        {u"abc", 9, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composedCharacterStart(c.text, c.index), c.start) << utf16ToUtf8(c.text) << " " << c.index;
    EXPECT_EQ(composedCharacters(u"a\U0001F600e\u0301" + flag),
              (std::vector<std::u16string>{u"a", u"\U0001F600", u"e\u0301", flag}));
}

// The bytes EF BF BD are U+FFFD in UTF-8, expected for a lone high surrogate at the end as well as
// a lone low one at the start.
TEST(TextInput, BrokenUnitsBecomeReplacementCharacters) {
    EXPECT_EQ(utf16ToUtf8(u"abcd\xD83D"), "abcd\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(u"\xDE00x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(utf8ToUtf16("a\xF0\x9F\x98\x80"), u"a\U0001F600");
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::reset();
        Keyboard::reset();
        // Both observers capture this fixture, so neither may be called once it is destroyed.
        Platform::addObserver(KeyboardWillShowNotification, this,
                              [this] { seen.push_back("show " + std::to_string(int(Keyboard::height()))); });
        Platform::addObserver(KeyboardWillHideNotification, this, [this] { seen.push_back("hide"); });
    }
    void TearDown() override {
        Platform::reset();
        Keyboard::reset();
    }
    std::vector<std::string> seen;
};

TEST_F(KeyboardTest, ComesUpWithTheFirstResponderAtTheLastHeight) {
    auto box = std::make_shared<TextBox>(TextBox::Kind::SingleLine);
    std::vector<std::string> changes;
    box->setChangeHandler(
        [&](TextBox& b) { changes.push_back(utf16ToUtf8(b.text()) + (b.hasMarkedText() ? "*" : "")); });
    std::string error;
    HostEvent type;
    type.kind = HostEventKind::TextType;
    type.text = "x";
    EXPECT_FALSE(performTextEvent(type, &error));
    EXPECT_EQ(error, "no text box is first responder");
    Keyboard::setHeight(120);
    box->becomeFirstResponder();
    // The keyboard is already up, so a new height posts will-show again; the call with 120 came
    // before that and posted nothing by itself.
    Keyboard::setHeight(90);
    EXPECT_TRUE(performTextEvent(type, &error));
    box->compose(u"k");
    box->compose(u"ka");
    // Typing replaces the marked "ka", which takes the text from "xka" to "xy".
    box->type(u"y");
    box->compose(u"z");
    box->commit();
    // Nothing is marked any more, so this commit must add no entry to the changes.
    box->commit();
    box->paste(u"pq");
    // The key window ending editing takes the keyboard down.
    Platform::postNotification(KeyWindowEndEditingNotification);
    EXPECT_FALSE(box->isFirstResponder());
    // The box has already lost the keyboard, so a second "hide" must not appear.
    box->resignFirstResponder();
    EXPECT_EQ(seen, (std::vector<std::string>{"show 120", "show 90", "hide"}));
    EXPECT_EQ(changes, (std::vector<std::string>{"x", "xk*", "xka*", "xy", "xyz*", "xyz", "xyzpq"}));
}

} // namespace
