// The URI parser: the documented cases, a table checked against the same
// grammar written as standard regular expressions, and long texts.

#include "engine/network/Uri.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using engine::network::Uri;

namespace {

struct Fields {
    bool valid, secure, hasAuthority;
    std::string scheme, username, password, host, hostName;
    unsigned port;
    std::string authority, pathEtc, path, query, fragment;
    bool operator==(const Fields& o) const {
        return valid == o.valid && secure == o.secure && hasAuthority == o.hasAuthority && scheme == o.scheme &&
               username == o.username && password == o.password && host == o.host && hostName == o.hostName &&
               port == o.port && authority == o.authority && pathEtc == o.pathEtc && path == o.path &&
               query == o.query && fragment == o.fragment;
    }
};

std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "{valid " << f.valid << " secure " << f.secure << " auth " << f.hasAuthority << " scheme '" << f.scheme
              << "' user '" << f.username << "' pass '" << f.password << "' host '" << f.host << "' hostName '"
              << f.hostName << "' port " << f.port << " authority '" << f.authority << "' pathEtc '" << f.pathEtc
              << "' path '" << f.path << "' query '" << f.query << "' fragment '" << f.fragment << "'}";
}

Fields fieldsOf(const Uri& u) {
    return {u.isValid(),     u.isSecure(), u.hasAuthority(), u.getScheme(),  u.getUserName(),
            u.getPassword(), u.getHost(),  u.getHostName(),  u.getPort(),    u.getAuthority(),
            u.getPathEtc(),  u.getPath(),  u.getQuery(),     u.getFragment()};
}

const Fields kInvalid{false, false, false, "", "", "", "", "", 0, "", "", "", "", ""};

