// "DBDT" files, read in place and copied: whatever parses reads only inside
// its arrays when every mesh and timeline record is walked as the engine does,
// and, through a factory, every armature builds with the engine's slots (each
// display given a region of a texture, so their frame and mesh hooks run)
// and plays each animation.
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/parser/BinaryDataParser.h"
#include "engine/dragonbones/runtime/tests/support/DataDump.h"
#include "engine/dragonbones/runtime/tests/support/DataWalker.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"
#include "engine/dragonbones/tests/support/EngineFactory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(dragonBones::DragonBonesData* parsed) {
    if (parsed == nullptr) return;
    const std::string stray = dbtest::walkData(*parsed);
    if (!stray.empty()) {
        std::fprintf(stderr, "parsed data read out of bounds: %s\n", stray.c_str());
        std::abort();
    }
    dbtest::dumpData(*parsed);
    parsed->returnToPool();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* parser = dragonBones::BinaryDataParser::getInstance();
    // The copy path reads the caller's bytes: exactly `size` of them.
    std::unique_ptr<char[]> exact(new char[size]);
    if (size != 0) std::memcpy(exact.get(), data, size);
    check(parser->parseDragonBonesData(exact.get(), size));
    // The in-place path keeps the block.
    std::unique_ptr<char[]> kept(new char[size]);
    if (size != 0) std::memcpy(kept.get(), data, size);
    check(parser->parseDragonBonesData(std::move(exact), size));
    dbtest::EngineFactory factory;
    if (dragonBones::DragonBonesData* parsed = factory.parseDragonBonesData(std::move(kept), size, "fuzz")) {
        engine::middleware::Texture2D* texture = dbtest::makeTexture(16, 16);
        dbtest::giveEveryDisplayARegion(factory, *parsed, "fuzz", texture);
        dbtest::buildAndPlayEverything(factory, "fuzz");
        factory.clear(true);
        texture->release();
    }
    return 0;
}
