// Animations captured frame by frame: which frames exist when, and what a
// frame holds (bone matrices, 24-byte vertices, colour runs, segments with
// indices counted from their own first vertex).
#include "engine/spine/AttachmentVertices.h"
#include "engine/spine/SkeletonCache.h"
#include "engine/spine/tests/SpineFixtures.h"
#include "engine/spine/tests/SpineRenderFixture.h"

#include <cstring>
#include <vector>

using namespace spine;
using spinetest::skeletonJson;
using spinetest::withAnimations;

namespace {

// Captures animations into a SkeletonCache and checks which frames appear and what bytes they
// hold. A test first makes a cache over a freshly read skeleton, then asks for an animation's
// frame list by name, then advances it to a frame; until that last step the list is empty. The
// helpers read a captured frame's raw buffers back as indices, floats and colour bytes, at a
// stride of 24 bytes a vertex. The cache lives in the fixture, so later calls in a test see the
// frames, colours and resets that earlier ones left.
class CacheTest : public spinetest::SpineRenderTest {
protected:
    void TearDown() override {
        // The cache goes before the base fixture's teardown, because its skeleton still points at
        // the data the fixture read.
        cache.reset();
        SpineRenderTest::TearDown();
    }
    SkeletonCache* makeCache(const std::string& json) {
        cache.reset(new SkeletonCache());
        cache->initWithSkeleton(new Skeleton(read(withAnimations(json))), true);
        return cache.get();
    }
    // The first frame of "move".
    const SkeletonCache::CacheFrame& firstFrame() {
        // Asking for the list captures nothing; the advance below makes frame 0, without which
        // getFrame(0) would be null here. The reference returned belongs to the cache, so use it
        // only until the frames are reset.
        SkeletonCache::AnimationFrames* frames = cache->buildAnimationFrames("move");
        cache->advanceToFrame("move", 0);
        return *frames->getFrame(0);
    }
    static std::vector<uint16_t> indices(const SkeletonCache::CacheFrame& frame) {
        // The write position counts bytes and an index takes two of them.
        std::vector<uint16_t> out(frame.indices.getWritePos() / 2);
        std::memcpy(out.data(), frame.indices.getBuffer(), out.size() * 2);
        return out;
    }
    static float floatAt(const SkeletonCache::CacheFrame& frame, size_t vertex, size_t k) {
        float f;
        // Copied out rather than cast, since the buffer is plain bytes. Floats 0 and 1 are the
        // position, 2 and 3 the texture coordinates: vertex 4, k 0 is read at byte 96.
        std::memcpy(&f, frame.vertices.getBuffer() + vertex * 24 + k * 4, 4);
        return f;
    }
    static std::vector<uint8_t> colorBytes(const SkeletonCache::CacheFrame& frame, size_t vertex) {
        // Four floats, 16 bytes, come before the colours: four light bytes, then four dark ones.
        const uint8_t* bytes = frame.vertices.getBuffer() + vertex * 24 + 16;
        return std::vector<uint8_t>(bytes, bytes + 8);
    }

