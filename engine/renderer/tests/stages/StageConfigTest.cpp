// The process-wide stage registry: one bit per new name, wrapping after 32.
#include "engine/renderer/core/Config.h"

#include <gtest/gtest.h>

#include <string>

using engine::renderer::Config;

namespace {

// One test: the registry cannot be reset, so the order of registrations is
// the whole story.
TEST(StageConfigTest, NamesGetSuccessiveBitsThatWrapAfterThirtyTwo) {
    EXPECT_EQ(Config::getStageID("opaque"), -1);
    EXPECT_EQ(Config::getStageIDs({}), 0u);

    Config::addStage("opaque");
    Config::addStage("transparent");
    Config::addStage("opaque");
    EXPECT_EQ(Config::getStageID("opaque"), 1);
    EXPECT_EQ(Config::getStageID("transparent"), 2);
    EXPECT_EQ(Config::getStageIDs({"transparent", "never"}), 2u);
    EXPECT_EQ(Config::getStageIDs({"never"}), 0u);
    EXPECT_EQ(Config::getStageIDs({"opaque", "transparent", "opaque"}), 3u);

    // Letter case makes another name.
    Config::addStage("Opaque");
    EXPECT_EQ(Config::getStageID("Opaque"), 4);

    for (int i = 3; i < 31; ++i) Config::addStage("stage" + std::to_string(i));
    EXPECT_EQ(Config::getStageID("stage30"), 1 << 30);
    Config::addStage("thirty-second");
    EXPECT_EQ(Config::getStageID("thirty-second"), -2147483647 - 1);
    Config::addStage("thirty-third");
    EXPECT_EQ(Config::getStageID("thirty-third"), 1);
    EXPECT_EQ(Config::getStageIDs({"thirty-second", "thirty-third"}), 0x80000001u);
}

} // namespace
