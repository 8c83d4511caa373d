// How the runtime classes' rows take script values, one table over several
// classes: floats, booleans, ints, sizes, texts and objects, and the counts.
#include "engine/bindings/auto/tests/spine/AttachmentKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SpineConversionsTable = spinetest::AttachmentKindsTest;

// Runs each call under capture, compares its report and then reads a value back, so a refusal is
// checked both for what it says and for leaving the object alone.
TEST_F(SpineConversionsTable, EachKindOfParameterTakesAndRefusesItsValues) {
    // The rows on overloads at the end of the table need the bounds global.
    exposeBounds();
    // Short names for the fixture's objects. The event and its data are separate receivers with
    // text setters of their own, hence ev and ed.
    ASSERT_TRUE(evalOk("var p = kinds.PointAttachment, path = kinds.PathAttachment, box = kinds.BoundingBoxAttachment,"
                       " clip = kinds.ClippingAttachment, region = kinds.RegionAttachment, ev = fired,"
                       " ed = fired.getData();"));
    struct Case {
        const char* call;
        const char* error; // the report's text, or null for none
        // Evaluated after the call, whether it was taken or refused.
        const char* check;
        const char* expected;
    };
    // The rows share their objects and depend on their order. The x of p is 3 until the row that
    // stores -2.5, which the count rows then expect; box goes from 8 to 6 when 6.9 is cut, and the
    // refused copyTo expects 6. A refused setUVs must leave all eight numbers as they were, with
    // no partial write. The object made by Object.create passes instanceof but has no native
    // object, so it is refused. In the overload rows the newline after the count makes sure that
    // no expected count follows it.
    const Case cases[] = {
        // Floats: numbers only, NaN refused.
        {"p.setX('2')", "js_engine_spine_PointAttachment_setX : Error processing arguments", "p.getX()", "3"},
        {"p.setX(true)", "js_engine_spine_PointAttachment_setX : Error processing arguments", "p.getX()", "3"},
        {"p.setX(NaN)", "js_engine_spine_PointAttachment_setX : Error processing arguments", "p.getX()", "3"},
        {"p.setX(-2.5)", nullptr, "p.getX()", "-2.5"},
        {"region.setUVs(0, 0, '1', 1, false)", "js_engine_spine_RegionAttachment_setUVs : Error processing arguments",
         "region.getUVs().join()", "0,0.5,0,0,0.5,0,0.5,0.5"},
        // Booleans: any value.
        {"path.setClosed(0.5)", nullptr, "path.isClosed()", "false"},
        {"path.setClosed('no')", nullptr, "path.isClosed()", "true"},
        {"path.setClosed(undefined)", nullptr, "path.isClosed()", "false"},
        {"path.setConstantSpeed({})", nullptr, "path.isConstantSpeed()", "true"},
        // Ints: numbers cut toward zero, booleans as 1 or 0.
        {"ev.setIntValue(true)", nullptr, "ev.getIntValue()", "1"},
        {"ev.setIntValue(-2.9)", nullptr, "ev.getIntValue()", "-2"},
        {"ev.setIntValue('7')", "js_engine_spine_Event_setIntValue : Error processing arguments", "ev.getIntValue()",
         "-2"},
        // Sizes: whole numbers from 0; booleans and negatives refused.
        {"box.setWorldVerticesLength(true)",
         "js_engine_spine_VertexAttachment_setWorldVerticesLength : Error processing arguments",
         "box.getWorldVerticesLength()", "8"},
        {"box.setWorldVerticesLength(-1)",
         "js_engine_spine_VertexAttachment_setWorldVerticesLength : Error processing arguments",
         "box.getWorldVerticesLength()", "8"},
        {"box.setWorldVerticesLength(6.9)", nullptr, "box.getWorldVerticesLength()", "6"},
        // Texts: any value by its text.
        {"ed.setStringValue(3)", nullptr, "ed.getStringValue()", "3"},
        {"ed.setAudioPath(null)", nullptr, "ed.getAudioPath()", "null"},
        {"ev.setStringValue(undefined)", nullptr, "ev.getStringValue()", "undefined"},
        // Objects: bound ones of the parameter's class (or a subclass).
        {"clip.setEndSlot(3)", "js_engine_spine_ClippingAttachment_setEndSlot : Error processing arguments",
         "clip.getEndSlot() instanceof spine.SlotData", "true"},
        {"clip.setEndSlot({})", "js_engine_spine_ClippingAttachment_setEndSlot : Error processing arguments",
         "clip.getEndSlot() instanceof spine.SlotData", "true"},
        {"clip.setEndSlot(Object.create(spine.SlotData.prototype))",
         "js_engine_spine_ClippingAttachment_setEndSlot : Error processing arguments",
         "clip.getEndSlot() instanceof spine.SlotData", "true"},
        {"clip.setEndSlot(p)", "js_engine_spine_ClippingAttachment_setEndSlot : Error processing arguments",
         "clip.getEndSlot() instanceof spine.SlotData", "true"},
        {"box.copyTo(p)", "js_engine_spine_VertexAttachment_copyTo : Error processing arguments",
         "box.getWorldVerticesLength()", "6"},
        // Counts: exact, with the expected count; overloads without it.
        {"p.setX()", "wrong number of arguments: 0, was expecting 1", "p.getX()", "-2.5"},
        {"p.getX(1)", "wrong number of arguments: 1, was expecting 0", "p.getX()", "-2.5"},
        {"region.setUVs(0, 0, 1, 1)", "wrong number of arguments: 4, was expecting 5", "region.getUVs().length", "8"},
        {"bounds.containsPoint(1)", "wrong number of arguments: 1\n", "bounds.aabbcontainsPoint(5, 5)", "true"},
        {"bounds.containsPoint('x', 1, 2)", "wrong number of arguments: 3\n", "bounds.aabbcontainsPoint(5, 5)", "true"},
        {"bounds.intersectsSegment(1, 2, 3)", "wrong number of arguments: 3\n", "bounds.aabbcontainsPoint(5, 5)",
         "true"},
    };
    for (const Case& c : cases) {
        // The report is taken before the check runs, so it belongs to the call alone.
        const std::string err = errorsOf(c.call);
        if (c.error == nullptr) {
            // An accepted call has to be silent; any captured error text fails the row.
            EXPECT_EQ(err, "") << c.call;
        } else {
            EXPECT_NE(err.find(c.error), std::string::npos) << c.call << "\n" << err;
            // Each refusal also writes a line that names the binding, besides the one with the
            // reason.
            EXPECT_NE(err.find("Failed to invoke js_engine_spine_"), std::string::npos) << c.call << "\n" << err;
        }
        // For an accepted call this is the converted value, such as -2 for -2.9; for a refused one
        // it is the value left by the earlier rows.
        EXPECT_EQ(run(c.check), c.expected) << c.call;
    }
}

} // namespace
