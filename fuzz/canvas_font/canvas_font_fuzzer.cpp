// The canvas font-string and font-url matchers against the regular
// expressions they replace (short inputs, where the regex engine is safe),
// and their invariants on any input.
#include "engine/canvas/CanvasPatterns.h"

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

const std::regex& fontPattern() {
    static const std::regex re("(bold)?\\s*((\\d+)([\\.]\\d+)?)px\\s+([\\w-]+|\"[\\w -]+\"$)");
    return re;
}

const std::regex& urlPattern() {
    static const std::regex re("url\\(\\s*'\\s*(.*?)\\s*'\\s*\\)");
    return re;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto font = engine::matchCanvasFont(text);
    const std::string path = engine::fontPathFromSource(text);
    if (font && (font->size.empty() || font->family.empty() || text.find(font->family) == std::string::npos)) abort();
    if (text.find(path) == std::string::npos || path.find_first_of("\r\n") != std::string::npos) abort();
    if (size > 64) return 0;

    std::smatch m;
    if (std::regex_search(text, m, fontPattern()) != font.has_value()) abort();
    if (font && (font->bold != (m[1].length() > 0) || font->size != m[2].str() || font->family != m[5].str())) abort();
    const std::string expected = std::regex_search(text, m, urlPattern()) && m[1].matched ? m[1].str() : std::string();
    if (path != expected) abort();
    return 0;
}
