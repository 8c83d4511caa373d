// Animation and its states through script: playing by name with the defaults
// of each count, the states it hands out once each, what a state tells and
// takes (times, plays, fades, weights, bone masks), and the reports of bad
// calls.
#include "DragonBonesScriptTest.h"

#include "engine/dragonbones/runtime/animation/AnimationState.h"

#include <string>

namespace {

using dbscript::DragonBonesScriptTest;

// Fixture for driving one animation from both sides. The native pointer and the script global
// `animation` name the same object, so a test can act through script and check the runtime, or the
// other way round. SetUp fills both before each test body runs.
class AnimationRowsTest : public DragonBonesScriptTest {
protected:
    // The base SetUp comes first because it supplies both `armature` pointers used here, the
    // native one and the script global. If the script global can't be made, the ASSERT ends the
    // test before its body runs.
    void SetUp() override {
        DragonBonesScriptTest::SetUp();
        animation = armature->getAnimation();
        ASSERT_TRUE(evalOk("var animation = armature.getAnimation();"));
    }
    dragonBones::Animation* animation = nullptr;
};

// Follows one name through the lookups: before anything plays, while it plays, and after a stop.
// Identity checks with === show that play, getLastAnimationState and getState hand back one and
// the same script object.
TEST_F(AnimationRowsTest, PlayingByNameGivesItsStateOnce) {
    // Without the reset the checks below could see a state started during set-up, and the last
    // name would not be empty.
    animation->reset();
    // JSON.stringify makes the empty name visible as two quotes. The null from getState('none')
    // joins as empty text, which is why the expected string ends in a comma. The name list is a
    // new array on each call, so the two arrays differ under !==.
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
    // An unknown name is not an argument error: the call succeeds and hands back null, unlike the
    // rejected calls further down, which give undefined.
    EXPECT_EQ(run("animation.play('none')"), "null");
    ASSERT_TRUE(evalOk("animation.stop('');"));
    EXPECT_FALSE(animation->isPlaying());
    ASSERT_TRUE(evalOk("animation.timeScale = 0.5;"));
    // Checked natively and then through the getter, so a setter and getter that agreed only with
    // each other would still fail. 0.5 is exact in a float and prints without stray digits.
    EXPECT_FLOAT_EQ(animation->timeScale, 0.5f);
    EXPECT_EQ(run("animation.timeScale"), "0.5");
    EXPECT_EQ(run("animation.getAnimationConfig()"), "null");
}

// Shows what the runtime receives when script leaves trailing arguments out, and how time and
// frame arguments are converted.
TEST_F(AnimationRowsTest, DefaultsFillTheOmittedArguments) {
    EXPECT_EQ(run("animation.fadeIn('idle') === animation.getState('idle')"), "true");
    const dragonBones::AnimationState* idle = animation->getState("idle");
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->playTimes, 2u); // -1: the animation's own play times
    EXPECT_EQ(idle->layer, 0);
    EXPECT_EQ(idle->group, "");

    // The third argument is a play count, and true converts to 1. The animation's own count is 2,
    // so reading 1 back proves that the argument arrived and the default was not used.
    ASSERT_TRUE(evalOk("animation.gotoAndPlayByTime('idle', 0.25, true);"));
    EXPECT_EQ(animation->getState("idle")->playTimes, 1u);
    struct Frame {
        const char* frame;
        float time;
    };
    // Frames become whole numbers from zero up before they turn into time at 30 per second: -5
    // gives 0, 2.7 drops to 2 and gives 2/30 or about 0.0667 s, and 3 gives 0.1 s.
    for (const Frame& f : {Frame{"-5", 0.f}, Frame{"2.7", 2.f / 30.f}, Frame{"3", 3.f / 30.f}}) {
        ASSERT_TRUE(evalOk(std::string("animation.gotoAndStopByFrame('idle', ") + f.frame + ");"));
        // Guards the dereference on the next line, since getState gives null for a name with no
        // state.
        ASSERT_NE(animation->getState("idle"), nullptr) << f.frame;
        EXPECT_NEAR(animation->getState("idle")->getCurrentTime(), f.time, 1e-5) << f.frame;
    }
}

