/*
 * Unpacks compressed buffers into memory obtained with malloc, which the caller frees. Streams
 * without a stated length go through zlib in steps, with the output growing by doubling up to
 * kMaxInflatedLength. ECZ buffers carry a 16-byte header with the output length, so they are
 * checked first and unpacked in one call; the 'p' kind is deciphered in place before that. The two
 * paths report failure differently, 0 for plain streams and -1 for ECZ, and both then leave *out
 * null.
 */
#include "engine/foundation/CompressionUtils.h"

#include "engine/foundation/Xxtea.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {

namespace {

constexpr ssize_t kDefaultSizeHint = 256 * 1024;
// deflate cannot expand data by more than this factor.
constexpr uint64_t kMaxDeflateRatio = 1032;

constexpr size_t kKeyStreamWords = 1024;
// The first 512 words are enciphered without gaps, after that every 64th word.
constexpr size_t kFullyEnciphered = 512;
constexpr size_t kEncipherStride = 64;

// Key words of enciphered ECZ content; nothing sets them, so they keep these.
constexpr uint32_t kEczKey[4] = {0, 0, 0, 0};

uint32_t s_keyStream[kKeyStreamWords];
std::once_flag s_keyStreamOnce;

void buildKeyStream() {
    for (size_t i = 0; i < kKeyStreamWords; ++i) s_keyStream[i] = static_cast<uint32_t>(i);
    xxteaEncipherWords(s_keyStream, kKeyStreamWords, kEczKey);
}

inline uint32_t loadLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void storeLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Goes through single bytes, so the data needs no alignment and the result is the same on any byte
// order; a second call with the same key undoes the first.
inline void xorWord(unsigned char* words, size_t index, uint32_t key) {
    unsigned char* p = words + index * 4;
    storeLE32(p, loadLE32(p) ^ key);
}

inline uint32_t loadBE16(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

inline uint32_t loadBE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

} // namespace

bool CompressionUtils::isGZipBuffer(const unsigned char* buffer, ssize_t len) {
    return buffer && len >= 2 && buffer[0] == 0x1F && buffer[1] == 0x8B;
}

bool CompressionUtils::isECZBuffer(const unsigned char* buffer, ssize_t len) {
    return buffer && len >= 16 && buffer[0] == 'C' && buffer[1] == 'C' && buffer[2] == 'Z' &&
           (buffer[3] == '!' || buffer[3] == 'p');
}

ssize_t CompressionUtils::inflateMemory(const unsigned char* in, ssize_t inLength, unsigned char** out) {
    return inflateMemoryWithSizeHint(in, inLength, out, kDefaultSizeHint);
}

ssize_t CompressionUtils::inflateMemoryWithSizeHint(const unsigned char* in, ssize_t inLength, unsigned char** out,
                                                    ssize_t outLengthHint) {
    *out = nullptr;
    if (!in || inLength <= 0) return 0;

    size_t size = static_cast<size_t>(std::max<ssize_t>(outLengthHint, 1));
    size = std::min(size, kMaxInflatedLength);
    unsigned char* buffer = static_cast<unsigned char*>(malloc(size));
    if (!buffer) return 0;

    z_stream stream;
    memset(&stream, 0, sizeof(stream));
    // 15 is the largest window; adding 32 lets zlib tell zlib and gzip headers apart by itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        free(buffer);
        return 0;
    }

    const unsigned char* nextIn = in;
    size_t remaining = static_cast<size_t>(inLength);
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(size);
    bool ok = false;
    for (;;) {
        if (stream.avail_in == 0 && remaining > 0) {
            const size_t chunk = std::min<size_t>(remaining, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(nextIn);
            stream.avail_in = static_cast<uInt>(chunk);
            nextIn += chunk;
            remaining -= chunk;
        }
        // Truncated input ends the loop too: with nothing left to read, inflate makes no progress
        // and returns Z_BUF_ERROR.
        const int err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Need-dictionary, data, memory, stream and no-progress errors all fail.
        if (err != Z_OK) break;
        if (stream.avail_out == 0) {
            if (size >= kMaxInflatedLength) break;
            const size_t newSize = std::min(size * 2, kMaxInflatedLength);
            unsigned char* grown = static_cast<unsigned char*>(realloc(buffer, newSize));
            if (!grown) break;
            buffer = grown;
            // realloc may have moved the block, so the write position is computed anew; the first
            // `size` bytes are already filled.
            stream.next_out = buffer + size;
            stream.avail_out = static_cast<uInt>(newSize - size);
            size = newSize;
        }
    }

    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (!ok) {
        free(buffer);
        return 0;
    }
    *out = buffer;
    // Can be 0 on success as well, when the stream holds no data; *out is then non-null and must
    // be freed.
    return static_cast<ssize_t>(produced);
}

void CompressionUtils::decipherECZContent(unsigned char* words, size_t wordCount) {
    // Images decode on worker threads, so two may get here first together.
    std::call_once(s_keyStreamOnce, buildKeyStream);

    size_t k = 0;
    const size_t head = std::min(wordCount, kFullyEnciphered);
    for (size_t i = 0; i < head; ++i) {
        xorWord(words, i, s_keyStream[k]);
        if (++k >= kKeyStreamWords) k = 0;
    }
    // k runs on from the loop above: word 512 takes key word 512, word 576 takes 513, and at word
    // 33280 it is back at 0.
    for (size_t i = kFullyEnciphered; i < wordCount; i += kEncipherStride) {
        xorWord(words, i, s_keyStream[k]);
        if (++k >= kKeyStreamWords) k = 0;
    }
}

ssize_t CompressionUtils::inflateECZBuffer(unsigned char* buffer, ssize_t len, unsigned char** out) {
    *out = nullptr;
    if (!buffer || len < 16) return -1;
    if (buffer[0] != 'C' || buffer[1] != 'C' || buffer[2] != 'Z') return -1;

    const uint32_t compressionType = loadBE16(buffer + 4);
    const uint32_t version = loadBE16(buffer + 6);
    if (buffer[3] == '!') {
        if (version > 2 || compressionType != 0) return -1;
    } else if (buffer[3] == 'p') {
        if (version != 0 || compressionType != 0) return -1;
        // The length field at offset 12 is enciphered too, so this must come before it is read. Up
        // to 3 trailing bytes stay as they are. The caller's buffer is changed, and a second pass
        // over it would encipher it again.
        decipherECZContent(buffer + 12, static_cast<size_t>(len - 12) / 4);
    } else {
        return -1;
    }

    const uint32_t declared = loadBE32(buffer + 12);
    // Kept in 64 bits because the check below multiplies it by the ratio; 100 compressed bytes,
    // for example, allow a declared length of up to 103200.
    const uint64_t compressedLength = static_cast<uint64_t>(len - 16);
    // A length zlib could never produce from this input, or past the cap, is refused
    // before anything is allocated.
    if (declared > kMaxInflatedLength || declared > compressedLength * kMaxDeflateRatio) return -1;

    // At least 1 byte, since malloc(0) may return null and empty content would look like a
    // failure.
    unsigned char* block = static_cast<unsigned char*>(malloc(declared > 0 ? declared : 1));
    if (!block) return -1;
    // Goes in as the room in block and comes back as the bytes written; fewer than declared is a
    // failure.
    uLongf produced = declared;
    const int err = uncompress(block, &produced, buffer + 16, static_cast<uLong>(compressedLength));
    if (err != Z_OK || produced != declared) {
        free(block);
        return -1;
    }
    *out = block;
    return static_cast<ssize_t>(declared);
}

} // namespace engine
