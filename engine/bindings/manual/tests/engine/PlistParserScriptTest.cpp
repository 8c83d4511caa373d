// jsb.PlistParser from script: property lists become objects, and no text
// inside a key, string or number can add members of its own.
#include "EngineScriptFixture.h"

#include "engine/bindings/manual/PlistJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::Result;

// Wraps a body in the XML declaration and the plist root, so that a case shows just the elements
// it is about.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
}

// The script tests hand a property list to jsb.PlistParser and look at the object that comes back
// as JSON text. Comparing the whole text catches an added, lost or reordered member as well as a
// wrong value.
class PlistParserScriptTest : public enginetest::EngineScriptFixture {
protected:
    // JSON.stringify of what parse gives for the text.
    std::string parsed(const std::string& xml) {
        // The value is made from native code outside any script call, so the handles it needs must
        // have a scope of their own.
        se::AutoHandleScope scope;
        se::Value text(xml);
        // Passing the text as a global instead of pasting it into the script spares any escaping:
        // quotes, backslashes and line breaks reach parse unchanged.
        engine->getGlobalObject()->setProperty("plistText", text);
        // A null from parse is printed as "null", which is how the tests recognise a refused text.
        return call("JSON.stringify(jsb.PlistParser.getInstance().parse(plistText))").value;
    }
};

TEST_F(PlistParserScriptTest, PropertyListsBecomeObjects) {
    EXPECT_EQ(parsed(plist("<dict><key>a</key><string>x</string><key>n</key><integer>3</integer>"
                           "<key>f</key><real>1.5</real><key>b</key><true/><key>c</key><false/>"
                           "<key>l</key><array><string>y</string><string>z</string></array></dict>")),
              "{\"a\":\"x\",\"n\":3,\"f\":1.5,\"b\":true,\"c\":false,\"l\":[\"y\",\"z\"]}");
    EXPECT_EQ(parsed(plist("<dict/>")), "{}");
    EXPECT_EQ(parsed(plist("<array></array>")), "[]");
    // A line break inside a string comes out as a single space.
    EXPECT_EQ(parsed(plist("<dict><key>s</key><string>two\nlines</string></dict>")), "{\"s\":\"two lines\"}");
    // Entities are decoded before the JSON is built, and the four UTF-8 bytes of the emoji pass
    // through whole.
    EXPECT_EQ(parsed(plist("<dict><key>e</key><string>\xF0\x9F\x98\x80 &amp; &lt;</string></dict>")),
              "{\"e\":\"\xF0\x9F\x98\x80 & <\"}");
    // Blanks around a number are harmless, and the exponent form is read as a number: 2.5e-3 is
    // 0.0025.
    EXPECT_EQ(parsed(plist("<dict><key>n</key><integer> -12 </integer><key>r</key><real>2.5e-3</real></dict>")),
              "{\"n\":-12,\"r\":0.0025}");
    // Elements JSON has no place for leave the text invalid.
    EXPECT_EQ(parsed(plist("<dict><key>d</key><date>2020-01-01T00:00:00Z</date></dict>")), "null");
    EXPECT_EQ(parsed("<plist><dict><key>a</key><string>x</string>"), "null");
    EXPECT_EQ(parsed(""), "null");
}

TEST_F(PlistParserScriptTest, TextThatWouldAddMembersGivesNull) {
    // Pasted unchecked between quotes, the first text would give {"a":"","k":"v"}, and the second
    // would give {"a":1,"x":2}. The later bodies hold a backslash, a tab, or numbers JSON does not
    // allow, such as 01, .5 and an empty one.
    const char* const refused[] = {
        "<dict><key>a</key><string>\",\"k\":\"v</string></dict>",
        "<dict><key>a</key><integer>1,\"x\":2</integer></dict>",
        "<dict><key>a</key><real>1}</real></dict>",
        "<dict><key>a\":1,\"b</key><string>x</string></dict>",
        "<dict><key>a</key><string>back\\slash</string></dict>",
        "<dict><key>a</key><string>tab\there</string></dict>",
        "<dict><key>a</key><integer></integer></dict>",
        "<dict><key>a</key><integer>01</integer></dict>",
        "<dict><key>a</key><integer>1 2</integer></dict>",
        "<dict><key>a</key><real>NaN</real></dict>",
        "<dict><key>a</key><real>.5</real></dict>",
    };
    for (const char* body : refused) EXPECT_EQ(parsed(plist(body)), "null") << body;
}

