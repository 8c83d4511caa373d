// A services file (--services FILE) as a user may write it: it loads or is
// refused with a message, and what the providers read of a loaded file
// answers without crashing.
#include "app/providers/ServiceProviders.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using providers::ServiceProviders;

namespace {

const std::string& file() {
    static const std::string path = [] {
        char pattern[] = "/tmp/services-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = file();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
    std::string error;
    if (ServiceProviders::load(path, &error)) {
        for (const char* provider : {"apple", "facebook", "line", "store", "attribution"}) {
            const rapidjson::Value* section = ServiceProviders::section(provider);
            if (section != nullptr && !section->IsObject()) std::abort();
            ServiceProviders::text(provider, "token");
            ServiceProviders::flag(provider, "wait");
            ServiceProviders::file(provider, "receipt");
        }
    } else if (error.empty()) {
        std::abort();
    }
    ServiceProviders::reset();
    return 0;
}
