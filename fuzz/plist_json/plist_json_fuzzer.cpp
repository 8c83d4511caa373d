// Property-list text through the script binding's JSON building: whatever it
// accepts holds only whole strings and numbers, so no text adds members.
#include "engine/bindings/manual/PlistJson.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every member name and string of the document, and the number of members.
size_t countStrings(const rapidjson::Value& v) {
    size_t n = 0;
    if (v.IsString()) return 1;
    if (v.IsArray()) {
        for (const auto& e : v.GetArray()) n += countStrings(e);
    } else if (v.IsObject()) {
        for (const auto& m : v.GetObject()) n += 1 + countStrings(m.value);
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    const auto json = jsb::JSPlistDelegator::getInstance()->parse(xml);
    if (!json) return 0;
    size_t quotes = 0;
    for (char c : *json) {
        if (c == '\\') std::abort(); // nothing may escape out of a string
        if (c == '"') ++quotes;
    }
    rapidjson::Document doc;
    doc.Parse(json->data(), json->size());
    // Each string the builder wrote is one string of the document: two
    // quotes per name or value, none borrowed by another token.
    if (!doc.HasParseError() && countStrings(doc) * 2 != quotes) std::abort();
    return 0;
}