// Covers the kinds of rejection: a wrong argument count, an argument that doesn't convert, an
// object of another class, and a `this` with no native object behind it.
TEST_F(AnimationRowsTest, BadCallsReportAndStartNothing) {
    // Starts from no states, so the emptiness check after the loop counts only what the bad calls
    // might have started.
    animation->reset();
    struct Case {
        const char* script;
        const char* report;
    };
    // For a call with optional arguments the report names the largest count: fadeIn() says 6,
    // although the name alone is enough. The prototype case fails because the prototype itself
    // wraps no native animation.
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
        // A rejected call yields undefined, which tells it apart from a valid call that found
        // nothing and yields null.
        EXPECT_EQ(runReporting(c.script, &errors), "undefined") << c.script;
        // Searches for a fragment, so whatever else the report holds around it doesn't matter.
        EXPECT_NE(errors.find(c.report), std::string::npos) << c.script << "\n" << errors;
    }
    EXPECT_TRUE(animation->getStates().empty());
    std::string errors;
    // Kept out of the table because an assignment evaluates to its right-hand side, so its result
    // tells nothing about the setter. The report and the untouched native value are checked
    // instead.
    runReporting("animation.timeScale = 'fast'", &errors);
    EXPECT_NE(errors.find("js_engine_dragonbones_Animation_set_timeScale : Error processing new value"),
              std::string::npos)
        << errors;
    EXPECT_FLOAT_EQ(animation->timeScale, 1.f);
}

// Adds a clean start and a helper that gives a test both ends of one state: a script global to
// call and the native pointer to check.
class AnimationStateRowsTest : public AnimationRowsTest {
protected:
    void SetUp() override {
        AnimationRowsTest::SetUp();
        // Drops states left from set-up, so the last state is one that the test itself started.
        animation->reset();
    }
    // The state's script object as the global `name`, made by script.
    dragonBones::AnimationState* scriptState(const char* name, const std::string& play) {
        // `play` must be an expression that starts a state, since the native pointer returned is
        // simply the animation's latest one. EXPECT is used because ASSERT needs a void function;
        // callers therefore check the pointer for null themselves.
        EXPECT_TRUE(evalOk(std::string("var ") + name + " = " + play + ";"));
        return animation->getLastAnimationState();
    }
};

// Walks one state through its life: fresh, advanced, stopped, resumed, moved by hand and finally
// completed. Each step builds on the playhead position left by the one before.
TEST_F(AnimationStateRowsTest, AStatePlaysStopsAndCountsItsPlays) {
    dragonBones::AnimationState* idle = scriptState("idle", "animation.play('idle')");
    ASSERT_NE(idle, nullptr);
    // toFixed hides the extra digits a float shows once it becomes a script number. Animation data
    // keeps its identity too, whether reached through the state or through the armature's data.
    EXPECT_EQ(
        run("[idle.getName(), idle.name, idle.getTotalTime().toFixed(4), idle.playTimes, idle.isPlaying(),"
            " idle.isCompleted(), idle.getCurrentPlayTimes(), idle.getAnimationData() === idle.getAnimationData(),"
            " idle.getAnimationData() === armature.getArmatureData().getAnimation('idle'),"
            " idle instanceof dragonBones.BaseObject].join()"),
        "idle,idle,0.6667,2,true,false,0,true,true,true");
    armature->advanceTime(0.25f);
    EXPECT_EQ(
        run("[idle.getCurrentTime().toFixed(2), idle.isFadeComplete(), idle.isFadeIn(), idle.isFadeOut()].join()"),
        "0.25,true,false,false");

    // Stopped, the playhead holds; played again, it moves on.
    ASSERT_TRUE(evalOk("idle.stop();"));
    // Time that passes while stopped is lost, not saved up: the playhead stays at 0.25, and after
    // play() the next 0.1 s brings it to 0.35.
    armature->advanceTime(0.1f);
    EXPECT_EQ(run("[idle.isPlaying(), idle.getCurrentTime().toFixed(2)].join()"), "false,0.25");
    ASSERT_TRUE(evalOk("idle.play();"));
    armature->advanceTime(0.1f);
    EXPECT_EQ(run("[idle.isPlaying(), idle.getCurrentTime().toFixed(2)].join()"), "true,0.35");
    ASSERT_TRUE(evalOk("idle.setCurrentTime(0.5);"));
    // A step of zero lets the state process the new position without adding time, so exactly 0.50
    // is read.
    armature->advanceTime(0.f);
    EXPECT_EQ(run("idle.getCurrentTime().toFixed(2)"), "0.50");

    // Two plays of two thirds of a second complete it.
    for (int i = 0; i < 4; ++i) armature->advanceTime(0.3f);
    EXPECT_EQ(run("[idle.getCurrentPlayTimes(), idle.isCompleted(), idle.isPlaying()].join()"), "2,true,false");
    EXPECT_TRUE(idle->isCompleted());
}

