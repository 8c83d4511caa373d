// The "spine" namespace after registration: its classes, their order and
// parents, the two "Skeleton" registrations, and the conversions of the
// runtime's own types that every Spine row uses.
#include "engine/bindings/auto/jsb_engine_spine_auto.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "engine/spine/SkeletonRenderer.h"
#include "tests/support/ScriptEngineTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class SpineRegistrationTest : public testsupport::ScriptEngineTest {
protected:
    void SetUp() override { ASSERT_TRUE(startEngine({register_all_engine_spine}, true)); }
    // Runtime objects outlive the engine, as they do in the game.
    void TearDown() override {
        // The engine stops first because its script objects hold pointers to the three members;
        // resetting those earlier would leave the pointers dangling during the engine's shutdown.
        stopEngine();
        mesh.reset();
        region.reset();
        color.reset();
    }

    // The global `name` set to the script object of a runtime object.
    template <typename T>
    void expose(const char* name, T* native) {
        se::Value v;
        // T is only the static type of the pointer, so a mesh can be passed as an Attachment. A
        // failed assertion returns from this helper alone: the calling test goes on with the
        // global unset.
        ASSERT_TRUE(jsb::ResultConverter<T*>::to(native, &v));
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty(name, v);
    }

    // The fixture owns these objects and script only borrows them, so collecting a script object
    // must not delete the native one.
    std::unique_ptr<spine::MeshAttachment> mesh = std::make_unique<spine::MeshAttachment>(spine::String("mesh"));
    std::unique_ptr<spine::RegionAttachment> region =
        std::make_unique<spine::RegionAttachment>(spine::String("region"));
    std::unique_ptr<spine::Color> color = std::make_unique<spine::Color>(1.f, 0.f, 0.f, 1.f);
};

// Object.keys lists names in the order they were added, which makes the registration order visible
// to script. A parent has to be registered before its children, and this list keeps that for the
// pairs tested below: Timeline, then CurveTimeline, then TranslateTimeline, then ShearTimeline. A
// class added to the namespace needs its place here and a new count in the two tests that expect
// 59.
const char kClassOrder[] =
    "Slot,AttachUtilBase,RealTimeAttachUtil,ConstraintData,Polygon,SkeletonCacheAnimation,Attachment,"
    "VertexAttachment,SkeletonDataMgr,VertexEffect,JitterVertexEffect,SkeletonCacheMgr,Timeline,CurveTimeline,"
    "IkConstraintTimeline,Skeleton,Animation,MeshAttachment,TranslateTimeline,ShearTimeline,AttachmentTimeline,"
    "PathConstraintMixTimeline,PathConstraintPositionTimeline,PathConstraintSpacingTimeline,SkeletonAnimation,"
    "IkConstraintData,SwirlVertexEffect,AnimationStateData,PointAttachment,AnimationState,TrackEntry,BoneData,"
    "ScaleTimeline,SkeletonData,PathAttachment,TransformConstraint,BoundingBoxAttachment,ClippingAttachment,"
    "DeformTimeline,SkeletonBounds,TransformConstraintData,ColorTimeline,PathConstraint,"
    "TransformConstraintTimeline,Bone,EventTimeline,TwoColorTimeline,Color,DrawOrderTimeline,RegionAttachment,"
    "IkConstraint,RotateTimeline,SlotData,CacheModeAttachUtil,Skin,VertexEffectDelegate,EventData,Event,"
    "PathConstraintData";

TEST_F(SpineRegistrationTest, FiftyNineConstructorsInRegistrationOrder) {
    EXPECT_EQ(run("Object.keys(spine).join()"), kClassOrder);
    EXPECT_EQ(run("Object.keys(spine).filter(function (k) { return typeof spine[k] === 'function'; }).length"), "59");
}