    spinetest::RefPtr<SkeletonCache> cache;
};

TEST_F(CacheTest, FramesAreCapturedLazilyAndAnotherAnimationIsFinishedFirst) {
    makeCache(skeletonJson(1));
    EXPECT_EQ(cache->buildAnimationFrames("nope"), nullptr);
    SkeletonCache::AnimationFrames* move = cache->buildAnimationFrames("move");
    ASSERT_NE(move, nullptr);
    // The same name gives the same list, so a pointer taken once sees the frames captured later.
    EXPECT_EQ(cache->buildAnimationFrames("move"), move);
    EXPECT_EQ(move->getFrameCount(), 0);

    cache->advanceToFrame("move", 0);
    EXPECT_EQ(move->getFrameCount(), 1);
    EXPECT_NEAR(move->getFrame(0)->bones[0].m[12], 2, 1e-3); // 120 per second, one step in
    // Asking again for a frame that exists captures nothing more.
    cache->advanceToFrame("move", 0);
    EXPECT_EQ(move->getFrameCount(), 1);
    cache->advanceToFrame("move", 3);
    ASSERT_EQ(move->getFrameCount(), 4);
    // Frame n is taken after n + 1 steps: four steps of 2 make 8.
    EXPECT_NEAR(move->getFrame(3)->bones[0].m[12], 8, 1e-3);
    // An index outside the captured frames gives null; it is not clamped to the nearest one.
    EXPECT_EQ(move->getFrame(4), nullptr);
    EXPECT_EQ(move->getFrame(-1), nullptr);
    EXPECT_FALSE(move->isComplete());

    // Building "spin" first captures "move" to its end; the step in which it
    // completes is its last frame.
    SkeletonCache::AnimationFrames* spin = cache->buildAnimationFrames("spin");
    cache->advanceToFrame("spin", 2);
    EXPECT_TRUE(move->isComplete());
    EXPECT_EQ(move->getFrameCount(), 30);
    // Thirty steps of 2 reach 60, so the last frame shows the end pose.
    EXPECT_NEAR(move->getFrame(29)->bones[0].m[12], 60, 1e-3);
    EXPECT_EQ(spin->getFrameCount(), 3);
    EXPECT_NEAR(spin->getFrame(2)->bones[0].m[12], 0, 1e-3); // "spin" starts from the setup pose
    // On a complete animation an advance with -1 adds no frame.
    cache->advanceToFrame("move", -1);
    EXPECT_EQ(move->getFrameCount(), 30);

    // A reset building animation starts again from its beginning.
    const engine::Mat4 firstSpin = spin->getFrame(0)->bones[0];
    // firstSpin is a copy of the matrix, so it can still be compared after the reset drops the
    // frame it came from.
    cache->resetAllAnimationFrames();
    EXPECT_EQ(move->getFrameCount(), 0);
    EXPECT_EQ(spin->getFrameCount(), 0);
    EXPECT_FALSE(move->isComplete());
    cache->advanceToFrame("spin", 0);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(spin->getFrame(0)->bones[0].m[k], firstSpin.m[k]) << k;
    cache->resetAnimationFrames("spin");
    EXPECT_EQ(spin->getFrameCount(), 0);
}

TEST_F(CacheTest, AnAnimationPastTheTimeLimitStopsAndIsNeverComplete) {
    makeCache(skeletonJson(1));
    SkeletonCache::AnimationFrames* frames = cache->buildAnimationFrames("long");
    // Without a frame number the cache captures until it stops by itself, here at the time limit.
    cache->advanceToFrame("long");
    EXPECT_FALSE(frames->isComplete());
    EXPECT_GT(frames->totalTime, SkeletonCache::CacheTimeLimit);
    // At sixty steps a second, 7200 frames are 120 seconds; the narrow band leaves room for
    // rounding and for the step that passes the limit.
    EXPECT_GE(frames->getFrameCount(), 7200);
    EXPECT_LE(frames->getFrameCount(), 7202);
    const int count = frames->getFrameCount();
    // A later request does not take the stopped animation up again.
    cache->advanceToFrame("long", count + 10);
    EXPECT_EQ(frames->getFrameCount(), count);
}

TEST_F(CacheTest, AFrameHoldsSegmentsColourRunsAndRelativeIndices) {
    // Slots 0, 1 normal on page a; 2 additive; 3 on page b; 4 on page a.
    // Slot 1 is half-transparent red, slot 4 has a dark colour.
    std::string json = skeletonJson(5);
    spinetest::addToSlot(json, "a1", R"("color": "ff000080")");
    spinetest::addToSlot(json, "a4", R"("dark": "402010")");
    makeCache(json);
    const SkeletonCache::CacheFrame& frame = firstFrame();

    ASSERT_EQ(frame.getBoneCount(), 1u);
    EXPECT_EQ(frame.vertices.getWritePos(), 5u * 4 * 24);
    struct Segment {
        int32_t indexCount, vertexFloatCount, blendMode;
        engine::middleware::Texture2D* texture;
    };
    // Slots 0 and 1 share page and blend mode, so they merge: 2 quads, 12 indices, 8 vertices of 6
    // floats. Slot 4 is on page a again but cannot join the first segment, as it must be drawn
    // after slots 2 and 3.
    const Segment segments[] = {{12, 48, 0, pageA->texture},
                                {6, 24, 1, pageA->texture},
                                {6, 24, 0, pageB->texture},
                                {6, 24, 0, pageA->texture}};
    ASSERT_EQ(frame.segments.size(), 4u);
    for (size_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(frame.segments[s]->indexCount, segments[s].indexCount);
        EXPECT_EQ(frame.segments[s]->vertexFloatCount, segments[s].vertexFloatCount);
        EXPECT_EQ(frame.segments[s]->blendMode, segments[s].blendMode);
        EXPECT_EQ(frame.segments[s]->getTexture(), segments[s].texture);
    }
    // The second slot of a segment counts on from the first one's vertices.
    EXPECT_EQ(indices(frame), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 0, 1, 2,
                                                     2, 3, 0, 0, 1, 2, 2, 3, 0, 0, 1, 2, 2, 3, 0}));
    EXPECT_NEAR(floatAt(frame, 4, 0), 10 - 2 + 2, 1e-4); // slot 1's first corner, the root moved by 2

    // A run starts where the colours change; its end is counted in floats.
    ASSERT_EQ(frame.colorRuns.size(), 4u);
    // A slot is 4 vertices of 6 floats, 24 in all. Runs ignore segment borders: slots 0 and 1
    // share a segment but differ in colour, giving ends 24 and 48, while slots 2 and 3 are in two
    // segments but both white, giving one run to 96.
    const int32_t ends[] = {24, 48, 96, 120};
    for (size_t r = 0; r < 4; ++r) EXPECT_EQ(frame.colorRuns[r].endOffset, ends[r]) << r;
    EXPECT_FLOAT_EQ(frame.colorRuns[1].light.g, 0);
    // Run colours are floats on a scale of 0 to 255: hex 80 is 128, and the dark hex 40 below is
    // 64.
    EXPECT_NEAR(frame.colorRuns[1].light.a, 128, 1e-3);
    EXPECT_NEAR(frame.colorRuns[3].dark.r, 64, 1e-3);
    EXPECT_EQ(colorBytes(frame, 0), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0}));
    EXPECT_EQ(colorBytes(frame, 4), (std::vector<uint8_t>{255, 0, 0, 128, 0, 0, 0, 0}));
    EXPECT_EQ(colorBytes(frame, 19), (std::vector<uint8_t>{255, 255, 255, 255, 64, 32, 16, 0}));
    // Texture coordinates come from the template.
    auto* region = static_cast<RegionAttachment*>(cache->getSkeleton()->getSlots()[0]->getAttachment());
    const TriangleSet& triangles = *static_cast<AttachmentVertices*>(region->getRendererObject())->triangles;
    for (size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(floatAt(frame, v, 2), triangles.vertices[v].u) << v;
        EXPECT_EQ(floatAt(frame, v, 3), triangles.vertices[v].v) << v;
    }
}

