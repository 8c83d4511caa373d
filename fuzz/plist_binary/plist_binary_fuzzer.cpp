// Binary property lists; the signature is supplied so every input reaches the reader.
#include "engine/host/PropertyList.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(8 + size);
    memcpy(bytes.data(), "bplist00", 8);
    if (size) memcpy(bytes.data() + 8, data, size);
    engine::Value root;
    if (!engine::plist::parse(bytes.data(), bytes.size(), &root)) return 0;
    std::string xml;
    engine::plist::toXml(root, &xml);
    return 0;
}
