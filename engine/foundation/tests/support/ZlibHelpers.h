/*
 * Compresses test data with zlib in memory, either from a whole buffer in a single call or as a
 * long run of zeros fed through in pieces.
 */
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace testing_zlib {

// windowBits 15 gives a zlib stream, 31 a gzip stream.
inline std::vector<unsigned char> deflateBytes(const void* data, size_t len, int windowBits) {
    z_stream s;
    memset(&s, 0, sizeof(s));
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for the settings just chosen, so one deflate call
    // with Z_FINISH can take all the input and end the stream; it has to come after deflateInit2.
    std::vector<unsigned char> out(deflateBound(&s, len) + 32);
    s.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    s.avail_in = static_cast<uInt>(len);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline std::vector<unsigned char> zlibBytes(const std::string& s) { return deflateBytes(s.data(), s.size(), 15); }
inline std::vector<unsigned char> gzipBytes(const std::string& s) { return deflateBytes(s.data(), s.size(), 31); }

// A stream of `count` zero bytes, compressed without holding them all.
inline std::vector<unsigned char> zerosStream(size_t count, int windowBits) {
    z_stream s;
    memset(&s, 0, sizeof(s));
    deflateInit2(&s, 1, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> out;
    unsigned char chunk[1 << 16];
    size_t left = count;
    int flush = Z_NO_FLUSH;
    do {
        const size_t take = left < zeros.size() ? left : zeros.size();
        s.next_in = zeros.data();
        s.avail_in = static_cast<uInt>(take);
        left -= take;
        // The last piece must carry Z_FINISH to close the stream. A count of 2.5 MiB goes in as 1,
        // 1 and 0.5 MiB, the third with Z_FINISH; a count of 0 makes one empty pass and still ends
        // properly.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            s.next_out = chunk;
            s.avail_out = sizeof(chunk);
            deflate(&s, flush);
            out.insert(out.end(), chunk, chunk + (sizeof(chunk) - s.avail_out));
        } while (s.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&s);
    return out;
}

} // namespace testing_zlib
