// Built armatures against golden global matrices from the Python reference
// beside the fixtures (setup poses, inherit flags, flips, offset modes, key
// frames and easings), replayed in both y modes through both parsers.
#include "engine/dragonbones/runtime/animation/AnimationState.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/tests/support/Fixtures.h"
#include "engine/dragonbones/runtime/tests/support/Runtime.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <memory>

using namespace dragonBones;
using namespace dbtest;

namespace {

// Builds armatures from fixture files, advances them on a clock and compares the bones' global
// matrices with stored numbers. The golden test hands each case of one JSON document to a replay
// function twice, once for each parser. The replay sets the global y flag before it loads
// anything, then applies flips and offsets, starts the animation and walks through the case's rows
// in time. Two further tests check one armature against numbers written in the code, once while it
// plays and once while it is stopped.
constexpr float kTolerance = 1e-4f;

// Restores the y flag whatever the test did.
struct YDownScope {
    // The member initialiser runs before the constructor body, so this is the flag as it was. The
    // destructor puts it back even when a failed ASSERT leaves the test early.
    bool saved = DragonBones::yDown;
    explicit YDownScope(bool value) { DragonBones::yDown = value; }
    ~YDownScope() { DragonBones::yDown = saved; }
};

std::string describe(const Matrix& m) {
    // A float printed with %g takes at most 12 characters, as in -1.17549e-38, so six of them with
    // brackets and separators need 84 of these bytes.
    char text[160];
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g, %g, %g)", m.a, m.b, m.c, m.d, m.tx, m.ty);
    return text;
}

void expectMatrix(const Matrix& actual, const rapidjson::Value& expected, const std::string& where) {
    // The order has to match the six numbers stored for each bone: a, b, c, d, tx, ty.
    const float values[6] = {actual.a, actual.b, actual.c, actual.d, actual.tx, actual.ty};
    for (rapidjson::SizeType i = 0; i < 6; ++i) {
        if (std::fabs(values[i] - float(expected[i].GetDouble())) > kTolerance) {
            ADD_FAILURE() << where << ": got " << describe(actual) << ", entry " << i << " should be "
                          << expected[i].GetDouble();
            // One failure per matrix is enough, as the message already prints all six values.
            return;
        }
    }
}

// Loads one fixture through the JSON or the binary parser into a factory.
void load(RuntimeFactory& factory, const std::string& fixture, bool binary) {
    if (binary) {
        // Cuts the five characters of ".json": "fixture.json" becomes "fixture.dbbin".
        const std::string bytes = readFixture(fixture.substr(0, fixture.size() - 5) + ".dbbin");
        // The parser takes ownership of a char array, so the bytes are copied out of the string.
        // The size in the call below comes from the string, so moving the buffer doesn't affect
        // it.
        std::unique_ptr<char[]> buffer(new char[bytes.size()]);
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
        ASSERT_NE(factory.parseDragonBonesData(std::move(buffer), bytes.size(), "data"), nullptr) << fixture;
    } else {
        // A failed ASSERT ends only this function; callers carry on and check the armature they
        // build for themselves.
        ASSERT_NE(factory.parseDragonBonesData(readFixture(fixture).c_str(), "data"), nullptr) << fixture;
    }
}

