// Bone, Slot and WorldClock through script: the bone tree, slot fields and
// rows that need records scripts cannot hold, and clocks that take armatures.
#include "DragonBonesScriptTest.h"

#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/armature/Slot.h"

#include <string>

namespace {

using dbscript::DragonBonesScriptTest;

// Drives bones, slots and clocks from script and compares the script's answers with the native
// objects behind them. SetUp binds the globals root, torso, arm and chest once, and the test
// bodies rely on them in later run and evalOk calls, since globals outlive a single script. Good
// calls are read back through script and through the native pointer. Bad calls are matched against
// the logged report, after which the native fields must hold their earlier values.
class BonesRowsTest : public DragonBonesScriptTest {
protected:
    void SetUp() override {
        DragonBonesScriptTest::SetUp();
        // The base SetUp has to run first, because these lookups use the script global `armature`.
        // A failed lookup stops the test here instead of surfacing as a confusing error in its
        // body.
        ASSERT_TRUE(evalOk("var root = armature.getBone('root'), torso = armature.getBone('torso'),"
                           " arm = armature.getBone('arm'), chest = armature.getSlot('chest');"));
    }
};

TEST_F(BonesRowsTest, BonesKnowTheirTreeAndData) {
    // Containment is strict: root.contains(root) is false, as is contains(null), while
    // root.contains(arm) is true although torso sits between the two.
    EXPECT_EQ(run("[root.contains(arm), arm.contains(root), root.contains(root), root.contains(null),"
                  " arm.getParent() === torso, root.getParent() === null, arm.getName(),"
                  " arm.getBoneData() instanceof dragonBones.BoneData, arm.getBoneData() === arm.getBoneData(),"
                  " arm instanceof dragonBones.TransformObject, arm instanceof dragonBones.BaseObject].join()"),
              "true,false,false,false,true,true,arm,true,true,true,true");
    ASSERT_TRUE(evalOk("arm.setOffsetMode(5); arm.setVisible(false);"));
    EXPECT_EQ(run("[arm.getOffsetMode(), arm.getVisible()].join()"), "5,false");
    // The script getter could agree with its own setter without touching the bone, so the flag is
    // read natively as well.
    EXPECT_FALSE(armature->getBone("arm")->getVisible());
}

TEST_F(BonesRowsTest, SlotsKeepTheirFieldsAndOrder) {
    // join() writes null and undefined as empty text, so the two empty places after
    // "true,chest,true" are the child armature and the bounding box, both absent here.
    EXPECT_EQ(run("[chest.getParent() === torso, chest.getName(), chest.getSlotData() instanceof dragonBones.SlotData,"
                  " chest.getChildArmature(), chest.getBoundingBoxData(), chest.containsPoint(1000, 1000),"
                  " chest.getVisible()].join()"),
              "true,chest,true,,,false,true");
    dragonBones::Slot* chest = armature->getSlot("chest");
    // Both writes go straight to public fields of the slot, which leaves _zOrder at 4 as the
    // starting point for the _setZorder calls below.
    ASSERT_TRUE(evalOk("chest.displayController = 'ctl'; chest._zOrder = 4;"));
    EXPECT_EQ(chest->displayController, "ctl");
    EXPECT_EQ(chest->_zOrder, 4);
    // The result says whether the order changed: 4 to 6 gives true, 6 to 6 gives false. Array
    // elements are evaluated left to right, so the last one reads the field after both calls.
    EXPECT_EQ(run("[chest._setZorder(6), chest._setZorder(6), chest._zOrder].join()"), "true,false,6");
}

TEST_F(BonesRowsTest, BadCallsReportAndChangeNothing) {
    struct Case {
        const char* script;
        const char* report;
    };
    // The rows cover a wrong class, a null where a record is required, a wrong argument count, a
    // wrong field type and a call on the prototype, which has no native object behind it.
    const Case cases[] = {
        {"arm.init(null, armature)", "js_engine_dragonbones_Bone_init : Error processing arguments"},
        {"arm.init(arm.getBoneData(), chest)", "js_engine_dragonbones_Bone_init : Error processing arguments"},
        {"arm.contains(chest)", "js_engine_dragonbones_Bone_contains : Error processing arguments"},
        {"chest._zOrder = 'top'", "js_engine_dragonbones_Slot_set__zOrder : Error processing new value"},
        {"chest.replaceDisplayData(null, 0)",
         "js_engine_dragonbones_Slot_replaceDisplayData : Error processing arguments"},
        {"chest.replaceDisplayData({})", "wrong number of arguments: 1, was expecting 2"},
        {"chest.setRawDisplayDatas(null)",
         "js_engine_dragonbones_Slot_setRawDisplayDatas : Error processing arguments"},
        {"chest.intersectsSegment(0, 0, 1)", "wrong number of arguments: 3, was expecting 7"},
        {"chest.setChildArmature(5)", "js_engine_dragonbones_Slot_setChildArmature : Error processing arguments"},
        {"dragonBones.Bone.prototype.getName()", "js_engine_dragonbones_Bone_getName : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        std::string errors;
        // The completion value is ignored, because an assignment such as the _zOrder row evaluates
        // to its right-hand side and no single expected value would fit all rows.
        runReporting(c.script, &errors);
        EXPECT_NE(errors.find(c.report), std::string::npos) << c.script << "\n" << errors;
    }
    // Checked once after all rows, so a refused call that still wrote something would show: 'top'
    // must not reach _zOrder, and setRawDisplayDatas(null) must not drop the list.
    EXPECT_EQ(armature->getSlot("chest")->_zOrder, 0);
    EXPECT_NE(armature->getSlot("chest")->getRawDisplayDatas(), nullptr);
}

TEST_F(BonesRowsTest, ClocksTakeArmaturesAndTheStaticClockIsOne) {
    // The armature joins the clock natively first. Without this, armature.getClock() would give
    // the script no clock to work with.
    factory.getClock()->add(armature);
    EXPECT_EQ(run("var clock = armature.getClock(), shared = dragonBones.WorldClock.getStaticClock();"
                  "[clock.contains(armature), clock.contains(null), shared === dragonBones.WorldClock.getStaticClock(),"
                  " shared !== clock, clock.getClock(), shared.contains(armature)].join()"),
              "true,false,true,true,,false");
    // Only the factory's clock is put on the shared one, yet shared.contains(armature) turns true
    // below: containment looks through nested clocks.
    ASSERT_TRUE(evalOk("clock.setClock(shared);"));
    EXPECT_EQ(factory.getClock()->getClock(), dragonBones::WorldClock::getStaticClock());
    EXPECT_EQ(run("[clock.getClock() === shared, shared.contains(armature)].join()"), "true,true");
    // A clock is passed as itself: it runs on the clock it joined, never on itself.
    EXPECT_EQ(run("[shared.contains(clock), clock.contains(shared), clock.contains(clock),"
                  " shared.contains(shared)].join()"),
              "true,false,false,false");
    // A number and an animation object are neither an armature nor a clock. Both must be refused
    // with a report, not answered with false.
    for (const char* other : {"clock.contains(5)", "clock.contains(armature.getAnimation())"}) {
        std::string errors;
        EXPECT_EQ(runReporting(other, &errors), "undefined") << other;
        EXPECT_NE(errors.find("js_engine_dragonbones_WorldClock_contains : Error processing arguments"),
                  std::string::npos)
            << other << "\n"
            << errors;
    }
    // The shared clock is one object for all callers, so the factory's clock is taken off it
    // again. clear() then also has to reset the armature's own link to its clock.
    ASSERT_TRUE(evalOk("clock.setClock(null); clock.clear();"));
    EXPECT_EQ(factory.getClock()->getClock(), nullptr);
    EXPECT_EQ(armature->getClock(), nullptr);
    std::string errors;
    runReporting("clock.advanceTime('soon')", &errors);
    EXPECT_NE(errors.find("js_engine_dragonbones_WorldClock_advanceTime : Error processing arguments"),
              std::string::npos)
        << errors;
}

} // namespace
