// The runtime skeleton and its data from script: the overloaded forms,
// finders and lists, the skeleton's clock and colour, the update cache by
// dynamic class, and what a skeleton without native object answers.
#include "engine/bindings/auto/tests/spine/ConstrainedRig.h"
#include "engine/bindings/auto/tests/spine/FigureTest.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SpineSkeletonRowsTest = spinetest::FigureTest;
using SpineSkeletonPathRowsTest = spinetest::ConstrainedRigTest;

// A number or boolean first argument is a slot index, and anything else is turned into a slot
// name. So true and 1.9 both reach slot 1, the sleeve, while '0' and undefined look for slots of
// those names and find none. The indices -1 and 3 fall outside the three slots and give null. The
// helper what() recognises attachments by identity; a '?' in its answer would mean an object other
// than the one the default skin hands out.
TEST_F(SpineSkeletonRowsTest, GetAttachmentTakesASlotIndexBeforeASlotName) {
    // Each call's attachment by slot and name, or null.
    EXPECT_EQ(run("var def = data.getDefaultSkin(), known = [[def.getAttachment(0, 'red'), 'red'],"
                  " [def.getAttachment(0, 'blue'), 'blue'], [def.getAttachment(1, 'sleeve'), 'sleeve'],"
                  " [def.getAttachment(2, 'tip'), 'tip']];"
                  "function what(x) { if (x === null) return 'null'; var k = known.filter(function (e) {"
                  " return e[0] === x; }); return x.constructor.name + ':' + (k.length ? k[0][1] : '?'); }"
                  "[sk.getAttachment(0, 'red'), sk.getAttachment('body', 'blue'), sk.getAttachment(true, 'sleeve'),"
                  " sk.getAttachment(1.9, 'sleeve'), sk.getAttachment('0', 'red'), sk.getAttachment(undefined, 'red'),"
                  " sk.getAttachment(-1, 'red'), sk.getAttachment(3, 'red'), sk.getAttachment('glove', 'tip')]"
                  ".map(what).join()"),
              "RegionAttachment:red,RegionAttachment:blue,MeshAttachment:sleeve,MeshAttachment:sleeve,null,null,"
              "null,null,PointAttachment:tip");
    // Both forms take two arguments, so one and three are refused alike.
    expectReports({
        {"sk.getAttachment(0)", "wrong number of arguments: 1"},
        {"sk.getAttachment(0, 'red', 1)", "wrong number of arguments: 3"},
    });
    // With several forms there is no single expected count, so the report names the count given
    // and stops there.
    testsupport::OutputCapture capture;
    run("sk.getAttachment(0)");
    EXPECT_EQ(capture.err().find("was expecting"), std::string::npos) << capture.err();
}

TEST_F(SpineSkeletonRowsTest, SetSkinTakesASkinObjectBeforeASkinName) {
    // These globals stay for the later scripts of this test; alt and def are the objects that the
    // skeleton's own answers are compared with.
    ASSERT_TRUE(evalOk("var alt = data.findSkin('alt'), def = data.getDefaultSkin(), body = sk.findSlot('body');"));
    // The fields in order: no skin at first (blank), alt found by name, its 'red' now on the body
    // slot, null clearing the skin (blank), def set as an object, undefined clearing it again
    // (blank). Null and undefined are therefore not read as the names 'null' and 'undefined',
    // unlike in the finders.
    EXPECT_EQ(run("var t = [sk.getSkin()]; sk.setSkin('alt'); t.push(sk.getSkin() === alt,"
                  " body.getAttachment() === alt.getAttachment(0, 'red')); sk.setSkin(null); t.push(sk.getSkin());"
                  "sk.setSkin(def); t.push(sk.getSkin() === def); sk.setSkin(undefined); t.push(sk.getSkin());"
                  "t.join()"),
              ",true,true,,true,");
    // A number and an object of another class are names: none matches.
    EXPECT_EQ(run("sk.setSkin(alt); sk.setSkin(5); sk.setSkin(body); sk.setSkin({}); sk.getSkin() === alt"), "true");
    // Neither form takes zero or two arguments.
    expectReports({
        {"sk.setSkin()", "wrong number of arguments: 0"},
        {"sk.setSkin(alt, 1)", "wrong number of arguments: 2"},
    });
}

