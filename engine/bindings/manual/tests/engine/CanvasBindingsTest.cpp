// The canvas classes from script: constructors that fail still call _ctor,
// the accessors and their reports, bitmaps delivered to the callback, and
// contexts and gradients freed with their script objects.
#include "EngineScriptFixture.h"

#include "engine/bindings/auto/jsb_engine_auto.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using enginetest::Result;

// Namespace-scope initialisation runs before main, so the variable is in place before a test can
// touch fonts. The last argument, 1, replaces a value inherited from the environment, and setenv
// returns 0 on success, so the flag is true only if the override took.
const bool privateFonts = setenv("FONTCONFIG_FILE", CANVAS_TEST_FONTS_CONF, 1) == 0;

class CanvasBindingsTest : public enginetest::EngineScriptFixture {
protected:
    void SetUp() override {
        // A fatal failure here returns before the engine starts, and the test body is skipped, so
        // no text is measured or drawn with the machine's own fonts.
        ASSERT_TRUE(privateFonts);
        EngineScriptFixture::SetUp();
    }
};

using enginetest::Case;

TEST_F(CanvasBindingsTest, ConstructorsThatFailStillCallCtor) {
    // Each constructor run adds "argument count:is an instance" to calls. The list is kept for the
    // whole test, so later expectations include the entries of earlier constructions.
    ASSERT_TRUE(evalOk("var calls = [];"
                       "jsb.CanvasRenderingContext2D.prototype._ctor = function () {"
                       "  calls.push(arguments.length + ':' + (this instanceof jsb.CanvasRenderingContext2D)); };"));
    // 'wide' is no number, so no native context is made. The failure is only reported and not
    // thrown: bad is still assigned, the script goes on, and _ctor has seen both arguments on a
    // proper instance, giving "2:true".
    const Result bad = call("var bad = new jsb.CanvasRenderingContext2D('wide', 10); calls.join(' ')");
    EXPECT_EQ(bad.value, "2:true");
    EXPECT_NE(bad.err.find("js_engine_CanvasRenderingContext2D_constructor : Error processing arguments"),
              std::string::npos)
        << bad.err;
    EXPECT_NE(bad.err.find("[ERROR] Failed to invoke js_engine_CanvasRenderingContext2D_constructor"),
              std::string::npos);
    // Too few arguments take the same path, with _ctor receiving just what the script passed. The
    // new entry "1:true" lands behind the first one.
    const Result one = call("var one = new jsb.CanvasRenderingContext2D(10); calls.join(' ')");
    EXPECT_EQ(one.value, "2:true 1:true");
    EXPECT_NE(one.err.find("Error processing arguments"), std::string::npos);
    const Result none = call("new jsb.CanvasRenderingContext2D(); calls.length");
    EXPECT_EQ(none.value, "3");

    // The failed constructions left bad and one as script objects without a native context. Using
    // them must report and carry on: calls and reads give undefined, and the assignment still lets
    // the script reach 'set'. The accessor texts with "#cls" and "#property" are matched
    // literally, as they are printed.
    const Case unbound[] = {
        {"String(bad.fillRect(0, 0, 1, 1))", "undefined",
         "js_engine_CanvasRenderingContext2D_fillRect : Invalid Native Object"},
        {"String(bad.fillStyle)", "undefined", "js_#cls_get_#property : Invalid Native Object"},
        {"bad.font = 'x'; 'set'", "set", "js_#cls_set_#property : Invalid Native Object"},
        {"String(one._setCanvasBufferUpdatedCallback(null))", "undefined",
         "js_CanvasRenderingContext2D_setCanvasBufferUpdatedCallback : Invalid Native Object"},
    };
    expectCases(unbound);
    // The second report of a failed getter does carry the property's name, so it is checked apart
    // from the generic text above.
    const Result getter = call("bad.lineWidth");
    EXPECT_NE(getter.err.find("[ERROR] Failed to invoke js_cls_get_lineWidth, location: "), std::string::npos)
        << getter.err;

    // A surplus third argument is accepted without a report. The first 4 counts the _ctor calls
    // (three failed constructions and this one); the second is the width read back from the native
    // context.
    const Result good =
        call("var ok = new jsb.CanvasRenderingContext2D(4, 2, 'extra'); calls.length + ' ' + ok._width");
    EXPECT_EQ(good.value, "4 4");
    EXPECT_EQ(good.err, "");
}

