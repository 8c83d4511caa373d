#include "engine/canvas/CanvasPatterns.h"

#include <cstring>
#include <vector>

namespace engine {

namespace {

// The character classes as ECMAScript defines them for byte strings.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isFamilyChar(char c) { return isWord(c) || c == '-'; }
bool isQuotedFamilyChar(char c) { return isWord(c) || c == '-' || c == ' '; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// runEnd[i]: the first position at or after i whose byte is not in the class.
template <typename Pred>
std::vector<size_t> runEnds(const std::string& s, Pred inClass) {
    std::vector<size_t> end(s.size() + 1, s.size());
    for (size_t i = s.size(); i-- > 0;) end[i] = inClass(s[i]) ? end[i + 1] : i;
    return end;
}

} // namespace

std::optional<CanvasFontMatch> matchCanvasFont(const std::string& s) {
    const size_t n = s.size();
    const std::vector<size_t> spaceEnd = runEnds(s, isSpace);
    const std::vector<size_t> digitEnd = runEnds(s, isDigit);
    const std::vector<size_t> familyEnd = runEnds(s, isFamilyChar);
    const std::vector<size_t> quotedEnd = runEnds(s, isQuotedFamilyChar);

    // Everything after the optional "bold", from position p. Each quantifier
    // here can only succeed with its longest run, so there is no backtracking.
    auto rest = [&](size_t p, CanvasFontMatch* m) {
        const size_t sizeStart = spaceEnd[p];
        size_t q = digitEnd[sizeStart];
        if (q == sizeStart) return false;
        if (q < n && s[q] == '.' && digitEnd[q + 1] > q + 1) q = digitEnd[q + 1];
        if (n - q < 2 || s[q] != 'p' || s[q + 1] != 'x') return false;
        const size_t familyStart = spaceEnd[q + 2];
        if (familyStart == q + 2 || familyStart >= n) return false;
        if (familyEnd[familyStart] > familyStart) {
            m->family = s.substr(familyStart, familyEnd[familyStart] - familyStart);
        } else if (s[familyStart] == '"' && quotedEnd[familyStart + 1] > familyStart + 1 &&
                   quotedEnd[familyStart + 1] == n - 1 && s[n - 1] == '"') {
            m->family = s.substr(familyStart);
        } else {
            return false;
        }
        m->size = s.substr(sizeStart, q - sizeStart);
        return true;
    };

    for (size_t i = 0; i < n; ++i) {
        CanvasFontMatch m;
        if (s.compare(i, 4, "bold") == 0 && rest(i + 4, &m)) {
            m.bold = true;
            return m;
        }
        if (rest(i, &m)) return m;
    }
    return std::nullopt;
}

std::string fontPathFromSource(const std::string& s) {
    const size_t n = s.size();
    const std::vector<size_t> spaceEnd = runEnds(s, isSpace);
    // Whether \s*'\s*\) matches at e.
    auto closesAt = [&](size_t e) {
        const size_t quote = spaceEnd[e];
        if (quote >= n || s[quote] != '\'') return false;
        const size_t paren = spaceEnd[quote + 1];
        return paren < n && s[paren] == ')';
    };
    // Ends up to here were all tried from an earlier start: a later start
    // before this point can find none either.
    size_t failedThrough = 0;
    bool anyFailed = false;
    for (size_t i = s.find("url("); i != std::string::npos; i = s.find("url(", i + 1)) {
        const size_t quote = spaceEnd[i + 4];
        if (quote >= n || s[quote] != '\'') continue;
        const size_t start = spaceEnd[quote + 1];
        if (anyFailed && start <= failedThrough) continue;
        // The lazy group: the shortest run without a line end after which the tail matches.
        for (size_t e = start;; ++e) {
            if (closesAt(e)) return s.substr(start, e - start);
            if (e >= n || isLineEnd(s[e])) {
                failedThrough = e;
                anyFailed = true;
                break;
            }
        }
    }
    return std::string();
}

} // namespace engine
