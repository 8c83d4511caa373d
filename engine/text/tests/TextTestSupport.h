#pragma once

#include "engine/text/tests/support/LabelEffect.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace renderer {
class Texture2D;
} // namespace renderer
} // namespace engine

namespace texttest {

// Debian's fonts-dejavu-core 2.37 and the checked-in symbol-map fixture.
std::string dejavuSans();
std::string dejavuSansMono();
std::string dejavuSansBold();
std::string symbolMapFont();

// A new 1 x 1 texture on the process-wide device (the caller releases it).
engine::renderer::Texture2D* makeTexture();

// Atlases make textures: every test that packs glyphs gets the offscreen GL
// context and the process-wide device.
class TextGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace texttest
