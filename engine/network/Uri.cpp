/*
 * Splits a URI into its parts, then rebuilds the combined forms (authority, path with query and
 * fragment, host without brackets) from them. parse works in stages: matchWhole cuts off scheme,
 * query and fragment, then matchAuthority takes the piece between "//" and the next slash and
 * leaves its tail to matchHostPort. When a stage fails, parse returns a default Uri with none of
 * the parts found so far.
 */
#include "engine/network/Uri.h"

#include <cctype>
#include <cstdlib>

// The grammar is three regular expressions (scheme:rest?query#fragment;
// //authority/path; user:password@host:port), matched here by hand with the
// same results: the standard library's matcher recurses once per character
// and overflows the stack on long texts.

namespace engine {
namespace network {

namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

bool hasLineEnd(const std::string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (isLineEnd(s[i])) return true;
    return false;
}

bool isSchemeChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '.' || c == '-'; }

// True for an empty range too, so "host:" is accepted with an empty port.
bool allDigits(const std::string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

struct Whole {
    std::string scheme, rest, query, fragment;
};

// scheme ":" [^?#]* ("?" [^#]*)? ("#" .*)?
bool matchWhole(const std::string& s, Whole* out) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    size_t i = 1;
    while (i < s.size() && isSchemeChar(s[i])) ++i;
    if (i == s.size() || s[i] != ':') return false;
    out->scheme = s.substr(0, i);
    const size_t restStart = i + 1;
    // Whichever of the two comes first ends the rest: in "a:b#c?d" the fragment is "c?d" and there
    // is no query.
    size_t restEnd = s.find_first_of("?#", restStart);
    if (restEnd == std::string::npos) restEnd = s.size();
    out->rest = s.substr(restStart, restEnd - restStart);
    size_t at = restEnd;
    if (at < s.size() && s[at] == '?') {
        size_t queryEnd = s.find('#', at + 1);
        if (queryEnd == std::string::npos) queryEnd = s.size();
        out->query = s.substr(at + 1, queryEnd - at - 1);
        at = queryEnd;
    }
    if (at < s.size()) {
        // '#' here; the fragment is any text without a line end.
        if (hasLineEnd(s, at + 1)) return false;
        out->fragment = s.substr(at + 1);
    }
    return true;
}

// host (":" digits)?, host being "[" [^\]]* "]" or [^\[:]*
bool matchHostPort(const std::string& s, size_t from, std::string* host, std::string* port) {
    size_t hostEnd;
    if (from < s.size() && s[from] == '[') {
        const size_t close = s.find(']', from + 1);
        if (close == std::string::npos) return false;
        // The brackets stay in the host, and colons inside them do not start a port: "[::1]:80"
        // gives "[::1]" and "80".
        hostEnd = close + 1;
    } else {
        hostEnd = s.find_first_of("[:", from);
        if (hostEnd == std::string::npos) hostEnd = s.size();
    }
    // The outputs are written only past this check, so a failed try leaves them untouched for
    // matchAuthority's second one.
    if (hostEnd != s.size() && (s[hostEnd] != ':' || !allDigits(s, hostEnd + 1))) return false;
    *host = s.substr(from, hostEnd - from);
    *port = hostEnd == s.size() ? std::string() : s.substr(hostEnd + 1);
    return true;
}

struct Authority {
    std::string username, password, host, port;
};

// ([^@:]* (":" [^@]*)? "@")? host-and-port, user information tried first.
bool matchAuthority(const std::string& s, Authority* out) {
    // In "user:pw@host:80" the colon at 4 ends the name and the @ at 7 the password. "host:80"
    // also stops at a colon, but no @ follows, so the whole text is matched as host and port.
    const size_t userEnd = s.find_first_of("@:");
    if (userEnd != std::string::npos) {
        size_t at = std::string::npos;
        std::string password;
        if (s[userEnd] == '@') {
            at = userEnd;
        } else {
            at = s.find('@', userEnd + 1);
            if (at != std::string::npos) password = s.substr(userEnd + 1, at - userEnd - 1);
        }
        if (at != std::string::npos && matchHostPort(s, at + 1, &out->host, &out->port)) {
            out->username = s.substr(0, userEnd);
            out->password = password;
            return true;
        }
    }
    return matchHostPort(s, 0, &out->host, &out->port);
}

} // namespace

Uri::Uri() = default;

Uri Uri::parse(const std::string& str) {
    Uri uri;
    if (str.empty()) return uri;
    std::string copy = str;
    const bool hadScheme = copy.find("://") != std::string::npos;
    // Without this, "localhost:3000" would be read as having the scheme "localhost". The
    // placeholder is never stored, so the scheme stays unset.
    if (!hadScheme) copy.insert(0, "abc://");

    Whole whole;
    if (!matchWhole(copy, &whole)) return uri;
    if (hadScheme) {
        // Lowercased before the comparison so that "WSS" counts as secure.
        for (char& c : whole.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        uri._scheme = whole.scheme;
        uri._isSecure = uri._scheme == "https" || uri._scheme == "wss";
    }

    // "//" authority ("/" path)?; a path with a line end does not match.
    const std::string& rest = whole.rest;
    size_t slash = std::string::npos;
    const bool authorityForm =
        rest.compare(0, 2, "//") == 0 && ((slash = rest.find('/', 2)) == std::string::npos || !hasLineEnd(rest, slash));
    if (!authorityForm) {
        uri._path = rest;
    } else {
        Authority authority;
        const std::string text = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        // The scheme may already be stored in uri, so a fresh object is returned instead.
        if (!matchAuthority(text, &authority)) return Uri();
        if (!authority.port.empty()) uri._port = static_cast<uint16_t>(std::atoi(authority.port.c_str()));
        uri._hasAuthority = true;
        uri._username = authority.username;
        uri._password = authority.password;
        uri._host = authority.host;
        if (slash != std::string::npos) uri._path = rest.substr(slash);
    }
    uri._query = whole.query;
    uri._fragment = whole.fragment;
    uri._isValid = true;

    if (!uri._username.empty() || !uri._password.empty()) {
        uri._authority = uri._username;
        if (!uri._password.empty()) uri._authority += ":" + uri._password;
        uri._authority += "@";
    }
    uri._authority += uri._host;
    // Written from the number, not the text: "h:080" becomes "h:80", and port 0 is left out.
    if (uri._port != 0) uri._authority += ":" + std::to_string(uri._port);

    uri._pathEtc = uri._path;
    if (!uri._query.empty()) uri._pathEtc += "?" + uri._query;
    if (!uri._fragment.empty()) uri._pathEtc += "#" + uri._fragment;

    uri._hostName = uri._host;
    // matchHostPort accepts a host starting with '[' only up to its closing bracket, so the size
    // is at least 2 and the subtraction cannot wrap.
    if (!uri._host.empty() && uri._host[0] == '[') uri._hostName = uri._host.substr(1, uri._host.size() - 2);
    return uri;
}

} // namespace network
} // namespace engine
