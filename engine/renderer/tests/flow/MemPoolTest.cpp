// Node and common units: the arrays the scripts share, held in place.
#include "engine/renderer/tests/support/FlowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace flowtest {
namespace {

using engine::renderer::UnitCommon;
using engine::renderer::UnitNode;

using MemPoolTest = FlowTest;

// Checks how the pool holds script arrays: which roots and references it takes, how units are
// numbered and listed, that memory is shared both ways, and how many records a unit offers. Arrays
// are built by script and handed over either one header at a time through updateCommonData or as a
// whole unit through attachUnit. Results are then read from the pool's units and, for shared
// memory, also by script. Some tests reset or replace the fixture's pool to see its holds end or
// to start from an empty one.
TEST_F(MemPoolTest, AttachReplaceAndDetachMoveRootsAndReferences) {
    ASSERT_TRUE(evalOk("var a = new Uint16Array(2), b = new Uint16Array(4), plain = {}, slots = new Uint16Array(2);"));
    se::Object* a = object("a");
    se::Object* b = object("b");
    se::Object* plain = object("plain");
    // Counts relative to what the test's own handles hold.
    const int32_t aRefs = a->getRefCount(), bRefs = b->getRefCount(), plainRefs = plain->getRefCount();
    const uint32_t aRoots = a->getRootCount(), bRoots = b->getRootCount(), plainRoots = plain->getRootCount();

    // Root and reference columns are totals above the baselines taken earlier, not changes from
    // the previous step. Order matters, because each step replaces what the one before it
    // attached.
    struct Step {
        const char* name;
        se::Object* attach;
        uint32_t aRoots, bRoots;
        int32_t aRefDelta, bRefDelta;
        size_t length;
    };
    const Step steps[] = {
        {"attach a", a, 1, 0, 1, 0, 4},     {"a again", a, 1, 0, 1, 0, 4}, {"replace by b", b, 0, 1, 0, 1, 8},
        {"detach", nullptr, 0, 0, 0, 0, 0}, {"b again", b, 0, 1, 0, 1, 8}, {"not a typed array", plain, 0, 0, 0, 0, 0},
    };
    for (const Step& step : steps) {
        pool->updateCommonData(0, step.attach, object("slots"));
        const UnitCommon* unit = pool->getCommonUnit(0);
        ASSERT_NE(unit, nullptr);
        SCOPED_TRACE(step.name);
        EXPECT_EQ(a->getRootCount() - aRoots, step.aRoots);
        EXPECT_EQ(b->getRootCount() - bRoots, step.bRoots);
        EXPECT_EQ(a->getRefCount() - aRefs, step.aRefDelta);
        EXPECT_EQ(b->getRefCount() - bRefs, step.bRefDelta);
        // The length counts bytes, not elements: Uint16Array(2) gives 4 and Uint16Array(4) gives
        // 8.
        EXPECT_EQ(unit->header.length(), step.length);
        EXPECT_EQ(unit->header.data() == nullptr, step.length == 0);
        // The plain object is expected to leave the same empty state as null: no data, no length,
        // no object.
        EXPECT_EQ(unit->header.object(), step.length == 0 ? nullptr : step.attach);
    }
    EXPECT_EQ(plain->getRootCount(), plainRoots);
    EXPECT_EQ(plain->getRefCount(), plainRefs);

    // Removal and pool deletion let go of everything.
    pool->updateCommonData(0, a, object("slots"));
    pool->removeCommonData(0);
    EXPECT_EQ(a->getRootCount(), aRoots);
    EXPECT_EQ(a->getRefCount(), aRefs);
    makeUnit(0, 2);
    const std::string names[] = {"dirty", "trs", "node", "skew", "header", "slots"};
    uint32_t held[6];
    // Each count is taken while the unit is attached and so includes the pool's own root. After
    // the reset it must have dropped by exactly one.
    for (int i = 0; i < 6; ++i) held[i] = object("units[0]." + names[i])->getRootCount();
    pool.reset();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(object("units[0]." + names[i])->getRootCount(), held[i] - 1) << names[i];
}

TEST_F(MemPoolTest, UnitIdsAppendAtTheEndAndIgnoreGaps) {
    makeUnit(0, 1);
    EXPECT_EQ(pool->getNodeUnitList().size(), 1u);
    ASSERT_TRUE(evalOk("units[2] = makeUnit(1); units[1] = makeUnit(1);"));
    attachUnit(2); // past the end: nothing
    EXPECT_EQ(pool->getNodeUnitList().size(), 1u);
    EXPECT_EQ(pool->getCommonList().size(), 1u);
    EXPECT_EQ(pool->getUnit(2), nullptr);
    attachUnit(1);
    attachUnit(2);
    ASSERT_EQ(pool->getNodeUnitList().size(), 3u);
    EXPECT_EQ(pool->getUnit(2)->unitID, 2u);

    UnitNode* first = pool->getUnit(1);
    pool->removeNodeData(1);
    // Removing an id that is already empty changes nothing.
    pool->removeNodeData(1);
    pool->removeNodeData(40); // past the end: nothing
    EXPECT_EQ(pool->getUnit(1), nullptr);
    // The removed unit leaves an empty place instead of shortening the list, so unit 2 keeps its
    // index and id 1 can be attached again.
    EXPECT_EQ(pool->getNodeUnitList().size(), 3u);
    attachUnit(1);
    ASSERT_NE(pool->getUnit(1), nullptr);
    EXPECT_EQ(pool->getUnit(1)->arrays[UnitNode::TRS].object(), object("units[1].trs"));
    (void)first;
}

TEST_F(MemPoolTest, CommonListKeepsCreationOrder) {
    for (int id = 0; id < 4; ++id) makeUnit(id, 1);
    // Joins the ids in list order. One digit per id keeps the string unambiguous.
    auto order = [this] {
        std::string ids;
        for (const UnitCommon* unit : pool->getCommonList()) ids += std::to_string(unit->unitID);
        return ids;
    };
    EXPECT_EQ(order(), "0123");
    pool->removeCommonData(1);
    EXPECT_EQ(order(), "023");
    attachUnit(3); // reuse keeps the place
    EXPECT_EQ(order(), "023");
    attachUnit(1); // recreated: at the end
    EXPECT_EQ(order(), "0231");
    pool->removeCommonData(9);
    EXPECT_EQ(order(), "0231");
}

// For each array, native code writes the last byte and the script reads it, then the script writes
// the first byte and native code reads it, with collections in between.
TEST_F(MemPoolTest, SmallArraysKeepWritesBothWaysAcrossCollections) {
    // Arrays of 64 bytes or less start on the collector's moving heap.
    ASSERT_TRUE(evalOk("var small = [new Uint8Array(4), new Uint32Array(2), new Float32Array(3), new Uint16Array(8),"
                       " new Uint8Array(12).subarray(4)];"));
    const int count = 5;
    for (int i = 0; i < count; ++i) {
        const std::string name = "small[" + std::to_string(i) + "]";
        pool->updateCommonData(0, object(name), object("small[0]"));
        const UnitCommon* unit = pool->getCommonUnit(0);
        // Taken once and used through all rounds: the memory must stay where it is while the array
        // is attached.
        uint8_t* bytes = unit->header.data();
        ASSERT_NE(bytes, nullptr) << name;
        const size_t length = unit->header.length();
        ASSERT_GE(length, 4u) << name;
        for (int round = 0; round < 3; ++round) {
            // Values differ for each array and round, so a stale byte cannot pass. The largest is
            // 32 + 4 * 8 + 2 = 66, which still fits a byte after adding 1.
            const uint8_t value = static_cast<uint8_t>(0x20 + i * 8 + round);
            bytes[length - 1] = value;
            ASSERT_TRUE(evalOk("for (var g = 0; g < 2000; ++g) new Float32Array(4); __jsb_gc__(); __jsb_gc__();"));
            // The byte offset matters for the last array, whose view starts 4 bytes into its
            // buffer.
            EXPECT_EQ(number("new Uint8Array(" + name + ".buffer, " + name + ".byteOffset, " + name + ".byteLength)[" +
                             std::to_string(length - 1) + "]"),
                      value)
                << name;
            ASSERT_TRUE(evalOk("new Uint8Array(" + name + ".buffer, " + name +
                               ".byteOffset)[0] = " + std::to_string(value + 1) + "; __jsb_gc__();"));
            EXPECT_EQ(bytes[0], value + 1) << name;
            EXPECT_EQ(unit->header.data(), bytes);
        }
    }
}

TEST_F(MemPoolTest, CapacityIsTheShortestArray) {
    struct Case {
        const char* name;
        const char* setup; // runs on u = units[0] before it is attached
        size_t capacity;
    };
    // Capacity is the smallest count of whole records. With 10 floats per trs record, 30 floats
    // give 3 and 25 give 2; the slot table takes 4 bytes per record, so 20 bytes give 5. A header
    // that is too short or a world array at an odd address brings the whole unit to 0.
    const Case cases[] = {
        {"all arrays for 8", "", 8},
        {"slot table of 5", "u.slots = new Uint16Array(10);", 5},
        {"trs of 3 records", "u.trs = new Float32Array(30);", 3},
        {"trs cut mid-record", "u.trs = new Float32Array(25);", 2},
        {"skew of 1", "u.skew = new Float32Array(2);", 1},
        {"header of 2 bytes", "u.header = new Uint16Array(1);", 0},
        {"slot table of 2 bytes", "u.slots = new Uint16Array(1);", 0},
        {"no common unit", "u.header = null; u.slots = null;", 0},
        {"misaligned matrix", "u.world = new Uint8Array(8 * 64 + 1).subarray(1);", 0},
        {"opacity bytes may sit anywhere", "u.opacity = new Uint8Array(9).subarray(1);", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(evalOk(std::string("var u = units[0] = makeUnit(8);") + c.setup));
        // A new pool for each case, so nothing attached by the previous one counts. The script
        // expressions now name other arrays, hence the handles are dropped too.
        pool.reset(new NodeMemPool());
        forgetObjects();
        attachUnit(0);
        EXPECT_EQ(pool->getCapacity(0), c.capacity);
        // Index 7 is the last of 8 records, so it fits only at full capacity.
        NodeProxy* last = proxy(0, 7);
        EXPECT_EQ(last->isValid(), c.capacity == 8);
    }
    // An id that was never attached has no room.
    EXPECT_EQ(pool->getCapacity(3), 0u);
}

} // namespace
} // namespace flowtest