TEST_F(CanvasBindingsTest, MethodsAndAccessors) {
    ASSERT_TRUE(evalOk("var c = new jsb.CanvasRenderingContext2D(20, 10);"));
    // The cases share c and run in order, so a value set in one is still there in the next. Font
    // and lineWidth read back what was assigned, while fillStyle, strokeStyle, the line and text
    // settings and the composite operation read back fixed defaults. The fillStyle write still
    // counts: the delivery test paints red after assigning '#ff0000'. Refused sizes leave the old
    // ones, 20 and 10. The text calls take three or four arguments, though a wrong count is
    // reported as expecting 4.
    const Case cases[] = {
        {"c.fillStyle = 'red'; c.fillStyle", "#000", ""},
        {"c.font = 'bold 12px serif'; c.font", "bold 12px serif", ""},
        {"c.lineWidth = 3; c.lineWidth", "3", ""},
        {"c.lineJoin = 'round'; c.lineJoin + ' ' + c.lineCap + ' ' + c.textAlign + ' ' + c.textBaseline",
         "miter butt start alphabetic", ""},
        {"c.globalCompositeOperation = 'copy'; c.strokeStyle = 'blue'; c.globalCompositeOperation + ' ' + "
         "c.strokeStyle",
         "source-over #000", ""},
        {"c._width = 'wide'; c._width", "20", "js_#cls_set_#property : Error processing arguments"},
        {"c._height = NaN; c._height", "10", "[ERROR] Failed to invoke js_cls_set__height"},
        {"c.fillText('hi', 1, 2) + ' ' + c.fillText('hi', 1, 2, 50) + ' ' + c.strokeText('hi', 1, 2)",
         "undefined undefined undefined", ""},
        {"String(c.fillText('hi', 1))", "undefined", "wrong number of arguments: 2, was expecting 4"},
        {"String(c.strokeText('hi', 1, 2, 3, 4))", "undefined", "wrong number of arguments: 5, was expecting 4"},
        {"String(c.fillText('hi', 'x', 2))", "undefined",
         "js_engine_CanvasRenderingContext2D_fillText : Error processing arguments"},
        {"var m = c.measureText('hi'); Object.keys(m).join(',') + ' ' + (m.width > 0)", "width,height true", ""},
        {"String(c.createLinearGradient(0, 0, 1, 1))", "null", ""},
        {"String(c.createLinearGradient(0, 0, 1))", "undefined", "wrong number of arguments: 3, was expecting 4"},
        {"String(c._fillImageData([1], 1, 1, 0, 0))", "undefined", "Convert parameter to Data failed!"},
        {"c._fillImageData(new Uint8Array(4), 1, 1, 0, 0); c.save(); c.translate(1, 1); c.rotate(0.5); c.scale(2, 2);"
         " c.transform(1, 0, 0, 1, 0, 0); c.setTransform(1, 0, 0, 1, 0, 0); c.rect(0, 0, 1, 1); c.fill();"
         " c.beginPath(); c.moveTo(0, 0); c.lineTo(5, 5); c.closePath(); c.stroke(); c.restore();"
         " c.clearRect(0, 0, 1, 1); c.setPremultiply(true); c._setPremultiply(false); 'ok'",
         "ok", ""},
        {"String(c._setPremultiply())", "undefined", "wrong number of arguments: 0, was expecting 1"},
        {"typeof jsb.CanvasRenderingContext2D.extend + ' ' + typeof jsb.CanvasGradient.extend", "undefined undefined",
         ""},
    };
    expectCases(cases);
    // Run through call and not as a Case, because a Case looks only at the value and standard
    // error, and the gradient's constructor and addColorStop announce themselves on standard
    // output.
    const Result gradient =
        call("var g = new jsb.CanvasGradient(); g.addColorStop(0.5, 'red'); String(g.addColorStop())");
    EXPECT_EQ(gradient.value, "undefined");
    EXPECT_NE(gradient.out.find("CanvasGradient constructor: "), std::string::npos);
    EXPECT_NE(gradient.out.find("CanvasGradient::addColorStop: "), std::string::npos);
    EXPECT_NE(gradient.err.find("wrong number of arguments: 0, was expecting 2"), std::string::npos);
}