TEST_F(SpineRegistrationTest, EveryClassInheritsItsParent) {
    const char* const pairs[][2] = {
        {"RealTimeAttachUtil", "AttachUtilBase"},
        {"CacheModeAttachUtil", "AttachUtilBase"},
        {"VertexAttachment", "Attachment"},
        {"MeshAttachment", "VertexAttachment"},
        {"PathAttachment", "VertexAttachment"},
        {"BoundingBoxAttachment", "VertexAttachment"},
        {"ClippingAttachment", "VertexAttachment"},
        {"PointAttachment", "Attachment"},
        {"RegionAttachment", "Attachment"},
        {"JitterVertexEffect", "VertexEffect"},
        {"SwirlVertexEffect", "VertexEffect"},
        {"CurveTimeline", "Timeline"},
        {"IkConstraintTimeline", "CurveTimeline"},
        {"TranslateTimeline", "CurveTimeline"},
        {"ShearTimeline", "TranslateTimeline"},
        {"ScaleTimeline", "TranslateTimeline"},
        {"AttachmentTimeline", "Timeline"},
        {"PathConstraintMixTimeline", "CurveTimeline"},
        {"PathConstraintPositionTimeline", "CurveTimeline"},
        {"PathConstraintSpacingTimeline", "PathConstraintPositionTimeline"},
        {"DeformTimeline", "CurveTimeline"},
        {"ColorTimeline", "CurveTimeline"},
        {"TransformConstraintTimeline", "CurveTimeline"},
        {"EventTimeline", "Timeline"},
        {"TwoColorTimeline", "CurveTimeline"},
        {"DrawOrderTimeline", "Timeline"},
        {"RotateTimeline", "CurveTimeline"},
        {"IkConstraintData", "ConstraintData"},
        {"TransformConstraintData", "ConstraintData"},
        {"PathConstraintData", "ConstraintData"},
    };
    // Prototypes are compared by identity, which proves the direct parent. `instanceof` would also
    // accept a grandparent, such as CurveTimeline for ShearTimeline.
    for (const auto& pair : pairs) {
        EXPECT_EQ(run(std::string("Object.getPrototypeOf(spine.") + pair[0] + ".prototype) === spine." + pair[1] +
                      ".prototype"),
                  "true")
            << pair[0];
    }
    // Classes without a parent hang directly on Object.prototype. The filter keeps the names that
    // do not, so a failure prints the offenders.
    EXPECT_EQ(run("['Slot', 'Bone', 'Skin', 'Color', 'Skeleton', 'SkeletonData', 'VertexEffectDelegate']"
                  ".filter(function (k) { return Object.getPrototypeOf(spine[k].prototype) !== Object.prototype; })"
                  ".join()"),
              "");
}

TEST_F(SpineRegistrationTest, TheRuntimeSkeletonKeepsTheNameAndTheDisplayParentsSkeletonAnimation) {
    // The registry is looked up by C++ type, so it tells the two classes apart where the script
    // name "Skeleton" cannot. Their prototypes are then handed to script as globals, because only
    // the runtime's class can be reached there as spine.Skeleton.
    se::Class* display = JSBClassRegistry::classOf<spine::SkeletonRenderer>();
    se::Class* runtime = JSBClassRegistry::classOf<spine::Skeleton>();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(display, runtime);
    se::AutoHandleScope scope;
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    global->setProperty("runtimeProto", se::Value(runtime->getProto()));
    global->setProperty("displayProto", se::Value(display->getProto()));
    EXPECT_EQ(run("[spine.Skeleton.prototype === runtimeProto,"
                  " Object.getPrototypeOf(spine.SkeletonAnimation.prototype) === displayProto].join()"),
              "true,true");
}

TEST_F(SpineRegistrationTest, ASecondStartRegistersAgain) {
    ASSERT_TRUE(evalOk("spine.marker = 1;"));
    stopEngine();
    ASSERT_TRUE(startEngine({register_all_engine_spine}, true));
    // The marker is gone only if the namespace was built anew; a namespace kept from the first
    // start would answer "number".
    EXPECT_EQ(run("[typeof spine.marker, Object.keys(spine).length].join()"), "undefined,59");
    EXPECT_NE(JSBClassRegistry::classOf<spine::SkeletonRenderer>(), nullptr);
}

TEST_F(SpineRegistrationTest, RuntimeStringsTakeAnyValueAndGiveNullWithoutBuffer) {
    se::AutoHandleScope scope;
    const char* const cases[][2] = {
        {"'bone'", "bone"}, {"3", "3"},     {"null", "null"}, {"undefined", "undefined"},
        {"true", "true"},   {"0.5", "0.5"}, {"''", ""},
    };
    for (const auto& c : cases) {
        // The string starts with other text, so a conversion that reports success without writing
        // anything is caught.
        spine::String s("before");
        EXPECT_TRUE(seval_to_spine_String(eval(c[0]), &s)) << c[0];
        // Even '' must give a buffer, since a string without one stands for null on the way back.
        // The two directions are therefore not mirror images: script null arrives as the text
        // "null", and only a string without buffer leaves as null.
        ASSERT_TRUE(s.hasBuffer()) << c[0];
        EXPECT_EQ(std::string(s.buffer(), s.length()), c[1]) << c[0];
    }
    se::Value v;
    ASSERT_TRUE(spine_String_to_seval(spine::String(), &v));
    EXPECT_TRUE(v.isNull());
    ASSERT_TRUE(spine_String_to_seval(spine::String(""), &v));
    ASSERT_TRUE(v.isString());
    EXPECT_EQ(v.toString(), "");
}

