/*
 * Support code for tests: it counts live runtime objects, loads fixture files, runs the JSON and
 * binary parsers into self-returning handles, and assembles binary input by hand.
 */
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"

#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"
#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace dbtest {

std::size_t objectsInUse() {
    std::size_t count = 0;
    for (const dragonBones::BaseObject* object : dragonBones::BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(DB_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

DataHandle parseJson(const std::string& text, float scale) {
    return DataHandle(
        dragonBones::ObjectDataParser::getInstance()->parseDragonBonesData(text.data(), text.size(), scale));
}

DataHandle parseBinary(const std::string& bytes, float scale) {
    return DataHandle(
        dragonBones::BinaryDataParser::getInstance()->parseDragonBonesData(bytes.data(), bytes.size(), scale));
}

std::string makeBinary(const std::string& header, const std::string& body) {
    std::string padded = header;
    while (padded.size() % 4 != 0) padded += ' ';
    std::string bytes = "DBDT";
    // The explicit length is needed because the literal begins with a zero byte and would
    // otherwise give an empty string.
    bytes += std::string("\0\0\0\1", 4);
    // The stored length includes the padding, so a 13-byte header is written as 16. Its bytes are
    // in the machine's own order.
    const uint32_t length = uint32_t(padded.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    return bytes + padded + body;
}

} // namespace dbtest
