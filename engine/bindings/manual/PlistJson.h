#pragma once
// Property-list XML to JSON text, built as the SAX events arrive. Keys and
// strings are copied as they are, so the builder refuses any text that JSON
// would read as more than one string or number: a key or string holding a
// double quote, a backslash or a control character other than line feed,
// and an integer or real that is not one JSON number.
#include "engine/host/SAXParser.h"

#include <optional>
#include <string>

namespace jsb {

class JSPlistDelegator final : public engine::SAXDelegator {
public:
    // The process-wide delegator, made on first use and never destroyed.
    static JSPlistDelegator* getInstance();

    // The JSON text of the property list, line feeds still in it; none when
    // a key, string or number was refused.
    std::optional<std::string> parse(const std::string& xml);

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, int len) override;

    // The parser handed to scripts (its "PlistParser" object).
    engine::SAXParser parser;

private:
    std::string _result;
    bool _isStoringCharacters = false;
    std::string _currentValue;
    bool _refused = false;
};

// True when `text` is one JSON number, with JSON white space around it allowed.
bool isSingleJsonNumber(const std::string& text);

} // namespace jsb
