// BaseObject, Matrix, Transform, TextureAtlasData and TextureData through
// script: pool controls, fields in place, the angle normalisation, atlas
// records and their rectangles, and the reports of bad calls.
#include "DragonBonesScriptTest.h"

#include "engine/dragonbones/runtime/armature/Bone.h"

#include <cmath>
#include <string>

namespace {

using dbscript::DragonBonesScriptTest;

// Checks the basic runtime classes through script: object pools, matrices, transforms and texture
// atlas records. The fixture adds the native atlas as the script global `atlas`, so tests can
// change a record on one side and read it on the other. Matrices and transforms are exposed in
// place and write through to their bone, whereas rectangles cross as copies. Pool limits are
// shared by the whole runtime, so the test that changes them sets a limit again at its end.
class CoreRowsTest : public DragonBonesScriptTest {
protected:
    void SetUp() override {
        DragonBonesScriptTest::SetUp();
        expose<dragonBones::TextureAtlasData>("atlas", atlas);
    }
};

TEST_F(CoreRowsTest, NormalizeRadianBringsAnglesIntoTheHalfOpenTurn) {
    // The runtime's angles are floats, so an expectation built on the double value of pi would
    // already be off by about 9e-8.
    const double pi = 3.1415927410125732; // the float nearest to pi
    struct Case {
        const char* angle;
        double expected;
    };
    // The turn is open at -pi and closed at pi, so -Math.PI comes back as pi. Others shift by a
    // whole turn: 4 becomes 4 - 2 * pi, about -2.283, and 3 * pi / 2 becomes -pi / 2.
    const Case cases[] = {
        {"0", 0.0},           {"Math.PI", pi},     {"-Math.PI", pi},
        {"4", 4 - 2 * pi},    {"-4", -4 + 2 * pi}, {"3 * Math.PI / 2", -pi / 2},
        {"2 * Math.PI", 0.0},
    };
    for (const Case& c : cases) {
        const se::Value v = eval(std::string("dragonBones.Transform.normalizeRadian(") + c.angle + ")");
        // A refused call gives undefined, which must fail here before toNumber() is asked for a
        // number it does not hold.
        ASSERT_TRUE(v.isNumber()) << c.angle;
        EXPECT_NEAR(v.toNumber(), c.expected, 1e-6) << c.angle;
    }
}

TEST_F(CoreRowsTest, BadCallsReportAndGiveUndefined) {
    struct Case {
        const char* script;
        const char* report;
    };
    // In the last row x, y and height are valid and only width is text. The rectangle must be
    // refused as a whole: a partial write would replace the frame's x of -1 with 1.
    const Case cases[] = {
        {"dragonBones.Transform.normalizeRadian('a')",
         "js_engine_dragonbones_Transform_normalizeRadian : Error processing arguments"},
        {"dragonBones.Transform.normalizeRadian(NaN)",
         "js_engine_dragonbones_Transform_normalizeRadian : Error processing arguments"},
        {"dragonBones.Transform.normalizeRadian()", "wrong number of arguments: 0, was expecting 1"},
        {"dragonBones.BaseObject.clearPool(1, 2)", "wrong number of arguments: 2, was expecting 1"},
        {"dragonBones.BaseObject.clearPool(-1)",
         "js_engine_dragonbones_BaseObject_clearPool : Error processing arguments"},
        {"dragonBones.BaseObject.setMaxCount(1)", "wrong number of arguments: 1, was expecting 2"},
        {"dragonBones.TextureData.prototype.getParent()",
         "js_engine_dragonbones_TextureData_getParent : Invalid Native Object"},
        {"atlas.addTexture(null)", "js_engine_dragonbones_TextureAtlasData_addTexture : Error processing arguments"},
        {"atlas.addTexture(armature)",
         "js_engine_dragonbones_TextureAtlasData_addTexture : Error processing arguments"},
        {"atlas.getTexture('hand').setFrame(5)",
         "js_engine_dragonbones_TextureData_setFrame : Error processing arguments"},
        {"atlas.getTexture('hand').setFrame({x: 1, y: 2, width: 'w', height: 4})",
         "js_engine_dragonbones_TextureData_setFrame : Error processing arguments"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(runReporting(c.script, &errors), "undefined") << c.script;
        EXPECT_NE(errors.find(c.report), std::string::npos) << c.script << "\n" << errors;
        // The engine adds its own line about the failed call to the binding's report, and both
        // have to be there.
        EXPECT_NE(errors.find("[ERROR] Failed to invoke"), std::string::npos) << c.script;
    }
    // The refused frame left the one the atlas gave.
    EXPECT_EQ(run("JSON.stringify(atlas.getTexture('hand').getFrame())"), R"({"x":-1,"y":-2,"width":10,"height":12})");
}

TEST_F(CoreRowsTest, PoolControlsReachTheRuntime) {
    // Returning one object makes sure that the pool is not empty; otherwise the count of 0 after
    // clearPool() would prove nothing.
    dragonBones::BaseObject::borrowObject<dragonBones::EventObject>()->returnToPool();
    ASSERT_GT(dragonBones::BaseObject::getPoolCount(dragonBones::EventObject::getTypeIndex()), 0u);
    // The argument is optional: without one, the pool of event objects is emptied along with the
    // rest. Two arguments are refused, as the bad calls above show.
    EXPECT_EQ(run("dragonBones.BaseObject.clearPool()"), "undefined");
    EXPECT_EQ(dragonBones::BaseObject::getPoolCount(dragonBones::EventObject::getTypeIndex()), 0u);
    // Index 0: every class.
    EXPECT_EQ(run("dragonBones.BaseObject.setMaxCount(0, 0)"), "undefined");
    // With a limit of 0 a returned object is not kept, so the count stays at 0 even though
    // returnToPool() was just called.
    dragonBones::BaseObject::borrowObject<dragonBones::EventObject>()->returnToPool();
    EXPECT_EQ(dragonBones::BaseObject::getPoolCount(dragonBones::EventObject::getTypeIndex()), 0u);
    // The limit is static and outlives this fixture. Left at 0, it would switch pooling off for
    // later tests in the same process.
    dragonBones::BaseObject::setMaxCount(0, 3000);
}

TEST_F(CoreRowsTest, MatrixAndTransformFieldsAreReadAndWrittenInPlace) {
    dragonBones::Bone* bone = armature->getBone("arm");
    ASSERT_NE(bone, nullptr);
    // The script object wraps the address of the bone's own member, not a copy, so it may be used
    // only while the bone lives.
    expose<dragonBones::Matrix>("matrix", &bone->globalTransformMatrix);
    expose<dragonBones::Transform>("offset", &bone->offset);
    ASSERT_TRUE(evalOk("matrix.tx = 12.5; offset.rotation = 10; offset.scaleY = -2;"));
    EXPECT_FLOAT_EQ(bone->globalTransformMatrix.tx, 12.5f);
    EXPECT_FLOAT_EQ(bone->offset.rotation, 10.f);
    EXPECT_FLOAT_EQ(bone->offset.scaleY, -2.f);
    // Only the types are checked, because the values of the other components depend on the pose of
    // the bone.
    EXPECT_EQ(run("[matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty].map(function (v) {"
                  " return typeof v; }).join()"),
              "number,number,number,number,number,number");
    // Object.keys gives the prototype's enumerable names in the order they were defined, so this
    // fixes the set of fields and their order alike.
    EXPECT_EQ(run("Object.keys(Object.getPrototypeOf(offset)).join()"), "x,y,skew,rotation,scaleX,scaleY");

    // Taken after the writes above, so the loop compares with the matrix as it is now and not with
    // an assumed identity.
    const float before = bone->globalTransformMatrix.a;
    // Field writes do not coerce as plain JavaScript would: true is not taken as 1, and NaN is
    // refused although its type is number.
    for (const char* bad : {"'x'", "true", "NaN", "({})"}) {
        std::string errors;
        runReporting(std::string("matrix.a = ") + bad, &errors);
        EXPECT_NE(errors.find("js_engine_dragonbones_Matrix_set_a : Error processing new value"), std::string::npos)
            << bad << "\n"
            << errors;
        EXPECT_FLOAT_EQ(bone->globalTransformMatrix.a, before) << bad;
    }
}

TEST_F(CoreRowsTest, AtlasRecordsGiveTheirTexturesAsTheEngineClassOnce) {
    EXPECT_EQ(run("atlas instanceof dragonBones.EngineTextureAtlasData"), "true");
    EXPECT_EQ(run("atlas.name"), "hero");
    // Strict equality shows that a record keeps one script object over repeated lookups, and that
    // getParent() leads back to the very object exposed as `atlas`.
    EXPECT_EQ(run("var chest = atlas.getTexture('chest');"
                  "[chest instanceof dragonBones.EngineTextureData, chest === atlas.getTexture('chest'),"
                  " chest.getParent() === atlas, chest.getParent() === chest.getParent(),"
                  " atlas.getTexture('none')].join()"),
              "true,true,true,true,");
    // The joined text above cannot tell null from undefined; on its own the missing texture prints
    // as "null".
    EXPECT_EQ(run("atlas.getTexture('none')"), "null");
    // createTexture() only makes a record. It is not found in the atlas until addTexture() files
    // it further down.
    ASSERT_TRUE(evalOk("atlas.name = 'renamed'; var made = atlas.createTexture();"));
    EXPECT_EQ(atlas->name, "renamed");
    EXPECT_EQ(run("made instanceof dragonBones.EngineTextureData"), "true");
    // An added record is the atlas's: its script object finds it by name.
    auto* made = static_cast<dragonBones::TextureData*>(eval("made").toObject()->getPrivateData());
    // The name has to be set before addTexture(), since it is the key under which the atlas is
    // asked for the record afterwards.
    made->name = "extra";
    EXPECT_EQ(run("atlas.addTexture(made); atlas.getTexture('extra') === made"), "true");
    // The native lookup must reach the same pointer, so the atlas holds the record itself and not
    // a copy.
    EXPECT_EQ(atlas->getTexture("extra"), made);
}

TEST_F(CoreRowsTest, RectanglesCrossAsPlainObjects) {
    EXPECT_EQ(run("JSON.stringify(atlas.getTexture('chest').getRegion())"), R"({"x":0,"y":0,"width":32,"height":16})");
    // A texture without a frame gives null and not an empty rectangle, unlike createRectangle(),
    // which gives one of zeros.
    EXPECT_EQ(run("atlas.getTexture('chest').getFrame()"), "null");
    EXPECT_EQ(run("JSON.stringify(dragonBones.TextureData.createRectangle())"),
              R"({"x":0,"y":0,"width":0,"height":0})");
    ASSERT_TRUE(evalOk("var hand = atlas.getTexture('hand'); hand.setFrame({x: 1, y: 2, width: 3, height: 4});"));
    const dragonBones::TextureData* hand = atlas->getTexture("hand");
    ASSERT_NE(hand->frame, nullptr);
    EXPECT_FLOAT_EQ(hand->frame->height, 4.f);
    // getFrame() returns a new plain object, so f.x = 99 changes only that object and the next
    // call still reports 1. To change the frame, a script has to call setFrame().
    EXPECT_EQ(run("var f = hand.getFrame(); f.x = 99; JSON.stringify(hand.getFrame())"),
              R"({"x":1,"y":2,"width":3,"height":4})");
    // null is a valid argument for both setters and clears the native pointers, while a number
    // passed to setFrame() is refused.
    ASSERT_TRUE(evalOk("hand.setFrame(null); hand.setParent(null);"));
    EXPECT_EQ(hand->frame, nullptr);
    EXPECT_EQ(hand->parent, nullptr);
    EXPECT_EQ(run("hand.getParent()"), "null");
    // The cleared link can be set again, and the record points back at the atlas that still lists
    // it.
    ASSERT_TRUE(evalOk("hand.setParent(atlas);"));
    EXPECT_EQ(hand->parent, atlas);
}

} // namespace