TEST_F(CanvasBindingsTest, DeliveriesReachTheFunctionUntilRemoved) {
    // The two native-ref hooks are replaced with recorders, so refs shows in which order the
    // binding takes hold of a callback ("+tag") and lets it go ("-tag"). The tags tell the
    // functions apart.
    ASSERT_TRUE(evalOk(R"JS(
        var refs = [];
        jsb.registerNativeRef = function (owner, target) { refs.push('+' + target.tag); };
        jsb.unregisterNativeRef = function (owner, target) { refs.push('-' + target.tag); };
        var got = [], self = null;
        var c = new jsb.CanvasRenderingContext2D(4, 2);
        var first = function (data) { self = this; got.push('first ' + data.length); };
        first.tag = 'first';
        var second = function (data) {
            got.push('second ' + data.constructor.name + ' ' + data.length + ' ' + Array.prototype.slice.call(data, 0, 4));
        };
        second.tag = 'second';
    )JS"));
    // Delivery happens inside fillRect, as got is read in the same script. A 4x2 canvas at four
    // bytes a pixel gives 32. Only the 13 characters of "true first 32" are compared, so further
    // deliveries would not matter. The callback's this is the context itself.
    EXPECT_EQ(
        call("c._setCanvasBufferUpdatedCallback(first); c.fillRect(0, 0, 1, 1); (self === c) + ' ' + got.join('|')")
            .value.substr(0, 13),
        "true first 32");
    // Setting a second function lets go of the first before taking hold of the new one. The first
    // four bytes, 255,0,0,255, are the top left pixel in red, green, blue, alpha order.
    const Result r = call("got = []; c._setCanvasBufferUpdatedCallback(second); c.fillStyle = '#ff0000';"
                          " c.fillRect(0, 0, 4, 2); got.join('|') + ' / ' + refs.join(' ')");
    EXPECT_EQ(r.value.substr(r.value.find("/")), "/ +first -first +second");
    EXPECT_NE(r.value.find("second Uint8Array 32 255,0,0,255"), std::string::npos) << r.value;
    // Resizing delivers at once.
    EXPECT_EQ(call("got = []; c._width = 3; got.join('|')").value, "second Uint8Array 24 0,0,0,0");
    // After null neither a drawing nor a resize delivers, and the last function is let go, which
    // leaves each "+" in refs with its "-".
    EXPECT_EQ(call("got = []; c._setCanvasBufferUpdatedCallback(null); c.fillRect(0, 0, 1, 1); c._width = 5;"
                   " got.length + ' ' + refs.join(' ')")
                  .value,
              "0 +first -first +second -second");
    // A value that is not a function also ends the deliveries; it does not leave the function set
    // just before in place.
    EXPECT_EQ(call("got = []; c._setCanvasBufferUpdatedCallback(first); c._setCanvasBufferUpdatedCallback(42);"
                   " c.fillRect(0, 0, 1, 1); got.length")
                  .value,
              "0");
}

TEST_F(CanvasBindingsTest, DroppedContextsAndGradientsAreFreed) {
    // Clears what earlier scripts dropped, so that a late release cannot shift the counts taken
    // next.
    collectGarbage();
    const size_t mappedBefore = se::NativePtrToObjectMap::size();
    const size_t madeBefore = se::CtorCreatedNativePtrMap::size();
    // Each round makes two native objects, a context and a gradient, hence 400 new entries after
    // 200 rounds. The closing c = null matters: c is a global and would keep the last context
    // alive.
    Result r = call("for (var i = 0; i < 200; i++) {"
                    "  var c = new jsb.CanvasRenderingContext2D(8, 8);"
                    "  c._setCanvasBufferUpdatedCallback(function () {}); c.fillRect(0, 0, 8, 8);"
                    "  new jsb.CanvasGradient(); }"
                    " c = null; 'made'");
    EXPECT_EQ(r.value, "made");
    EXPECT_EQ(se::NativePtrToObjectMap::size(), mappedBefore + 400);
    {
        // The gradient's destructor prints a line, so captured output can show that each of the
        // 200 was really destroyed, which the map sizes alone would not. The capture has to
        // outlive the counting, because out refers to its text.
        testsupport::OutputCapture capture;
        engine->garbageCollect();
        engine->garbageCollect();
        const std::string& out = capture.out();
        size_t destroyed = 0;
        for (size_t at = out.find("CanvasGradient destructor: "); at != std::string::npos;
             at = out.find("CanvasGradient destructor: ", at + 1))
            ++destroyed;
        EXPECT_EQ(destroyed, 200u);
    }
    // Back to the starting sizes means the contexts went too, and that setting a callback on them
    // did not keep them alive.
    EXPECT_EQ(se::NativePtrToObjectMap::size(), mappedBefore);
    EXPECT_EQ(se::CtorCreatedNativePtrMap::size(), madeBefore);
}

TEST_F(CanvasBindingsTest, RegistrationMakesOrKeepsJsb) {
    // SetUp has already started an engine with the default registrations, so it is stopped before
    // a start with a chosen list.
    stopEngine();
    // Plays a host that has made its own jsb object beforehand. The scoped root keeps the new
    // object alive until the global refers to it.
    auto withJsb = [](se::Object* global) {
        se::ScopedObjectRoot jsb(se::Object::createPlainObject());
        jsb->setProperty("mine", se::Value(7));
        global->setProperty("jsb", se::Value(jsb.get()));
        return true;
    };
    // Added before startEngine, so it runs ahead of register_all_engine. Object.keys lists names
    // in the order they were added: "mine" coming first shows that the classes were added to the
    // existing object and did not replace it.
    engine->addRegisterCallback(withJsb);
    ASSERT_TRUE(startEngine({register_all_engine}, true));
    EXPECT_EQ(call("Object.keys(jsb).join(' ')").value,
              "mine CanvasGradient LabelRenderer CanvasRenderingContext2D Device PlistParser FileUtils");
    stopEngine();
    // This start gets no withJsb. The missing "mine" shows that a callback added for one start is
    // not run again in the next, and that registration makes jsb itself when there is none.
    ASSERT_TRUE(startEngine({register_all_engine}, true));
    EXPECT_EQ(call("Object.keys(jsb).join(' ')").value,
              "CanvasGradient LabelRenderer CanvasRenderingContext2D Device PlistParser FileUtils");
}

} // namespace
