// Bones, bone data, slots, slot data, skins and colours from script: poses
// and transforms, the process-wide y-down flag, live colours, attachments in
// slots and skins, and the calls the bindings refuse.
#include "engine/bindings/auto/tests/spine/FigureTest.h"
#include "engine/spine/runtime/Bone.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SpineBonesRowsTest = spinetest::FigureTest;

// Bones and their data are compared with `===`, so the binding must answer one script object for
// one native object, whichever way it is reached.
TEST_F(SpineBonesRowsTest, BonesFindTheirFamilyDataAndSkeletonAsTheSameObjects) {
    ASSERT_TRUE(evalOk("var root = sk.getRootBone(), arm = sk.findBone('arm'), hip = sk.findBone('hip');"));
    // The root has no parent and neither has its data; both nulls join as empty texts, hence the
    // comma at each end of the expected text. The arm's index 2 agrees with its place in
    // `getBones()`.
    EXPECT_EQ(run("[root.getParent(), arm.getParent() === hip, arm.getParent() === arm.getParent(),"
                  " sk.findBone('hand').getChildren().length, arm.getSkeleton() === sk,"
                  " arm.getData() === data.findBone('arm'), arm.getData() === data.getBones()[2],"
                  " arm.getData().getIndex(), arm.getData().getName(), arm.getData().getParent() === hip.getData(),"
                  " root.getData().getParent()].join()"),
              ",true,true,0,true,true,true,2,arm,true,");
    // Fresh arrays of the same objects, in the runtime's order.
    EXPECT_EQ(run("var c1 = root.getChildren(), c2 = root.getChildren();"
                  "[c1 !== c2, c1.length, c1[0] === c2[0], c1.map(function (b) { return b.getData().getName(); })]"
                  ".join()"),
              "true,3,true,hip,target,tail");
}

