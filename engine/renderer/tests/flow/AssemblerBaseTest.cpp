// The assembler base: its dirty word shared with the scripts and its custom
// world matrix.
#include "engine/renderer/flow/AssemblerBase.h"
#include "engine/renderer/tests/support/FlowTestSupport.h"

#include <gtest/gtest.h>

namespace flowtest {
namespace {

using engine::Mat4;
using engine::renderer::AssemblerBase;

// Checks that an assembler reads and changes its dirty bits directly inside a typed array owned by
// the scripts, and that it stores its own copy of a custom world matrix. A test creates an array
// by script, hands it over with setDirty, then probes it from both sides: through isDirty and
// through script expressions. Root counts show whether the assembler still holds the array.
class AssemblerBaseTest : public FlowTest {
protected:
    void TearDown() override {
        // Goes before the base teardown, since a test may end with an array still attached to the
        // assembler.
        assembler->release();
        FlowTest::TearDown();
    }
    AssemblerBase* assembler = new AssemblerBase();
};

TEST_F(AssemblerBaseTest, DirtyWordIsSharedInPlace) {
    // Without an array there is no word to read or change.
    EXPECT_FALSE(assembler->isDirty(0xFFFFFFFF));
    assembler->disableDirty(1);
    assembler->enableDirty(1);
    EXPECT_FALSE(assembler->isDirty(1));

    ASSERT_TRUE(evalOk("var d = new Uint32Array(2); d[0] = 0x5; var other = new Uint32Array(1);"));
    assembler->setDirty(object("d"));
    EXPECT_EQ(nativeRoots("d"), 1u);
    EXPECT_TRUE(assembler->isDirty(0x4));
    EXPECT_FALSE(assembler->isDirty(0x2));
    assembler->disableDirty(0x1);
    // 0x5 with bit 0x1 cleared leaves 4, read back by the script from the same memory.
    EXPECT_EQ(number("d[0]"), 4);
    ASSERT_TRUE(evalOk("d[0] = 0x2;"));
    EXPECT_TRUE(assembler->isDirty(0x2));
    assembler->setDirty(object("d")); // the same array: nothing
    EXPECT_EQ(nativeRoots("d"), 1u);
    assembler->setDirty(object("other"));
    EXPECT_EQ(nativeRoots("d"), 0u);
    EXPECT_EQ(nativeRoots("other"), 1u);
    assembler->setDirty(nullptr);
    EXPECT_EQ(nativeRoots("other"), 0u);
    EXPECT_FALSE(assembler->isDirty(0xFFFFFFFF));
}

TEST_F(AssemblerBaseTest, ArrayShorterThanAWordGivesNoDirtyWord) {
    // The view covers bytes 1 and 2 of a four-byte buffer, so a 32-bit access from its start would
    // run past both the view and the buffer.
    ASSERT_TRUE(evalOk("var two = new Uint8Array(4).subarray(1, 3); two[0] = 0xFF; two[1] = 0xFF;"));
    assembler->setDirty(object("two"));
    EXPECT_FALSE(assembler->hasDirtyWord());
    EXPECT_FALSE(assembler->isDirty(0xFFFFFFFF));
    assembler->disableDirty(0xFFFFFFFF);
    assembler->enableDirty(0x1);
    // Bytes 0, 255, 255, 0 join to "02552550", and Number drops the leading zero. Any write around
    // or inside the view would change the digits.
    EXPECT_EQ(number("Number(new Uint8Array(two.buffer).join(''))"), 2552550);
}

TEST_F(AssemblerBaseTest, CustomWorldMatrixKeepsTheLastValue) {
    EXPECT_EQ(assembler->getCustomWorldMatrix(), nullptr);
    Mat4 first;
    first.m[12] = 1;
    assembler->setCustomWorldMatrix(first);
    const Mat4* held = assembler->getCustomWorldMatrix();
    Mat4 second;
    second.m[12] = 2;
    assembler->setCustomWorldMatrix(second);
    // The second matrix must land in the storage of the first, so a pointer obtained earlier stays
    // usable and sees the new value.
    EXPECT_EQ(assembler->getCustomWorldMatrix(), held);
    EXPECT_EQ(held->m[12], 2);
    assembler->clearCustomWorldMatrix();
    EXPECT_EQ(assembler->getCustomWorldMatrix(), nullptr);
    assembler->setUseModel(true);
    EXPECT_TRUE(assembler->getUseModel());
}

} // namespace
} // namespace flowtest
