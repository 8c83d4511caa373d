// The level table: growth, first-match removal, and removals that only mark
// entries yet give the same table as erasing them one by one.
#include "engine/renderer/flow/RenderLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using engine::Mat4;
using engine::renderer::RenderLevels;
using Entry = RenderLevels::LevelEntry;

// Entries told apart by their addresses into two arrays.
struct Nodes {
    // Sized once and not grown afterwards, so the matrix addresses that serve as keys stay valid
    // as long as this object lives.
    std::vector<Mat4> worlds = std::vector<Mat4>(64);
    uint8_t opacities[64] = {};
    uint32_t dirty = 0;
    Mat4 local;
    uint8_t opacity = 255;

    // World and node are chosen separately, so several entries can share a world matrix and still
    // be told apart by their effective opacity address. Both indices must stay below 64. All five
    // pointers are set, which the table demands before it takes an entry.
    Entry entry(size_t world, size_t node) {
        Entry e;
        e.dirty = &dirty;
        e.localMatrix = &local;
        e.worldMatrix = &worlds[world];
        e.opacity = &opacity;
        e.effectiveOpacity = &opacities[node];
        return e;
    }
};

// Reduces a level to its opacity addresses in table order, so one comparison checks which entries
// are left and how they are ordered.
std::vector<const uint8_t*> nodesOf(const RenderLevels::Level& level) {
    std::vector<const uint8_t*> out;
    for (const Entry& e : level) out.push_back(e.effectiveOpacity);
    return out;
}

TEST(RenderLevelsTest, StartsWithThreeLevelsAndGrowsToTheLevelAdded) {
    RenderLevels levels;
    Nodes nodes;
    EXPECT_EQ(levels.getLevelCount(), 3u);
    for (const auto& level : levels.getLevels()) EXPECT_GE(level.capacity(), 100u);
    // Level 5 in a table of three creates levels 3, 4 and 5, hence a count of 6 with the two in
    // between empty.
    levels.addLevelEntry(5, nodes.entry(0, 0));
    ASSERT_EQ(levels.getLevelCount(), 6u);
    EXPECT_TRUE(levels.getLevels()[3].empty());
    EXPECT_TRUE(levels.getLevels()[4].empty());
    EXPECT_EQ(levels.getLevels()[5].size(), 1u);
    // A node in no level never grows the table.
    levels.addLevelEntry(RenderLevels::NO_LEVEL, nodes.entry(1, 1));
    levels.addLevelEntry(RenderLevels::NO_LEVEL + 7, nodes.entry(1, 1));
    EXPECT_EQ(levels.getLevelCount(), 6u);
    // Nor does an entry the level pass could not write through.
    Entry partial = nodes.entry(1, 1);
    // One null pointer is enough for the entry to be refused; accepted at level 9, it would have
    // raised the count to 10.
    partial.localMatrix = nullptr;
    levels.addLevelEntry(9, partial);
    EXPECT_EQ(levels.getLevelCount(), 6u);
    EXPECT_EQ(levels.getLevels()[5].size(), 1u);
}

// The two removals use different keys: removeLevelEntry matches the world matrix, removeNodeEntry
// the effective opacity.
TEST(RenderLevelsTest, RemovalTakesTheFirstMatchOnly) {
    RenderLevels levels;
    Nodes nodes;
    levels.addLevelEntry(1, nodes.entry(0, 0));
    levels.addLevelEntry(1, nodes.entry(1, 1));
    levels.addLevelEntry(1, nodes.entry(0, 2));   // same world matrix as the first
    levels.removeLevelEntry(1, &nodes.worlds[9]); // unknown address
    levels.removeLevelEntry(7, &nodes.worlds[0]); // past the table
    levels.removeLevelEntry(2, &nodes.worlds[0]); // other level
    EXPECT_EQ(levels.getLevelCount(), 3u);
    EXPECT_EQ(nodesOf(levels.getLevels()[1]),
              (std::vector<const uint8_t*>{&nodes.opacities[0], &nodes.opacities[1], &nodes.opacities[2]}));
    // The first and third entries both carry matrix 0. Only the first goes, and the other two keep
    // their order.
    levels.removeLevelEntry(1, &nodes.worlds[0]);
    EXPECT_EQ(nodesOf(levels.getLevels()[1]), (std::vector<const uint8_t*>{&nodes.opacities[1], &nodes.opacities[2]}));
    levels.removeNodeEntry(1, &nodes.opacities[2]);
    // The repeat finds no match and must not take the remaining entry instead.
    levels.removeNodeEntry(1, &nodes.opacities[2]);
    EXPECT_EQ(nodesOf(levels.getLevels()[1]), (std::vector<const uint8_t*>{&nodes.opacities[1]}));
}

