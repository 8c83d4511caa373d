// The "dragonBones" namespace after registration: its 30 classes, their order
// and parents, a second start, and the conversions every DragonBones row
// uses (rooted runtime objects, their most derived class, interface results,
// results without a script class).
#include "engine/bindings/auto/jsb_engine_dragonbones_auto.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/manual/jsb_conversions_dragonbones.h"
#include "engine/dragonbones/EngineArmatureCacheDisplay.h"
#include "engine/dragonbones/EngineSlot.h"
#include "engine/dragonbones/EngineTextureAtlasData.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts a script engine with only the dragonBones registration, then checks the resulting
// namespace from script and the pointer conversions from C++. The armature, slot and atlas are
// borrowed from the runtime's pools as the fixture is constructed, and are returned only once the
// engine has stopped. Tests turn these natives into script globals through expose, whose template
// argument picks the static type the converter sees. Tests that need another start stop the
// running engine first.
class DragonBonesRegistrationTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(startEngine({register_all_engine_dragonbones}, true)); }
    // Runtime objects outlive the engine, as they do in the game.
    void TearDown() override {
        stopEngine();
        armature->returnToPool();
        slot->returnToPool();
        atlas->returnToPool();
    }

    // The global `name` set to what the result converter of T* gives.
    template <typename T>
    void expose(const char* name, T* native) {
        // T is chosen by the caller and may be a base or interface of the real object; that is how
        // the tests reach the converter's search for the most derived class. Callers open an
        // AutoHandleScope first.
        se::Value v;
        ASSERT_TRUE(jsb::ResultConverter<T*>::to(native, &v));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(name, v);
    }

    dragonBones::Armature* armature = dragonBones::BaseObject::borrowObject<dragonBones::Armature>();
    dragonBones::EngineSlot* slot = dragonBones::BaseObject::borrowObject<dragonBones::EngineSlot>();
    dragonBones::EngineTextureAtlasData* atlas =
        dragonBones::BaseObject::borrowObject<dragonBones::EngineTextureAtlasData>();
};

// Object.keys lists string keys in the order they were added, so this text pins the registration
// order. Each parent stands before its children, for example TransformObject before Bone; keep
// that when adding a class.
const char kClassOrder[] =
    "Slot,AttachUtilBase,RealTimeAttachUtil,Matrix,Transform,BaseObject,Animation,TextureData,EngineTextureData,"
    "BaseFactory,EngineFactory,WorldClock,TextureAtlasData,EngineArmatureDisplay,AnimationState,BoneData,"
    "ArmatureData,EngineTextureAtlasData,TransformObject,EngineSlot,Armature,Bone,CacheModeAttachUtil,"
    "ArmatureCacheMgr,SkinData,EventObject,SlotData,DragonBonesData,AnimationData,EngineArmatureCacheDisplay";

TEST_F(DragonBonesRegistrationTest, ThirtyConstructorsInRegistrationOrder) {
    EXPECT_EQ(run("Object.keys(dragonBones).join()"), kClassOrder);
    EXPECT_EQ(run("Object.keys(dragonBones).filter(function (k) { return typeof dragonBones[k] === 'function'; })"
                  ".length"),
              "30");
}

TEST_F(DragonBonesRegistrationTest, EveryClassInheritsItsParentAndTheRestNone) {
    // These 19 pairs and the 11 parentless classes listed below make up all 30, so a new class
    // belongs in one of the two lists. The check looks at the direct prototype link: Bone has to
    // point at TransformObject, and reaching BaseObject further up would not satisfy it.
    const char* const pairs[][2] = {
        {"RealTimeAttachUtil", "AttachUtilBase"},
        {"CacheModeAttachUtil", "AttachUtilBase"},
        {"Animation", "BaseObject"},
        {"TextureData", "BaseObject"},
        {"EngineTextureData", "TextureData"},
        {"EngineFactory", "BaseFactory"},
        {"TextureAtlasData", "BaseObject"},
        {"AnimationState", "BaseObject"},
        {"BoneData", "BaseObject"},
        {"ArmatureData", "BaseObject"},
        {"EngineTextureAtlasData", "TextureAtlasData"},
        {"TransformObject", "BaseObject"},
        {"EngineSlot", "Slot"},
        {"Armature", "BaseObject"},
        {"Bone", "TransformObject"},
        {"SkinData", "BaseObject"},
        {"EventObject", "BaseObject"},
        {"SlotData", "BaseObject"},
        {"DragonBonesData", "BaseObject"},
    };
    for (const auto& pair : pairs) {
        EXPECT_EQ(run(std::string("Object.getPrototypeOf(dragonBones.") + pair[0] + ".prototype) === dragonBones." +
                      pair[1] + ".prototype"),
                  "true")
            << pair[0];
    }
    // Slot and AnimationData have no parent class, whatever their native bases.
    EXPECT_EQ(run("Object.keys(dragonBones).filter(function (k) {"
                  "  return Object.getPrototypeOf(dragonBones[k].prototype) === Object.prototype; }).join()"),
              "Slot,AttachUtilBase,Matrix,Transform,BaseObject,BaseFactory,WorldClock,EngineArmatureDisplay,"
              "ArmatureCacheMgr,AnimationData,EngineArmatureCacheDisplay");
}