TEST_F(SpineSkeletonRowsTest, TheClockPositionScaleAndColour) {
    // The clock is compared by difference, so its starting value does not matter: two updates of
    // 0.5 add up to 1. setTime then replaces the value instead of adding to it.
    EXPECT_EQ(run("var t0 = sk.getTime(); sk.update(0.5); sk.update(0.5); var t1 = sk.getTime(); sk.setTime(7);"
                  "[t1 - t0, sk.getTime()].join()"),
              "1,7");
    // p keeps the pair written by setPosition before setX and setY overwrite it, so one answer
    // shows both ways of writing: 3,4 and then 5,6, followed by the scales.
    EXPECT_EQ(run("sk.setPosition(3, 4); var p = [sk.getX(), sk.getY()]; sk.setX(5); sk.setY(6); sk.setScaleX(2);"
                  "sk.setScaleY(-1); p.concat([sk.getX(), sk.getY(), sk.getScaleX(), sk.getScaleY()]).join()"),
              "3,4,5,6,2,-1");
    // A numeric string is not converted and NaN is refused, even though both could pass for a
    // number in script.
    expectReports({
        {"sk.setX('1')", "js_engine_spine_Skeleton_setX : Error processing arguments"},
        {"sk.update(NaN)", "js_engine_spine_Skeleton_update : Error processing arguments"},
        {"sk.setPosition(1)", "wrong number of arguments: 1, was expecting 2"},
        {"sk.getTime(1)", "wrong number of arguments: 1, was expecting 0"},
    });
    // The refused calls left the values of the blocks above: x is still 5 and the time still 7.
    EXPECT_EQ(run("[sk.getX(), sk.getTime()].join()"), "5,7");
    // getColor hands out the skeleton's own colour, not a copy, so writing c.g changes what the
    // next getColor shows. 0.5 is exact as a float and compares without rounding.
    EXPECT_EQ(run("var c = sk.getColor(); c.g = 0.5; [c === sk.getColor(), c instanceof spine.Color,"
                  " sk.getColor().g].join()"),
              "true,true,0.5");
}

TEST_F(SpineSkeletonRowsTest, FindersAndListsGiveTheSharedObjects) {
    // Each call builds a new array, but its elements are the same script objects, which is why
    // bones can be compared with ===. A name that is not found gives null from the object finders,
    // printed blank, and -1 from the index finders.
    EXPECT_EQ(run("var b1 = sk.getBones(), b2 = sk.getBones();"
                  "[b1 !== b2, b1.length, b1.every(function (b, i) { return b === b2[i]; }),"
                  " sk.getRootBone() === b1[0], sk.findBone('hand') === b1[3], sk.findBoneIndex('hand'),"
                  " sk.findBone('nothing'), sk.findBoneIndex('nothing'), sk.findSlotIndex('glove'),"
                  " sk.findSlotIndex('nothing'), sk.findSlot('nothing')].join()"),
              "true,6,true,true,true,3,,-1,2,-1,");
    // No animation has reordered the slots, so the draw order still matches the slot order element
    // by element, in a separate array.
    EXPECT_EQ(run("var s = sk.getSlots(), d = sk.getDrawOrder();"
                  "[s !== d, s.length, s.every(function (x, i) { return x === d[i]; }), sk.findSlot('arm') === s[1]]"
                  ".join()"),
              "true,3,true,true");
    // Names are looked up within one kind: 'reach' is an IK constraint, so the path finder gives
    // nothing for it. The number 5 becomes the name '5', which matches nothing either.
    EXPECT_EQ(run("var ik = sk.findIkConstraint('reach'), tc = sk.findTransformConstraint('follow');"
                  "[ik instanceof spine.IkConstraint, tc instanceof spine.TransformConstraint,"
                  " sk.getIkConstraints()[0] === ik, sk.getTransformConstraints()[0] === tc,"
                  " sk.getPathConstraints().length, sk.findPathConstraint('reach'), sk.findIkConstraint(5),"
                  " sk.getData() === data].join()"),
              "true,true,true,true,0,,,true");
    // Names are any value's text.
    EXPECT_EQ(run("data.findBone('root').getName(); [sk.findBone(undefined), sk.findSlot(null)].join()"), ",");
}