// Runs two states side by side and checks that settings made in script land on the right one, then
// compares the two forms of fadeOut.
TEST_F(AnimationStateRowsTest, FadesWeightsAndTimeScalesReachTheState) {
    dragonBones::AnimationState* wave = scriptState("wave", "animation.play('wave')");
    // Another layer and group, so the wave keeps playing beside it.
    dragonBones::AnimationState* idle = scriptState("idle", "animation.fadeIn('idle', 0.3, -1, 1, 'other')");
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(idle, nullptr);
    // The later comparisons mean something only if the helper returned two different states.
    ASSERT_NE(wave, idle);
    // 0.1 s into a 0.3 s fade leaves idle still fading in, while wave, played without a fade, is
    // not.
    armature->advanceTime(0.1f);
    EXPECT_EQ(run("[idle.isFadeIn(), idle.isFadeComplete(), idle.fadeTotalTime.toFixed(2), wave.isFadeIn()].join()"),
              "true,false,0.30,false");

    // These are plain fields, so each is read back natively and through script. 0.4 has no exact
    // float form, hence the toFixed(1) in the script check.
    ASSERT_TRUE(evalOk("wave.weight = 0.5; wave.timeScale = 2; wave.autoFadeOutTime = 0.4;"));
    EXPECT_FLOAT_EQ(wave->weight, 0.5f);
    EXPECT_FLOAT_EQ(wave->timeScale, 2.f);
    EXPECT_FLOAT_EQ(wave->autoFadeOutTime, 0.4f);
    EXPECT_EQ(run("[wave.weight, wave.timeScale, wave.autoFadeOutTime.toFixed(1)].join()"), "0.5,2,0.4");

    // One argument pauses the playhead as the fade starts; false keeps it going.
    armature->advanceTime(0.3f);
    ASSERT_EQ(run("[idle.isFadeComplete(), wave.isFadeComplete(), idle.isPlaying(), wave.isPlaying()].join()"),
              "true,true,true,true");
    ASSERT_TRUE(evalOk("wave.fadeOut(0.2); idle.fadeOut(0.2, false);"));
    // No time passes after the calls: a state counts as fading out as soon as fadeOut returns, and
    // wave gives up display control at once.
    EXPECT_EQ(run("[wave.isFadeOut(), idle.isFadeOut(), wave.displayControl].join()"), "true,true,false");
    // The low bit tells whether the playhead runs; masking with 1 leaves any other bits out of the
    // comparison.
    EXPECT_EQ(wave->_playheadState & 1, 0);
    EXPECT_EQ(idle->_playheadState & 1, 1);
}

// The bones form a chain, root to torso to arm. The optional second argument decides whether a
// call also covers the bones below the named one, and it defaults to true.
TEST_F(AnimationStateRowsTest, BoneMasksTakeABoneAndWhatHangsFromIt) {
    scriptState("wave", "animation.play('wave')");
    struct Case {
        const char* script;
        const char* masked; // root, torso, arm
    };
    // Removing torso alone leaves arm masked, so a bone's entry doesn't depend on its parent's. An
    // unknown bone name adds nothing, and with an empty mask the three lookups answer false.
    const Case cases[] = {
        {"wave.addBoneMask('torso')", "false,true,true"},
        {"wave.addBoneMask('torso', false)", "false,true,false"},
        {"wave.addBoneMask('none')", "false,false,false"},
        {"wave.addBoneMask('root'); wave.removeBoneMask('torso')", "true,false,false"},
        {"wave.addBoneMask('root'); wave.removeBoneMask('torso', false)", "true,false,true"},
        {"wave.addBoneMask('root'); wave.removeAllBoneMask()", "false,false,false"},
    };
    for (const Case& c : cases) {
        // Clearing first keeps the cases independent, since the same state serves them all.
        ASSERT_TRUE(evalOk(std::string("wave.removeAllBoneMask(); ") + c.script + ";")) << c.script;
        EXPECT_EQ(run("['root', 'torso', 'arm'].map(function (b) { return wave.containsBoneMask(b); }).join()"),
                  c.masked)
            << c.script;
    }
}