TEST_F(DragonBonesRegistrationTest, EveryClassIsRecordedUnderItsNativeTypeName) {
    EXPECT_NE(JSBClassRegistry::classOf<dragonBones::Slot>(), nullptr);
    EXPECT_NE(JSBClassRegistry::classOf<dragonBones::EngineArmatureCacheDisplay>(), nullptr);
    EXPECT_NE(JSBClassRegistry::classOf<dragonBones::Slot>(), JSBClassRegistry::classOf<dragonBones::EngineSlot>());
    se::AutoHandleScope scope;
    // Publishing the recorded class's prototype lets script compare it by identity with the one
    // its constructor uses.
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(
        "matrixProto", se::Value(JSBClassRegistry::classOf<dragonBones::Matrix>()->getProto()));
    EXPECT_EQ(run("dragonBones.Matrix.prototype === matrixProto"), "true");
}

TEST_F(DragonBonesRegistrationTest, ASecondStartRegistersAgain) {
    // The marker lives on the first engine's namespace object; finding it undefined later proves
    // that the second start built a new one.
    ASSERT_TRUE(evalOk("dragonBones.marker = 1;"));
    stopEngine();
    ASSERT_TRUE(startEngine({register_all_engine_dragonbones}, true));
    EXPECT_EQ(run("[typeof dragonBones.marker, Object.keys(dragonBones).length].join()"), "undefined,30");
    se::AutoHandleScope scope;
    // The same native slot is wrapped under the new engine. The instanceof check would fail if the
    // converter still used a class recorded by the first engine.
    expose<dragonBones::Slot>("slot", slot);
    EXPECT_EQ(run("slot instanceof dragonBones.EngineSlot"), "true");
}

// Runs as a registration step ahead of the real one, so the namespace object already exists when
// the classes arrive. The scoped root keeps the new object alive until the global refers to it.
bool presetNamespace(se::Object* global) {
    se::ScopedObjectRoot ns(se::Object::createPlainObject());
    ns->setProperty("marker", se::Value(7));
    global->setProperty("dragonBones", se::Value(ns.get()));
    return true;
}

TEST_F(DragonBonesRegistrationTest, AnExistingNamespaceObjectReceivesTheClasses) {
    stopEngine();
    // The count is 31 because the marker set beforehand remains next to the 30 classes.
    ASSERT_TRUE(startEngine({presetNamespace, register_all_engine_dragonbones}, true));
    EXPECT_EQ(run("[dragonBones.marker, typeof dragonBones.Armature, Object.keys(dragonBones).length].join()"),
              "7,function,31");
}

TEST_F(DragonBonesRegistrationTest, RuntimeObjectsWrapAsTheirMostDerivedClassRootedAndOnce) {
    se::AutoHandleScope scope;
    expose<dragonBones::Slot>("first", slot);
    expose<dragonBones::TextureAtlasData>("atlas", atlas);
    // kept is a joined string, not a reference to the wrapper, so once first is null no script
    // variable holds the slot's wrapper during the collection.
    ASSERT_TRUE(evalOk("var kept = [first instanceof dragonBones.EngineSlot, first instanceof dragonBones.Slot,"
                       " atlas instanceof dragonBones.EngineTextureAtlasData,"
                       " atlas instanceof dragonBones.BaseObject].join(); first = null;"));
    collectGarbage();
    expose<dragonBones::BaseObject>("second", slot);
    EXPECT_EQ(run("kept"), "true,true,true,true");
    EXPECT_EQ(run("second instanceof dragonBones.EngineSlot"), "true");
    se::Value again;
    // A third conversion, again through the base type, has to yield the very object that second
    // holds, so one native has one wrapper whichever static type it came through.
    ASSERT_TRUE(jsb::ResultConverter<dragonBones::Slot*>::to(slot, &again));
    EXPECT_EQ(again.toObject(), eval("second").toObject());
    ASSERT_TRUE(jsb::ResultConverter<dragonBones::Slot*>::to(nullptr, &again));
    EXPECT_TRUE(again.isNull());
}

