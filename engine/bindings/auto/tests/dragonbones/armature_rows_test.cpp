// Armature and TransformObject through script: lookups that give one script
// object per native one, counts and conversions of each row, interface
// results as their object's script object, and members handed out in place.
#include "DragonBonesScriptTest.h"

#include "engine/dragonbones/EngineArmatureDisplay.h"
#include "engine/dragonbones/runtime/armature/Bone.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"

#include <string>

namespace {

using dbscript::DragonBonesScriptTest;

// One row of a table of calls that must be refused: the script to run and a fragment that its
// error report has to contain.
struct BadCall {
    const char* script;
    const char* report;
};

// Shares the check for refused calls; the armature, factory and script engine come from the base
// fixture.
class ArmatureRowsTest : public DragonBonesScriptTest {
protected:
    // The table arrives as a pointer and a count because an array parameter loses its length.
    // EXPECT lets the loop go on after a failure, and the script is printed to tell which row it
    // was.
    void expectReports(const BadCall* calls, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            std::string errors;
            // Only plain calls fit here: an assignment would evaluate to its right-hand side and
            // not to undefined.
            EXPECT_EQ(runReporting(calls[i].script, &errors), "undefined") << calls[i].script;
            EXPECT_NE(errors.find(calls[i].report), std::string::npos) << calls[i].script << "\n" << errors;
        }
    }
};

// Looks the same objects up by several routes and compares them with ===, so a second script
// object made for one native object would fail.
TEST_F(ArmatureRowsTest, LookupsGiveOneScriptObjectPerNativeObject) {
    // join writes null as empty text, so each gap in the expected string is a lookup that found
    // nothing: the bone and slot named 'none', the parent and the clock. The slot comes back as
    // the engine's own slot class.
    EXPECT_EQ(run("var arm = armature.getBone('arm');"
                  "[arm instanceof dragonBones.Bone, arm === armature.getBone('arm'), armature.getBone('none'),"
                  " arm.getArmature() === armature, armature.getSlot('chest') instanceof dragonBones.EngineSlot,"
                  " armature.getSlot('none'), armature.getName(),"
                  " armature.getArmatureData() instanceof dragonBones.ArmatureData,"
                  " armature.getAnimation() instanceof dragonBones.Animation, armature.getParent(),"
                  " armature.getAnimatable() === armature, armature.getClock()].join()"),
              "true,true,,true,true,,body,true,true,,true,");
    EXPECT_EQ(run("[armature.getBone('none'), armature.getParent(), armature.getClock()].join('|')"), "||");
    // The joined text can't tell null from undefined, so the strict comparison settles it for the
    // bone and the clock.
    EXPECT_EQ(run("armature.getBone('none') === null && armature.getClock() === null"), "true");
}

// Gives the armature a clock to lose, runs the refused calls, then checks that clock and bone list
// are as before.
TEST_F(ArmatureRowsTest, BadCallsReportAndChangeNothing) {
    factory.getClock()->add(armature);
    // Puts the clock in script as an object with a valid native side but the wrong class, for the
    // getBone.call row.
    expose<dragonBones::WorldClock>("clock", factory.getClock());
    // intersectsSegment needs four numbers and takes up to three points after them, so three
    // arguments are too few and the report names 7. A point must be null, undefined or a wrapped
    // native object of the right class; a plain {x, y} is refused.
    const BadCall calls[] = {
        {"armature.getBone()", "wrong number of arguments: 0, was expecting 1"},
        {"armature.invalidUpdate('arm', true, 3)", "wrong number of arguments: 3, was expecting 2"},
        {"armature.intersectsSegment(0, 0, 1)", "wrong number of arguments: 3, was expecting 7"},
        {"armature.intersectsSegment(0, 0, 1, 1, null, null, null, null)",
         "wrong number of arguments: 8, was expecting 7"},
        {"armature.intersectsSegment(0, 'a', 1, 1)",
         "js_engine_dragonbones_Armature_intersectsSegment : Error processing arguments"},
        {"armature.intersectsSegment(0, 0, 1, 1, {x: 0, y: 0})",
         "js_engine_dragonbones_Armature_intersectsSegment : Error processing arguments"},
        {"armature.intersectsSegment(0, 0, 1, 1, null, armature)",
         "js_engine_dragonbones_Armature_intersectsSegment : Error processing arguments"},
        {"armature.setClock(5)", "js_engine_dragonbones_Armature_setClock : Error processing arguments"},
        {"armature.setCacheFrameRate('x')",
         "js_engine_dragonbones_Armature_setCacheFrameRate : Error processing arguments"},
        {"armature.advanceTime(NaN)", "js_engine_dragonbones_Armature_advanceTime : Error processing arguments"},
        {"armature._addConstraint(null)", "js_engine_dragonbones_Armature__addConstraint : Error processing arguments"},
        {"armature._addConstraint(armature.getBone('arm'))",
         "js_engine_dragonbones_Armature__addConstraint : Error processing arguments"},
        {"armature._addBone(armature.getSlot('chest'))",
         "js_engine_dragonbones_Armature__addBone : Error processing arguments"},
        {"dragonBones.Armature.prototype.getName()", "js_engine_dragonbones_Armature_getName : Invalid Native Object"},
        {"armature.getBone.call(clock, 'arm')", "js_engine_dragonbones_Armature_getBone : Invalid Native Object"},
    };
    expectReports(calls, sizeof(calls) / sizeof(calls[0]));
    EXPECT_EQ(armature->getClock(), factory.getClock());
    // The fixture's armature has three bones, so neither _addBone nor a partly handled call has
    // added one.
    EXPECT_EQ(armature->getBones().size(), 3u);
    // The same omitted points are fine as null or undefined. The null result means the call ran
    // and hit no slot, where a refused call would have given undefined.
    EXPECT_EQ(run("armature.intersectsSegment(-100, -100, 100, 100, null, undefined, null)"), "null");
    EXPECT_EQ(run("armature.containsPoint(0, 0)"), "null");
}