// Assigns values of other types or out of range and reads back what was stored. These conversions
// succeed without a report, unlike the assignments in the next test.
TEST_F(AnimationStateRowsTest, FieldsConvertWhatTheyAreGiven) {
    dragonBones::AnimationState* wave = scriptState("wave", "animation.play('wave')");
    ASSERT_NE(wave, nullptr);
    struct Case {
        const char* assign;
        const char* read;
        const char* expected;
    };
    // Counts are clamped to 32 unsigned bits, not wrapped: 5e9 gives 4294967295, where wrapping
    // would give 705032704, and -1 gives 0. Fractions are cut, so 2.7 gives 2, and 0.5 as a flag
    // is cut to 0 and reads false. Strings and objects follow script truth. A negative fade time
    // is stored as given.
    const Case cases[] = {
        {"wave.playTimes = -1", "wave.playTimes", "0"},
        {"wave.playTimes = 5e9", "wave.playTimes", "4294967295"},
        {"wave.playTimes = 2.7", "wave.playTimes", "2"},
        {"wave.playTimes = true", "wave.playTimes", "1"},
        {"wave.name = 5", "wave.getName() + typeof wave.getName()", "5string"},
        {"wave.additiveBlending = ''", "wave.additiveBlending", "false"},
        {"wave.additiveBlending = {}", "wave.additiveBlending", "true"},
        {"wave.displayControl = 0.5", "wave.displayControl", "false"},
        {"wave.timeScale = 2", "wave.timeScale", "2"},
        {"wave.fadeTotalTime = -0.25", "wave.fadeTotalTime", "-0.25"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(evalOk(std::string(c.assign) + ";")) << c.assign;
        EXPECT_EQ(run(c.read), c.expected) << c.assign;
    }
    // The native fields hold the last assignment of the table, so reordering the two
    // additiveBlending rows would break the second check.
    EXPECT_EQ(wave->name, "5");
    EXPECT_TRUE(wave->additiveBlending);
}

// The state is made busy first, then hit with bad calls and bad assignments; afterwards its fields
// must still hold what they held before.
TEST_F(AnimationStateRowsTest, BadCallsReportAndChangeNothing) {
    dragonBones::AnimationState* wave = scriptState("wave", "animation.play('wave')");
    ASSERT_NE(wave, nullptr);
    // Lets the state finish fading in, so a rejected fadeOut that took effect anyway would show in
    // the isFadeComplete check at the end.
    armature->advanceTime(0.1f);
    struct Case {
        const char* script;
        const char* report;
    };
    // NaN is refused just like text that isn't a number. The accessors sit on the prototype, so
    // reading or writing weight there runs them with a `this` that has no native state. Calling
    // isFadeOut on an animation fails in the same way, because that object is of another class.
    const Case cases[] = {
        {"wave.fadeOut()", "wrong number of arguments: 0, was expecting 2"},
        {"wave.fadeOut(0.1, true, 3)", "wrong number of arguments: 3, was expecting 2"},
        {"wave.fadeOut('soon')", "js_engine_dragonbones_AnimationState_fadeOut : Error processing arguments"},
        {"wave.fadeOut(NaN, false)", "js_engine_dragonbones_AnimationState_fadeOut : Error processing arguments"},
        {"wave.addBoneMask('arm', true, 1)", "wrong number of arguments: 3, was expecting 2"},
        {"wave.removeBoneMask()", "wrong number of arguments: 0, was expecting 2"},
        {"wave.advanceTime(1)", "wrong number of arguments: 1, was expecting 2"},
        {"wave.isPlaying(1)", "wrong number of arguments: 1, was expecting 0"},
        {"wave.advanceTime('x', 0)", "js_engine_dragonbones_AnimationState_advanceTime : Error processing arguments"},
        {"wave.setCurrentTime('x')",
         "js_engine_dragonbones_AnimationState_setCurrentTime : Error processing arguments"},
        {"wave.init(armature, wave.getAnimationData(), null)",
         "js_engine_dragonbones_AnimationState_init : Error processing arguments"},
        {"wave.init(armature, wave.getAnimationData(), {})",
         "js_engine_dragonbones_AnimationState_init : Error processing arguments"},
        {"wave.init(null, null, null)", "js_engine_dragonbones_AnimationState_init : Error processing arguments"},
        {"wave.init(5, wave.getAnimationData(), null)",
         "js_engine_dragonbones_AnimationState_init : Error processing arguments"},
        {"wave.timeScale = 'fast'", "js_engine_dragonbones_AnimationState_set_timeScale : Error processing new value"},
        {"wave.weight = NaN", "js_engine_dragonbones_AnimationState_set_weight : Error processing new value"},
        {"wave.playTimes = 'twice'", "js_engine_dragonbones_AnimationState_set_playTimes : Error processing new value"},
        {"dragonBones.AnimationState.prototype.weight",
         "js_engine_dragonbones_AnimationState_get_weight : Invalid Native Object"},
        {"dragonBones.AnimationState.prototype.weight = 1",
         "js_engine_dragonbones_AnimationState_set_weight : Invalid Native Object"},
        {"dragonBones.AnimationState.prototype.isFadeOut.call(animation)",
         "js_engine_dragonbones_AnimationState_isFadeOut : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        std::string errors;
        // The result is ignored because some rows are assignments, which evaluate to their
        // right-hand side even when the setter refuses it.
        runReporting(c.script, &errors);
        EXPECT_NE(errors.find(c.report), std::string::npos) << c.script << "\n" << errors;
    }
    EXPECT_TRUE(wave->isFadeComplete());
    EXPECT_FLOAT_EQ(wave->timeScale, 1.f);
    EXPECT_FLOAT_EQ(wave->weight, 1.f);
    // 0 is the count this state had from the start, so 'twice' must not have been converted and
    // stored.
    EXPECT_EQ(wave->playTimes, 0u);
    // The rejected init calls must leave the state bound to its armature, and the addBoneMask call
    // with one argument too many must not have added arm.
    EXPECT_EQ(wave->getArmature(), armature);
    EXPECT_TRUE(wave->getBoneMask().empty());
}

} // namespace
