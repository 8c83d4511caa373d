// jsb.LabelRenderer from script (its records, field layouts, "ctor" and
// "extend") and jsb.onError receiving what a script exception reports.
#include "EngineScriptFixture.h"

#include "engine/bindings/auto/jsb_engine_auto.h"
#include "engine/bindings/manual/jsb_engine_manual.h"
#include "tests/support/OutputCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::Case;
using enginetest::Result;

// The scripts' class-extension function, present before the engine module
// registers, as the adapter scripts' engine object would be.
bool defineExtend(se::Object* /*global*/) {
    // The completion value is not needed, but the result of evalString is returned, so a script
    // that fails makes the registration fail too.
    se::Value ignored;
    return se::ScriptEngine::getInstance()->evalString(
        "globalThis.engine = { Class: { extend: function extend(o) { return o; } } };", -1, &ignored);
}

class LabelBindingsTest : public enginetest::EngineScriptFixture {
protected:
    std::vector<se::ScriptEngine::RegisterCallback> registrations() const override {
        // The order matters: defineExtend comes first so that engine.Class.extend exists by the
        // time register_all_engine sets up the classes.
        return {defineExtend, register_all_engine, register_all_engine_manual};
    }
};

TEST_F(LabelBindingsTest, SixClassesInOrderAndExtendOnTheLabelOnly) {
    // The filter keeps names that begin with a capital, which leaves out functions on jsb such as
    // onError.
    EXPECT_EQ(call("Object.keys(jsb).filter(function (k) { return /^[A-Z]/.test(k); }).join(' ')").value,
              "CanvasGradient LabelRenderer CanvasRenderingContext2D Device PlistParser FileUtils");
    // Compared with ===, so the label must carry the very function the scripts defined, and not a
    // wrapper around it.
    EXPECT_EQ(call("['CanvasGradient', 'LabelRenderer', 'CanvasRenderingContext2D', 'Device', 'PlistParser',"
                   " 'FileUtils'].map(function (k) { return k + ':' + (jsb[k].extend === engine.Class.extend);"
                   " }).join(' ')")
                  .value,
              "CanvasGradient:false LabelRenderer:true CanvasRenderingContext2D:false Device:false "
              "PlistParser:false FileUtils:false");
    // Without the extension function there is no "extend".
    stopEngine();
    // Passes its own list in place of registrations(), leaving out defineExtend.
    ASSERT_TRUE(startEngine({register_all_engine, register_all_engine_manual}, true));
    EXPECT_EQ(call("typeof jsb.LabelRenderer.extend").value, "undefined");
}

TEST_F(LabelBindingsTest, InitWritesTheRecordsAndTheClassPublishesTheirFields) {
    // The cases share l and the helper field(), so their order counts. The sizes follow from the
    // tables: three 4-byte fields make 12, and the last layout field, overflow at 58, ends at 59
    // inside a record of 60. field() reads little endian, which the first case confirms for the
    // platform. An updateFlags of -1 has every bit set, and it stays -1 after a render with
    // neither effect nor node. An object made from the prototype alone has no native label, so
    // init reports it.
    const Case cases[] = {
        {"jsb.LabelRenderer.__isLittleEndian__", "true", ""},
        {"JSON.stringify(jsb.LabelRenderer._cfgFields)",
         "{\"updateFlags\":{\"type\":\"int32\",\"offset\":0,\"size\":4},\"fontSize\":{\"type\":\"float\",\"offset\":4,"
         "\"size\":4},\"fontSizeRetina\":{\"type\":\"float\",\"offset\":8,\"size\":4}}",
         ""},
        {"JSON.stringify(jsb.LabelRenderer._layoutFields.overflow)", "{\"type\":\"int8\",\"offset\":58,\"size\":1}",
         ""},
        {"Object.keys(jsb.LabelRenderer._layoutFields).length", "20", ""},
        {"var l = new jsb.LabelRenderer(); String(l.init())", "undefined", ""},
        {"l._cfg.byteLength + ' ' + l._layout.byteLength", "12 60", ""},
        {"function field(rec, table, name) { var f = table[name], v = new DataView(rec);"
         " return f.type === 'float' ? v.getFloat32(f.offset, true) : f.type === 'int32' ?"
         " v.getInt32(f.offset, true) : f.type === 'int8' || f.type === 'bool' ? v.getInt8(f.offset) : 'color'; }"
         " ['updateFlags', 'fontSize', 'fontSizeRetina'].map(function (n) {"
         " return field(l._cfg, jsb.LabelRenderer._cfgFields, n); }).join(' ')",
         "-1 20 0", ""},
        {"['anchorX', 'anchorY', 'shadowBlur', 'valign', 'halign', 'overflow'].map(function (n) {"
         " return field(l._layout, jsb.LabelRenderer._layoutFields, n); }).join(' ')",
         "0.5 0.5 -1 1 1 0", ""},
        {"String(l.init(1))", "undefined", "wrong number of arguments: 1, was expecting 0"},
        {"String(Object.create(jsb.LabelRenderer.prototype).init())", "undefined",
         "js_engine_LabelRenderer_init : Invalid Native Object"},
        {"l.setEffect(null); l.bindNodeProxy(undefined); l.render(); field(l._cfg, jsb.LabelRenderer._cfgFields,"
         " 'updateFlags')",
         "-1", ""},
        {"String(l.setEffect(3))", "undefined", "js_engine_LabelRenderer_setEffect : Error processing arguments"},
        {"String(l.bindNodeProxy('x'))", "undefined",
         "js_engine_LabelRenderer_bindNodeProxy : Error processing arguments"},
        {"String(l.render(1))", "undefined", "wrong number of arguments: 1, was expecting 0"},
    };
    expectCases(cases);
}