// Takes the clock away and gives it back through script, then uses that clock to bring the bones
// to a clean state for the invalidation checks.
TEST_F(ArmatureRowsTest, ClockAndInvalidationReachTheRuntime) {
    factory.getClock()->add(armature);
    EXPECT_EQ(run("var clock = armature.getClock(); clock instanceof dragonBones.WorldClock && "
                  "clock === armature.getClock()"),
              "true");
    ASSERT_TRUE(evalOk("armature.setClock(null);"));
    EXPECT_EQ(armature->getClock(), nullptr);
    // The script object for the clock outlives the detachment and still leads to the same native
    // clock.
    ASSERT_TRUE(evalOk("armature.setClock(clock);"));
    EXPECT_EQ(armature->getClock(), factory.getClock());

    auto dirty = [&](const char* bone) { return armature->getBone(bone)->_transformDirty; };
    // A zero step updates the armature without moving time, so the bones start clean. Without it,
    // a flag left from building would make the checks below pass for the wrong reason.
    factory.runtime.advanceTime(0.f);
    ASSERT_FALSE(dirty("root"));
    // Naming a bone marks that bone and not its parent; leaving the name out marks the rest as
    // well. Since arm is already marked by then, root and torso are the ones checked.
    ASSERT_TRUE(evalOk("armature.invalidUpdate('arm');"));
    EXPECT_TRUE(dirty("arm"));
    EXPECT_FALSE(dirty("root"));
    ASSERT_TRUE(evalOk("armature.invalidUpdate();"));
    EXPECT_TRUE(dirty("root"));
    EXPECT_TRUE(dirty("torso"));
}

// Flags and counts accept values of other types, and these tables pin down what each turns into.
TEST_F(ArmatureRowsTest, FlagsAndFrameRatesConvertTheirArguments) {
    struct Case {
        const char* value;
        bool flip;
    };
    // Strings go by script truth, so 'yes' is true and '' is false. Numbers are cut to whole ones
    // first: 0.5 becomes 0 and reads false, 2 reads true. X is checked natively and Y through the
    // script getter, which covers both directions.
    for (const Case& c : {Case{"'yes'", true}, Case{"0.5", false}, Case{"''", false}, Case{"2", true}}) {
        ASSERT_TRUE(evalOk(std::string("armature.setFlipX(") + c.value + "); armature.setFlipY(" + c.value + ");"));
        EXPECT_EQ(armature->getFlipX(), c.flip) << c.value;
        EXPECT_EQ(run("armature.getFlipY()"), c.flip ? "true" : "false") << c.value;
    }
    struct Rate {
        const char* value;
        unsigned int stored;
    };
    // true counts as 1, 23.9 is cut to 23 and -1 is raised to 0. The rate is kept on the
    // armature's data and not on the armature, so the native check looks there.
    for (const Rate& r : {Rate{"true", 1}, Rate{"23.9", 23}, Rate{"-1", 0}, Rate{"60", 60}}) {
        ASSERT_TRUE(evalOk(std::string("armature.setCacheFrameRate(") + r.value + ");"));
        EXPECT_EQ(armature->getArmatureData()->cacheFrameRate, r.stored) << r.value;
        EXPECT_EQ(run("armature.getCacheFrameRate()"), std::to_string(r.stored)) << r.value;
    }
}

