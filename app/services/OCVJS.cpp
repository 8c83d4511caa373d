/*
 * Turns native results into script text and hands it to the installed evaluation block. invokeCall
 * has formatCall build the call and passes the text to invokeEval, which runs the block last given
 * to initEval. The block is the only state that changes, and one mutex guards it. Ids are checked
 * and string values are quoted on the way, whereas text given straight to invokeEval goes through
 * unchanged.
 */
#include "app/services/OCVJS.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/StringUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using engine::platform::BridgeObject;
using engine::platform::ObjectRef;

// formatValue compares these by pointer, so their own text is never written. Static initialisers
// in other source files must not use them, since the order of initialisation between files is not
// fixed.
const ObjectRef OCVJSYes = BridgeObject::string("yes");
const ObjectRef OCVJSNo = BridgeObject::string("no");
const char* const kEvaluationFailureLine = "==========fail.==============";

namespace {
// The block may be replaced on the main thread while another thread reads it.
std::mutex g_blockMutex;

OCVJS::EvalBlock& evalBlock() {
    // Made on first use, so a block can be installed even during static initialisation. Callers
    // must hold g_blockMutex while they use the reference.
    static OCVJS::EvalBlock block;
    return block;
}

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '.';
}

// Letters, digits, '_', '$' and '.', after an optional leading '-': never
// more than a name or a number, so an id from a server cannot run as code.
bool isPlainToken(const std::string& id) {
    const size_t start = !id.empty() && id[0] == '-' ? 1 : 0;
    // Refuses both the empty text and a lone "-", where nothing follows the sign.
    if (start == id.size()) return false;
    for (size_t i = start; i < id.size(); ++i)
        if (!isTokenChar(id[i])) return false;
    return true;
}

// Length of the well-formed UTF-8 sequence at `i`, or 0; encoded UTF-16
// halves are not well formed.
size_t utf8SequenceLength(const std::string& s, size_t i) {
    const auto* start = reinterpret_cast<const uint8_t*>(s.data()) + i;
    const auto* end = reinterpret_cast<const uint8_t*>(s.data()) + s.size();
    // The whole sequence is checked before its length is taken from the first byte, so one cut off
    // by the end of the string gives 0 and not a length that runs past it.
    if (!engine::StringUtils::isWellFormedUTF8Sequence(start, end)) return 0;
    return static_cast<size_t>(engine::StringUtils::utf8SequenceLength(*start));
}
} // namespace

void OCVJS::initEval(const EvalBlock& block) {
    std::lock_guard<std::mutex> lock(g_blockMutex);
    evalBlock() = block;
}

void OCVJS::invokeEval(const std::string& text) {
    // The block is copied under the lock and called outside it. A block that itself calls initEval
    // would otherwise deadlock, and a slow one would hold up other threads.
    EvalBlock block;
    {
        std::lock_guard<std::mutex> lock(g_blockMutex);
        block = evalBlock();
    }
    if (block) block(text);
}

void OCVJS::invokeCall(const ObjectRef& callbackId, const CallbackValues& values) {
    std::string text;
    bool skip = false;
    if (formatCall(callbackId, values, &text, &skip)) {
        invokeEval(text);
    } else if (!skip) {
        // A skipped empty id stays silent; every other refusal is logged.
        engine::log("%s", kEvaluationFailureLine);
    }
}

bool OCVJS::formatCall(const ObjectRef& callbackId, const CallbackValues& values, std::string* text, bool* skip) {
    *skip = false;
    // A missing id leaves *skip false, so invokeCall logs it.
    if (!callbackId) return false;
    std::string id;
    switch (callbackId->kind()) {
        case BridgeObject::Kind::Number: id = formatNumber(callbackId->doubleValue()); break;
        case BridgeObject::Kind::String:
            if (callbackId->text().empty()) {
                *skip = true;
                return false;
            }
            if (!isPlainToken(callbackId->text())) return false;
            id = callbackId->text();
            break;
        default: return false;
    }
    // The id 7 with the values OCVJSYes and "ab" gives native.callback(7, true, 'ab').
    std::string joined;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) joined += ", ";
        joined += formatValue(values[i]);
    }
    *text = "native.callback(" + id + ", " + joined + ")";
    return true;
}

std::string OCVJS::formatValue(const ObjectRef& value) {
    // The two markers are string objects, so this test has to come before the switch, which would
    // write them as quoted text.
    if (value == OCVJSYes) return "true";
    if (value == OCVJSNo) return "false";
    if (!value) return "null";
    switch (value->kind()) {
        case BridgeObject::Kind::Number: return formatNumber(value->doubleValue());
        case BridgeObject::Kind::String:
        case BridgeObject::Kind::Error: return quote(value->text());
        default: return "null";
    }
}

std::string OCVJS::formatNumber(double value) {
    // printf would write "nan" and "inf", which are not the script's names for these values.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[40];
    // Whole numbers below 1e21 are written in full, as scripts print them: 3.0 gives "3". They
    // have at most 21 digits and a sign, so the buffer is large enough.
    if (value == std::floor(value) && std::fabs(value) < 1e21) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    // Tries more digits until the text reads back as the same double. For 1.25 the attempts are
    // "1", "1.2" and "1.25". Seventeen significant digits are enough for any double, so the last
    // attempt is exact.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

std::string OCVJS::quote(const std::string& utf8) {
    std::string out = "'";
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const size_t length = utf8SequenceLength(utf8, i);
        // One bad byte becomes one replacement character, and scanning goes on at the very next
        // byte, so valid text after it is kept.
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        // These bytes are U+2028 and U+2029, which older script engines treat as line ends inside
        // a string literal. The length test comes first, so the two later bytes are known to
        // exist.
        if (length == 3 && c == 0xE2 && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 || static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        } else if (c == '\\' || c == '\'') {
            // Without the backslash a quote in the text would end the literal early: it's becomes
            // 'it\'s'.
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            // Always two hex digits, so a tab becomes \x09 and a digit after it is not read as
            // part of the escape.
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out.append(utf8, i, length);
        }
        i += length;
    }
    return out + "'";
}

void OCVJSInvokeEval(const std::string& text) { OCVJS::invokeEval(text); }

void OCVJSInvokeCall(const ObjectRef& callbackId, const CallbackValues& values) {
    OCVJS::invokeCall(callbackId, values);
}