// Plays the same random steps on the table and on a plain vector that erases at once. The fixed
// seed makes a failing step repeatable.
TEST(RenderLevelsTest, MarkedRemovalsMatchErasingInPlace) {
    std::mt19937 random(7);
    RenderLevels levels;
    Nodes nodes;
    std::vector<Entry> expected;
    for (int step = 0; step < 4000; ++step) {
        // Eight matrices for 64 nodes make shared matrices common, so first-match order matters
        // for removals by matrix.
        const size_t world = random() % 8, node = random() % 64;
        // About a third of the steps add; the other steps are split evenly between the two kinds
        // of removal. Removals that match nothing are part of the test and must leave both sides
        // unchanged.
        if (random() % 3 == 0) {
            levels.addLevelEntry(0, nodes.entry(world, node));
            expected.push_back(nodes.entry(world, node));
        } else if (random() % 2 == 0) {
            levels.removeLevelEntry(0, &nodes.worlds[world]);
            auto it = std::find_if(expected.begin(), expected.end(),
                                   [&](const Entry& e) { return e.worldMatrix == &nodes.worlds[world]; });
            if (it != expected.end()) expected.erase(it);
        } else {
            levels.removeNodeEntry(0, &nodes.opacities[node]);
            auto it = std::find_if(expected.begin(), expected.end(),
                                   [&](const Entry& e) { return e.effectiveOpacity == &nodes.opacities[node]; });
            if (it != expected.end()) expected.erase(it);
        }
        // Reading the level compacts it, so comparing only at steps 0, 97, 194 and so on lets
        // marked entries pile up between reads.
        if (step % 97 == 0) {
            const auto& level = levels.getLevels()[0];
            ASSERT_EQ(level.size(), expected.size()) << step;
            for (size_t i = 0; i < level.size(); ++i) {
                ASSERT_EQ(level[i].worldMatrix, expected[i].worldMatrix) << step;
                ASSERT_EQ(level[i].effectiveOpacity, expected[i].effectiveOpacity) << step;
            }
        }
    }
}

TEST(RenderLevelsTest, HintedRemovalsFindTheirEntryInAnyOrder) {
    Nodes nodes;
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        RenderLevels levels;
        std::vector<size_t> hints(64);
        std::vector<const uint8_t*> expected;
        for (size_t node = 0; node < 64; ++node) {
            // The returned hint is kept per node and never refreshed, although later removals
            // shift the entries.
            hints[node] = levels.addNodeEntry(2, nodes.entry(node % 8, node));
            expected.push_back(&nodes.opacities[node]);
        }
        EXPECT_EQ(hints[5], 5u);
        std::vector<size_t> removal(64);
        // Order 0 removes from the front, order 1 from the back, and order 2 in a shuffle with a
        // fixed seed.
        for (size_t i = 0; i < 64; ++i) removal[i] = order == 1 ? 63 - i : i;
        if (order == 2) std::shuffle(removal.begin(), removal.end(), std::mt19937(3));
        for (size_t k = 0; k < removal.size(); ++k) {
            const size_t node = removal[k];
            // A hint may be larger than the entry's present position. In order 0 the read after
            // five removals moves node 5 to position 0, while its hint is still 5.
            levels.removeNodeEntry(2, &nodes.opacities[node], hints[node]);
            expected.erase(std::find(expected.begin(), expected.end(), &nodes.opacities[node]));
            // Reading compacts; in between, removals only mark.
            if (k % 5 == 4) {
                ASSERT_EQ(nodesOf(levels.getLevels()[2]), expected);
            }
        }
        // The last read in the loop comes at k = 59, so this one has to compact the final four
        // removals.
        EXPECT_TRUE(levels.getLevels()[2].empty());
    }
}

TEST(RenderLevelsTest, CurrentTableUninstallsWhenDestroyed) {
    auto* levels = new RenderLevels();
    RenderLevels::setCurrent(levels);
    EXPECT_EQ(RenderLevels::getCurrent(), levels);
    // Deleted by hand to choose the moment: the destructor must clear the current pointer, or
    // getCurrent would return a dangling address.
    delete levels;
    EXPECT_EQ(RenderLevels::getCurrent(), nullptr);
}

} // namespace