TEST_F(SpineRegistrationTest, StringVectorsTakeArraysOfStringsOnly) {
    se::AutoHandleScope scope;
    spine::Vector<spine::String> names;
    ASSERT_TRUE(seval_to_spine_Vector_String(eval("['a', 'bc']"), &names));
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[1].equals("bc"));
    for (const char* bad : {"['a', 3]", "'a'", "({length: 1, 0: 'a'})", "null"}) {
        // A stale element goes in before each refused value to show that a refusal empties the
        // vector. For ['a', 3] this also means that the 'a' already read is not left behind. An
        // object with a length and an element 0 is still no array.
        names.add(spine::String("stale"));
        EXPECT_FALSE(seval_to_spine_Vector_String(eval(bad), &names)) << bad;
        EXPECT_EQ(names.size(), 0u) << bad;
    }
    // The last refusal left the vector empty, so this string without buffer is its only element
    // and prints as [null].
    names.add(spine::String());
    se::Value back;
    ASSERT_TRUE(spine_Vector_String_to_seval(names, &back));
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("names", back);
    EXPECT_EQ(run("JSON.stringify(names)"), "[null]");
}

TEST_F(SpineRegistrationTest, ObjectVectorsTakeBoundObjectsOfTheirClassOnly) {
    se::AutoHandleScope scope;
    expose<spine::Attachment>("mesh", mesh.get());
    expose<spine::RegionAttachment>("region", region.get());
    expose<spine::Color>("color", color.get());

    spine::Vector<spine::Attachment*> attachments;
    ASSERT_TRUE(seval_to_spine_Vector_T_ptr(eval("[mesh, region]"), &attachments));
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0], mesh.get());
    EXPECT_EQ(attachments[1], region.get());
    // Several rows start with a good `mesh`, so the failure comes at the second element, after one
    // was accepted. Object.create gives an object with the right prototype but no native object
    // behind it, which shows that inheritance in script is not enough.
    const char* const refused[] = {"[mesh, color]",
                                   "[mesh, {}]",
                                   "[mesh, null]",
                                   "[Object.create(spine.Attachment"
                                   ".prototype)]",
                                   "mesh",
                                   "7"};
    for (const char* bad : refused) {
        attachments.add(mesh.get());
        EXPECT_FALSE(seval_to_spine_Vector_T_ptr(eval(bad), &attachments)) << bad;
        EXPECT_EQ(attachments.size(), 0u) << bad;
    }
}

TEST_F(SpineRegistrationTest, RuntimeObjectsWrapAsTheirDynamicClassRootedAndOnce) {
    se::AutoHandleScope scope;
    expose<spine::Attachment>("first", mesh.get());
    // `kept` stores the answer as a plain boolean, because clearing `first` drops the script's own
    // reference before the collection.
    ASSERT_TRUE(evalOk("var kept = first instanceof spine.MeshAttachment; first = null;"));
    collectGarbage();
    // The same mesh is now passed as another static type, yet it must still come out as a
    // MeshAttachment with a working constructor.
    expose<spine::VertexAttachment>("second", mesh.get());
    EXPECT_EQ(run("[kept, second instanceof spine.MeshAttachment, typeof second.constructor].join()"),
              "true,true,function");
    se::Value again;
    ASSERT_TRUE(jsb::ResultConverter<spine::Attachment*>::to(mesh.get(), &again));
    // Identity is checked on the script object itself: a third conversion, through yet another
    // static type, must find the existing object and not make a second one.
    EXPECT_EQ(again.toObject(), eval("second").toObject());
    ASSERT_TRUE(jsb::ResultConverter<spine::Attachment*>::to(nullptr, &again));
    EXPECT_TRUE(again.isNull());
}

TEST_F(SpineRegistrationTest, SizesRefuseBooleansAndNegativeNumbers) {
    struct Case {
        const char* script;
        bool ok;
        size_t value;
    };
    // Fractions are cut off, 2.9 to 2, but -1 is refused, as a cast to the unsigned size_t would
    // turn it into a huge number. Booleans, text and null are refused, not converted to 1 or 0 as
    // script arithmetic would.
    const Case cases[] = {{"2", true, 2},     {"2.9", true, 2},  {"0", true, 0},    {"-1", false, 0},
                          {"true", false, 0}, {"'1'", false, 0}, {"null", false, 0}};
    for (const Case& c : cases) {
        jsb::SpineSize size;
        EXPECT_EQ(jsb::ArgConverter<jsb::SpineSize>::from(eval(c.script), &size), c.ok) << c.script;
        // On a refusal the output is not looked at, so the 0 in those rows is only a filler.
        if (c.ok) {
            EXPECT_EQ(static_cast<size_t>(size), c.value) << c.script;
        }
    }
}

} // namespace
