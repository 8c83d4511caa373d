// Constraints and their data from script: what the data was loaded with,
// the live values, targets (null taken: the runtime leaves a constraint
// without target out), a path's modes, and the reports of bad calls.
#include "engine/bindings/auto/tests/spine/ConstrainedRig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using spinetest::ConstrainedRigTest;

// Works on the rig of the base fixture, with the live constraints ik, tc and pc and their data
// objects ikData, tcData and pcData as script globals that the tests use without declaring them.
class SpineConstraintRowsTest : public ConstrainedRigTest {
protected:
    // The rig has to be up before its constraints can be exposed, so the base set-up goes first.
    void SetUp() override {
        ConstrainedRigTest::SetUp();
        exposeConstraints();
    }
};

// Getters are read in one script per constraint and joined, so one text compares all the fields.
// Bone lists are new arrays at each call, though the bones in them are the same objects: ib[0]
// equals the first bone of a second call, while ib itself differs from that call's array.
TEST_F(SpineConstraintRowsTest, TheDataIsWhatWasLoaded) {
    EXPECT_EQ(run("[ikData.getName(), ikData.getOrder(), ikData.getMix(), ikData.getSoftness(),"
                  " ikData.getBendDirection(), ikData.getCompress(), ikData.getStretch(), ikData.getUniform(),"
                  " ikData.isSkinRequired(), ikData instanceof spine.ConstraintData].join()"),
              "reach,0,0.5,2,-1,true,false,false,false,true");
    // The fractions, such as 0.125, are exact in a float and so read back with the same digits; a
    // value like 0.1 would not.
    EXPECT_EQ(run("[tcData.getName(), tcData.getOrder(), tcData.getOffsetRotation(), tcData.getOffsetX(),"
                  " tcData.getOffsetY(), tcData.getOffsetScaleX(), tcData.getOffsetScaleY(), tcData.getOffsetShearY(),"
                  " tcData.getRotateMix(), tcData.getTranslateMix(), tcData.getScaleMix(), tcData.getShearMix(),"
                  " tcData.isLocal(), tcData.isRelative()].join()"),
              "follow,1,10,1,2,0.5,0.25,5,0.5,0.25,0.75,0.125,true,false");
    // Modes as the files number them: position fixed 0, spacing percent 2,
    // rotate chainScale 2.
    EXPECT_EQ(run("[pcData.getName(), pcData.getOrder(), pcData.getPositionMode(), pcData.getSpacingMode(),"
                  " pcData.getRotateMode(), pcData.getOffsetRotation(), pcData.getPosition(), pcData.getSpacing(),"
                  " pcData.getRotateMix(), pcData.getTranslateMix()].join()"),
              "rail,2,0,2,2,15,0.5,0.25,0.75,0.5");
    // Bones and targets are the data's own objects, each always the same one.
    EXPECT_EQ(
        run("var ib = ikData.getBones();"
            "[ib.length, ib[0] instanceof spine.BoneData, ib[0] === ikData.getBones()[0], ib !== ikData.getBones(),"
            " ikData.getTarget() instanceof spine.BoneData, ikData.getTarget() === tcData.getTarget(),"
            " tcData.getBones().length, pcData.getBones().length, pcData.getTarget() instanceof spine.SlotData,"
            " pcData.getTarget() === pcData.getTarget()].join()"),
        "2,true,true,true,true,true,1,1,true,true");
}