void replayCase(const rapidjson::Value& golden, bool binary) {
    const std::string fixture = golden["fixture"].GetString();
    const std::string where = fixture + (binary ? " (binary)" : " (json)") +
                              (golden["yDown"].GetBool() ? " y-down" : " y-up") +
                              (golden["flipX"].GetBool() ? " flipX" : "") +
                              (golden["flipY"].GetBool() ? " flipY" : "") + " " + golden["animation"].GetString();
    YDownScope yDown(golden["yDown"].GetBool());
    RuntimeFactory factory;
    load(factory, fixture, binary);
    Armature* armature = factory.buildArmature(golden["armature"].GetString(), "data");
    ASSERT_NE(armature, nullptr) << where;
    armature->setFlipX(golden["flipX"].GetBool());
    armature->setFlipY(golden["flipY"].GetBool());
    for (const auto& entry : golden["offsets"].GetObject()) {
        Bone* bone = armature->getBone(entry.name.GetString());
        ASSERT_NE(bone, nullptr);
        const auto& spec = entry.value.GetArray();
        const std::string mode = spec[0].GetString();
        // A mode other than "none" or "override" is taken as additive.
        bone->setOffsetMode(int(mode == "none"       ? OffsetMode::None
                                : mode == "override" ? OffsetMode::Override
                                                     : OffsetMode::Additive));
        const auto& v = spec[1].GetArray();
        // The golden list holds the two angles in the opposite order to the constructor: v[3] is
        // passed third and v[2] fourth. Both go from degrees to radians, so 90 becomes about
        // 1.5708.
        bone->offset = Transform(v[0].GetFloat(), v[1].GetFloat(), v[3].GetFloat() * Transform::DEG_RAD,
                                 v[2].GetFloat() * Transform::DEG_RAD, v[4].GetFloat(), v[5].GetFloat());
        // Writing the offset field doesn't notify the bone; this call marks it to be worked out
        // again at the next update.
        bone->invalidUpdate();
    }
    factory.getClock()->add(armature);
    const std::string animation = golden["animation"].GetString();
    if (!animation.empty()) {
        ASSERT_NE(armature->getAnimation()->play(animation), nullptr) << where;
    } else {
        // A case without an animation checks the setup pose; a step of zero updates the armature
        // without moving time.
        armature->advanceTime(0.0f);
    }
    double time = 0.0;
    for (const auto& row : golden["rows"].GetArray()) {
        const double t = row["t"].GetDouble();
        // Rows hold absolute times but the clock takes steps: rows at 0, 0.25 and 0.5 give no
        // step, then 0.25 twice. A row at time 0 is compared as the code above left it.
        if (t > time) factory.runtime.advanceTime(float(t - time));
        time = t;
        for (const auto& bone : row["bones"].GetObject()) {
            Bone* actual = armature->getBone(bone.name.GetString());
            ASSERT_NE(actual, nullptr) << bone.name.GetString();
            expectMatrix(actual->globalTransformMatrix, bone.value,
                         where + " t=" + std::to_string(t) + " bone " + bone.name.GetString());
        }
    }
    armature->dispose();
}

TEST(PoseTest, GoldenTransformsInBothYModesThroughBothParsers) {
    rapidjson::Document golden;
    golden.Parse(readFixture("golden_transforms.golden").c_str());
    ASSERT_TRUE(golden.IsArray());
    // Keeps a golden file that has lost its cases from passing through an empty loop.
    ASSERT_GE(golden.Size(), 10u);
    for (const bool binary : {false, true}) {
        for (const auto& goldenCase : golden.GetArray()) replayCase(goldenCase, binary);
    }
}

// The fixture's arm at t = 0.5 by hand, y-up: the engine's matrix of it
// (m4 = -c, m5 = -d) is a rotation, not a mirror.
TEST(PoseTest, TheYUpModeIsTheDefaultAndDrawsUpright) {
    ASSERT_FALSE(DragonBones::yDown);
    RuntimeFactory factory;
    load(factory, "fixture.json", false);
    Armature* armature = factory.buildArmature("arm2", "data");
    ASSERT_NE(armature, nullptr);
    factory.getClock()->add(armature);
    armature->getAnimation()->play("swing");
    factory.runtime.advanceTime(0.5f);
    const Matrix& arm = armature->getBone("arm")->globalTransformMatrix;
    // The determinant with c and d negated. Here a and b are both -0.70711, so a rotation has -c =
    // 0.70711 and -d = -0.70711, giving 0.5 + 0.5 = 1; a mirror would give -1.
    EXPECT_NEAR(arm.a * -arm.d - arm.b * -arm.c, 1.0f, kTolerance);
    // The point 50 units along the arm's own x axis: 40 - 50 * 0.70711 = 4.645, and below it -120
    // - 35.355 = -155.355.
    EXPECT_NEAR(arm.tx + 50 * arm.a, 4.645f, 1e-3f);
    EXPECT_NEAR(arm.ty + 50 * arm.b, -155.355f, 1e-3f);
    armature->dispose();
}

TEST(PoseTest, GotoAndStopHoldsItsRow) {
    RuntimeFactory factory;
    load(factory, "fixture.json", false);
    Armature* armature = factory.buildArmature("arm2", "data");
    ASSERT_NE(armature, nullptr);
    factory.getClock()->add(armature);
    AnimationState* state = armature->getAnimation()->gotoAndStopByTime("swing", 0.5f);
    ASSERT_NE(state, nullptr);
    // The first pass checks the pose straight after the call, the next two after a quarter second
    // each, which would have moved an animation that was still playing.
    for (int update = 0; update < 3; ++update) {
        const Matrix& root = armature->getBone("root")->globalTransformMatrix;
        const Matrix& arm = armature->getBone("arm")->globalTransformMatrix;
        EXPECT_NEAR(root.tx, 40.0f, kTolerance) << update;
        EXPECT_NEAR(arm.a, -0.70711f, kTolerance) << update;
        EXPECT_NEAR(arm.b, -0.70711f, kTolerance) << update;
        EXPECT_NEAR(arm.ty, -120.0f, kTolerance) << update;
        factory.runtime.advanceTime(0.25f);
    }
    EXPECT_FALSE(state->isPlaying());
    armature->dispose();
}

} // namespace