TEST_F(DragonBonesRegistrationTest, AnInterfaceResultIsItsObjectsOneScriptObject) {
    se::AutoHandleScope scope;
    expose<dragonBones::Armature>("armature", armature);
    // The same armature goes in through an interface pointer. A lookup by that pointer's raw
    // address would miss the existing wrapper, so the converter has to get back to the whole
    // object first.
    expose<dragonBones::IAnimatable>("animatable", armature);
    EXPECT_EQ(run("animatable === armature"), "true");
    // The interface part of an armature does not sit at the armature's address.
    ASSERT_NE(static_cast<void*>(static_cast<dragonBones::IAnimatable*>(armature)), static_cast<void*>(armature));
    se::Value none;
    ASSERT_TRUE(jsb::ResultConverter<dragonBones::IEventDispatcher*>::to(nullptr, &none));
    EXPECT_TRUE(none.isNull());
}

TEST_F(DragonBonesRegistrationTest, ResultsWithoutAClassAreNullAndARectangleAFreshObject) {
    se::AutoHandleScope scope;
    dragonBones::ColorTransform color;
    // These values are exact in float, so the JSON text below can be compared literally, without
    // rounding digits.
    dragonBones::Rectangle rect(1.5f, -2.f, 30.f, 40.f);
    se::Value v;
    // ColorTransform is not among the registered classes. The conversion still succeeds and gives
    // null, so such a result does not turn into a failed call.
    ASSERT_TRUE(jsb::ResultConverter<dragonBones::ColorTransform*>::to(&color, &v));
    EXPECT_TRUE(v.isNull());
    expose<dragonBones::Rectangle>("r1", &rect);
    expose<dragonBones::Rectangle>("r2", &rect);
    EXPECT_EQ(run("[JSON.stringify(r1), r1 === r2].join()"), "{\"x\":1.5,\"y\":-2,\"width\":30,\"height\":40},false");
    // The rectangle is a local, copied by value into each result. An entry in the pointer map
    // would tie a script object to a stack address that ends with the test.
    EXPECT_EQ(se::NativePtrToObjectMap::find(&rect), se::NativePtrToObjectMap::end());
}

TEST_F(DragonBonesRegistrationTest, UnwrappingTakesBoundObjectsOfTheClassOrNothing) {
    se::AutoHandleScope scope;
    expose<dragonBones::Armature>("armature", armature);
    expose<dragonBones::Slot>("slot", slot);
    struct Case {
        const char* script;
        bool ok;
        dragonBones::Armature* expected;
    };
    const Case cases[] = {
        {"armature", true, armature}, {"null", true, nullptr}, {"undefined", true, nullptr}, {"slot", false, nullptr},
        {"({})", false, nullptr},     {"3", false, nullptr},   {"'a'", false, nullptr},      {"true", false, nullptr},
    };
    for (const Case& c : cases) {
        // The output starts as a non-null pointer so that the failing cases prove it is reset to
        // null, not just left untouched.
        dragonBones::Armature* out = armature;
        // Null and undefined succeed with a null pointer while wrong types fail with one, so only
        // the return value tells the two apart.
        EXPECT_EQ(seval_to_native_ptr(eval(c.script), &out), c.ok) << c.script;
        EXPECT_EQ(out, c.expected) << c.script;
    }
    // The wrapper's class is EngineSlot, yet asking for its parent type Slot is accepted and gives
    // the same native object.
    dragonBones::Slot* asSlot = nullptr;
    EXPECT_TRUE(seval_to_native_ptr(eval("slot"), &asSlot));
    EXPECT_EQ(asSlot, slot);
}

} // namespace