TEST_F(SpineConstraintRowsTest, TheLiveConstraintsAndTheirTargets) {
    // A live constraint points at the skeleton's own bones and slots, where its data points at
    // bone and slot data. The ik and transform constraints share one target, bones.goal; the path
    // constraint's target is a slot. As with the data, getBones() makes a new array each time
    // around the same bone objects.
    EXPECT_EQ(run("var b = ik.getBones();"
                  "[ik.getData() === ikData, tc.getData() === tcData, pc.getData() === pcData,"
                  " b.length, b[0] === bones.upper, b[1] === bones.lower, b !== ik.getBones(),"
                  " ik.getTarget() === bones.goal, tc.getTarget() === bones.goal, pc.getTarget() === slots.track,"
                  " tc.getBones()[0] === bones.follower, pc.getBones()[0] === bones.rider,"
                  " ik.getOrder(), tc.getOrder(), pc.getOrder(), ik.isActive(), tc.isActive(), pc.isActive()].join()"),
              "true,true,true,2,true,true,true,true,true,true,true,true,0,1,2,true,true,true");
    // No live value has been changed yet, so these are the numbers the data test reads, for
    // example 0.5, 2 and -1 for the ik constraint.
    EXPECT_EQ(run("[ik.getMix(), ik.getSoftness(), ik.getBendDirection(), ik.getCompress(), ik.getStretch(),"
                  " tc.getRotateMix(), tc.getTranslateMix(), tc.getScaleMix(), tc.getShearMix(),"
                  " pc.getPosition(), pc.getSpacing(), pc.getRotateMix(), pc.getTranslateMix()].join()"),
              "0.5,2,-1,true,false,0.5,0.25,0.75,0.125,0.5,0.25,0.75,0.5");
    // A null target is taken; the constraint's own update then changes
    // nothing, and a skeleton made from data without target leaves it out.
    EXPECT_EQ(run("ik.setTarget(null); tc.setTarget(undefined); pc.setTarget(null); ik.update(); tc.update();"
                  " tc.apply(); pc.update(); pc.apply(); shown.updateWorldTransform();"
                  "[ik.getTarget(), tc.getTarget(), pc.getTarget()].map(String).join()"),
              "null,null,null");
    // Clearing a target is not final: each constraint takes a new one afterwards, here one that
    // differs from the target it was loaded with.
    EXPECT_EQ(run("ik.setTarget(bones.other); tc.setTarget(bones.lower); pc.setTarget(slots.tip);"
                  "[ik.getTarget() === bones.other, tc.getTarget() === bones.lower, pc.getTarget() === slots.tip]"
                  ".join()"),
              "true,true,true");
    // The targets are cleared in the data before the new display is made from 'rig', because the
    // skeleton reads its data when it is built. The transform constraint's data keeps its target,
    // so the new skeleton has both cases. The updates have no value to compare; they are there to
    // run over such a skeleton.
    EXPECT_EQ(run("ikData.setTarget(null); pcData.setTarget(null);"
                  "var again = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(again, 'rig');"
                  "again.updateWorldTransform(); again.update(0.1);"
                  "[ikData.getTarget(), pcData.getTarget()].map(String).join()"),
              "null,null");
}

// A setter and the getter that reads it back, through one constraint object.
struct RoundTrip {
    const char* set;
    const char* get;
    // The getter's result as text. Values pass through a float, so 0.1 comes back as
    // 0.10000000149011612.
    const char* value;
};

// Shows how each kind of parameter converts what it takes. As an int, true becomes 1 and -1.9 is
// cut to -1. As a boolean, 0.5 becomes false, although script itself treats it as true, while 'no'
// and {} become true and undefined and '' become false. The rows share one set of objects, so a
// value stays until a later row sets it again.
TEST_F(SpineConstraintRowsTest, SettersStoreWhatGettersRead) {
    const RoundTrip rows[] = {
        {"ik.setMix(0.25)", "ik.getMix()", "0.25"},
        {"ik.setSoftness(3)", "ik.getSoftness()", "3"},
        {"ik.setBendDirection(true)", "ik.getBendDirection()", "1"},
        {"ik.setBendDirection(-1.9)", "ik.getBendDirection()", "-1"},
        {"ik.setCompress(0.5)", "ik.getCompress()", "false"},
        {"ik.setStretch('no')", "ik.getStretch()", "true"},
        {"ik.setActive(undefined)", "ik.isActive()", "false"},
        {"ikData.setMix(0.125)", "ikData.getMix()", "0.125"},
        {"ikData.setSoftness(4)", "ikData.getSoftness()", "4"},
        {"ikData.setBendDirection(1)", "ikData.getBendDirection()", "1"},
        {"ikData.setCompress(0)", "ikData.getCompress()", "false"},
        {"ikData.setStretch({})", "ikData.getStretch()", "true"},
        {"ikData.setUniform(1)", "ikData.getUniform()", "true"},
        {"tc.setRotateMix(0.1)", "tc.getRotateMix()", "0.10000000149011612"},
        {"tc.setTranslateMix(0.5)", "tc.getTranslateMix()", "0.5"},
        {"tc.setScaleMix(1)", "tc.getScaleMix()", "1"},
        {"tc.setShearMix(0)", "tc.getShearMix()", "0"},
        {"tc.setActive(0)", "tc.isActive()", "false"},
        {"pc.setPosition(2)", "pc.getPosition()", "2"},
        {"pc.setSpacing(3)", "pc.getSpacing()", "3"},
        {"pc.setRotateMix(0.25)", "pc.getRotateMix()", "0.25"},
        {"pc.setTranslateMix(0.75)", "pc.getTranslateMix()", "0.75"},
        {"pc.setActive('')", "pc.isActive()", "false"},
        {"pcData.setOffsetRotation(30)", "pcData.getOffsetRotation()", "30"},
        {"pcData.setPosition(5)", "pcData.getPosition()", "5"},
        {"pcData.setSpacing(6)", "pcData.getSpacing()", "6"},
        {"pcData.setRotateMix(0.5)", "pcData.getRotateMix()", "0.5"},
        {"pcData.setTranslateMix(0.25)", "pcData.getTranslateMix()", "0.25"},
        // Modes: unsigned numbers, stored unchecked (cut and held to the
        // unsigned range); booleans are 0 and 1.
        {"pcData.setPositionMode(-1)", "pcData.getPositionMode()", "0"},
        {"pcData.setRotateMode(2.9)", "pcData.getRotateMode()", "2"},
        {"pcData.setSpacingMode(true)", "pcData.getSpacingMode()", "1"},
        {"pcData.setPositionMode(7)", "pcData.getPositionMode()", "7"},
        // The order is a size: numbers from 0.
        {"tcData.setOrder(3)", "tcData.getOrder()", "3"},
        {"pcData.setSkinRequired(0.5)", "pcData.isSkinRequired()", "false"},
        {"ikData.setSkinRequired('yes')", "ikData.isSkinRequired()", "true"},
    };
    // Setter and getter run as one script, whose result is that of its last expression, the
    // getter.
    for (const RoundTrip& row : rows) {
        // Names the row in a failure, since all rows fail at the same line otherwise.
        SCOPED_TRACE(row.set);
        EXPECT_EQ(run(std::string(row.set) + "; " + row.get), row.value);
    }
}

