// Atlas JSON: whatever it holds fills one record or none, and the record's
// regions can be listed.
#include "engine/dragonbones/runtime/parser/ObjectDataParser.h"
#include "engine/dragonbones/runtime/tests/support/DataDump.h"
#include "engine/dragonbones/runtime/tests/support/PlainFactory.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> exact(new char[size]);
    if (size != 0) std::memcpy(exact.get(), data, size);
    auto* atlas = dragonBones::BaseObject::borrowObject<dbtest::PlainTextureAtlasData>();
    if (dragonBones::ObjectDataParser::getInstance()->parseTextureAtlasData(exact.get(), size, *atlas)) {
        dbtest::dumpAtlas(*atlas);
    }
    atlas->returnToPool();
    return 0;
}
