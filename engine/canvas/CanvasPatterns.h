#pragma once

// The two text patterns of the canvas, matched by hand: script strings never
// reach a regular-expression engine (its backtracking is unbounded). Both
// give the groups the equivalent ECMAScript expression would, in linear time.
#include <optional>
#include <string>

namespace engine {

struct CanvasFontMatch {
    bool bold = false;  // group 1 matched "bold"
    std::string size;   // group 2: digits with an optional fraction
    std::string family; // group 5: a word, or a double-quoted name ending the text
};

// First match of (bold)?\s*((\d+)([\.]\d+)?)px\s+([\w-]+|"[\w -]+"$) in text.
std::optional<CanvasFontMatch> matchCanvasFont(const std::string& text);

// Group 1 of the first match of url\(\s*'\s*(.*?)\s*'\s*\) in source; empty
// without a match.
std::string fontPathFromSource(const std::string& source);

} // namespace engine
