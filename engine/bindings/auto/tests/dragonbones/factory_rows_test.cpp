// EventObject and BaseFactory through script: event fields in place, the
// factory's lookups, parsing and building with the defaults of each count.
#include "DragonBonesScriptTest.h"

#include "engine/dragonbones/runtime/event/EventObject.h"

#include <string>

namespace {

using dbscript::DragonBonesScriptTest;

// Drives a dragonBones factory and one pooled event from script, then checks the outcome both
// through the script's answer and on the native objects themselves. The event is borrowed when the
// fixture is constructed, so it exists before SetUp fills in its type and armature and exposes it;
// it goes back to the pool after the base teardown. Calls that must fail go through runReporting,
// which hands back the reported text for a substring match.
class FactoryRowsTest : public DragonBonesScriptTest {
protected:
    void SetUp() override {
        DragonBonesScriptTest::SetUp();
        expose<dragonBones::BaseFactory>("factory", &factory);
        event->type = dragonBones::EventObject::FRAME_EVENT;
        event->armature = armature;
        expose<dragonBones::EventObject>("event", event);
    }
    void TearDown() override {
        DragonBonesScriptTest::TearDown();
        event->returnToPool();
    }
    dragonBones::EventObject* event = dragonBones::BaseObject::borrowObject<dragonBones::EventObject>();
};

TEST_F(FactoryRowsTest, EventFieldsAreReadAndWrittenInPlace) {
    // Array join writes null and undefined as empty strings, so the three trailing bars mean that
    // bone, data and slot are unset on a freshly borrowed event.
    EXPECT_EQ(run("[event.type, event.armature === armature, event.getArmature() === armature, event.bone,"
                  " event.getData(), event.getSlot()].join('|')"),
              "frameEvent|true|true|||");
    ASSERT_TRUE(evalOk("event.name = 'peak'; event.bone = armature.getBone('arm');"
                       " event.slot = armature.getSlot('hand');"));
    EXPECT_EQ(event->name, "peak");
    EXPECT_EQ(event->bone, armature->getBone("arm"));
    EXPECT_EQ(run("[event.getBone() === armature.getBone('arm'), event.getSlot() instanceof dragonBones.EngineSlot]"
                  ".join()"),
              "true,true");
    std::string errors;
    runReporting("dragonBones.EventObject.actionDataToInstance(null, event, armature)", &errors);
    EXPECT_NE(errors.find("js_engine_dragonbones_EventObject_actionDataToInstance : Error processing arguments"),
              std::string::npos)
        << errors;
    runReporting("event.bone = 3", &errors);
    EXPECT_NE(errors.find("js_engine_dragonbones_EventObject_set_bone : Error processing new value"), std::string::npos)
        << errors;
    // The rejected assignment must leave the field alone: it still holds the bone set earlier,
    // neither null nor a half-converted value.
    EXPECT_EQ(event->bone, armature->getBone("arm"));
}

TEST_F(FactoryRowsTest, LookupsParsingAndBuilding) {
    // Empty places in the joined text are the misses: an unknown skeleton name, an unknown
    // armature name and unparsable JSON each give an empty result instead of a report.
    EXPECT_EQ(run("[factory.getDragonBonesData('hero') instanceof dragonBones.DragonBonesData,"
                  " factory.getDragonBonesData('none'), factory.getArmatureData('body', 'hero') instanceof "
                  "dragonBones.ArmatureData, factory.getArmatureData('none'),"
                  " factory.getClock() instanceof dragonBones.WorldClock,"
                  " factory.parseDragonBonesData('{bad')].join('|')"),
              "true||true||true|");
    // The comparison is stored in ok before dispose, since the last expression is what run
    // returns. The new armature is a separate object that shares its armature data with the
    // fixture's.
    EXPECT_EQ(run("var built = factory.buildArmature('body', 'hero');"
                  "var ok = built instanceof dragonBones.Armature && built !== armature &&"
                  " built.getArmatureData() === armature.getArmatureData(); built.dispose(); ok"),
              "true");
    EXPECT_EQ(run("factory.changeSkin(armature, null, [])"), "false");
    // Passing false removes the entry without disposing the data, which is why hero can be added
    // again below under another name.
    ASSERT_TRUE(evalOk("var hero = factory.getDragonBonesData('hero'); factory.removeDragonBonesData('hero', false);"));
    EXPECT_EQ(factory.getDragonBonesData("hero"), nullptr);
    EXPECT_EQ(run("factory.addDragonBonesData(hero, 'again'); factory.getDragonBonesData('again') === hero"), "true");
    EXPECT_EQ(factory.getDragonBonesData("again"), data);
}

TEST_F(FactoryRowsTest, BadCallsReport) {
    struct Case {
        const char* script;
        const char* report;
    };
    // Two kinds of failure: a wrong argument count, and an accepted count with a value that does
    // not convert, such as the string 'x' where changeSkin takes an array.
    const Case cases[] = {
        {"factory.buildArmature()", "wrong number of arguments: 0, was expecting 4"},
        {"factory.replaceSlotDisplay('hero', 'body', 'chest', 'hand')",
         "wrong number of arguments: 4, was expecting 6"},
        {"factory.changeSkin(armature, null, 'x')",
         "js_engine_dragonbones_BaseFactory_changeSkin : Error processing arguments"},
        {"factory.replaceDisplay(armature.getSlot('chest'), {}, 0)",
         "js_engine_dragonbones_BaseFactory_replaceDisplay : Error processing arguments"},
        {"factory.parseDragonBonesData('{}', 'x', 'big')",
         "js_engine_dragonbones_BaseFactory_parseDragonBonesData : Error processing arguments"},
        {"factory.clear(true, 1)", "wrong number of arguments: 2, was expecting 1"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(runReporting(c.script, &errors), "undefined") << c.script;
        EXPECT_NE(errors.find(c.report), std::string::npos) << c.script << "\n" << errors;
    }
    // The table includes a rejected factory.clear(true, 1); the skeleton still being registered
    // shows that the call was refused before it cleared anything.
    EXPECT_NE(factory.getDragonBonesData("hero"), nullptr);
}

} // namespace
