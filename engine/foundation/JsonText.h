#pragma once
// Reading JSON that comes from outside the program (downloads, files a user,
// a server or another program wrote, script text).

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace engine {

// Deeper nesting of arrays and objects is refused. Real files nest a few
// levels; the bound keeps every later walk over a document (RapidJSON's
// writers and copies recurse) far from the end of the native stack.
constexpr unsigned kMaxJsonDepth = 256;

// Parses `length` bytes of strict JSON into `doc` with a parser that keeps
// its own stack. On failure `doc` is null, and `error` (when given) says why
// and at which offset.
bool parseJson(rapidjson::Document& doc, const char* text, size_t length, std::string* error = nullptr);
inline bool parseJson(rapidjson::Document& doc, const std::string& text, std::string* error = nullptr) {
    return parseJson(doc, text.data(), text.size(), error);
}

} // namespace engine
