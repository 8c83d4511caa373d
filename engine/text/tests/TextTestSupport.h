#pragma once

#include <gtest/gtest.h>

#include <string>

namespace texttest {

// Debian's fonts-dejavu-core 2.37 and the checked-in symbol-map fixture.
std::string dejavuSans();
std::string dejavuSansMono();
std::string dejavuSansBold();
std::string symbolMapFont();

// Atlases make textures: every test that packs glyphs gets the offscreen GL
// context and the process-wide device.
class TextGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace texttest
