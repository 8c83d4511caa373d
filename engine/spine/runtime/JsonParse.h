#pragma once

#include <rapidjson/document.h>

#include <cstddef>

namespace spine {
namespace reader {

// Parses text of that length with the iterative parser (deep nesting stays off
// the stack); false with the document's parse error set.
bool parseJson(rapidjson::Document& document, const char* text, size_t length);

} // namespace reader
} // namespace spine
