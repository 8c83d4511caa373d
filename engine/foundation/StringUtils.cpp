/*
 * Text helpers for ASCII case, percent decoding, printf formatting and UTF-8, followed by small
 * number and clock utilities. The UTF-8 functions share two steps: the lead byte announces a
 * length, and once that many bytes are known to be present, the sequence is checked for legality.
 * Filtering skips a byte when a check fails, while decoding stops and reports why. UTF8ToUTF32
 * wraps the decoder in a scratch buffer, so its caller sees a complete result or an untouched
 * string.
 */
#include "engine/foundation/StringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/time.h>

namespace engine {

namespace StringUtils {

namespace {

constexpr size_t kFormatBufferSize = 100 * 1024;

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char32_t kMaxLegalUTF32 = 0x10FFFF;
constexpr char32_t kSurrogateHighStart = 0xD800;
constexpr char32_t kSurrogateLowEnd = 0xDFFF;

// Returns 0 to 15, or -1 for a character that is no hex digit; percentDecoded relies on the sign
// to tell them apart.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string lowerCaseAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Decodes in a single pass, and decoded bytes are not scanned again: "%2541" becomes "%41", not
// "A". A '+' is copied as it is.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound is tested before the digits are read. In "%41%4" the first group gives 4 * 16
        // + 1 = 65, 'A'; the second lacks a digit, so "%4" is copied and the result is "A%4".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string format(const char* format, ...) {
    std::string ret;
    // The buffer is on the heap because 100 KiB is a lot to take from a thread's stack. If it
    // cannot be allocated, the result is an empty string.
    char* buf = static_cast<char*>(malloc(kFormatBufferSize));
    if (buf == nullptr) {
        return ret;
    }
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buf, kFormatBufferSize, format, args);
    va_end(args);
    // A negative count is a formatting error and leaves the result empty. The copy ends at the
    // first NUL, so a zero printed with %c cuts the text there.
    if (n >= 0) {
        ret = buf;
    }
    free(buf);
    return ret;
}

// Looks at the range of the byte and nothing else: a stray trailing byte (0x80 to 0xBF) also gives
// 1, and lengths 5 and 6 are possible. isLegalUTF8 rejects those cases.
int utf8SequenceLength(uint8_t leadByte) {
    if (leadByte < 0xC0) {
        return 1;
    }
    if (leadByte < 0xE0) {
        return 2;
    }
    if (leadByte < 0xF0) {
        return 3;
    }
    if (leadByte < 0xF8) {
        return 4;
    }
    if (leadByte < 0xFC) {
        return 5;
    }
    return 6;
}

namespace {

// Well-formedness of a sequence of `length` bytes known to be in range.
bool isLegalUTF8(const uint8_t* source, int length) {
    if (length < 1 || length > 4) {
        return false;
    }
    // Trailing bytes must be 0x80..0xBF.
    for (int i = length - 1; i >= 1; --i) {
        if (source[i] < 0x80 || source[i] > 0xBF) {
            return false;
        }
    }
    const uint8_t lead = source[0];
    if (length > 1) {
        const uint8_t second = source[1];
        switch (lead) {
            // Below 0xA0 the value would fit in two bytes, an overlong form.
            case 0xE0:
                if (second < 0xA0) {
                    return false;
                }
                break;
            // Above 0x9F the sequence would encode a surrogate, U+D800 to U+DFFF.
            case 0xED:
                if (second > 0x9F) {
                    return false;
                }
                break;
            // Below 0x90 the value would fit in three bytes.
            case 0xF0:
                if (second < 0x90) {
                    return false;
                }
                break;
            // Above 0x8F the value would pass U+10FFFF.
            case 0xF4:
                if (second > 0x8F) {
                    return false;
                }
                break;
            default: break;
        }
    }
    // 0x80 to 0xBF cannot start a sequence, and 0xC0 and 0xC1 could only start overlong ones: C1
    // 81 would spell U+0041.
    if (lead >= 0x80 && lead < 0xC2) {
        return false;
    }
    if (lead > 0xF4) {
        return false;
    }
    return true;
}

} // namespace

bool isWellFormedUTF8Sequence(const uint8_t* start, const uint8_t* end) {
    if (start >= end) {
        return false;
    }
    const int length = utf8SequenceLength(*start);
    // Must come before isLegalUTF8, which reads all the announced bytes without knowing where the
    // input ends.
    if (length > end - start) {
        return false;
    }
    return isLegalUTF8(start, length);
}

// The output is not cleared first. It must be a different string from the input, since appending
// could move the bytes being read.
void getValidUTF8String(const std::string& input, std::string& output) {
    const auto* p = reinterpret_cast<const uint8_t*>(input.data());
    const uint8_t* end = p + input.size();
    while (p < end) {
        if (isWellFormedUTF8Sequence(p, end)) {
            const int length = utf8SequenceLength(*p);
            output.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
            p += length;
        } else {
            // Moving one byte rather than the announced length saves valid text behind a broken
            // lead: in E2 41 the E2 is dropped and 'A' is kept.
            ++p;
        }
    }
}

ConversionResult decodeUTF8ToUTF32(const uint8_t** srcStart, const uint8_t* srcEnd, char32_t** dstStart,
                                   char32_t* dstEnd, bool strict) {
    ConversionResult result = conversionOK;
    const uint8_t* source = *srcStart;
    char32_t* target = *dstStart;
    while (source < srcEnd) {
        const int length = utf8SequenceLength(*source);
        // On this and the other early exits the source has not yet moved past the sequence, so the
        // caller gets back the position where the trouble starts.
        if (length > srcEnd - source) {
            result = sourceExhausted;
            break;
        }
        if (!isLegalUTF8(source, length)) {
            result = sourceIllegal;
            break;
        }
        // Each trailing byte adds six bits below the lead's own. E2 82 AC gives 2 << 12 | 2 << 6 |
        // 0x2C = 0x20AC.
        char32_t ch = 0;
        switch (length) {
            case 1: ch = source[0]; break;
            case 2: ch = (char32_t(source[0] & 0x1F) << 6) | (source[1] & 0x3F); break;
            case 3:
                ch = (char32_t(source[0] & 0x0F) << 12) | (char32_t(source[1] & 0x3F) << 6) | (source[2] & 0x3F);
                break;
            default:
                ch = (char32_t(source[0] & 0x07) << 18) | (char32_t(source[1] & 0x3F) << 12) |
                     (char32_t(source[2] & 0x3F) << 6) | (source[3] & 0x3F);
                break;
        }
        if (target >= dstEnd) {
            result = targetExhausted;
            break;
        }
        if (ch > kMaxLegalUTF32) {
            result = sourceIllegal;
            *target++ = kReplacementChar;
        } else if (ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd) {
            if (strict) {
                result = sourceIllegal;
                break;
            }
            *target++ = kReplacementChar;
        } else {
            *target++ = ch;
        }
        source += length;
    }
    *srcStart = source;
    *dstStart = target;
    return result;
}

bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32) {
    if (utf8.empty()) {
        outUtf32.clear();
        return true;
    }
    // One code point takes at least one byte, so the byte count is enough room and the decoder
    // cannot run out of output. The surplus is cut off after decoding.
    std::u32string work(utf8.size(), U'\0');
    const auto* src = reinterpret_cast<const uint8_t*>(utf8.data());
    const uint8_t* srcEnd = src + utf8.size();
    char32_t* dst = &work[0];
    char32_t* const dstBegin = dst;
    char32_t* dstEnd = dst + work.size();
    if (decodeUTF8ToUTF32(&src, srcEnd, &dst, dstEnd, true) != conversionOK) {
        return false;
    }
    work.resize(static_cast<size_t>(dst - dstBegin));
    outUtf32 = std::move(work);
    return true;
}

} // namespace StringUtils

