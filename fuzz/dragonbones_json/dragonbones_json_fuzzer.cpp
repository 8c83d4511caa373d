// Skeleton JSON through the factory: whatever parses reads only inside its
// arrays when every mesh and timeline record is walked as the engine does,
// and every armature builds with the engine's slots (each display given a
// region of a texture, so their frame and mesh hooks run) and plays each
// animation.
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/tests/support/DataDump.h"
#include "engine/dragonbones/runtime/tests/support/DataWalker.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"
#include "engine/dragonbones/tests/support/EngineFactory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dbtest::EngineFactory factory;
    std::unique_ptr<char[]> bytes(new char[size]);
    if (size != 0) std::memcpy(bytes.get(), data, size);
    dragonBones::DragonBonesData* parsed = factory.parseDragonBonesData(std::move(bytes), size, "fuzz");
    if (parsed == nullptr) return 0;
    const std::string stray = dbtest::walkData(*parsed);
    if (!stray.empty()) {
        std::fprintf(stderr, "parsed data read out of bounds: %s\n", stray.c_str());
        std::abort();
    }
    dbtest::dumpData(*parsed);
    engine::middleware::Texture2D* texture = dbtest::makeTexture(16, 16);
    dbtest::giveEveryDisplayARegion(factory, *parsed, "fuzz", texture);
    dbtest::buildAndPlayEverything(factory, "fuzz");
    factory.clear(true);
    texture->release();
    return 0;
}