// The cache is the order in which the runtime updates things: a constraint comes after the bones
// it needs, and bones that depend on its result follow it. Here the IK constraint sits after
// target, hip and arm, and hand comes after the transform constraint. The six bones and two
// constraints make eight entries.
TEST_F(SpineSkeletonRowsTest, TheUpdateCacheMixesBonesAndConstraintsByTheirOwnClass) {
    EXPECT_EQ(run("var kinds = sk.getUpdateCacheList().map(function (u) {"
                  " return u instanceof spine.Bone ? 'Bone:' + u.getData().getName() :"
                  " u instanceof spine.IkConstraint ? 'Ik' : u instanceof spine.TransformConstraint ? 'Transform' :"
                  " 'other'; }); kinds.join()"),
              "Bone:root,Bone:target,Bone:hip,Bone:arm,Ik,Bone:tail,Transform,Bone:hand");
    // Positions 4 and 6 are those of Ik and Transform in the order above; a change to the rig that
    // moves them has to be made here too. The entries are the same objects the finders give, while
    // the list is new on each call.
    EXPECT_EQ(run("var list = sk.getUpdateCacheList();"
                  "[list[0] === sk.getRootBone(), list[4] === sk.findIkConstraint('reach'),"
                  " list[6] === sk.findTransformConstraint('follow'), list !== sk.getUpdateCacheList()].join()"),
              "true,true,true,true");
    // Calls on the setup-pose and cache rows go through.
    EXPECT_EQ(run("sk.findBone('hip').setX(50); sk.setBonesToSetupPose(); sk.setSlotsToSetupPose(); sk.updateCache();"
                  "sk.setToSetupPose(); sk.updateWorldTransform(); sk.findBone('hip').getX()"),
              "5");
    // Declared outside the block so that the answer outlives the capture, which takes what the
    // call prints. The printed text itself is not checked, just that the call gives undefined.
    std::string printed;
    {
        testsupport::OutputCapture capture;
        printed = run("sk.printUpdateCache()");
    }
    EXPECT_EQ(printed, "undefined");
}

TEST_F(SpineSkeletonPathRowsTest, PathConstraintsThroughTheSkeletonAndItsData) {
    // This rig names its display 'shown' and has no ready-made sk, so the test makes its own. The
    // constraint on the skeleton and its data are two different objects of two classes, both found
    // by the name 'rail'.
    ASSERT_TRUE(evalOk("var sk = shown.getSkeleton(), pc = sk.findPathConstraint('rail');"
                       "var pcData = data.findPathConstraint('rail');"));
    // 'reach' is the IK constraint's name in this rig too, so the path finders give -1 and nothing
    // for it.
    EXPECT_EQ(run("[pc instanceof spine.PathConstraint, sk.getPathConstraints()[0] === pc,"
                  " sk.getPathConstraints().length, pcData instanceof spine.PathConstraintData,"
                  " data.getPathConstraints()[0] === pcData, data.findPathConstraintIndex('rail'),"
                  " data.findPathConstraintIndex('reach'), sk.findPathConstraint('reach')].join()"),
              "true,true,1,true,true,0,-1,");
    // Every kind of update cache entry in its own class (the bones that a
    // two-bone IK or a local transform constraint poses are not listed).
    EXPECT_EQ(run("var list = sk.getUpdateCacheList(); list.map(function (u) {"
                  " return u instanceof spine.Bone ? u.getData().getName() : u.constructor.name; }).join()"),
              "root,goal,upper,IkConstraint,TransformConstraint,rider,PathConstraint,other");
    // Positions 3, 4 and 6 hold the constraints in the order just listed, and 2 is the bone
    // 'upper'. Each must be the object its finder gives, not a second script object for the same
    // native one.
    EXPECT_EQ(run("[list[3] === sk.findIkConstraint('reach'), list[4] === sk.findTransformConstraint('follow'),"
                  " list[6] === pc, list[2] === sk.findBone('upper')].join()"),
              "true,true,true,true");
}

