#pragma once

// A tiny hand-made skeleton over a one-page atlas: a region, a mesh of six
// vertices and a bounding box, and textures the tests hand to the loaders.
#include "engine/foundation/Ref.h"
#include "engine/middleware/Texture2D.h"
#include "engine/spine/runtime/spine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace spinetest {

extern const char* const kTinyAtlas;
extern const char* const kTinySkeleton;

class CountingExtension;
// Whether the runtime allocation at p is still alive.
bool isLive(const CountingExtension& extension, void* p);

// Holds one reference of an engine object.
struct Releaser {
    void operator()(engine::Ref* ref) const { ref->release(); }
};
template <typename T>
using RefPtr = std::unique_ptr<T, Releaser>;

spine::Atlas* makeAtlas(const std::string& text, spine::TextureLoader* loader);

// A middleware texture of that size and script-side index, recording the
// parameters the loader asks for.
struct TestTexture {
    TestTexture(int wide, int high, int index);
    ~TestTexture();
    engine::middleware::Texture2D* texture;
    std::vector<std::vector<uint32_t>> params; // index, min, mag, wrap S, wrap T
};

} // namespace spinetest
