// Animation through script: playing by name with the defaults of each count,
// the states it hands out once each, and the reports of bad calls.
#include "DragonBonesScriptTest.h"

#include "engine/dragonbones/runtime/animation/AnimationState.h"

#include <string>

namespace {

using dbscript::DragonBonesScriptTest;

class AnimationRowsTest : public DragonBonesScriptTest {
protected:
    void SetUp() override {
        DragonBonesScriptTest::SetUp();
        animation = armature->getAnimation();
        ASSERT_TRUE(evalOk("var animation = armature.getAnimation();"));
    }
    dragonBones::Animation* animation = nullptr;
};

TEST_F(AnimationRowsTest, PlayingByNameGivesItsStateOnce) {
    animation->reset();
    EXPECT_EQ(run("[JSON.stringify(animation.getLastAnimationName()), animation.isPlaying(),"
                  " animation.getAnimationNames().join('+'), animation.getAnimationNames() !== "
                  "animation.getAnimationNames(), animation.hasAnimation('idle'), animation.hasAnimation('none'),"
                  " animation.getState('none')].join()"),
              "\"\",false,wave+idle,true,true,false,");
    EXPECT_EQ(run("var idle = animation.play('idle');"
                  "[idle instanceof dragonBones.AnimationState, idle === animation.getLastAnimationState(),"
                  " idle === animation.getState('idle'), animation.getLastAnimationName(),"
                  " animation.isPlaying()].join()"),
              "true,true,true,idle,true");
    EXPECT_EQ(run("animation.play('none')"), "null");
    ASSERT_TRUE(evalOk("animation.stop('');"));
    EXPECT_FALSE(animation->isPlaying());
    ASSERT_TRUE(evalOk("animation.timeScale = 0.5;"));
    EXPECT_FLOAT_EQ(animation->timeScale, 0.5f);
    EXPECT_EQ(run("animation.timeScale"), "0.5");
    EXPECT_EQ(run("animation.getAnimationConfig()"), "null");
}

TEST_F(AnimationRowsTest, DefaultsFillTheOmittedArguments) {
    EXPECT_EQ(run("animation.fadeIn('idle') === animation.getState('idle')"), "true");
    const dragonBones::AnimationState* idle = animation->getState("idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->playTimes, 2u); // -1: the animation's own play times
    EXPECT_EQ(idle->layer, 0);
    EXPECT_EQ(idle->group, "");

    ASSERT_TRUE(evalOk("animation.gotoAndPlayByTime('idle', 0.25, true);"));
    EXPECT_EQ(animation->getState("idle")->playTimes, 1u);
    struct Frame {
        const char* frame;
        float time;
    };
    for (const Frame& f : {Frame{"-5", 0.f}, Frame{"2.7", 2.f / 30.f}, Frame{"3", 3.f / 30.f}}) {
        ASSERT_TRUE(evalOk(std::string("animation.gotoAndStopByFrame('idle', ") + f.frame + ");"));
        ASSERT_NE(animation->getState("idle"), nullptr) << f.frame;
        EXPECT_NEAR(animation->getState("idle")->getCurrentTime(), f.time, 1e-5) << f.frame;
    }
}

TEST_F(AnimationRowsTest, BadCallsReportAndStartNothing) {
    animation->reset();
    struct Case {
        const char* script;
        const char* report;
    };
    const Case cases[] = {
        {"animation.play('idle', 1, 2)", "wrong number of arguments: 3, was expecting 2"},
        {"animation.fadeIn()", "wrong number of arguments: 0, was expecting 6"},
        {"animation.fadeIn('idle', -1, -1, 0, '', 3, 7)", "wrong number of arguments: 7, was expecting 6"},
        {"animation.fadeIn('idle', 'x')", "js_engine_dragonbones_Animation_fadeIn : Error processing arguments"},
        {"animation.gotoAndStopByProgress('idle', 0.5, 1)", "wrong number of arguments: 3, was expecting 2"},
        {"animation.gotoAndPlayByFrame('idle', 'x')",
         "js_engine_dragonbones_Animation_gotoAndPlayByFrame : Error processing arguments"},
        {"animation.getState()", "wrong number of arguments: 0, was expecting 1"},
        {"animation.advanceTime(true)", "js_engine_dragonbones_Animation_advanceTime : Error processing arguments"},
        {"animation.init(null)", "js_engine_dragonbones_Animation_init : Error processing arguments"},
        {"animation.init(animation)", "js_engine_dragonbones_Animation_init : Error processing arguments"},
        {"animation.playConfig(null)", "js_engine_dragonbones_Animation_playConfig : Error processing arguments"},
        {"animation.playConfig(animation)", "js_engine_dragonbones_Animation_playConfig : Error processing arguments"},
        {"dragonBones.Animation.prototype.play()", "js_engine_dragonbones_Animation_play : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(runReporting(c.script, &errors), "undefined") << c.script;
        EXPECT_NE(errors.find(c.report), std::string::npos) << c.script << "\n" << errors;
    }
    EXPECT_TRUE(animation->getStates().empty());
    std::string errors;
    runReporting("animation.timeScale = 'fast'", &errors);
    EXPECT_NE(errors.find("js_engine_dragonbones_Animation_set_timeScale : Error processing new value"),
              std::string::npos)
        << errors;
    EXPECT_FLOAT_EQ(animation->timeScale, 1.f);
}

} // namespace