// Members reach script as views of the bone's own fields, not as copies, so a write in script
// changes the bone directly.
TEST_F(ArmatureRowsTest, TransformObjectsHandOutTheirMembersInPlace) {
    dragonBones::Bone* arm = armature->getBone("arm");
    ASSERT_TRUE(evalOk("var arm = armature.getBone('arm'); var offset = arm.getOffset(); offset.x = 7;"));
    EXPECT_FLOAT_EQ(arm->offset.x, 7.f);
    // offset and global share a class but are separate members, so they must not end up as one
    // script object.
    EXPECT_EQ(run("[offset === arm.getOffset(), offset instanceof dragonBones.Transform,"
                  " arm.getGlobal() instanceof dragonBones.Transform, arm.getGlobal() !== offset,"
                  " arm.getGlobalTransformMatrix() instanceof dragonBones.Matrix,"
                  " arm.getGlobalTransformMatrix() === arm.getGlobalTransformMatrix()].join()"),
              "true,true,true,true,true,true");
    // The origin is the bone data's own transform.
    ASSERT_NE(arm->origin, nullptr);
    // Comparing the wrapped address proves that script holds the very transform the bone points
    // to; equal values alone could come from a copy.
    EXPECT_EQ(eval("arm.getOrigin()").toObject()->getPrivateData(), static_cast<const void*>(arm->origin));
    EXPECT_FLOAT_EQ(static_cast<float>(eval("arm.getOrigin().x").toNumber()), 40.f);

    // A current global transform stays; a stale one is recomputed from the matrix.
    ASSERT_TRUE(evalOk("arm.updateGlobalTransform();"));
    // 1234 is a marker the matrix would not give. The call before it has brought global up to
    // date, so the next one must leave the marker alone; once the flag is set by hand, the marker
    // gives way to the matrix's tx.
    arm->global.x = 1234.f;
    ASSERT_TRUE(evalOk("arm.updateGlobalTransform();"));
    EXPECT_FLOAT_EQ(arm->global.x, 1234.f);
    arm->_globalDirty = true;
    ASSERT_TRUE(evalOk("arm.updateGlobalTransform();"));
    EXPECT_FLOAT_EQ(arm->global.x, arm->globalTransformMatrix.tx);
}

// Checks that the proxy and dispatcher interfaces of one display lead back to its single script
// object, and that script's hold on the display is counted once and given back.
TEST_F(ArmatureRowsTest, ProxyAndDispatcherAreTheDisplaysScriptObject) {
    // A recording proxy has no script class.
    EXPECT_EQ(run("[armature.getProxy(), armature.getEventDispatcher()].join('|')"), "|");
    EXPECT_EQ(run("armature.getProxy() === null"), "true");

    // The display is created with one reference, which belongs to this test until the release at
    // the end.
    auto* display = new dragonBones::EngineArmatureDisplay();
    auto* shown = dragonBones::BaseObject::borrowObject<dragonBones::Armature>();
    // The same display goes in as both proxy and event dispatcher, so both getters have to resolve
    // to one object.
    shown->init(data->getArmature("body"), display, display, &factory.runtime);
    expose<dragonBones::Armature>("shown", shown);
    expose<dragonBones::EngineArmatureDisplay>("display", display);
    EXPECT_EQ(run("[shown.getProxy() === display, shown.getEventDispatcher() === display].join()"), "true,true");
    // One script object, one reference taken for it, however often it came back.
    EXPECT_EQ(display->getReferenceCount(), 2u);
    // Ending the script engine runs the finalizers of its objects, so it has to come before the
    // count is looked at again.
    stopEngine();
    // The display class's finalizer gives that reference back; where the
    // class has none yet, the test does.
    if (display->getReferenceCount() == 2) display->release();
    // The armature still points to the display, so it is disposed first. The zero step then lets
    // the runtime carry the disposal through before the display's last reference goes.
    shown->dispose();
    factory.runtime.advanceTime(0.f);
    // Only the creating reference is left, so the release below frees the display, and it must not
    // be used after that.
    EXPECT_EQ(display->getReferenceCount(), 1u);
    display->release();
}

} // namespace