TEST_F(SpineSkeletonRowsTest, SetAttachmentByNames) {
    // An unknown attachment or an unknown slot changes nothing, so blue stays on the body slot
    // through both calls. The last call leaves the slot without an attachment, which prints as the
    // blank at the end.
    EXPECT_EQ(run("var blue = data.getDefaultSkin().getAttachment(0, 'blue'), body = sk.findSlot('body');"
                  "sk.setAttachment('body', 'blue'); var t = [body.getAttachment() === blue];"
                  "sk.setAttachment('body', 'nothing'); t.push(body.getAttachment() === blue);"
                  "sk.setAttachment('nobody', 'red'); t.push(body.getAttachment() === blue);"
                  "sk.setAttachment('body', ''); t.push(body.getAttachment()); t.join()"),
              "true,true,true,");
}

TEST_F(SpineSkeletonRowsTest, ASkeletonMadeByScriptHasNoNativeObject) {
    // Script may construct the class, but the object gets no native skeleton; such objects are
    // handed out by a display.
    ASSERT_TRUE(evalOk("var made = new spine.Skeleton();"));
    // It is still of the same class as a real one, so instanceof cannot tell the two apart.
    EXPECT_EQ(run("[made instanceof spine.Skeleton, spine.Skeleton === sk.constructor].join()"), "true,true");
    // The missing native object is reported whatever the arguments are. The last two rows borrow
    // skeleton methods for objects of other classes: a native object of the wrong class counts as
    // none, so it is never read as a skeleton.
    expectReports({
        {"made.getBones()", "js_engine_spine_Skeleton_getBones : Invalid Native Object"},
        {"made.setSkin('alt')", "js_engine_spine_Skeleton_setSkin : Invalid Native Object"},
        {"made.getAttachment(0, 'red')", "js_engine_spine_Skeleton_getAttachment : Invalid Native Object"},
        {"new spine.SkeletonData().findBone('arm')", "js_engine_spine_SkeletonData_findBone : Invalid Native Object"},
        {"spine.Skeleton.prototype.getX.call(data)", "js_engine_spine_Skeleton_getX : Invalid Native Object"},
        {"spine.Skeleton.prototype.getData.call(a)", "js_engine_spine_Skeleton_getData : Invalid Native Object"},
    });
}

TEST_F(SpineSkeletonRowsTest, SkeletonDataDescribesLooksUpAndLists) {
    // Each value goes through String first, because join alone would print the missing audio path
    // as a blank instead of null.
    EXPECT_EQ(run("[data.getVersion(), data.getHash(), data.getWidth(), data.getHeight(), data.getFps(),"
                  " data.getImagesPath(), data.getAudioPath(), data.getX(), data.getY()].map(String).join()"),
              "3.8.99,h1,40,30,24,./img/,null,0,0");
    // Text setters take any value's text. JSON.stringify adds quotes, so "null" in the answer is
    // the four-letter string and not a null value. In the same way the hash shows as undefined
    // because it now holds that word; a real undefined would be blank in the join.
    EXPECT_EQ(run("var t = []; ['', null, 7].forEach(function (v) { data.setName(v);"
                  " t.push(JSON.stringify(data.getName())); }); data.setVersion(1); data.setHash(undefined);"
                  "data.setImagesPath('i'); data.setAudioPath('a'); data.setX(1); data.setY(2); data.setWidth(3);"
                  "data.setHeight(4); data.setFps(30); t.concat([data.getVersion(), data.getHash(),"
                  " data.getImagesPath(), data.getAudioPath(), data.getX(), data.getY(), data.getWidth(),"
                  " data.getHeight(), data.getFps()]).join()"),
              "\"\",\"null\",\"7\",1,undefined,i,a,1,2,3,4,30");
    // Everything is compared by identity, so a finder and the matching place in a list must give
    // one and the same object. In the answer the blanks are failed finds of objects, the two -1
    // are failed finds of indices, and 0 is the length of the empty path constraint list.
    EXPECT_EQ(run("var w = data.findAnimation('wave');"
                  "[w === data.findAnimation('wave'), w instanceof spine.Animation, data.getAnimations()[0] === w,"
                  " data.getAnimations() !== data.getAnimations(), data.findAnimation('none'),"
                  " data.findEvent('step') === data.getEvents()[0], data.findEvent('step') instanceof spine.EventData,"
                  " data.findSkin('alt') === data.getSkins()[1], data.getSkins().length, data.findSkin('none'),"
                  " data.findSlot('arm') === data.getSlots()[1], data.findSlotIndex('arm'),"
                  " data.findBone('hand') === data.getBones()[3], data.findBoneIndex('hand'), data.findBone(5),"
                  " data.findBoneIndex('none'), data.findPathConstraintIndex('none'), data.findPathConstraint('x'),"
                  " data.getPathConstraints().length, data.findIkConstraint('reach') === data.getIkConstraints()[0],"
                  " data.findIkConstraint('reach') instanceof spine.IkConstraintData,"
                  " data.findTransformConstraint('follow') === data.getTransformConstraints()[0],"
                  " data.findTransformConstraint('follow') instanceof spine.TransformConstraintData].join()"),
              "true,true,true,true,,true,true,true,2,,true,1,true,3,,-1,-1,,0,true,true,true,true");
    // The lists are copies.
    EXPECT_EQ(run("var bones = data.getBones(); bones.pop(); data.getBones().length"), "6");
    // One object for the data, whichever way it is reached.
    EXPECT_EQ(run("[sk.getData() === data, a.getState().getData().getSkeletonData() === data].join()"), "true,true");
}