namespace utils {

double atof(const char* str) {
    if (str == nullptr) {
        return 0.0;
    }
    constexpr size_t kMaxLength = 255;
    char buf[kMaxLength + 1];
    strncpy(buf, str, kMaxLength);
    // strncpy writes no terminator when the text fills the whole length, so it is set by hand;
    // longer text is cut at 255 characters.
    buf[kMaxLength] = '\0';

    char* dot = strchr(buf, '.');
    if (dot != nullptr) {
        // Drop the decimals after the seventh but keep whatever follows them (an exponent).
        char* digits = dot + 1;
        size_t run = 0;
        while (digits[run] >= '0' && digits[run] <= '9') {
            ++run;
        }
        // "3.1415926535e2" has a run of 10 digits; the tail "e2" moves to the eighth place and
        // leaves "3.1415926e2". The ranges can overlap, hence memmove, and the extra byte carries
        // the terminator along.
        if (run > 7) {
            memmove(digits + 7, digits + run, strlen(digits + run) + 1);
        }
    }
    return std::strtod(buf, nullptr);
}

// Follows the system clock, which can be set forwards or backwards, so a difference of two
// readings need not be the time elapsed.
double gettime() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1000000.0;
}

int nextPowerOfTwo(int x) {
    // Subtracting first keeps exact powers unchanged. The shifts then copy the highest set bit
    // into every lower place: 20 gives 19 (10011), then 31, then 32, while 16 gives 15 and returns
    // to 16.
    x = x - 1;
    x = x | (x >> 1);
    x = x | (x >> 2);
    x = x | (x >> 4);
    x = x | (x >> 8);
    x = x | (x >> 16);
    return x + 1;
}

} // namespace utils

} // namespace engine
