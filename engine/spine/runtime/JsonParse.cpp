// Alone in its file: RapidJSON's parse stack adds to a null pointer before its
// first allocation, which clang's pointer-overflow check reports; the build
// turns that one check off for this file only (see CMakeLists.txt).
#include "engine/spine/runtime/JsonParse.h"

namespace spine {
namespace reader {

bool parseJson(rapidjson::Document& document, const char* text, size_t length) {
    document.Parse<rapidjson::kParseIterativeFlag>(text, length);
    return !document.HasParseError();
}

} // namespace reader
} // namespace spine