TEST_F(LabelBindingsTest, SubclassesGetTheirRendererThroughCtor) {
    // Here _ctor records only argument counts. new with two arguments gives 2; Sub never runs the
    // native constructor, but this.ctor('x') gives it a renderer and calls _ctor with one
    // argument, so made becomes 2,1 and init can write the 12-byte record. ctor() without
    // arguments is refused before it reaches _ctor, which the last case proves by finding made
    // unchanged.
    const Case cases[] = {
        {"var made = []; jsb.LabelRenderer.prototype._ctor = function () { made.push(arguments.length); };"
         " var a = new jsb.LabelRenderer(1, 2); made.join()",
         "2", ""},
        {"function Sub() { this.ctor('x'); } Sub.prototype = Object.create(jsb.LabelRenderer.prototype);"
         " var s = new Sub(); s.init(); (s instanceof jsb.LabelRenderer) + ' ' + s._cfg.byteLength + ' ' + made.join()",
         "true 12 2,1", ""},
        {"String(s.ctor())", "undefined", "js_engine_LabelRenderer_ctor : Error processing arguments"},
        {"made.join()", "2,1", ""},
    };
    expectCases(cases);
}

TEST_F(LabelBindingsTest, DroppedLabelsAreReleased) {
    // Settles earlier garbage first, so the two later counts differ from before only by this
    // test's labels.
    collectGarbage();
    const size_t before = se::NativePtrToObjectMap::size();
    // Each label adds one native entry, and l is a global, so it is set to null to let the last
    // label go as well.
    EXPECT_EQ(call("for (var i = 0; i < 100; i++) { var l = new jsb.LabelRenderer(); l.init(); } l = null; 'ok'").value,
              "ok");
    EXPECT_EQ(se::NativePtrToObjectMap::size(), before + 100);
    collectGarbage();
    collectGarbage();
    EXPECT_EQ(se::NativePtrToObjectMap::size(), before);
}

TEST_F(LabelBindingsTest, OnErrorReceivesLocationMessageAndStack) {
    // Each report is stored as one array: a check on this, then location, message and stack at
    // indexes 1 to 3.
    ASSERT_TRUE(evalOk("var seen = []; jsb.onError(function (location, message, stack) {"
                       " seen.push([typeof this === 'object' && this !== jsb, location, message, stack]); });"));
    {
        // Keeps the expected exception report out of the test's own output.
        testsupport::OutputCapture quiet;
        EXPECT_FALSE(evalOk("function thrower() { throw new Error('boom'); }\nthrower();", "game.js"));
    }
    const Result r =
        call("seen.length + ' | ' + seen[0][1] + ' | ' + seen[0][2] + ' | ' + /thrower.*game\\.js:1/.test(seen[0][3])");
    // A failed evaluation reports its place in the stack.
    EXPECT_EQ(r.value, "1 | (see stack) | Uncaught Error: boom | true") << r.err;

    // Just one argument, and that a function, is accepted. The report names the number given,
    // which is 1 for the wrong type as well.
    const Case refused[] = {
        {"String(jsb.onError(42))", "undefined", "expect 1 arguments of Function type, 1 provided"},
        {"String(jsb.onError())", "undefined", "expect 1 arguments of Function type, 0 provided"},
        {"String(jsb.onError(function () {}, 2))", "undefined", "expect 1 arguments of Function type, 2 provided"},
    };
    expectCases(refused);
    // The refused calls left the first function in place.
    {
        testsupport::OutputCapture quiet;
        // The result is not checked here; what counts is that seen grows from 1 to 2.
        evalOk("throw new Error('again')");
    }
    EXPECT_EQ(call("seen.length").value, "2");

    // A restart leaves no function of the old start behind: an exception of
    // the new start reaches only the new function.
    restart();
    {
        testsupport::OutputCapture quiet;
        // Thrown before the new start has set a function, so nothing should receive it.
        evalOk("throw new Error('after restart')");
    }
    // onError is called here without jsb in front of it, so it must not depend on jsb being its
    // this.
    ASSERT_TRUE(evalOk("var later = []; var onError = jsb.onError;"
                       " onError(function (l, m) { later.push(m); });"));
    {
        testsupport::OutputCapture quiet;
        evalOk("throw new Error('third')");
    }
    // seen is undefined because the restart made a new global object. later holds "third" alone,
    // so the exception thrown before the function was set is not delivered to it afterwards.
    EXPECT_EQ(call("typeof seen + ' ' + later.join()").value, "undefined Uncaught Error: third");
}

} // namespace
