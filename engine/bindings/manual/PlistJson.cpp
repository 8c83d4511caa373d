/*
 * Turns property-list XML into JSON text while the XML is being read. parse() clears the builder's
 * state and runs a SAX walk that calls back into the same object: startElement() writes separators
 * and opening brackets, textHandler() gathers text, and endElement() writes the finished value.
 * The state belongs to the delegator, so on one object a parse has to end before the next begins.
 */
#include "engine/bindings/manual/PlistJson.h"

#include <cstring>
#include <new>

namespace jsb {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Copied between double quotes, the text must stay one JSON string; a line
// feed becomes a space later.
bool isSafeStringText(const std::string& text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || (u < 0x20 && c != '\n')) return false;
    }
    return true;
}

} // namespace

bool isSingleJsonNumber(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isJsonSpace(text[i])) ++i;
    if (i < n && text[i] == '-') ++i;
    if (i >= n || !isDigit(text[i])) return false;
    // A leading 0 takes no further digits: in "012" the scan stops at the 1, so i ends at 1 and
    // not 3, and the text is refused.
    if (text[i] == '0') {
        ++i;
    } else {
        while (i < n && isDigit(text[i])) ++i;
    }
    if (i < n && text[i] == '.') {
        ++i;
        if (i >= n || !isDigit(text[i])) return false;
        while (i < n && isDigit(text[i])) ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        if (i >= n || !isDigit(text[i])) return false;
        while (i < n && isDigit(text[i])) ++i;
    }
    while (i < n && isJsonSpace(text[i])) ++i;
    return i == n;
}

JSPlistDelegator* JSPlistDelegator::getInstance() {
    static JSPlistDelegator* instance = new (std::nothrow) JSPlistDelegator();
    return instance;
}

std::optional<std::string> JSPlistDelegator::parse(const std::string& xml) {
    _result.clear();
    _currentValue.clear();
    _isStoringCharacters = false;
    _refused = false;
    engine::SAXParser walker;
    walker.init("UTF-8");
    walker.setDelegator(this);
    walker.parse(xml.data(), xml.size());
    if (_refused) return std::nullopt;
    return _result;
}

void JSPlistDelegator::startElement(void*, const char* name, const char**) {
    _isStoringCharacters = true;
    _currentValue.clear();
    // A comma is due unless the text ends in an opening bracket or a colon. For an array of 1 and
    // 2 the result grows from [ to [1 to [1, to [1,2]. A string ending in a colon is still
    // followed by a comma, as its closing quote comes last.
    if (!_result.empty()) {
        const char last = _result.back();
        if (last != '{' && last != '[' && last != ':') _result += ',';
    }
    if (std::strcmp(name, "dict") == 0) {
        _result += '{';
    } else if (std::strcmp(name, "array") == 0) {
        _result += '[';
    }
}

void JSPlistDelegator::endElement(void*, const char* name) {
    _isStoringCharacters = false;
    if (std::strcmp(name, "dict") == 0) {
        _result += '}';
    } else if (std::strcmp(name, "array") == 0) {
        _result += ']';
    } else if (std::strcmp(name, "key") == 0 || std::strcmp(name, "string") == 0) {
        // The walk goes on after a refusal; parse() drops the whole text at the end.
        if (!isSafeStringText(_currentValue)) _refused = true;
        _result += '"';
        _result += _currentValue;
        _result += '"';
        if (name[0] == 'k') _result += ':';
    } else if (std::strcmp(name, "true") == 0) {
        _result += "true";
    } else if (std::strcmp(name, "false") == 0) {
        _result += "false";
    } else if (std::strcmp(name, "integer") == 0 || std::strcmp(name, "real") == 0) {
        if (!isSingleJsonNumber(_currentValue)) _refused = true;
        _result += _currentValue;
    }
}

void JSPlistDelegator::textHandler(void*, const char* s, int len) {
    // Text may come in several pieces, so it is appended; the flag drops white space that follows
    // an end tag.
    if (_isStoringCharacters && len > 0) _currentValue.append(s, static_cast<size_t>(len));
}

} // namespace jsb