// The hand's state is carried from run to run, along with the script globals `hand` and `wx`, so
// moving or dropping a step changes what the later ones see.
TEST_F(SpineBonesRowsTest, WorldTransformsFromTheAppliedPose) {
    ASSERT_TRUE(evalOk("var hand = sk.findBone('hand'); sk.updateWorldTransform(); var wx = hand.getWorldX();"));
    // The form with seven arguments takes the pose from the call instead of the bone's fields, and
    // keeps it as the applied pose, which is then valid.
    EXPECT_EQ(run("hand.updateWorldTransform(1, 2, 30, 1, 1, 0, 0);"
                  "[hand.getAX(), hand.getAY(), hand.getAppliedRotation(), hand.isAppliedValid()].join()"),
              "1,2,30,true");
    // Turning the world axes directly leaves the applied pose behind, so the flag must go to
    // false.
    EXPECT_EQ(run("hand.rotateWorld(10); hand.isAppliedValid()"), "false");
    // A root's world-to-local rotations are its applied rotation; a child's
    // are its world axes seen from its parent (a bone turned 30 degrees by
    // itself, with nothing else turning it, reads 30 and 120).
    EXPECT_EQ(run("var root = sk.getRootBone(); root.updateWorldTransform(0, 0, 25, 1, 1, 0, 0);"
                  "var hip = sk.findBone('hip'); hip.updateWorldTransform(5, 2, 30, 1, 1, 0, 0);"
                  "[root.getWorldToLocalRotationX(), root.getWorldToLocalRotationY(),"
                  " Math.round(hip.getWorldToLocalRotationX()), Math.round(hip.getWorldToLocalRotationY())].join()"),
              "25,25,30,120");
    // Setting a value recomputes nothing until the bone updates.
    ASSERT_TRUE(evalOk("hand.updateWorldTransform(); wx = hand.getWorldX(); hand.setX(hand.getX() + 4);"));
    // The local x is already 4 higher, yet the world position is exactly the old number; it can be
    // compared without a tolerance because nothing was computed.
    EXPECT_EQ(run("hand.getWorldX() === wx"), "true");
    // Four more along the local x axis moves the world position along the
    // parent's world x axis.
    EXPECT_EQ(run("var arm = sk.findBone('arm'), wy = hand.getWorldY(); hand.update();"
                  "[Math.abs(hand.getWorldX() - wx - 4 * arm.getA()) < 1e-4,"
                  " Math.abs(hand.getWorldY() - wy - 4 * arm.getC()) < 1e-4, arm.getC() !== 0].join()"),
              "true,true,true");
    // A pose set field by field and read back, with the world values.
    EXPECT_EQ(run("hand.setA(2); hand.setB(0); hand.setC(0); hand.setD(3); hand.setWorldX(7); hand.setWorldY(8);"
                  "[hand.getA(), hand.getD(), hand.getWorldX(), hand.getWorldY(), hand.getWorldScaleX(),"
                  " hand.getWorldScaleY(), hand.getWorldRotationX(), hand.getWorldRotationY()].join()"),
              "2,3,7,8,2,3,0,90");
    // The number 0.5 reads as false, whereas any non-empty string, even 'no', reads as true, and
    // so does 1.
    EXPECT_EQ(run("hand.setActive(0.5); var off = hand.isActive(); hand.setActive('no');"
                  "hand.setAppliedValid(1); [off, hand.isActive(), hand.isAppliedValid()].join()"),
              "false,true,true");
    // Refused forms change nothing.
    ASSERT_TRUE(evalOk("var x = hand.getX(), ax = hand.getAX();"));
    // Each row is a script call and a text its report must contain. Numbers in quotes, NaN and
    // booleans are not taken as numbers. The seven-argument call with '4' has an accepted count
    // but fits no form, so it is reported by count, unlike `setX`, which has one form and names
    // its arguments.
    expectReports({
        {"hand.setX('3')", "js_engine_spine_Bone_setX : Error processing arguments"},
        {"hand.setX(NaN)", "js_engine_spine_Bone_setX : Error processing arguments"},
        {"hand.setX()", "wrong number of arguments: 0, was expecting 1"},
        {"hand.updateWorldTransform(1, 2, 3)", "wrong number of arguments: 3"},
        {"hand.updateWorldTransform(1, 2, 3, '4', 5, 6, 7)", "wrong number of arguments: 7"},
        {"hand.rotateWorld(true)", "js_engine_spine_Bone_rotateWorld : Error processing arguments"},
    });
    // Both values were saved before the refused calls, so a call that stored something before
    // failing would show here.
    EXPECT_EQ(run("[hand.getX() === x, hand.getAX() === ax].join()"), "true,true");
    // The capture has to exist before the call whose output it collects.
    testsupport::OutputCapture capture;
    run("hand.updateWorldTransform(1, 2, 3, '4', 5, 6, 7)");
    // With several forms there is no single count to expect, so the report must not name one, nor
    // add a second message about the arguments.
    EXPECT_EQ(capture.err().find("was expecting"), std::string::npos) << capture.err();
    EXPECT_EQ(capture.err().find("Error processing"), std::string::npos) << capture.err();
}

// The flag belongs to the native class and not to an engine or a skeleton, so it keeps its value
// when the script engine is stopped and started again.
TEST_F(SpineBonesRowsTest, YDownIsOneProcessWideFlagThatOutlivesTheEngine) {
    // The destructor puts the flag back to false even when an ASSERT leaves the test early.
    // Without it, later tests in the same process could run with the flag set.
    struct Reset {
        ~Reset() { spine::Bone::setYDown(false); }
    } reset;
    // The arm's d is kept from before the flag changes, to be compared after the next update.
    ASSERT_TRUE(evalOk("sk.updateWorldTransform(); var arm = sk.findBone('arm'); var d = arm.getD();"));
    // After an update with the flag set, the arm's d is still the old value. The accessors sit on
    // the class `spine.Bone` only, so `'isYDown' in arm` is false.
    EXPECT_EQ(run("var before = spine.Bone.isYDown(); spine.Bone.setYDown(true);"
                  "sk.updateWorldTransform(); [before, spine.Bone.isYDown(), arm.getD() === d, 'isYDown' in arm]"
                  ".join()"),
              "false,true,true,false");
    // Script globals such as `sk` and `arm` belong to the engine stopped here; the lines that
    // follow use nothing but the `spine` classes registered again.
    stopEngine();
    ASSERT_TRUE(startEngine({register_all_engine_spine}, true));
    EXPECT_EQ(run("spine.Bone.isYDown()"), "true");
    expectReports({
        {"spine.Bone.setYDown()", "wrong number of arguments: 0, was expecting 1"},
        {"spine.Bone.isYDown(1)", "wrong number of arguments: 1, was expecting 0"},
    });
    // The number 0 is accepted as false.
    EXPECT_EQ(run("spine.Bone.setYDown(0); spine.Bone.isYDown()"), "false");
}

