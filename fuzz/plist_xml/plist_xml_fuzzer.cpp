// XML property lists; what parses is written back out and parsed again.
#include "engine/host/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Value root;
    if (!engine::plist::parse(data, size, &root)) return 0;
    std::string xml;
    if (engine::plist::toXml(root, &xml)) {
        engine::Value again;
        engine::plist::parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size(), &again);
    }
    return 0;
}