// The grammar as regular expressions, for short texts only.
Fields byRegex(const std::string& text) {
    static const std::regex r1("([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\\?([^#]*))?(?:#(.*))?");
    static const std::regex r2("//([^/]*)(/.*)?");
    static const std::regex r3("(?:([^@:]*)(?::([^@]*))?@)?(\\[[^\\]]*\\]|[^\\[:]*)(?::(\\d*))?");
    if (text.empty()) return kInvalid;
    std::string copy = text;
    const bool hadScheme = copy.find("://") != std::string::npos;
    if (!hadScheme) copy.insert(0, "abc://");
    std::smatch m1;
    if (!std::regex_match(copy, m1, r1)) return kInvalid;
    Fields f = kInvalid;
    if (hadScheme) {
        f.scheme = m1[1].str();
        for (char& c : f.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        f.secure = f.scheme == "https" || f.scheme == "wss";
    }
    const std::string rest = m1[2].str();
    std::smatch m2;
    if (!std::regex_match(rest, m2, r2)) {
        f.path = rest;
    } else {
        const std::string authority = m2[1].str();
        std::smatch m3;
        if (!std::regex_match(authority, m3, r3)) return kInvalid;
        if (m3[4].length() > 0) f.port = static_cast<uint16_t>(std::atoi(m3[4].str().c_str()));
        f.hasAuthority = true;
        f.username = m3[1].str();
        f.password = m3[2].str();
        f.host = m3[3].str();
        f.path = m2[2].str();
    }
    f.query = m1[3].str();
    f.fragment = m1[4].str();
    f.valid = true;
    if (!f.username.empty() || !f.password.empty())
        f.authority = f.username + (f.password.empty() ? "" : ":" + f.password) + "@";
    f.authority += f.host + (f.port != 0 ? ":" + std::to_string(f.port) : "");
    f.pathEtc = f.path + (f.query.empty() ? "" : "?" + f.query) + (f.fragment.empty() ? "" : "#" + f.fragment);
    f.hostName = !f.host.empty() && f.host[0] == '[' ? f.host.substr(1, f.host.size() - 2) : f.host;
    return f;
}

TEST(UriTest, DocumentedCases) {
    struct Case {
        const char* text;
        Fields expected;
    };
    const Case cases[] = {
        {"ws://127.0.0.1:3000/chat?x=1#top",
         {true, false, true, "ws", "", "", "127.0.0.1", "127.0.0.1", 3000, "127.0.0.1:3000", "/chat?x=1#top", "/chat",
          "x=1", "top"}},
        {"HTTPS://localhost",
         {true, true, true, "https", "", "", "localhost", "localhost", 0, "localhost", "", "", "", ""}},
        {"localhost:3000/chat",
         {true, false, true, "", "", "", "localhost", "localhost", 3000, "localhost:3000", "/chat", "/chat", "", ""}},
        {"wss://[::1]:8443/", {true, true, true, "wss", "", "", "[::1]", "::1", 8443, "[::1]:8443", "/", "/", "", ""}},
        {"http://user:secret@example.com:81/p",
         {true, false, true, "http", "user", "secret", "example.com", "example.com", 81, "user:secret@example.com:81",
          "/p", "/p", "", ""}},
        {"http://user@example.com",
         {true, false, true, "http", "user", "", "example.com", "example.com", 0, "user@example.com", "", "", "", ""}},
        {"http://h:70000/", {true, false, true, "http", "", "", "h", "h", 4464, "h:4464", "/", "/", "", ""}},
        {"http://host:/x", {true, false, true, "http", "", "", "host", "host", 0, "host", "/x", "/x", "", ""}},
        // No "://": read as user information.
        {"mailto:someone@example.com",
         {true, false, true, "", "mailto", "someone", "example.com", "example.com", 0, "mailto:someone@example.com", "",
          "", "", ""}},
        {"", kInvalid},
        {"http://a:b:c/", kInvalid},
        {"http://[::1/", kInvalid},
    };
    for (const Case& c : cases) EXPECT_EQ(fieldsOf(Uri::parse(c.text)), c.expected) << c.text;
}

TEST(UriTest, SameResultsAsTheRegularExpressions) {
    const std::vector<std::string> texts = {"ws://a",
                                            "ws://a/",
                                            "ws://a/b/c?d=e&f#g",
                                            "WS://A:1",
                                            "x+y.z-w://h",
                                            "1ws://h",
                                            "ws:/a",
                                            "ws:a",
                                            "ws://a?b",
                                            "ws://a#b",
                                            "ws://a?b#c#d",
                                            "ws://a#b?c",
                                            "ws://",
                                            "ws:///p",
                                            "ws://@h",
                                            "ws://:@h",
                                            "ws://u:@h",
                                            "ws://:p@h",
                                            "ws://u:p@",
                                            "ws://u:p@h:",
                                            "ws://u:p@h:x",
                                            "ws://u@v@h",
                                            "ws://u:p:q@h",
                                            "ws://u:p@[::1]:9",
                                            "ws://[::1]x",
                                            "ws://[::1]:",
                                            "ws://[",
                                            "ws://]",
                                            "ws://h[",
                                            "ws://h:1:2",
                                            "ws://h:99999999999",
                                            "ws://h:00080",
                                            "ws://h/p\nq",
                                            "ws://h/p#f\nx",
                                            "ws://h/p?q\nx",
                                            "ws://h\n/p",
                                            "a:b",
                                            "a",
                                            ":",
                                            "://",
                                            "h:80",
                                            "h:80?x",
                                            "h/p?x#y",
                                            "[::1]:80/x",
                                            "u:p@h:1/p",
                                            "ws://h/p?#",
                                            "ws://h/%41?%42#%43",
                                            "ws://h/p://q",
                                            "http://a:b@c:d",
                                            "ws://a b/c d",
                                            "ws://h/\r",
                                            "https://h",
                                            "wss://h",
                                            "httpss://h"};
    for (const std::string& text : texts) EXPECT_EQ(fieldsOf(Uri::parse(text)), byRegex(text)) << text;
}

TEST(UriTest, LongTextsParse) {
    const std::string longPath(200000, 'a');
    const Uri uri = Uri::parse("ws://h:1/" + longPath + "?" + longPath + "#" + longPath);
    ASSERT_TRUE(uri.isValid());
    EXPECT_EQ(uri.getPath(), "/" + longPath);
    EXPECT_EQ(uri.getQuery(), longPath);
    EXPECT_EQ(uri.getFragment(), longPath);
    EXPECT_TRUE(Uri::parse("ws://" + longPath + ":1").isValid());
    EXPECT_FALSE(Uri::parse("ws://" + longPath + ":1:2").isValid());

    const Uri copy = uri;
    Uri assigned;
    assigned = copy;
    EXPECT_EQ(fieldsOf(assigned), fieldsOf(uri));
}

} // namespace