// The setters store values without checking that they make sense together, and bone data answers
// exactly what was put in.
TEST_F(SpineBonesRowsTest, BoneDataStoresWhatItIsGiven) {
    ASSERT_TRUE(evalOk("var arm = data.findBone('arm');"));
    // These are the setup values as loaded, read before the setters below overwrite the arm's.
    EXPECT_EQ(run("[arm.getLength(), arm.getRotation(), arm.getTransformMode(), arm.isSkinRequired(),"
                  " data.findBone('hip').getX(), data.findBone('hip').getY()].join()"),
              "10,90,3,false,5,2");
    // The numeric setters get values that mostly differ from each other, so two fields wired to
    // the wrong setter would show. The string 'yes' counts as true.
    EXPECT_EQ(run("arm.setLength(4); arm.setX(1); arm.setY(2); arm.setRotation(3); arm.setScaleX(4); arm.setScaleY(5);"
                  "arm.setShearX(6); arm.setShearY(7); arm.setSkinRequired('yes');"
                  "[arm.getLength(), arm.getX(), arm.getY(), arm.getRotation(), arm.getScaleX(), arm.getScaleY(),"
                  " arm.getShearX(), arm.getShearY(), arm.isSkinRequired()].join()"),
              "4,1,2,3,4,5,6,7,true");
    // Modes are stored unchecked and convert saturating: 7, -1, 2.9, true.
    EXPECT_EQ(run("[7, -1, 2.9, true].map(function (m) { arm.setTransformMode(m); return arm.getTransformMode(); })"
                  ".join()"),
              "7,0,2,1");
    // A string is refused even when it holds a digit, though a boolean was converted just above.
    expectReports({{"arm.setTransformMode('1')", "js_engine_spine_BoneData_setTransformMode : Error processing"}});
    // The mode is still the 1 left by `true`, the last value of the list above.
    EXPECT_EQ(run("arm.getTransformMode()"), "1");
}

