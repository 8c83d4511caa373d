// Skeleton data records through script: finders that give one script object
// per record, lists, fields read and written in place, records that may only
// point at records of their own skeleton, and the reports of bad calls.
#include "DragonBonesScriptTest.h"

#include "engine/dragonbones/runtime/model/AnimationData.h"
#include "engine/dragonbones/runtime/model/ArmatureData.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"

#include <string>

namespace {

using dbscript::DragonBonesScriptTest;

// Checks the parsed skeleton records through script: lookup, fields, links between records and the
// lifetime of timelines. The fixture parses the same skeleton twice, as `data` and `other`, so
// records with equal names exist in two owners and a refusal can only come from ownership. SetUp
// also binds the records as script globals, and C++ members or locals of the same name point at
// the same native records. Tests write on one side, read on the other, and check that refused
// calls leave the links as they were.
class DataRowsTest : public DragonBonesScriptTest {
protected:
    void SetUp() override {
        DragonBonesScriptTest::SetUp();
        // The same text under a second name gives a skeleton with equal record names but separate
        // records.
        other = factory.parseDragonBonesData(dbscript::kSkeleton, "other");
        ASSERT_NE(other, nullptr);
        // The native pointers are checked before anything is exposed, so a failed parse stops here
        // and not inside a script.
        body = data->getArmature("body");
        ASSERT_NE(body, nullptr);
        expose<dragonBones::DragonBonesData>("data", data);
        expose<dragonBones::DragonBonesData>("other", other);
        // These globals keep pointing at the same records when a test renames them, so later lines
        // do not depend on the names any more.
        ASSERT_TRUE(evalOk("var body = data.getArmature('body'), otherBody = other.getArmature('body'),"
                           " wave = body.getAnimation('wave'), idle = body.getAnimation('idle'),"
                           " torso = body.getBone('torso'), arm = body.getBone('arm'), hand = body.getSlot('hand');"));
    }
    // The foreign skeleton, from which tests take records that `data` has to refuse.
    dragonBones::DragonBonesData* other = nullptr;
    // The record behind the script global `body`, read to confirm that a script write reached
    // native memory.
    dragonBones::ArmatureData* body = nullptr;
};

TEST_F(DataRowsTest, FindersGiveEachRecordItsOneScriptObject) {
    // Empty places in the expected text are lookups that found nothing, plus the parent of the
    // root bone. The getParent() method and the `parent` field must yield the identical object,
    // not two wrappers for one bone.
    EXPECT_EQ(run("[body === data.getArmature('body'), body === armature.getArmatureData(),"
                  " data.getArmature('none'), body.getParent() === data, body.getBone('none'),"
                  " arm === body.getBone('arm'), arm.getParent() === torso, arm.parent === torso,"
                  " body.getBone('root').getParent(), hand.getParent() === arm, hand.parent === arm,"
                  " body.getSlot('none'), body.getSkin('default') === body.getDefaultSkin(), body.getSkin('none'),"
                  " wave === body.getDefaultAnimation(), wave.getParent() === body, body.getAnimation('none'),"
                  " otherBody !== body].join()"),
              "true,true,,true,,true,true,true,,true,true,,true,,true,true,,true");
    // The inner lists are joined with "+" so that they cannot be confused with the commas of the
    // outer join. Each call builds a new array, so a script may change one without affecting the
    // record. "wave" comes before "idle", so the names are not sorted.
    EXPECT_EQ(run("[data.getArmatureNames().join('+'), data.getArmatureNames() !== data.getArmatureNames(),"
                  " body.getAnimationNames().join('+'), body.getAnimationNames() !== body.getAnimationNames()].join()"),
              "body,true,wave+idle,true");
    // Classes and the pool control each class has through its parent.
    EXPECT_EQ(run("[data, body, torso, hand, body.getDefaultSkin(), wave].map(function (o) {"
                  "  return o.constructor.name + (o instanceof dragonBones.BaseObject) + typeof o.returnToPool; })"
                  ".join()"),
              "DragonBonesDatatruefunction,ArmatureDatatruefunction,BoneDatatruefunction,SlotDatatruefunction,"
              "SkinDatatruefunction,AnimationDatafalseundefined");
}

TEST_F(DataRowsTest, RecordsWithoutScriptClassGiveNullAndRectanglesAreFresh) {
    // Each value is compared with null before joining, because join() alone would show null and
    // undefined as the same empty text. A mesh or display that exists and one that does not both
    // read as null here.
    EXPECT_EQ(run("[body.getMesh('', 'hand', 'hand'), body.getMesh('', 'none', 'hand'), body.getConstraint('ik'),"
                  " body.getUserData(), arm.getUserData(), hand.getUserData(), hand.getColor(), data.getUserData(),"
                  " data.getFrameIndices(), body.getDefaultSkin().getDisplay('hand', 'hand'),"
                  " body.getDefaultSkin().getDisplay('hand', 'none'), wave.getActionTimeline(),"
                  " wave.getZOrderTimeline(), wave.getBoneCachedFrameIndices('arm'),"
                  " wave.getSlotCachedFrameIndices('none'), dragonBones.SlotData.createColor(),"
                  " dragonBones.SlotData.getDefaultColor()].map(function (v) { return v === null; }).join()"),
              "true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true,true");
    // Set natively, so the rectangle read from script shows live values of the record and not just
    // zeros.
    body->aabb.x = 1.5f;
    body->aabb.height = 4.f;
    // The write box.x = 9 happens before the second getAABB(), which still reports 1.5: every call
    // gives a fresh rectangle.
    EXPECT_EQ(run("var box = body.getAABB(); box.x = 9;"
                  "[JSON.stringify(body.getAABB()), box !== body.getAABB()].join()"),
              R"({"x":1.5,"y":0,"width":0,"height":4},true)");
    // Confirms natively that the change to `box` did not travel back into the record.
    EXPECT_FLOAT_EQ(body->aabb.x, 1.5f);
}

TEST_F(DataRowsTest, FieldsAreReadAndWrittenInPlace) {
    // "wave" has 10 frames at 30 frames a second, hence 10 / 30 = 0.3333 seconds. toFixed(4) hides
    // the float rounding that would otherwise appear in the text.
    EXPECT_EQ(run("[body.frameRate, body.name, data.name, torso.name, hand.name, body.getDefaultSkin().name,"
                  " wave.name, wave.frameCount, wave.playTimes, idle.playTimes, wave.duration.toFixed(4),"
                  " wave.fadeInTime, body.getType(), hand.getBlendMode()].join()"),
              "30,body,hero,torso,hand,default,wave,10,0,2,0.3333,0,0,0");
    // The setters convert some types: true becomes 1 for the type and the blend mode, and the
    // number 7 becomes the text "7" for the name. Strings given to the number fields are refused,
    // as the bad calls further down show.
    ASSERT_TRUE(evalOk("body.frameRate = 24; body.setType(true); hand.setBlendMode(true); idle.playTimes = 0;"
                       " wave.duration = 2.5; wave.fadeInTime = 0.25; wave.name = 7; hand.parent = torso;"
                       " arm.setParent(null);"));
    EXPECT_EQ(body->frameRate, 24u);
    EXPECT_EQ(body->getType(), 1);
    EXPECT_EQ(body->getSlot("hand")->getBlendMode(), 1);
    // "idle" starts with 2 plays, so the 0 comes from the script and is not the parsed value.
    EXPECT_EQ(body->getAnimation("idle")->playTimes, 0u);
    const dragonBones::AnimationData* wave = body->getAnimation("wave");
    EXPECT_FLOAT_EQ(wave->duration, 2.5f);
    EXPECT_FLOAT_EQ(wave->fadeInTime, 0.25f);
    EXPECT_EQ(wave->name, "7");
    // The plain field takes another bone of the same skeleton just as setParent() does; the line
    // after checks that null clears the link.
    EXPECT_EQ(body->getSlot("hand")->parent, body->getBone("torso"));
    EXPECT_EQ(body->getBone("arm")->parent, nullptr);
    // The methods must see what was written through the field and the other way round, so both
    // forms work on one link.
    EXPECT_EQ(run("[arm.getParent(), hand.getParent() === torso].join()"), ",true");

    // A bone data's transform is its own member, one script object for it.
    EXPECT_EQ(run("var t = torso.getTransfrom();"
                  "[t === torso.getTransfrom(), t instanceof dragonBones.Transform, t.x, t.y].join()"),
              "true,true,5,10");
    // `t` is kept from the previous script, so these writes go through an object obtained earlier
    // and still land in the bone's own transform.
    ASSERT_TRUE(evalOk("t.x = -3; t.rotation = 0.5;"));
    EXPECT_FLOAT_EQ(body->getBone("torso")->transform.x, -3.f);
    EXPECT_FLOAT_EQ(body->getBone("torso")->transform.rotation, 0.5f);
}

TEST_F(DataRowsTest, RecordsPointOnlyAtRecordsOfTheirOwn) {
    // Records of their own are taken, null clears.
    ASSERT_TRUE(evalOk("body.setDefaultAnimation(idle); body.setDefaultSkin(null); wave.setParent(null);"
                       " body.setParent(null);"));
    // "wave" was the default until now, so finding "idle" here proves that the setter replaced it.
    EXPECT_EQ(body->getDefaultAnimation(), body->getAnimation("idle"));
    EXPECT_EQ(body->getDefaultSkin(), nullptr);
    EXPECT_EQ(body->getAnimation("wave")->parent, nullptr);
    EXPECT_EQ(body->parent, nullptr);
    // Uses the opposite form for each record: a method for the slot and a field for the bone,
    // where the previous test used a field and a method.
    ASSERT_TRUE(evalOk("hand.setParent(torso); arm.parent = null;"));
    EXPECT_EQ(body->getSlot("hand")->parent, body->getBone("torso"));
    EXPECT_EQ(body->getBone("arm")->parent, nullptr);
    // Puts all the links back before the refused calls, so that each of them has a non-null value
    // it could wrongly overwrite. The default animation alone stays at "idle".
    ASSERT_TRUE(evalOk("body.setDefaultSkin(body.getSkin('default')); wave.setParent(body); body.setParent(data);"
                       " hand.parent = arm; arm.setParent(torso);"));
    EXPECT_EQ(body->getDefaultSkin(), body->getSkin("default"));
    EXPECT_EQ(body->getAnimation("wave")->parent, body);
    EXPECT_EQ(body->parent, data);

    // Another skeleton's, or a record already held, are refused.
    const char* refused[] = {
        "wave.setParent(otherBody)",
        "body.setParent(other)",
        "body.setDefaultSkin(otherBody.getDefaultSkin())",
        "body.setDefaultAnimation(otherBody.getAnimation('idle'))",
        "otherBody.name = 'second'; data.addArmature(otherBody)",
        "body.name = 'copy'; data.addArmature(body)",
        "arm.parent = otherBody.getBone('torso')",
        "arm.setParent(otherBody.getBone('root'))",
        "hand.parent = otherBody.getBone('arm')",
        "hand.setParent(otherBody.getBone('torso'))",
    };
    // Two of the rows rename a record before addArmature(). With the new name there is no clash
    // with "body", so the refusal must come from the record already being held by a skeleton.
    for (const char* script : refused) {
        std::string errors;
        runReporting(script, &errors);
        // The text stops before "arguments" or "new value", because the list mixes method calls
        // with field writes and the two report differently.
        EXPECT_NE(errors.find(" : Error processing "), std::string::npos) << script << "\n" << errors;
    }
    // The links must be those restored before the loop. They are compared natively, because a
    // script getter could hide a dangling or foreign pointer.
    EXPECT_EQ(body->getBone("arm")->parent, body->getBone("torso"));
    EXPECT_EQ(body->getSlot("hand")->parent, body->getBone("arm"));
    EXPECT_EQ(body->getAnimation("wave")->parent, body);
    EXPECT_EQ(body->parent, data);
    EXPECT_EQ(body->getDefaultSkin(), body->getSkin("default"));
    // Still "idle" from the first step: the refused call offered the "idle" of the other skeleton,
    // which has the same name but is a different record.
    EXPECT_EQ(body->getDefaultAnimation(), body->getAnimation("idle"));
    // One armature on each side: neither the renamed foreign body nor the renamed own body was
    // filed a second time.
    EXPECT_EQ(data->getArmatureNames().size(), 1u);
    EXPECT_EQ(other->getArmatureNames().size(), 1u);
}

TEST_F(DataRowsTest, BadCallsReportAndChangeNothing) {
    struct Case {
        const char* script;
        const char* report;
    };
    // The rows go from wrong argument counts through wrong argument types and field values to
    // wrong receivers. Among the last, getParent.call(body) has a native object, but of another
    // class, and is rejected just like the bare prototype.
    const Case cases[] = {
        {"body.getMesh('', 'hand')", "wrong number of arguments: 2, was expecting 3"},
        {"body.addAction(null)", "wrong number of arguments: 1, was expecting 2"},
        {"body.getBone()", "wrong number of arguments: 0, was expecting 1"},
        {"body.getDefaultSkin().addDisplay('hand')", "wrong number of arguments: 1, was expecting 2"},
        {"body.getDefaultSkin().getDisplay('hand')", "wrong number of arguments: 1, was expecting 2"},
        {"wave.addConstraintTimeline(null)", "wrong number of arguments: 1, was expecting 2"},
        {"dragonBones.SlotData.createColor(1)", "wrong number of arguments: 1, was expecting 0"},
        {"body.addAction(5, true)", "js_engine_dragonbones_ArmatureData_addAction : Error processing arguments"},
        {"body.addAction({}, true)", "js_engine_dragonbones_ArmatureData_addAction : Error processing arguments"},
        {"body.setType('armature')", "js_engine_dragonbones_ArmatureData_setType : Error processing arguments"},
        {"body.setUserData(body)", "js_engine_dragonbones_ArmatureData_setUserData : Error processing arguments"},
        {"body.addConstraint(null)", "js_engine_dragonbones_ArmatureData_addConstraint : Error processing arguments"},
        {"body.addConstraint(arm)", "js_engine_dragonbones_ArmatureData_addConstraint : Error processing arguments"},
        {"body.setDefaultSkin(arm)", "js_engine_dragonbones_ArmatureData_setDefaultSkin : Error processing arguments"},
        {"data.addArmature(null)", "js_engine_dragonbones_DragonBonesData_addArmature : Error processing arguments"},
        {"data.addArmature(arm)", "js_engine_dragonbones_DragonBonesData_addArmature : Error processing arguments"},
        {"hand.setColor(wave)", "js_engine_dragonbones_SlotData_setColor : Error processing arguments"},
        {"hand.setBlendMode('add')", "js_engine_dragonbones_SlotData_setBlendMode : Error processing arguments"},
        {"wave.addConstraintTimeline(null, null)",
         "js_engine_dragonbones_AnimationData_addConstraintTimeline : Error processing arguments"},
        {"wave.setActionTimeline(wave)",
         "js_engine_dragonbones_AnimationData_setActionTimeline : Error processing arguments"},
        {"body.getDefaultSkin().addDisplay('hand', arm)",
         "js_engine_dragonbones_SkinData_addDisplay : Error processing arguments"},
        {"wave.duration = NaN", "js_engine_dragonbones_AnimationData_set_duration : Error processing new value"},
        {"wave.duration = '2'", "js_engine_dragonbones_AnimationData_set_duration : Error processing new value"},
        {"wave.frameCount = 'many'", "js_engine_dragonbones_AnimationData_set_frameCount : Error processing new value"},
        {"arm.parent = 5", "js_engine_dragonbones_BoneData_set_parent : Error processing new value"},
        {"hand.parent = hand", "js_engine_dragonbones_SlotData_set_parent : Error processing new value"},
        {"dragonBones.BoneData.prototype.getTransfrom()",
         "js_engine_dragonbones_BoneData_getTransfrom : Invalid Native Object"},
        {"dragonBones.AnimationData.prototype.getParent.call(body)",
         "js_engine_dragonbones_AnimationData_getParent : Invalid Native Object"},
    };
    for (const Case& c : cases) {
        std::string errors;
        // Only the report is checked in the loop; whether a record was altered is checked once,
        // after all rows have run.
        runReporting(c.script, &errors);
        EXPECT_NE(errors.find(c.report), std::string::npos) << c.script << "\n" << errors;
    }
    const dragonBones::AnimationData* wave = body->getAnimation("wave");
    // NaN and '2' were both refused, so the duration is still 10 frames / 30 per second = 1/3 of a
    // second.
    EXPECT_NEAR(wave->duration, 1.f / 3.f, 1e-6);
    EXPECT_EQ(wave->frameCount, 10u);
    // setActionTimeline(wave) passed a record of the wrong class, which must not be treated as
    // null and clear the timeline.
    EXPECT_NE(wave->actionTimeline, nullptr);
    EXPECT_EQ(body->getBone("arm")->parent, body->getBone("torso"));
    EXPECT_EQ(body->getSlot("hand")->parent, body->getBone("arm"));
    EXPECT_EQ(body->getType(), 0);
    // One display from the skeleton; the two failed addDisplay() calls added neither a foreign
    // record nor an empty entry.
    EXPECT_EQ(body->getDefaultSkin()->displays.at("hand").size(), 1u);

    // Statics need no receiver; a null action, user data or display is taken.
    std::string errors;
    // The two colours are null, so their join is just ",". The three calls after it return
    // undefined, and each is appended as that word. The string 'false' is taken for the flag of
    // addAction().
    EXPECT_EQ(runReporting("[dragonBones.SlotData.createColor(), dragonBones.SlotData.getDefaultColor()].join()"
                           " + body.addAction(null, 'false') + body.setUserData(undefined)"
                           " + body.getDefaultSkin().addDisplay('hand', null)",
                           &errors),
              ",undefinedundefinedundefined");
    EXPECT_EQ(errors, "");
    // Passing null as a display is not ignored: it appends an empty entry, so the list for "hand"
    // grows from 1 to 2.
    EXPECT_EQ(body->getDefaultSkin()->displays.at("hand").size(), 2u);
}

TEST_F(DataRowsTest, TimelinesStayWhileAStatePlaysTheirAnimation) {
    // The armature plays "wave" as it is built.
    ASSERT_NE(armature->getAnimation()->getState("wave"), nullptr);
    // The address is kept to prove later that the refused calls left the same timeline in place,
    // not merely some timeline.
    const dragonBones::TimelineData* actions = body->getAnimation("wave")->actionTimeline;
    ASSERT_NE(actions, nullptr);
    // null and undefined both mean "clear" to these setters, and both are refused while a state
    // still reads the timelines.
    for (const char* script : {"wave.setActionTimeline(null)", "wave.setZOrderTimeline(undefined)"}) {
        std::string errors;
        runReporting(script, &errors);
        EXPECT_NE(errors.find(" : Error processing arguments"), std::string::npos) << script << "\n" << errors;
    }
    EXPECT_EQ(body->getAnimation("wave")->actionTimeline, actions);
    // Emptied pools free nothing the playing state reads.
    ASSERT_TRUE(evalOk("dragonBones.BaseObject.clearPool();"));
    // Twelve steps of 0.05 s make 0.6 s, well past the 1/3 s of "wave", so the state also crosses
    // the end of a loop while reading its timelines.
    for (int i = 0; i < 12; ++i) armature->advanceTime(0.05f);

    // With no state playing it, the animation gives its timelines up.
    armature->getAnimation()->reset();
    std::string errors;
    // The same calls succeed once the state is gone. The script ends with getActionTimeline(), so
    // its completion value "null" shows the result of clearing.
    EXPECT_EQ(runReporting("wave.setActionTimeline(null); wave.setZOrderTimeline(null); idle.setActionTimeline(null);"
                           "wave.getActionTimeline()",
                           &errors),
              "null");
    EXPECT_EQ(errors, "");
    EXPECT_EQ(body->getAnimation("wave")->actionTimeline, nullptr);
    // An animation without action and z-order timelines must still be playable, which the next
    // steps try out over more than one loop.
    ASSERT_TRUE(evalOk("armature.getAnimation().play('wave');"));
    for (int i = 0; i < 12; ++i) armature->advanceTime(0.05f);
    // "wave" has a play count of 0, which repeats without end, so it is still playing after 0.6 s
    // although one pass lasts 1/3 s.
    EXPECT_TRUE(armature->getAnimation()->isPlaying());
}

} // namespace
