#include "engine/renderer/core/ShaderSource.h"

#include "engine/foundation/Log.h"

#include <climits>
#include <cstring>
#include <set>
#include <utility>

namespace engine {
namespace renderer {

namespace {

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isIntegerValue(const Value& v) {
    return v.getType() == Value::Type::INTEGER || v.getType() == Value::Type::UNSIGNED;
}

// Builds the result in one pass over the old text. The search resumes behind each match, so an
// inserted value is not searched again, even if it contains `from`.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    std::string out;
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    // Each match moves `start` past 0, because `from` is not empty; 0 therefore means nothing was
    // found.
    if (start == 0) return;
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

// A cursor over the text that matches the loop header piece by piece.
class Scanner {
public:
    Scanner(const std::string& text, size_t pos) : _text(text), _pos(pos) {}

    // The cursor moves only on a match. Near the end of the text compare() sees fewer than n
    // characters, which counts as a mismatch.
    bool literal(const char* s) {
        const size_t n = std::strlen(s);
        if (_text.compare(_pos, n, s) != 0) return false;
        _pos += n;
        return true;
    }
    void spaces() {
        while (_pos < _text.size() && isSpace(_text[_pos])) ++_pos;
    }
    // One or more characters of the class; false when there is none.
    template <typename Pred>
    bool run(Pred pred, std::string* out) {
        const size_t start = _pos;
        while (_pos < _text.size() && pred(_text[_pos])) ++_pos;
        out->assign(_text, start, _pos - start);
        return _pos > start;
    }
    size_t pos() const { return _pos; }

private:
    const std::string& _text;
    size_t _pos;
};

// Digits read as an int, saturating at INT_MAX.
int saturatingInt(const std::string& digits) {
    long long value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Leaving at the first value above INT_MAX also keeps the long long from overflowing,
        // however many digits follow: "99999999999" gives INT_MAX.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

struct Loop {
    size_t end = 0; // one past "#pragma endFor"
    std::string variable;
    int begin = 0;
    int finish = 0;
    std::string body;
};

const char kFor[] = "#pragma for ";
const char kEndFor[] = "#pragma endFor";

// The loop whose "#pragma for" starts at `at`, when the header and a closing
// "#pragma endFor" are there.
bool matchLoop(const std::string& text, size_t at, Loop* loop) {
    Scanner s(text, at);
    std::string begin, end;
    // Spacing must be exact up to the bracket; extra white space is accepted only inside it.
    // Bounds are plain digits, so a minus sign or a name makes the header fail.
    if (!s.literal(kFor) || !s.run(isWordChar, &loop->variable) || !s.literal(" in range(")) return false;
    s.spaces();
    if (!s.run(isDigit, &begin)) return false;
    s.spaces();
    if (!s.literal(",")) return false;
    s.spaces();
    if (!s.run(isDigit, &end)) return false;
    s.spaces();
    if (!s.literal(")")) return false;
    // The body holds at least one character.
    const size_t bodyStart = s.pos();
    if (bodyStart >= text.size()) return false;
    const size_t close = text.find(kEndFor, bodyStart + 1);
    if (close == std::string::npos) return false;
    loop->body.assign(text, bodyStart, close - bodyStart);
    // sizeof counts the terminating zero of the array, hence the - 1.
    loop->end = close + sizeof(kEndFor) - 1;
    loop->begin = saturatingInt(begin);
    loop->finish = saturatingInt(end);
    return true;
}

// The body once per value; false when that would pass the size cap.
bool unroll(const Loop& loop, std::string* out) {
    // The body cut around its "{VAR}" marks, so each copy is a join.
    const std::string mark = "{" + loop.variable + "}";
    // For variable i, the body "a{i}b{i}" is cut into "a", "b" and "". The number goes between
    // neighbours, so the value 2 gives "a2b2". A body without marks is a single piece and is
    // repeated as it is.
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at = loop.body.find(mark); at != std::string::npos; at = loop.body.find(mark, start)) {
        pieces.emplace_back(loop.body, start, at - start);
        start = at + mark.size();
    }
    pieces.emplace_back(loop.body, start, std::string::npos);

    for (long long v = loop.begin; v < loop.finish; ++v) {
        const std::string number = std::to_string(v);
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) *out += number;
            *out += pieces[i];
        }
        // Checked after each copy. A body is never empty, so each copy adds at least one byte and
        // even range(0, 2000000000) stops soon after the cap.
        if (out->size() > kMaxUnrolledLoopBytes) return false;
    }
    // A range whose begin is not below its end also arrives here, with nothing written, so the
    // loop disappears from the text.
    return true;
}

} // namespace

std::string definesBlock(const DefineMaps& maps) {
    std::string block;
    std::set<std::string> written;
    for (auto map = maps.rbegin(); map != maps.rend(); ++map) {
        if (*map == nullptr) continue;
        for (const auto& entry : **map) {
            // The first map visited has the highest priority. With N = 2 in the first map and N =
            // 5 in the last, only "#define N 5" is written.
            if (!written.insert(entry.first).second) continue;
            const Value& v = entry.second;
            const std::string value =
                v.getType() == Value::Type::BOOLEAN ? (v.asBool() ? "1" : "0") : std::to_string(v.asUnsignedInt());
            block += "#define " + entry.first + " " + value + "\n";
        }
    }
    block += "\n";
    return block;
}

std::string substituteIntegerDefines(const std::string& source, const DefineMaps& maps) {
    std::map<std::string, std::string> integers;
    for (auto map = maps.rbegin(); map != maps.rend(); ++map) {
        if (*map == nullptr) continue;
        for (const auto& entry : **map) {
            // emplace() does not overwrite, so the integer from the later map stays.
            if (isIntegerValue(entry.second)) integers.emplace(entry.first, entry.second.asString());
        }
    }
    std::string text = source;
    // Each name works on the result of the one before. The sorted order of std::map therefore
    // matters when one name is contained in another, and an unordered container could change the
    // output.
    for (const auto& entry : integers) replaceAll(text, entry.first, entry.second);
    return text;
}

std::string unrollLoops(const std::string& source) {
    std::string out;
    size_t copied = 0;
    size_t at = source.find(kFor);
    while (at != std::string::npos) {
        Loop loop;
        if (!matchLoop(source, at, &loop)) {
            // `copied` stays where it is, so the unmatched text is carried over with the next
            // copy.
            at = source.find(kFor, at + 1);
            continue;
        }
        out.append(source, copied, at - copied);
        if (loop.begin < 0 || loop.finish < 0)
            engine::log("E/renderer (139): Unroll For Loops Error: begin and end of range must be an int num.");
        std::string unrolled;
        if (unroll(loop, &unrolled)) {
            out += unrolled;
        } else {
            engine::log("E/renderer: Unroll For Loops Error: the loop over %s in range(%d, %d) unrolls to more than "
                        "%zu bytes; it is left out.",
                        loop.variable.c_str(), loop.begin, loop.finish, kMaxUnrolledLoopBytes);
        }
        copied = loop.end;
        // The search goes on in the original text, so marks produced by unrolling are not expanded
        // again.
        at = source.find(kFor, loop.end);
    }
    if (copied == 0) return source;
    out.append(source, copied, std::string::npos);
    return out;
}

} // namespace renderer
} // namespace engine
