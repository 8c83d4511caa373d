// How the page engine reads URL texts: what parses, the scheme, percent
// decoding and file URLs.

#include "engine/widgets/WebPage.h"

#include <gtest/gtest.h>

namespace {

using namespace engine::weburl;

TEST(WebUrl, ParseSchemeAndDecode) {
    struct Case {
        const char* url;
        bool parsable;
        const char* scheme;
        const char* decoded; // null: does not decode
    } cases[] = {
        {"http://a.b/c?d=e%20f#g", true, "http", "http://a.b/c?d=e f#g"},
        {"game://buy?item=caf%C3%A9", true, "game", "game://buy?item=caf\xC3\xA9"},
        {"my+app.v-2://x", true, "my+app.v-2", "my+app.v-2://x"},
        {"Game:x", true, "Game", "Game:x"},
        {"just-words", true, "", "just-words"},
        {"2abc://x", true, "", "2abc://x"},
        {"://x", true, "", "://x"},
        {"a%FFb", true, "", nullptr},       // not UTF-8
        {"a%C0%AFb", true, "", nullptr},    // overlong
        {"a%ED%A0%80b", true, "", nullptr}, // a surrogate half
        {"a%E2%82", true, "", nullptr},     // cut short
        {"", false, "", ""},
        {"has space", false, "", "has space"},
        {"bad%zz", false, "", nullptr},
        {"bad%2", false, "", nullptr},
        {"caf\xC3\xA9", false, "", "caf\xC3\xA9"},
        {"a\"b", false, "", "a\"b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isParsable(c.url), c.parsable) << c.url;
        EXPECT_EQ(scheme(c.url), c.scheme) << c.url;
        // The marker shows that a failed decode leaves the output alone: after "bad%2" it must
        // still read "unchanged".
        std::string decoded = "unchanged";
        const bool ok = percentDecode(c.url, &decoded);
        EXPECT_EQ(ok, c.decoded != nullptr) << c.url;
        EXPECT_EQ(decoded, c.decoded ? c.decoded : "unchanged") << c.url;
    }
}

// Escapes use upper-case hex, so '?' becomes %3F, while '/', ';', '=' and '@' stay as they are.
TEST(WebUrl, FileUrlsEncodeWhatAUrlCannotHold) {
    EXPECT_EQ(fileURLWithPath("/a/b c/d%e#f?.html"), "file:///a/b%20c/d%25e%23f%3F.html");
    EXPECT_EQ(fileURLWithPath("/caf\xC3\xA9/"), "file:///caf%C3%A9/");
    EXPECT_EQ(fileURLWithPath("/x;y=z@w"), "file:///x;y=z@w");
    // The path's own '%' must be escaped too: "/q?#%" ends in %25, where a bare '%' would be a
    // broken escape.
    for (const char* path : {"/a/b c", "/q?#%", "/\xC3\xA9"}) {
        std::string back;
        const std::string url = fileURLWithPath(path);
        EXPECT_TRUE(isParsable(url)) << url;
        ASSERT_TRUE(percentDecode(url, &back));
        EXPECT_EQ(back, std::string("file://") + path);
    }
}

} // namespace