TEST_F(CacheTest, TransparentSkeletonsAndUntexturedPagesLeaveNothing) {
    withoutPageB = true;
    makeCache(skeletonJson(4));
    cache->getSkeleton()->getColor().a = 0;
    const SkeletonCache::CacheFrame& empty = firstFrame();
    // The frame itself exists, but a fully transparent skeleton leaves not even bones in it.
    EXPECT_EQ(empty.getBoneCount(), 0u);
    EXPECT_TRUE(empty.segments.empty() && empty.colorRuns.empty());
    EXPECT_EQ(empty.vertices.getWritePos(), 0u);

    cache->getSkeleton()->getColor().a = 1;
    // Frame 0 is already captured and would be handed back empty, so the changed alpha shows only
    // after a reset.
    cache->resetAllAnimationFrames();
    const SkeletonCache::CacheFrame& frame = firstFrame();
    // Slots 0 and 1 merge and the additive slot 2 stands alone; slot 3 adds neither a segment nor
    // vertices, leaving three quads.
    ASSERT_EQ(frame.segments.size(), 2u); // slot 3's page has no texture
    EXPECT_EQ(frame.vertices.getWritePos(), 3u * 4 * 24);
}

TEST_F(CacheTest, ASegmentEndsBeforeItsIndicesWouldPass65535Vertices) {
    // Two meshes of 40,000 vertices on one page and blend mode.
    std::string vertices, uvs;
    // The points form a grid of 200 by 200. There are as many vertex numbers as uv numbers, which
    // the Spine format reads as a mesh without bone weights.
    for (int v = 0; v < 40000; ++v) {
        vertices += std::string(v ? "," : "") + std::to_string(v % 200) + "," + std::to_string(v / 200);
        uvs += std::string(v ? "," : "") + "0.5,0.5";
    }
    const std::string mesh = R"({"type": "mesh", "path": "red", "uvs": [)" + uvs + R"(], "triangles": [0, 1, 39999],
                                 "vertices": [)" +
                             vertices + R"(], "hull": 3})";
    makeCache(skeletonJson(
        0, R"({"name": "m0", "bone": "root", "attachment": "m"}, {"name": "m1", "bone": "root", "attachment": "m"})",
        R"("m0": {"m": )" + mesh + R"(}, "m1": {"m": )" + mesh + "}"));
    const SkeletonCache::CacheFrame& frame = firstFrame();
    ASSERT_EQ(frame.segments.size(), 2u);
    EXPECT_EQ(frame.segments[0]->vertexFloatCount, 40000 * 6);
    EXPECT_EQ(frame.segments[1]->vertexFloatCount, 40000 * 6);
    // In one segment the second mesh would need index 79999, which 16 bits would wrap to 14463.
    // Split, both count from 0 and reach 39999.
    EXPECT_EQ(indices(frame), (std::vector<uint16_t>{0, 1, 39999, 0, 1, 39999}));
}

} // namespace
