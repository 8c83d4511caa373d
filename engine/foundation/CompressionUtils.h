#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace engine {

// Decoders for compressed engine data. Every block handed back is allocated
// with malloc and freed by the caller with free().
class CompressionUtils {
public:
    // Largest output any inflation here produces; more fails cleanly, so a
    // decompression bomb cannot exhaust memory.
    static constexpr size_t kMaxInflatedLength = 256u * 1024u * 1024u;

    static bool isGZipBuffer(const unsigned char* buffer, ssize_t len);
    static bool isECZBuffer(const unsigned char* buffer, ssize_t len);

    // zlib or gzip stream (header detected); returns the inflated length, or
    // 0 with *out null on failure.
    static ssize_t inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out);
    static ssize_t inflateMemoryWithSizeHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                             ssize_t outLengthHint);

    // ECZ container; returns the uncompressed length, or -1 with *out null.
    // Enciphered content is deciphered in place, so `buffer` is changed.
    static ssize_t inflateECZBuffer(unsigned char* buffer, ssize_t len, unsigned char** out);

    // XORs enciphered ECZ content (words stored little-endian) with the key
    // stream; applying it twice gives the original bytes back.
    static void decipherECZContent(unsigned char* words, size_t wordCount);
};

} // namespace engine