// A slot hands out its attachment as an object of the concrete class. The test then follows the
// attachment time and deform values as attachments are swapped, cleared and refused.
TEST_F(SpineBonesRowsTest, SlotsShowAttachmentsOfTheirOwnClass) {
    ASSERT_TRUE(evalOk("var body = sk.findSlot('body'), arm = sk.findSlot('arm'), glove = sk.findSlot('glove');"));
    // The glove slot starts with no attachment, which is the empty place between the commas.
    EXPECT_EQ(run("[body.getAttachment() instanceof spine.RegionAttachment, arm.getAttachment() instanceof"
                  " spine.MeshAttachment, glove.getAttachment(), body.getBone() === sk.getRootBone(),"
                  " arm.getSkeleton() === sk, arm.getData() === data.findSlot('arm'), arm.getData().getIndex(),"
                  " arm.getData().getBoneData() === sk.findBone('arm').getData()].join()"),
              "true,true,,true,true,true,1,true");
    // Another attachment restarts the time and empties the deform values;
    // the current one again changes nothing.
    ASSERT_TRUE(evalOk("var red = body.getAttachment(); var blue = sk.getAttachment('body', 'blue');"
                       "body.setAttachmentTime(2);"));
    // The time is set to 2 and an update of 1 makes it 3. Setting red, already current, keeps 3;
    // setting blue starts again from 0. Null is accepted and empties the slot. The values are
    // pushed one by one because each must be read between two steps.
    EXPECT_EQ(run("var t = [body.getAttachmentTime()]; sk.update(1); t.push(body.getAttachmentTime());"
                  "body.setAttachment(red); t.push(body.getAttachmentTime()); body.setAttachment(blue);"
                  "t.push(body.getAttachmentTime(), body.getAttachment() === blue, body.getDeform().length);"
                  "body.setAttachment(null); t.push(body.getAttachment()); t.join()"),
              "2,3,3,0,true,0,");
    // Null was legal above, but a number, a string and an object of another class are not taken as
    // "no attachment"; they are reported instead.
    expectReports({
        {"body.setAttachment(5)", "js_engine_spine_Slot_setAttachment : Error processing arguments"},
        {"body.setAttachment('red')", "js_engine_spine_Slot_setAttachment : Error processing arguments"},
        {"body.setAttachment(arm)", "js_engine_spine_Slot_setAttachment : Error processing arguments"},
        {"body.setAttachmentTime('1')", "js_engine_spine_Slot_setAttachmentTime : Error processing arguments"},
        {"body.getColor(1)", "wrong number of arguments: 1, was expecting 0"},
    });
    // The slot is as the null left it: no attachment and a time of 0.
    EXPECT_EQ(run("[body.getAttachment(), body.getAttachmentTime()].join()"), ",0");
    // The deform values come as a copy.
    EXPECT_EQ(run("var d = arm.getDeform(); d.push(1); [Array.isArray(d), arm.getDeform().length].join()"), "true,0");
    // The setup pose brings back red, the same script object that was fetched at the start.
    EXPECT_EQ(run("body.setToSetupPose(); body.getAttachment() === red"), "true");
}

// A slot has its own colour beside the setup colour in its data. Both are live views, and only
// `setToSetupPose` carries values from the second to the first.
TEST_F(SpineBonesRowsTest, ColoursAreLiveViewsOfTheirOwners) {
    ASSERT_TRUE(evalOk("var body = sk.findSlot('body'), c = body.getColor(), setup = body.getData().getColor();"));
    // Alpha is rounded to two places because the loaded value need not be exactly a half. The
    // values written below, 0.25 and 0.5, are exact in binary and are compared as they are.
    EXPECT_EQ(run("[c === body.getColor(), c instanceof spine.Color, c.r, c.g, c.a.toFixed(2), setup === c].join()"),
              "true,true,1,0,0.50,false");
    // Writes through `c` show in a newly fetched colour of the slot, while the data's alpha stays
    // at 0.50.
    EXPECT_EQ(run("c.a = 0.25; c.g = 0.5; [body.getColor().a, body.getColor().g, setup.a.toFixed(2)].join()"),
              "0.25,0.5,0.50");
    // `c` is not fetched again: the pose is written into the field it already views.
    EXPECT_EQ(run("body.setToSetupPose(); [c.a.toFixed(2), c.g].join()"), "0.50,0");
    // clamp gives the same object back, each component held to 0..1.
    EXPECT_EQ(run("c.r = 2; c.g = -1; c.b = 0.5; c.a = 1.5; var k = c.clamp(); [k === c, c.r, c.g, c.b, c.a].join()"),
              "true,1,0,0.5,1");
    // Filtering by a name length of 1 drops `constructor` and `clamp`, leaving the component
    // accessors in the order they were defined.
    EXPECT_EQ(run("Object.getOwnPropertyNames(spine.Color.prototype).filter(function (k) {"
                  " return k.length === 1; }).join()"),
              "r,g,b,a");
    // Setters of properties have a report of their own, about the new value and not about
    // arguments. The assignments stand under `void`, so they answer undefined and only the report
    // matters.
    expectReports({
        {"void (c.r = '0.5')", "js_engine_spine_Color_set_r : Error processing new value"},
        {"void (c.a = NaN)", "js_engine_spine_Color_set_a : Error processing new value"},
    });
    // Both are still the 1 that `clamp` left.
    EXPECT_EQ(run("[c.r, c.a].join()"), "1,1");
    // Dark colours and the slot datum's setup colours.
    EXPECT_EQ(run("var arm = sk.findSlot('arm'), dark = arm.getData().getDarkColor();"
                  "[arm.getData().hasDarkColor(), arm.hasDarkColor(), dark.r.toFixed(1), dark.b.toFixed(1),"
                  " arm.getDarkColor() === arm.getDarkColor(), dark === arm.getData().getDarkColor()].join()"),
              "true,true,0.2,0.6,true,true");
}