// A refused call: its report, and the value it leaves as it was.
struct Refusal {
    // The call to be refused, wrong in its argument, its count or its receiver.
    const char* call;
    // A part of the expected report; it is searched for within the captured errors, not compared
    // whole.
    const char* report;
    // An expression evaluated after the call. Where the receiver is wrong it reads the object the
    // call could have touched.
    const char* check;
    // What the check gives with the rig as loaded, so a call that got through would show here and
    // could upset later rows too.
    const char* value;
};

// Floats refuse booleans, text and NaN, although the path modes and the bend direction in the
// setter table take true. Target setters want the matching class: a live bone is refused where
// bone data is needed, and a slot's name does not stand for the slot. The report names the class
// that defines the method, so ikData.setOrder is reported under ConstraintData. A prototype called
// directly has no native object and is refused like a foreign receiver.
TEST_F(SpineConstraintRowsTest, RefusedCallsReportAndChangeNothing) {
    const Refusal rows[] = {
        {"pc.setSpacing('2')", "js_engine_spine_PathConstraint_setSpacing : Error processing arguments",
         "pc.getSpacing()", "0.25"},
        {"pc.setSpacing(true)", "js_engine_spine_PathConstraint_setSpacing : Error processing arguments",
         "pc.getSpacing()", "0.25"},
        {"pc.setSpacing(NaN)", "js_engine_spine_PathConstraint_setSpacing : Error processing arguments",
         "pc.getSpacing()", "0.25"},
        {"pc.setSpacing()", "wrong number of arguments: 0, was expecting 1", "pc.getSpacing()", "0.25"},
        {"pc.getSpacing(1)", "wrong number of arguments: 1, was expecting 0", "pc.getSpacing()", "0.25"},
        {"pcData.setSpacingMode('1')", "js_engine_spine_PathConstraintData_setSpacingMode : Error processing arguments",
         "pcData.getSpacingMode()", "2"},
        {"tc.setRotateMix('x')", "js_engine_spine_TransformConstraint_setRotateMix : Error processing arguments",
         "tc.getRotateMix()", "0.5"},
        {"ik.setMix(NaN)", "js_engine_spine_IkConstraint_setMix : Error processing arguments", "ik.getMix()", "0.5"},
        {"ik.setBendDirection('1')", "js_engine_spine_IkConstraint_setBendDirection : Error processing arguments",
         "ik.getBendDirection()", "-1"},
        {"ik.update(1)", "wrong number of arguments: 1, was expecting 0", "ik.getMix()", "0.5"},
        // Targets: a number, an unbound object, an object of another class.
        {"ik.setTarget(3)", "js_engine_spine_IkConstraint_setTarget : Error processing arguments",
         "ik.getTarget() === bones.goal", "true"},
        {"ik.setTarget({})", "js_engine_spine_IkConstraint_setTarget : Error processing arguments",
         "ik.getTarget() === bones.goal", "true"},
        {"ik.setTarget(slots.tip)", "js_engine_spine_IkConstraint_setTarget : Error processing arguments",
         "ik.getTarget() === bones.goal", "true"},
        {"pc.setTarget(bones.goal)", "js_engine_spine_PathConstraint_setTarget : Error processing arguments",
         "pc.getTarget() === slots.track", "true"},
        {"ikData.setTarget(bones.goal)", "js_engine_spine_IkConstraintData_setTarget : Error processing arguments",
         "ikData.getTarget() === tcData.getTarget()", "true"},
        {"pcData.setTarget('track')", "js_engine_spine_PathConstraintData_setTarget : Error processing arguments",
         "pcData.getTarget() === null", "false"},
        // The order is a size: no booleans, no negative numbers.
        {"ikData.setOrder(-1)", "js_engine_spine_ConstraintData_setOrder : Error processing arguments",
         "ikData.getOrder()", "0"},
        {"ikData.setOrder(true)", "js_engine_spine_ConstraintData_setOrder : Error processing arguments",
         "ikData.getOrder()", "0"},
        // Receivers of another class.
        {"spine.IkConstraint.prototype.getMix.call(tc)", "js_engine_spine_IkConstraint_getMix : Invalid Native Object",
         "tc.getRotateMix()", "0.5"},
        {"spine.ConstraintData.prototype.setOrder.call(ik, 1)",
         "js_engine_spine_ConstraintData_setOrder : Invalid Native Object", "ik.getOrder()", "0"},
        {"spine.PathConstraint.prototype.getSpacing()",
         "js_engine_spine_PathConstraint_getSpacing : Invalid Native Object", "pc.getSpacing()", "0.25"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.call);
        // The report is looked for first and the value read second, so the check sees the state
        // after the refused call.
        EXPECT_NE(errorsOf(row.call).find(row.report), std::string::npos);
        EXPECT_EQ(run(row.check), row.value);
    }
}

