// The exact reports of the binding shape: a missing native object, a failed
// conversion and a wrong argument count, for generated and hand-written
// bindings.
#include "GfxBindingFixture.h"

#include <regex>

namespace {

using gfxbind::Capture;
using gfxbind::GfxBindingTest;
using gfxbind::lines;

// Runs wrong calls of the gfx bindings from script and compares the lines of standard error with
// the expected ones. Both tests walk a table of cases and get the output through reportsOf, while
// SetUp makes the global script objects device, vb, fb and tex that the cases call. The first test
// looks up the source row of one generated binding and so checks its line numbers exactly. The
// second covers many bodies by their texts alone, after withoutLines has put N in place of the
// line numbers.
const char kAuto[] = "engine/bindings/auto/jsb_gfx_auto";
const char kManual[] = "engine/bindings/manual/jsb_gfx_manual";

class ReportsTest : public GfxBindingTest {
protected:
    void SetUp() override {
        GfxBindingTest::SetUp();
        // Top-level var makes these names global, so scripts run later by the cases can use them.
        eval(R"(
            var device = gfx.Device.getInstance();
            var vb = new gfx.VertexBuffer();
            var fb = new gfx.FrameBuffer();
            var tex = new gfx.Texture2D();)");
    }
    // What the script writes to standard error; its result must be undefined.
    std::vector<std::string> reportsOf(const std::string& script) {
        Capture cap;
        // Scripts whose last expression has another value, such as an assignment or a new
        // expression, end in "; undefined" in the tables to meet this check.
        EXPECT_EQ("undefined", run(script)) << script;
        return lines(cap.err());
    }
};

// The line of a one-line binding row in the generated source.
int rowLine(const char* cls, const char* scriptName) {
    // The search needs the file name with ".cpp", while kAuto holds the form the reports print,
    // without it. The closing quote after the script name keeps a longer name with the same
    // beginning from matching.
    return gfxbind::sourceLine("engine/bindings/auto/jsb_gfx_auto.cpp",
                               std::string("JSB_METHOD(gfx, ") + cls + ", \"" + scriptName + "\"");
}

TEST_F(ReportsTest, GeneratedBodiesReportWithTheirNameFileAndRow) {
    const int line = rowLine("DeviceGraphics", "setProgram");
    // Rows count from 1. Without a real row every expected text below would be wrong, so the test
    // ends here.
    ASSERT_GT(line, 0);
    const std::string at = std::string(kAuto) + ":" + std::to_string(line);
    const std::string first = std::string("jsb: ERROR: File ") + kAuto + ": Line: " + std::to_string(line) +
                              ", Function: js_gfx_DeviceGraphics_setProgram";
    // This text follows the reason on the same output line, because the reason is printed without
    // a line break: "... : Invalid Native Object[ERROR] Failed to invoke ...". The cases therefore
    // join the two strings. Only the argument count report ends its own line.
    const std::string failed = "[ERROR] Failed to invoke js_gfx_DeviceGraphics_setProgram, location: " + at;

    const struct {
        const char* script;
        std::vector<std::string> expected;
    } cases[] = {
        // No native object behind the receiver.
        {"gfx.Device.prototype.setProgram.call({}, null)",
         {first, "js_gfx_DeviceGraphics_setProgram : Invalid Native Object" + failed}},
        // A receiver of an unrelated class is no device either.
        {"gfx.Device.prototype.setProgram.call(tex, null)",
         {first, "js_gfx_DeviceGraphics_setProgram : Invalid Native Object" + failed}},
        // A number, and an object of the wrong class, are no program.
        {"device.setProgram(5)", {first, "js_gfx_DeviceGraphics_setProgram : Error processing arguments" + failed}},
        {"device.setProgram(tex)", {first, "js_gfx_DeviceGraphics_setProgram : Error processing arguments" + failed}},
        {"device.setProgram(null, 1)",
         {"[ERROR] (" + std::string(kAuto) + ", " + std::to_string(line) +
              "): wrong number of arguments: 2, was expecting 1",
          failed}},
    };
    // Whole vectors are compared, so an additional or missing line fails a case as well as a
    // different text.
    for (const auto& c : cases) EXPECT_EQ(c.expected, reportsOf(c.script)) << c.script;
}

// Line numbers replaced by N: the other bodies are checked by their texts.
std::vector<std::string> withoutLines(std::vector<std::string> texts) {
    // Matches a number only after "Line: ", ", " or ":" and before ")", "," or the end. "Line: 57,
    // Function" becomes "Line: N, Function" and "auto:57" at the end becomes "auto:N". The counts
    // in "arguments: 2, was expecting 1" stay, since a space stands between their colon and the
    // digit and no comma comes right before "1".
    static const std::regex number(R"((Line: |, |:)\d+(\)|,|$))");
    for (auto& t : texts) t = std::regex_replace(t, number, "$1N$2");
    return texts;
}

TEST_F(ReportsTest, EveryKindOfFailureHasItsText) {
    const std::string a = kAuto, m = kManual;
    // Gives two lines: the place of the failure, then the reason with the "Failed to invoke" text
    // joined to it.
    auto precondition = [](const std::string& file, const std::string& fn, const std::string& text) {
        return std::vector<std::string>{"jsb: ERROR: File " + file + ": Line: N, Function: " + fn,
                                        text + "[ERROR] Failed to invoke " + fn + ", location: " + file + ":N"};
    };
    // Gives two lines too, but here the reason stands on the first one, after file and line, and
    // "Failed to invoke" has the second to itself.
    auto count = [](const std::string& file, const std::string& fn, const std::string& text) {
        return std::vector<std::string>{"[ERROR] (" + file + ", N): " + text,
                                        "[ERROR] Failed to invoke " + fn + ", location: " + file + ":N"};
    };
    const struct {
        const char* script;
        std::vector<std::string> expected;
    } cases[] = {
        {"tex.updateNative(5)",
         [&] {
             auto r =
                 precondition(a, "js_gfx_Texture2D_update", "js_gfx_Texture2D_update : Error processing arguments");
             // The adjacent literals join into one string, so a single line goes in front. It is
             // the report of the nested conversion, which fails before the binding reports its own
             // failure.
             r.insert(r.begin(), {"jsb: ERROR: File engine/bindings/manual/jsb_conversions_gfx: Line: N, Function: "
                                  "seval_to_TextureOptions"});
             // After the insertion r[1] is the former first line. The conversion's message has no
             // line break, so the binding's "jsb: ERROR" text continues on the same line.
             r[1] = "Convert parameter to TextureOption failed!" + r[1];
             return r;
         }()},
        {"tex.updateSubImageNative(new Uint8Array(16))",
         [&] {
             auto r = precondition(a, "js_gfx_Texture2D_updateSubImage",
                                   "js_gfx_Texture2D_updateSubImage : Error processing arguments");
             r.insert(r.begin(), {"jsb: ERROR: File engine/bindings/manual/jsb_conversions_gfx: Line: N, Function: "
                                  "seval_to_TextureSubImageOption"});
             // Same layout as in the case above: three lines, with the conversion's message at the
             // start of the second.
             r[1] = "Convert parameter to TextureSubImageOption failed!" + r[1];
             return r;
         }()},
        {"device.getCapacity(1)",
         count(a, "js_gfx_DeviceGraphics_getCapacity", "wrong number of arguments: 1, was expecting 0")},
        {"device.setBlendColor(1, 2)", count(a, "js_gfx_DeviceGraphics_setBlendColor", "wrong number of arguments: 2")},
        {"device.setVertexBuffer(0)",
         count(a, "js_gfx_DeviceGraphics_setVertexBuffer", "wrong number of arguments: 1")},
        {"device.clear()", count(m, "js_gfx_DeviceGraphics_clear", "wrong number of arguments: 0, was expecting 1")},
        {"device.clear({}, 1)",
         count(m, "js_gfx_DeviceGraphics_clear", "wrong number of arguments: 2, was expecting 1")},
        {"vb.update(0)", count(m, "js_gfx_VertexBuffer_update", "wrong number of arguments: 1, was expecting 2")},
        {"vb.update(0, new Uint8Array(4), 1)",
         count(m, "js_gfx_VertexBuffer_update", "wrong number of arguments: 3, was expecting 2")},
        {"vb.update(0, [1, 2])", precondition(m, "js_gfx_VertexBuffer_update", "arg1 isn't a typed array!")},
        {"vb.update(0, 5)", precondition(m, "js_gfx_VertexBuffer_update", "arg1 isn't an object!")},
        {"vb.update('x', new Uint8Array(4))",
         precondition(m, "js_gfx_VertexBuffer_update", "Convert arg0 offset failed!")},
        {"gfx.VertexBuffer.prototype.self.call({})",
         precondition(m, "js_gfx_VertexBuffer_self", "js_gfx_VertexBuffer_self : Invalid Native Object")},
        {"fb.init(device, 256, 256, 5)",
         precondition(m, "js_gfx_FrameBuffer_init", "options argument isn't an object!")},
        {"fb.init('x', 256, 256, {})",
         precondition(m, "js_gfx_FrameBuffer_init", "js_gfx_FrameBuffer_init : Error processing arguments")},
        {"fb.init(device, 256, 256)",
         count(m, "js_gfx_FrameBuffer_init", "wrong number of arguments: 3, was expecting 4")},
        {"vb._usage = 'x'; undefined",
         precondition(m, "js_gfx_VertexBuffer_prop_setUsage", "Convert arg0 offset failed!")},
        {"new gfx.VertexFormatNative(); undefined",
         count(m, "js_gfx_VertexFormat_constructor", "wrong number of arguments: 0")},
    };
    // Only the real output goes through withoutLines; the expected texts are already written with
    // N.
    for (const auto& c : cases) EXPECT_EQ(c.expected, withoutLines(reportsOf(c.script))) << c.script;
}

} // namespace