// A colour held by script does not keep its slot alive. Once the skeleton is collected, the view
// must lose its native object, or it would read freed memory.
TEST_F(SpineBonesRowsTest, AFreedSlotsColourHasNoNativeObject) {
    // The animation lives in a local variable of the function, so when it returns script holds
    // nothing but the colour. Reading `gone.r` at once proves that the view worked before the
    // collection.
    ASSERT_TRUE(evalOk("var gone = (function () { var d = new spine.SkeletonAnimation();"
                       " spine.initSkeletonRenderer(d, 'fig'); return d.getSkeleton().findSlot('body').getColor();"
                       " })(); var r0 = gone.r;"));
    EXPECT_EQ(run("r0"), "1");
    collectGarbage();
    collectGarbage();
    // The property and the method are both tried, as each looks up its native object for itself.
    expectReports({
        {"gone.r", "js_engine_spine_Color_get_r : Invalid Native Object"},
        {"gone.clamp()", "js_engine_spine_Color_clamp : Invalid Native Object"},
    });
}

TEST_F(SpineBonesRowsTest, SlotDataNamesModesAndFlags) {
    ASSERT_TRUE(evalOk("var body = data.findSlot('body'), glove = data.findSlot('glove');"));
    // The glove's attachment name was never set and comes back as null; `map(String)` makes that
    // visible as text.
    EXPECT_EQ(run("[body.getName(), body.getAttachmentName(), glove.getAttachmentName(), body.getBlendMode(),"
                  " glove.getBlendMode(), glove.getIndex(), glove.hasDarkColor()].map(String).join()"),
              "body,red,null,1,0,2,false");
    // `JSON.stringify` puts quotes around texts, which tells the text "undefined" from the value,
    // and an empty name from null. The 12 is stored as "12".
    EXPECT_EQ(run("var t = []; [12, undefined, ''].forEach(function (v) { glove.setAttachmentName(v);"
                  " t.push(JSON.stringify(glove.getAttachmentName())); }); t.join()"),
              "\"12\",\"undefined\",\"\"");
    // The blend mode is kept unchecked, so 9 reads back as 9. The flag takes 'no' as true, being a
    // non-empty string, and 0 as false.
    EXPECT_EQ(run("glove.setBlendMode(9); var m = glove.getBlendMode(); glove.setHasDarkColor('no');"
                  "var h = glove.hasDarkColor(); glove.setHasDarkColor(0); [m, h, glove.hasDarkColor()].join()"),
              "9,true,false");
    expectReports({{"glove.setBlendMode('1')", "js_engine_spine_SlotData_setBlendMode : Error processing arguments"}});
    // The refused '1' left the 9 in place.
    EXPECT_EQ(run("glove.getBlendMode()"), "9");
}