// A collection frees a display and its bones at once, though their script
// objects go only at the next drain: meanwhile they convert to nothing, as
// receivers and as arguments.
TEST_F(SpineConstraintRowsTest, BonesOfACollectedDisplayConvertToNothingAtOnce) {
    // The display is held only by the function's local variable, so nothing in script refers to it
    // after the return. The global keeps just the bone's script object, which does not keep the
    // display alive.
    ASSERT_TRUE(evalOk("var stale = (function () { var victim = new spine.SkeletonAnimation();"
                       " spine.initSkeletonRenderer(victim, 'rig'); return victim.getSkeleton().findBone('goal');"
                       " })();"));
    // Confirms that the lookup gave a real bone, so the refusals below come from the collection
    // and not from a failed search.
    EXPECT_EQ(run("stale instanceof spine.Bone"), "true");
    collectGarbage();
    collectGarbage();
    const std::string refused = "js_engine_spine_IkConstraint_setTarget : Error processing arguments";
    // This runs before the pool is drained, the moment when the bone's memory is gone but its
    // script object has not been dealt with yet. A conversion that still trusted the old pointer
    // would give ik a freed target.
    EXPECT_NE(errorsOf("ik.setTarget(stale)").find(refused), std::string::npos);
    // The constraint belongs to another display, which is still alive, so its target can be read
    // and must be the old one.
    EXPECT_EQ(run("ik.getTarget() === bones.goal"), "true");
    // The same moment with the stale bone as the receiver.
    expectUnbound({{"stale.getX()", "js_engine_spine_Bone_getX"}});
    engine::drainAutoreleasePool();
    // After the drain the answer has to be the same, so the caller cannot tell the two stages
    // apart.
    EXPECT_NE(errorsOf("ik.setTarget(stale)").find(refused), std::string::npos);
}

TEST_F(SpineConstraintRowsTest, ConstraintsOfAFreedSkeletonLoseTheirNativeObjects) {
    // Lets go of the script's bone and slot tables first. The constraint variables stay, because
    // the calls below go through them.
    ASSERT_TRUE(evalOk("bones = null; slots = null;"));
    freeTheData();
    // One call for each of the six exposed objects, live and data. The name of tcData is reported
    // under ConstraintData, where getName is defined.
    expectUnbound({
        {"ik.getMix()", "js_engine_spine_IkConstraint_getMix"},
        {"tc.apply()", "js_engine_spine_TransformConstraint_apply"},
        {"pc.getSpacing()", "js_engine_spine_PathConstraint_getSpacing"},
        {"ikData.getTarget()", "js_engine_spine_IkConstraintData_getTarget"},
        {"tcData.getName()", "js_engine_spine_ConstraintData_getName"},
        {"pcData.getPositionMode()", "js_engine_spine_PathConstraintData_getPositionMode"},
    });
}

} // namespace