TEST_F(PlistParserScriptTest, DeepNestingAndTheSingleInstance) {
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            open += "<array>";
            close += "</array>";
        }
        return open + "<integer>7</integer>" + close;
    };
    // With plist outside and integer inside, 90 arrays make 92 nested elements, which is still
    // parsed.
    EXPECT_EQ(parsed(plist(nested(90))), std::string(90, '[') + "7" + std::string(90, ']'));
    // tinyxml2 stops deeper documents; what was built is no JSON.
    EXPECT_EQ(parsed(plist(nested(150))), "null");
    EXPECT_EQ(parsed(plist(nested(100000))), "null");

    // getInstance gives the same object each time, and init returns true even for 42, which is no
    // string.
    EXPECT_EQ(call("var p = jsb.PlistParser.getInstance(); (p === jsb.PlistParser.getInstance()) + ' ' +"
                   " (p instanceof jsb.PlistParser) + ' ' + p.init('UTF-8') + ' ' + p.init(42)")
                  .value,
              "true true true true");
    const Result noArg = call("String(jsb.PlistParser.getInstance().init())");
    EXPECT_EQ(noArg.value, "undefined");
    EXPECT_NE(noArg.err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos);

    // parse uses the one delegator whatever it is called on.
    EXPECT_EQ(call("JSON.stringify(jsb.PlistParser.prototype.parse.call({}, '<array><true/></array>'))").value,
              "[true]");
    const Result wrong = call("String(jsb.PlistParser.getInstance().parse())");
    EXPECT_EQ(wrong.value, "undefined");
    // A position of 0 means the report opens the error text, with nothing printed before it.
    EXPECT_EQ(wrong.err.find("[ERROR] (engine/bindings/manual/jsb_engine_manual, 114): js_PlistParser_parse : "
                             "wrong number of arguments: 0, was expecting 1\n"),
              0u)
        << wrong.err;
    EXPECT_NE(wrong.err.find("[ERROR] Failed to invoke js_PlistParser_parse, location: "), std::string::npos);

    // A restart makes the rooted object anew.
    call("globalThis.first = jsb.PlistParser.getInstance()");
    restart();
    // The instanceof check would fail for an object left from the old run, because the class is
    // registered anew with another prototype.
    EXPECT_EQ(call("typeof first + ' ' + (jsb.PlistParser.getInstance() instanceof jsb.PlistParser)").value,
              "undefined true");
}

// The builder alone: what it refuses and what it writes.
TEST(PlistJson, NumbersAreSingleJsonNumbers) {
    // Blanks around the number, a minus sign and an exponent with either e or E are allowed.
    const char* const good[] = {"0", "-0", "12", " 3 ", "1.5", "-2.25e+10", "1E5", "\t7\n"};
    // Among the refused are a leading zero, a plus sign, a bare point on either side, hexadecimal,
    // and two numbers in one text.
    const char* const bad[] = {"", " ", "01", "1.", ".1", "+1", "1e", "0x10", "1,2", "1 2", "Infinity", "--1"};
    for (const char* t : good) EXPECT_TRUE(jsb::isSingleJsonNumber(t)) << t;
    for (const char* t : bad) EXPECT_FALSE(jsb::isSingleJsonNumber(t)) << t;
    // The delegator is called directly here, without a script engine, and returns the JSON text
    // before anything turns it into an object.
    auto json = jsb::JSPlistDelegator::getInstance()->parse("<dict><key>k</key><array><integer>1</integer>"
                                                            "<real>2</real></array><key>e</key><dict/></dict>");
    // Reading an empty optional is undefined behaviour, so the test must stop here if parse
    // refused the list.
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(*json, "{\"k\":[1,2],\"e\":{}}");
}

} // namespace