// A skin's entries are keyed by slot index and name together. The test goes from single entries
// through searches to merging whole skins, and the default skin keeps each change for the steps
// after it.
TEST_F(SpineBonesRowsTest, SkinsHoldAttachmentsBySlotIndexAndName) {
    ASSERT_TRUE(evalOk("var def = data.getDefaultSkin(), alt = data.findSkin('alt');"
                       "var red = def.getAttachment(0, 'red'), blue = def.getAttachment(0, 'blue');"));
    // Reading is forgiving: an unknown name and an index past the last slot, 99, both answer null
    // without an error.
    EXPECT_EQ(run("[def.getName(), red instanceof spine.RegionAttachment, def.getAttachment(1, 'sleeve') instanceof"
                  " spine.MeshAttachment, def.getAttachment(0, 'none'), def.getAttachment(99, 'red'),"
                  " def.getAttachment(2, 'tip') instanceof spine.PointAttachment].join()"),
              "default,true,true,,,true");
    // Setting a key again replaces its attachment, and the number 5 becomes the name '5'. Removing
    // a missing entry is no error. Red stays available under (0, 'red') after its other entries
    // are replaced, as an entry only holds a share of the attachment.
    EXPECT_EQ(run("def.setAttachment(2, 'x', red); var t = [def.getAttachment(2, 'x') === red];"
                  "def.setAttachment(2, 'x', blue); t.push(def.getAttachment(2, 'x') === blue);"
                  "def.setAttachment(2, 5, red); t.push(def.getAttachment(2, '5') === red);"
                  "def.removeAttachment(2, 'x'); def.removeAttachment(2, 'missing');"
                  "t.push(def.getAttachment(2, 'x'), def.getAttachment(0, 'red') === red); t.join()"),
              "true,true,true,,true");
    // Found names and attachments go onto the script's array.
    EXPECT_EQ(run("var names = ['kept']; def.findNamesForSlot(0, names); var found = [red];"
                  "def.findAttachmentsForSlot(0, found); var none = []; def.findNamesForSlot(99, none);"
                  "[names.join('/'), found.length, found[0] === red, found[1] === red, found[2] === blue,"
                  " none.length].join()"),
              "kept/red/blue,3,true,true,true,0");
    // The other skin's requirements, and its attachments shared or copied.
    EXPECT_EQ(run("[alt.getBones().map(function (b) { return b.getName(); }).join('/'),"
                  " alt.getConstraints()[0] instanceof spine.IkConstraintData, alt.getBones() !== alt.getBones(),"
                  " def.getBones().length].join()"),
              "tail,true,true,0");
    // `addSkin` shares: the default skin's red is replaced by the very object the other skin
    // holds, and its bone and constraint are the same objects as well.
    EXPECT_EQ(run("var altRed = alt.getAttachment(0, 'red'); def.addSkin(alt);"
                  "[def.getAttachment(0, 'red') === altRed, def.getBones()[0] === alt.getBones()[0],"
                  " def.getConstraints()[0] === alt.getConstraints()[0]].join()"),
              "true,true,true");
    // `copySkin` makes new attachments instead. The sleeve is a different object from the default
    // skin's but still a mesh, and blue is still a region.
    EXPECT_EQ(run("var s = data.findSkin('alt'); var d = data.getDefaultSkin(); s.copySkin(d);"
                  "var c = s.getAttachment(1, 'sleeve');"
                  "[c !== d.getAttachment(1, 'sleeve'), c instanceof spine.MeshAttachment,"
                  " s.getAttachment(0, 'blue') instanceof spine.RegionAttachment,"
                  " s.getAttachment(0, 'blue') !== blue].join()"),
              "true,true,true,true");
}