TEST_F(SpineSkeletonRowsTest, SkeletonDataRefusesBadValuesAndKeepsItsOwn) {
    // Kept so that the checks below can tell the original default skin from another, and put it
    // back.
    ASSERT_TRUE(evalOk("var def = data.getDefaultSkin();"));
    // Unlike setSkin on the skeleton, setDefaultSkin has no form by name: the number 5 is an error
    // here, as is an object of another class.
    expectReports({
        {"data.setFps('30')", "js_engine_spine_SkeletonData_setFps : Error processing arguments"},
        {"data.setWidth(NaN)", "js_engine_spine_SkeletonData_setWidth : Error processing arguments"},
        {"data.setDefaultSkin(5)", "js_engine_spine_SkeletonData_setDefaultSkin : Error processing arguments"},
        {"data.setDefaultSkin(sk.findSlot('body'))",
         "js_engine_spine_SkeletonData_setDefaultSkin : Error processing arguments"},
        {"data.findBone()", "wrong number of arguments: 0, was expecting 1"},
    });
    // All three values are those from before the refused calls.
    EXPECT_EQ(run("[data.getFps(), data.getWidth(), data.getDefaultSkin() === def].join()"), "24,40,true");
    // Null is a valid argument and clears the default skin. The skin object itself stays usable
    // and can be set again.
    EXPECT_EQ(run("data.setDefaultSkin(null); var t = [data.getDefaultSkin()]; data.setDefaultSkin(def);"
                  "t.push(data.getDefaultSkin() === def); t.join()"),
              ",true");
}

TEST_F(SpineSkeletonRowsTest, DisposedSkeletonDataHasNoNativeObject) {
    // The same json, atlas and texture are loaded under a second uuid, so disposing it leaves the
    // figure's own data alone. wave is fetched before the disposal, to show that objects reached
    // through the data lose their native side along with it.
    ASSERT_TRUE(evalOk("var other = spine.initSkeletonData('fig2', json, atlas, {'fig.png': tex}, 1);"
                       "var wave = other.findAnimation('wave'); spine.disposeSkeletonData('fig2');"));
    // The script objects outlive the native ones, and each call must find the link cleared instead
    // of following it to freed memory.
    expectReports({
        {"other.getBones()", "js_engine_spine_SkeletonData_getBones : Invalid Native Object"},
        {"other.findBone('arm')", "js_engine_spine_SkeletonData_findBone : Invalid Native Object"},
        {"wave.getName()", "js_engine_spine_Animation_getName : Invalid Native Object"},
    });
    // The figure's own data lives on with its display.
    EXPECT_EQ(run("data.getBones().length"), "6");
}

} // namespace
