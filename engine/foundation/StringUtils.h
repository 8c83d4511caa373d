#pragma once

#include <cstdint>
#include <string>

namespace engine {

namespace StringUtils {

// printf-style formatting into a string; text beyond 102399 characters is cut.
std::string format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// %XX sequences decoded to their bytes; a '%' without two hex digits after
// it stays as it is.
std::string percentDecoded(const std::string& text);

// The text with ASCII letters lower-cased; other bytes, UTF-8 included, stay.
std::string lowerCaseAscii(std::string text);

enum ConversionResult : int {
    conversionOK = 0,
    sourceExhausted = 1, // the input ends inside a sequence
    targetExhausted = 2, // no room left in the output
    sourceIllegal = 3,   // an ill-formed sequence
};

// Appends every well-formed UTF-8 sequence of the input to the output, skipping stray bytes one by one.
void getValidUTF8String(const std::string& input, std::string& output);

// Converts UTF-8 text to code points; on failure the output is left unchanged.
bool UTF8ToUTF32(const std::string& utf8, std::u32string& outUtf32);

// Whether the sequence that starts at `start` is complete before `end` and well formed.
bool isWellFormedUTF8Sequence(const uint8_t* start, const uint8_t* end);

// Sequence length announced by a lead byte (1 to 6).
int utf8SequenceLength(uint8_t leadByte);

// Decodes [*srcStart, srcEnd) into [*dstStart, dstEnd); both positions are advanced to where decoding
// stopped. Lenient mode writes U+FFFD for surrogates instead of stopping.
ConversionResult decodeUTF8ToUTF32(const uint8_t** srcStart, const uint8_t* srcEnd, char32_t** dstStart,
                                   char32_t* dstEnd, bool strict);

} // namespace StringUtils

namespace utils {

// Text to double keeping at most seven digits after the decimal point; 0 for a null text.
double atof(const char* str);

// Wall-clock seconds since the epoch, microsecond resolution.
double gettime();

// Smallest power of two not below x (0 gives 0).
int nextPowerOfTwo(int x);

} // namespace utils

} // namespace engine