// Whatever could leave a skin holding a null, an index with no slot or an object of another class
// is stopped in the binding, before the runtime sees it.
TEST_F(SpineBonesRowsTest, SkinsRefuseWhatTheRuntimeWouldMisuse) {
    ASSERT_TRUE(evalOk("var def = data.getDefaultSkin(), red = def.getAttachment(0, 'red');"
                       "var slot = sk.findSlot('body'), names = ['kept'];"));
    // The data has slots 0 to 2, so 3, 1e9 and -1 are refused when writing, though `getAttachment`
    // accepts an index that is too large. An object with a `length` is not an array, and each
    // element already in the array must have the right type: `[1]` fails for names, `[slot]` for
    // attachments.
    expectReports({
        {"def.setAttachment(0, 'x', null)", "js_engine_spine_Skin_setAttachment : Error processing arguments"},
        {"def.setAttachment(0, 'x')", "wrong number of arguments: 2, was expecting 3"},
        {"def.setAttachment(3, 'x', red)", "js_engine_spine_Skin_setAttachment : Error processing arguments"},
        {"def.setAttachment(1e9, 'x', red)", "js_engine_spine_Skin_setAttachment : Error processing arguments"},
        {"def.setAttachment(-1, 'x', red)", "js_engine_spine_Skin_setAttachment : Error processing arguments"},
        {"def.setAttachment(true, 'x', red)", "js_engine_spine_Skin_setAttachment : Error processing arguments"},
        {"def.setAttachment(0, 'x', slot)", "js_engine_spine_Skin_setAttachment : Error processing arguments"},
        {"def.getAttachment('0', 'red')", "js_engine_spine_Skin_getAttachment : Error processing arguments"},
        {"def.removeAttachment(-1, 'red')", "js_engine_spine_Skin_removeAttachment : Error processing arguments"},
        {"def.addSkin(null)", "js_engine_spine_Skin_addSkin : Error processing arguments"},
        {"def.addSkin(red)", "js_engine_spine_Skin_addSkin : Error processing arguments"},
        {"def.copySkin(undefined)", "js_engine_spine_Skin_copySkin : Error processing arguments"},
        {"def.findNamesForSlot(0, 'a')", "js_engine_spine_Skin_findNamesForSlot : Error processing arguments"},
        {"def.findNamesForSlot(0, [1])", "js_engine_spine_Skin_findNamesForSlot : Error processing arguments"},
        {"def.findNamesForSlot(0, {length: 1, 0: 'a'})",
         "js_engine_spine_Skin_findNamesForSlot : Error processing arguments"},
        {"def.findAttachmentsForSlot(0, [{}])",
         "js_engine_spine_Skin_findAttachmentsForSlot : Error processing arguments"},
        {"def.findAttachmentsForSlot(0, [slot])",
         "js_engine_spine_Skin_findAttachmentsForSlot : Error processing arguments"},
        {"def.findAttachmentsForSlot(0, null)",
         "js_engine_spine_Skin_findAttachmentsForSlot : Error processing arguments"},
    });
    // None of the refused calls stored an entry, and red was not disturbed.
    EXPECT_EQ(run("[def.getAttachment(0, 'x'), def.getAttachment(3, 'x'), def.getAttachment(0, 'red') === red]"
                  ".join()"),
              ",,true");
    // A refused array keeps what it had.
    EXPECT_EQ(run("def.findNamesForSlot(0, names); names.join('/')"), "kept/red/blue");
}

// Disposing of skeleton data must reach every wrapper taken from it, also that of a colour, which
// is only a field of a slot datum.
TEST_F(SpineBonesRowsTest, ObjectsOfDisposedDataHaveNoNativeObject) {
    // The data is loaded a second time under another name, so that disposing of it leaves the
    // fixture's `data` and `sk` usable.
    ASSERT_TRUE(evalOk("var other = spine.initSkeletonData('fig2', json, atlas, {'fig.png': tex}, 1);"
                       "var bd = other.findBone('arm'), sd = other.findSlot('body'), skin = other.getDefaultSkin(),"
                       " setup = sd.getColor();"
                       "spine.disposeSkeletonData('fig2');"));
    // The last two rows call a method on an object of another class. The slot in the final row
    // belongs to the fixture's skeleton and is alive, so it is the class check that refuses it,
    // with the same message as for a freed object.
    expectReports({
        {"bd.getName()", "js_engine_spine_BoneData_getName : Invalid Native Object"},
        {"sd.getColor()", "js_engine_spine_SlotData_getColor : Invalid Native Object"},
        {"skin.getName()", "js_engine_spine_Skin_getName : Invalid Native Object"},
        {"setup.a", "js_engine_spine_Color_get_a : Invalid Native Object"},
        {"spine.Slot.prototype.getBone.call(bd)", "js_engine_spine_Slot_getBone : Invalid Native Object"},
        {"spine.Bone.prototype.getX.call(sk.findSlot('body'))", "js_engine_spine_Bone_getX : Invalid Native Object"},
    });
}

} // namespace
