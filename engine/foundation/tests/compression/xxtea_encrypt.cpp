// Makes encrypted script files: xxtea_encrypt [-z] KEY INPUT OUTPUT
// With -z the input is gzip-compressed before it is encrypted.

#include "engine/foundation/tests/support/XxteaEncryptor.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static bool gzipBytes(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
    z_stream s;
    memset(&s, 0, sizeof(s));
    if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&s, in.size()) + 32);
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int err = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return err == Z_STREAM_END;
}

int main(int argc, char** argv) {
    int arg = 1;
    bool gzip = false;
    if (arg < argc && strcmp(argv[arg], "-z") == 0) {
        gzip = true;
        ++arg;
    }
    if (argc - arg != 3) {
        fprintf(stderr, "usage: %s [-z] KEY INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    const std::string key = argv[arg];
    std::ifstream in(argv[arg + 1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", argv[arg + 1]);
        return 1;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (gzip) {
        std::vector<unsigned char> packed;
        if (!gzipBytes(data, packed)) {
            fprintf(stderr, "gzip failed\n");
            return 1;
        }
        data.swap(packed);
    }
    const std::vector<unsigned char> out = testing_xxtea::encrypt(data.data(), data.size(), key.data(), key.size());
    std::ofstream file(argv[arg + 2], std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
        fprintf(stderr, "cannot write %s\n", argv[arg + 2]);
        return 1;
    }
    return 0;
}
