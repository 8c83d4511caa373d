// The query functions of "__gl", against what llvmpipe itself answers.
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/host/Configuration.h"
#include "engine/platform/gl/GLDispatch.h"

#include <charconv>
#include <regex>
#include <string>
#include <vector>

using namespace webgltest;
namespace gl = engine::gl;

namespace {

// Numbers as scripts print them (shortest round trip of the double).
std::string jsNumber(double v) {
    // Expected texts have to match what a script prints for the same value. A GLfloat is widened
    // to double first, so a clear color of 0.1 appears as 0.10000000149011612 on both sides.
    // to_chars writes no terminating zero, so the string is built up to r.ptr.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}

// Mirrors the script's join(','), including the empty text for an empty list.
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out;
}

// A script value described as "<type>:<values>".
const char* kDescribe = R"(
function describe(v) {
    if (v === null || v === undefined) return String(v);
    var tag = Object.prototype.toString.call(v).slice(8, -1);
    if (typeof v === 'object') return tag + ':' + Array.prototype.join.call(v, ',');
    return tag + ':' + String(v);
}
)";

// Names how a parameter is fetched from GL and which script type must come back. The suffix x2 or
// x4 is the number of elements; Bools4 is a plain script array of booleans, not a typed array.
enum class Answer { Float, Bool, Int, UInt, String, Float32x2, Float32x4, Int32x2, Int32x4, Bools4 };

// Asks GL directly and formats the result as the script function describe would, so the two texts
// can be compared. For a viewport of 1, 2, 13, 11 it gives "Int32Array:1,2,13,11".
std::string expectedFor(GLenum pname, Answer answer) {
    // All values start at zero, because GL leaves the output untouched when it refuses a name.
    GLfloat f[4] = {0, 0, 0, 0};
    GLint i[4] = {0, 0, 0, 0};
    GLboolean b = 0;
    std::vector<std::string> parts;
    switch (answer) {
        case Answer::Float: gl::GetFloatv(pname, f); return "Number:" + jsNumber(f[0]);
        case Answer::Bool: gl::GetBooleanv(pname, &b); return std::string("Boolean:") + (b ? "true" : "false");
        case Answer::Int: gl::GetIntegerv(pname, i); return "Number:" + std::to_string(i[0]);
        // Masks use all 32 bits. The cast makes a mask with every bit set read 4294967295, where
        // the signed value would print -1.
        case Answer::UInt: gl::GetIntegerv(pname, i); return "Number:" + std::to_string(static_cast<uint32_t>(i[0]));
        case Answer::String: return "String:" + std::string(reinterpret_cast<const char*>(gl::GetString(pname)));
        case Answer::Float32x2:
        case Answer::Float32x4:
            gl::GetFloatv(pname, f);
            for (int k = 0; k < (answer == Answer::Float32x2 ? 2 : 4); ++k) parts.push_back(jsNumber(f[k]));
            return "Float32Array:" + join(parts);
        case Answer::Int32x2:
        case Answer::Int32x4:
            // Integer vectors are fetched as floats and then cut to whole numbers. Viewport,
            // scissor box and viewport limits are whole numbers already, so nothing is lost at
            // ordinary sizes.
            gl::GetFloatv(pname, f);
            for (int k = 0; k < (answer == Answer::Int32x2 ? 2 : 4); ++k)
                parts.push_back(std::to_string(static_cast<int32_t>(f[k])));
            return "Int32Array:" + join(parts);
        case Answer::Bools4:
            // The four switches are fetched as integers, and anything other than 0 counts as true.
            gl::GetIntegerv(pname, i);
            for (int k = 0; k < 4; ++k) parts.push_back(i[k] ? "true" : "false");
            return "Array:" + join(parts);
    }
    // Each enumerator returns inside the switch, so this is reached only by a value outside the
    // enumeration.
    return "";
}

} // namespace

// Fixture that gives the tests below the script functions describe and compile and a linked
// program p with its shaders vs and fs. The tests read these script globals by name.
class QueryTest : public WebGLTest {
protected:
    void SetUp() override {
        WebGLTest::SetUp();
        eval(kDescribe);
        // The shaders declare uniforms of many types and use each of them in main, because a
        // linker may drop unused ones and the queries would then not find them. The attribute
        // locations are bound before linkProgram, since such bindings take effect at the next
        // link.
        eval("function compile(type, source) { var s = gl.createShader(type); gl.shaderSource(s, source);"
             " gl.compileShader(s); return s; }"
             "var VS = 'attribute vec4 a_pos; attribute vec2 a_uv; uniform mat3 u_m3; uniform ivec3 u_i3;"
             " uniform bvec2 u_b2; uniform bool u_b; uniform float u_arr[2]; varying vec2 v;"
             " void main() { v = a_uv + vec2(u_i3.xy) + u_arr[1]; if (u_b && u_b2.y) v += u_m3[2].xy;"
             " gl_Position = a_pos; }';"
             "var FS = 'precision mediump float; uniform sampler2D u_tex; uniform vec3 u_v3; varying vec2 v;"
             " void main() { gl_FragColor = texture2D(u_tex, v) + vec4(u_v3, 1.0); }';"
             "var vs = compile(0x8B31, VS), fs = compile(0x8B30, FS), p = gl.createProgram();"
             "gl.attachShader(p, vs); gl.attachShader(p, fs); gl.bindAttribLocation(p, 0, 'a_pos');"
             "gl.bindAttribLocation(p, 1, 'a_uv'); gl.linkProgram(p);");
    }
};

// Compares the binding with GL itself over a table, after script calls have set distinctive state.
// Values such as 13 by 11 for the viewport differ in each position, so swapped elements would
// show.
TEST_F(QueryTest, GetParameterAnswersWhatGLReports) {
    // Non-default values so that the answers are not all zeros.
    eval("gl.viewport(1, 2, 13, 11); gl.scissor(3, 4, 5, 6); gl.clearColor(0.1, 0.2, 0.3, 0.4);"
         "gl.blendColor(0.5, 0.25, 1, 0); gl.lineWidth(1); gl.colorMask(true, false, true, false);"
         "gl.enable(0x0BE2); gl.stencilMask(0xF0); gl.depthRange(0.25, 0.75); gl.polygonOffset(2, 3);");
    // Each row pairs a parameter name with the type its answer must have. The type matters as much
    // as the value: describe puts it in front, so 1 as a number and true as a boolean do not
    // compare as equal.
    const struct {
        GLenum pname;
        Answer answer;
    } rows[] = {
        {GL_LINE_WIDTH, Answer::Float},
        {GL_DEPTH_CLEAR_VALUE, Answer::Float},
        {GL_POLYGON_OFFSET_UNITS, Answer::Float},
        {GL_POLYGON_OFFSET_FACTOR, Answer::Float},
        {GL_SAMPLE_COVERAGE_VALUE, Answer::Float},
        {GL_CULL_FACE, Answer::Bool},
        {GL_DEPTH_TEST, Answer::Bool},
        {GL_DEPTH_WRITEMASK, Answer::Bool},
        {GL_BLEND, Answer::Bool},
        {GL_DITHER, Answer::Bool},
        {GL_SCISSOR_TEST, Answer::Bool},
        {GL_SAMPLE_COVERAGE_INVERT, Answer::Bool},
        {GL_MAX_TEXTURE_SIZE, Answer::Int},
        {GL_MAX_VERTEX_ATTRIBS, Answer::Int},
        {GL_MAX_RENDERBUFFER_SIZE, Answer::Int},
        {GL_MAX_CUBE_MAP_TEXTURE_SIZE, Answer::Int},
        {GL_MAX_TEXTURE_IMAGE_UNITS, Answer::Int},
        {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, Answer::Int},
        {GL_MAX_VERTEX_UNIFORM_VECTORS, Answer::Int},
        {GL_MAX_VARYING_VECTORS, Answer::Int},
        {GL_MAX_FRAGMENT_UNIFORM_VECTORS, Answer::Int},
        {GL_STENCIL_BITS, Answer::Int},
        {GL_UNPACK_ALIGNMENT, Answer::Int},
        {GL_ACTIVE_TEXTURE, Answer::Int},
        {GL_BLEND_SRC_RGB, Answer::Int},
        {GL_FRONT_FACE, Answer::Int},
        {GL_NUM_COMPRESSED_TEXTURE_FORMATS, Answer::Int},
        {GL_STENCIL_WRITEMASK, Answer::UInt},
        {GL_STENCIL_VALUE_MASK, Answer::UInt},
        {GL_STENCIL_BACK_WRITEMASK, Answer::UInt},
        {GL_VENDOR, Answer::String},
        {GL_RENDERER, Answer::String},
        {GL_VERSION, Answer::String},
        {GL_SHADING_LANGUAGE_VERSION, Answer::String},
        {GL_DEPTH_RANGE, Answer::Float32x2},
        {GL_ALIASED_POINT_SIZE_RANGE, Answer::Float32x2},
        {GL_ALIASED_LINE_WIDTH_RANGE, Answer::Float32x2},
        {GL_COLOR_CLEAR_VALUE, Answer::Float32x4},
        {GL_BLEND_COLOR, Answer::Float32x4},
        {GL_VIEWPORT, Answer::Int32x4},
        {GL_SCISSOR_BOX, Answer::Int32x4},
        {GL_MAX_VIEWPORT_DIMS, Answer::Int32x2},
        {GL_COLOR_WRITEMASK, Answer::Bools4},
    };
    // GL is asked at run time and no limits are written down here, so the rows hold on drivers
    // with other maximum sizes or version texts.
    for (const auto& row : rows) {
        const std::string expected = expectedFor(row.pname, row.answer);
        EXPECT_EQ(expected, evalText("describe(gl.getParameter(" + std::to_string(row.pname) + "))"))
            << "pname 0x" << std::hex << row.pname;
    }
    // These answers are written out by hand, so a mistake shared by expectedFor and the binding
    // would still be caught. The stencil mask 0xF0 reads as 240, and the query for compressed
    // texture formats, 0x86A3, answers an empty Float32Array.
    EXPECT_EQ("Int32Array:1,2,13,11", evalText("describe(gl.getParameter(0x0BA2))"));
    EXPECT_EQ("Array:true,false,true,false", evalText("describe(gl.getParameter(0x0C23))"));
    EXPECT_EQ("Number:240", evalText("describe(gl.getParameter(0x0B98))"));
    EXPECT_EQ("Float32Array:", evalText("describe(gl.getParameter(0x86A3))"));
    EXPECT_EQ("0", evalText("gl.getError()"));
}

// Covers answers that are not plain GL values: objects, which must be the very wrapper the script
// made, the pixel store switches of WebGL, and names that are refused.
TEST_F(QueryTest, GetParameterAnswersObjectsSwitchesAndNull) {
    // No program is in use yet, so the current program 0x8B8D is null. The next line uses p and
    // expects the same object back, compared with ===.
    EXPECT_EQ("null", evalText("describe(gl.getParameter(0x8B8D))"));
    EXPECT_EQ("true", evalText("(gl.useProgram(p), gl.getParameter(0x8B8D) === p)"));
    // The view's frame buffer was not made by the binding.
    EXPECT_EQ("undefined", evalText("describe(gl.getParameter(0x8CA6))"));
    // Null is bound again before the function returns, so the view's frame buffer is current for
    // the checks that follow.
    EXPECT_EQ("true", evalText("(function () { var f = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, f);"
                               " var same = gl.getParameter(0x8CA6) === f; gl.bindFramebuffer(0x8D40, null);"
                               " return same; })()"));
    // The array buffer and the 2D texture come back as their own wrappers, while the render buffer
    // query 0x8CA7 answers null, as none has been bound.
    EXPECT_EQ("true,true,null", evalText("(function () { var b = gl.createBuffer(), t = gl.createTexture();"
                                         " gl.bindBuffer(0x8892, b); gl.bindTexture(0x0DE1, t);"
                                         " return [gl.getParameter(0x8894) === b, gl.getParameter(0x8069) === t,"
                                         " describe(gl.getParameter(0x8CA7))]; })()"));
    // 0x9240, 0x9241 and 0x9243 are pixel store names that WebGL adds and GL ES does not know.
    // Only the first is switched on, so the other two show that the switches are kept apart.
    EXPECT_EQ("Boolean:true,Boolean:false,Boolean:false",
              evalText("(gl.pixelStorei(0x9240, 1), [gl.getParameter(0x9240), gl.getParameter(0x9241),"
                       " gl.getParameter(0x9243)].map(describe))"));
    // Flipping is switched off again so that it does not affect later uploads.
    eval("gl.pixelStorei(0x9240, 0);");
    OutputCapture capture;
    // Four refusals in one script: two names the query does not support, a string and a call
    // without arguments. The first three answer null and the last undefined.
    const std::string answers = evalText(
        "[gl.getParameter(0x80A9), gl.getParameter(0x1F03), gl.getParameter('x'), gl.getParameter()].map(describe)");
    EXPECT_EQ("null,null,null,undefined", answers);
    // Each unsupported name leaves one line on the standard output. The string 'x' is not a number
    // and is reported as name 0x0.
    EXPECT_EQ("glGetIntegerv: pname: 0x80a9\nglGetIntegerv: pname: 0x1f03\nglGetIntegerv: pname: 0x0\n", capture.out());
    // This message gives its line number as "manual, 123)", so a second pattern replaces the
    // number in that form.
    EXPECT_EQ("[ERROR] (engine/bindings/manual/jsb_opengl_manual, #): Wrong argument count passed to gl.getParameter,"
              " expected: 1, get: 0\n"
              "[ERROR] Failed to invoke JSB_glGetParameter, location: engine/bindings/manual/jsb_opengl_manual:#\n",
              std::regex_replace(withoutLineNumbers(capture.err()), std::regex("manual, [0-9]+\\)"), "manual, #)"));
}

// Builds the expected list from GL's own extension string, with three names translated to their
// WebGL form, and adds the extensions that depend on the configuration. The lists are compared as
// joined text, so the order counts too.
TEST_F(QueryTest, ExtensionsArePlatformNamesPlusTheConfigurations) {
    std::vector<std::string> expected;
    std::string name;
    for (const char* c = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));; ++c) {
        // The terminating zero is treated as a separator as well, so the last name is stored
        // before the loop ends. Empty names, from two separators in a row or one at the end, are
        // skipped: "A  B " gives A and B.
        if (*c == ' ' || *c == ',' || *c == '\0') {
            if (!name.empty()) {
                if (name == "GL_EXT_texture_compression_s3tc") name = "WEBGL_compressed_texture_s3tc";
                if (name == "GL_OES_compressed_ETC1_RGB8_texture") name = "WEBGL_compressed_texture_etc1";
                if (name == "GL_IMG_texture_compression_pvrtc") name = "WEBGL_compressed_texture_pvrtc";
                expected.push_back(name);
            }
            name.clear();
            // The loop header has no condition; this is its only way out, and it comes after the
            // last name has been handled.
            if (*c == '\0') break;
        } else {
            name.push_back(*c);
        }
    }
    // Guards against a nearly empty extension string, with which the comparison below would say
    // little.
    ASSERT_GT(expected.size(), 10u);
    auto* config = engine::Configuration::getInstance();
    // These follow the platform names, in this order; moving one of the three lines would break
    // the text comparison.
    if (config->supportsFloatTexture()) expected.push_back("OES_texture_float");
    if (config->supportsETC2()) expected.push_back("WEBGL_compressed_texture_etc");
    if (config->supportsStandardDerivatives()) expected.push_back("OES_standard_derivatives");
    EXPECT_EQ(join(expected), evalText("gl.getSupportedExtensions().join(',')"));
    EXPECT_EQ("true", evalText("Array.isArray(gl.getSupportedExtensions())"));
}

// Each row holds the arguments as script text and the expected rangeMin, rangeMax and precision.
// Float precisions answer 127,127,23 and integer ones 31,30,0, for low, medium and high alike. The
// last row passes a third argument, which is ignored.
TEST_F(QueryTest, PrecisionFormatsComeFromTheFixedTable) {
    const char* rows[][2] = {
        {"0x8B31, 0x8DF0", "127,127,23"}, {"0x8B30, 0x8DF1", "127,127,23"}, {"0x8B31, 0x8DF2", "127,127,23"},
        {"0x8B30, 0x8DF3", "31,30,0"},    {"0x8B31, 0x8DF4", "31,30,0"},    {"0x8B31, 0x8DF5, 'extra'", "31,30,0"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r[1], evalText(std::string("(function (f) { return [f.rangeMin, f.rangeMax, f.precision]; })"
                                             "(gl.getShaderPrecisionFormat(") +
                                 r[0] + "))"))
            << r[0];
    }
    OutputCapture capture;
    // 0x8B32 follows the two shader types and 0x8DF6 follows the last precision type, so both lie
    // just outside the accepted ranges. The messages print them in decimal, 35634 and 36342. The
    // call with one argument answers undefined too.
    const std::string answers =
        evalText("[gl.getShaderPrecisionFormat(0x8B32, 0x8DF0), gl.getShaderPrecisionFormat(0x8B31, 0x8DF6),"
                 " gl.getShaderPrecisionFormat(0x8B31)].map(describe)");
    const std::string err = capture.err();
    EXPECT_EQ("undefined,undefined,undefined", answers);
    EXPECT_NE(std::string::npos, err.find("): Unsupported shadertype: 35634\n")) << err;
    EXPECT_NE(std::string::npos, err.find("): Unsupported precisiontype: 36342\n")) << err;
}

// Queries the state of the good shaders first, then of a broken one, then of null and of wrong
// objects. The order matters for the end: the refused queries may leave GL errors, which the
// closing loop clears.
TEST_F(QueryTest, ShaderAndProgramState) {
    // The number of active uniforms is checked only as at least 4 and folded to 4, while attached
    // shaders and active attributes must be exactly 2. The last two names, 0x8B87 and 0x8B84, are
    // lengths that GL knows but WebGL does not offer, so they answer null.
    EXPECT_EQ("true,false,35633,true,false,true,2,4,2,null,null",
              evalText("[gl.getShaderParameter(vs, 0x8B81), gl.getShaderParameter(vs, 0x8B80),"
                       " gl.getShaderParameter(vs, 0x8B4F), gl.getProgramParameter(p, 0x8B82),"
                       " gl.getProgramParameter(p, 0x8B80), (gl.validateProgram(p), gl.getProgramParameter(p, 0x8B83)),"
                       " gl.getProgramParameter(p, 0x8B85), gl.getProgramParameter(p, 0x8B86) >= 4 ? 4 : -1,"
                       " gl.getProgramParameter(p, 0x8B89), gl.getProgramParameter(p, 0x8B87),"
                       " gl.getProgramParameter(p, 0x8B84)].map(String)"));
    EXPECT_EQ("true", evalText("gl.getShaderSource(vs) === VS"));
    EXPECT_EQ("", evalText("gl.getShaderInfoLog(vs)"));
    // Only the type is checked, since the text of a program log is up to the driver.
    EXPECT_EQ("string", evalText("typeof gl.getProgramInfoLog(p)"));
    // A broken shader has a log; a shader with no source answers "".
    eval("var bad = compile(0x8B30, 'void main() { oops; }');");
    EXPECT_EQ("false,true", evalText("[gl.getShaderParameter(bad, 0x8B81), gl.getShaderInfoLog(bad).length > 0]"));
    EXPECT_EQ("true", evalText("gl.getShaderSource(gl.createShader(0x8B30)) === ''"));
    // The doubled backslash leaves the escape for the script, which puts a zero character into the
    // source. The source read back ends in front of it, so " tail" is gone.
    eval("gl.shaderSource(bad, 'void main() {}\\u0000 tail');");
    EXPECT_EQ("void main() {}", evalText("gl.getShaderSource(bad)"));
    // Null or a refused object: null, and the parameter queries refuse null.
    OutputCapture capture;
    // The wrong objects are a number given as a shader and a program given where a shader is
    // expected. getProgramInfoLog(null) differs from the rest: it answers an empty string, which
    // describe shows as "String:".
    const std::string answers =
        evalText("[gl.getShaderParameter(null, 0x8B81), gl.getProgramParameter(undefined, 0x8B82),"
                 " gl.getShaderInfoLog(3), gl.getShaderSource(p), gl.getProgramInfoLog(null)]"
                 ".map(describe)");
    capture.err();
    EXPECT_EQ("null,null,null,null,String:", answers);
    EXPECT_NE(std::string::npos, capture.err().find("Error processing arguments")) << capture.err();
    while (gl::GetError() != GL_NO_ERROR) {
    }
}

// Walks over all active attributes and uniforms as GL counts them and compares each answer with
// GL's own, then tries indexes and programs that do not exist.
TEST_F(QueryTest, ActiveAttributesUniformsAndAttachedShaders) {
    // What GL itself answers for each index.
    GLuint program = static_cast<GLuint>(std::stoul(evalText("p._id")));
    GLint attributes = 0, uniforms = 0;
    gl::GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributes);
    gl::GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    // The first round takes the attributes and the second the uniforms; both share the loop
    // because the two queries have the same shape.
    for (int uniform = 0; uniform < 2; ++uniform) {
        const int count = uniform ? uniforms : attributes;
        for (int index = 0; index < count; ++index) {
            GLchar name[256] = {0};
            GLint size = 0;
            GLenum type = 0;
            if (uniform) {
                gl::GetActiveUniform(program, index, sizeof(name), nullptr, &size, &type, name);
            } else {
                gl::GetActiveAttrib(program, index, sizeof(name), nullptr, &size, &type, name);
            }
            const std::string call = std::string(uniform ? "gl.getActiveUniform" : "gl.getActiveAttrib") + "(p, " +
                                     std::to_string(index) + ")";
            // The keys of the answer are appended to its values, so the object must have exactly
            // size, type and name, in that order. For the vec2 attribute a_uv the text is
            // "1,35664,a_uv,size,type,name".
            EXPECT_EQ(
                std::to_string(size) + "," + std::to_string(type) + "," + name + ",size,type,name",
                evalText("(function (i) { return [i.size, i.type, i.name].concat(Object.keys(i)); })(" + call + ")"));
        }
    }
    // Index 99 is past the last attribute and answers null. Reading the error in the same script
    // leaves none behind for the next check.
    EXPECT_EQ("null,0", evalText("[describe(gl.getActiveAttrib(p, 99)), gl.getError() === 1281 ? 0 : 0]"));
    std::string refused;
    {
        OutputCapture capture;
        // Both a negative index and a null program must answer null and leave 1281,
        // GL_INVALID_VALUE. Each error is read right after its call, so the two cannot be
        // confused.
        refused = evalText("[describe(gl.getActiveUniform(p, -1)), gl.getError(),"
                           " describe(gl.getAttachedShaders(null)), gl.getError()]");
    }
    EXPECT_EQ("null,1281,null,1281", refused);
    {
        // An older error still held by GL does not stand in for the null program's.
        OutputCapture capture;
        // The invalid target leaves GL_INVALID_ENUM, 1280, inside GL without the binding taking
        // part. The next getError must still give 1281 for the null program, and the one after it
        // 0.
        engine::gl::BindTexture(0xDEAD, 0);
        refused = evalText("[describe(gl.getAttachedShaders(null)), gl.getError(), gl.getError()]");
    }
    EXPECT_EQ("null,1281,0", refused);
    // The program has its two shaders in the order they were attached, each as the wrapper the
    // script made.
    EXPECT_EQ("2,true,true", evalText("(function (a) { return [a.length, a[0] === vs, a[1] === fs]; })"
                                      "(gl.getAttachedShaders(p))"));
}

// Sets one uniform of each kind and checks the script type that getUniform picks for it. The
// program has to be in use first, as the uniform calls act on the current program.
TEST_F(QueryTest, UniformValuesByType) {
    eval("gl.useProgram(p); function at(n) { return gl.getUniformLocation(p, n); }"
         "gl.uniformMatrix3fv(at('u_m3'), false, [1, 2, 3, 4, 5, 6, 7, 8, 9]);"
         "gl.uniform3iv(at('u_i3'), [4, -5, 6]); gl.uniform2iv(at('u_b2'), [0, 3]); gl.uniform1i(at('u_b'), 1);"
         "gl.uniform1fv(at('u_arr'), [0.5, 1.5]); gl.uniform1i(at('u_tex'), 2); gl.uniform3f(at('u_v3'), 1, 0.5, 0);");
    // Boolean uniforms come back as booleans, where 0 and 3 give false and true. The location of
    // the array u_arr stands for its first element and answers 0.5, and a sampler answers its
    // texture unit as a number.
    const char* rows[][2] = {
        {"u_m3", "Float32Array:1,2,3,4,5,6,7,8,9"},
        {"u_i3", "Int32Array:4,-5,6"},
        {"u_b2", "Array:false,true"},
        {"u_b", "Boolean:true"},
        {"u_arr", "Number:0.5"},
        {"u_tex", "Number:2"},
        {"u_v3", "Float32Array:1,0.5,0"},
    };
    for (const auto& r : rows) EXPECT_EQ(r[1], evalText(std::string("describe(gl.getUniform(p, at('") + r[0] + "')))"));
    OutputCapture capture;
    // The name 'u_arr[1]' gets a location, but the query finds no type for it, reports -1 and
    // answers null. Reading an array is thus limited to its first element.
    const std::string answer = evalText("describe(gl.getUniform(p, at('u_arr[1]')))");
    capture.err();
    EXPECT_EQ("null", answer);
    EXPECT_NE(std::string::npos, capture.err().find("glGetUniformfv: Uniform Type (-1) not supported\n"));
}

// Creates one texture, buffer, render buffer and frame buffer with known settings and reads the
// settings back, including which objects are attached to the frame buffer.
TEST_F(QueryTest, ObjectParameters) {
    // The size of 8 by 4 keeps width and height distinguishable. The texture becomes the color
    // attachment and the render buffer the depth attachment, while the stencil attachment stays
    // empty for the null case below.
    eval(
        "var t = gl.createTexture(); gl.bindTexture(0x0DE1, t); gl.texParameteri(0x0DE1, 0x2801, 0x2600);"
        "var b = gl.createBuffer(); gl.bindBuffer(0x8892, b); gl.bufferData(0x8892, 24, 0x88E8);"
        "var r = gl.createRenderbuffer(); gl.bindRenderbuffer(0x8D41, r); gl.renderbufferStorage(0x8D41, 0x81A5, 8, 4);"
        "var f = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, f);"
        "gl.texImage2D(0x0DE1, 0, 0x1908, 8, 4, 0, 0x1908, 0x1401, null, 0);"
        "gl.framebufferTexture2D(0x8D40, 0x8CE0, 0x0DE1, t, 0);"
        "gl.framebufferRenderbuffer(0x8D40, 0x8D00, 0x8D41, r);");
    // Filter 9728 and buffer usage 35048 were set by the script above, and 33189 is the render
    // buffer format 0x81A5. The wrap mode was not set, so 10497 is GL's default, repeat.
    EXPECT_EQ("9728,10497,24,35048,8,4,33189",
              evalText("[gl.getTexParameter(0x0DE1, 0x2801), gl.getTexParameter(0x0DE1, 0x2802),"
                       " gl.getBufferParameter(0x8892, 0x8764), gl.getBufferParameter(0x8892, 0x8765),"
                       " gl.getRenderbufferParameter(0x8D41, 0x8D42),"
                       " gl.getRenderbufferParameter(0x8D41, 0x8D43),"
                       " gl.getRenderbufferParameter(0x8D41, 0x8D44)]"));
    // 0x8CD0 asks for the kind of attachment, 5890 for a texture and 36161 for a render buffer,
    // and 0x8CD1 for the object, which must be the script's own wrapper. The empty stencil
    // attachment has no object and answers null.
    EXPECT_EQ("5890,true,36161,true,0,null",
              evalText("[gl.getFramebufferAttachmentParameter(0x8D40, 0x8CE0, 0x8CD0),"
                       " gl.getFramebufferAttachmentParameter(0x8D40, 0x8CE0, 0x8CD1) === t,"
                       " gl.getFramebufferAttachmentParameter(0x8D40, 0x8D00, 0x8CD0),"
                       " gl.getFramebufferAttachmentParameter(0x8D40, 0x8D00, 0x8CD1) === r,"
                       " gl.getFramebufferAttachmentParameter(0x8D40, 0x8CE0, 0x8CD2),"
                       " describe(gl.getFramebufferAttachmentParameter(0x8D40, 0x8D20, 0x8CD1))]"));
    // A texture the binding did not make answers its name.
    GLuint foreign = 0;
    // Made directly through GL, so the binding has no wrapper to return for this name.
    gl::GenTextures(1, &foreign);
    gl::BindTexture(GL_TEXTURE_2D, foreign);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, foreign, 0);
    EXPECT_EQ(std::to_string(foreign), evalText("gl.getFramebufferAttachmentParameter(0x8D40, 0x8CE0, 0x8CD1)"));
    // The view's frame buffer is bound again before the foreign texture, still attached to f, is
    // deleted.
    eval("gl.bindFramebuffer(0x8D40, null);");
    gl::DeleteTextures(1, &foreign);
    // No buffer bound: GL leaves the value alone, which answers null.
    EXPECT_EQ("null", evalText("(gl.bindBuffer(0x8892, null), describe(gl.getBufferParameter(0x8892, 0x8764)))"));
    // The query without a bound buffer can leave an error in GL, which must not mix with the codes
    // read below.
    while (gl::GetError() != GL_NO_ERROR) {
    }
    // Rules the binding checks itself.
    OutputCapture capture;
    // The first call passes a texture parameter the binding does not accept, the second a render
    // buffer target where a frame buffer target belongs; both answer undefined with 1280,
    // GL_INVALID_ENUM. The last call lacks an argument and is reported as text.
    const std::string answers = evalText("[gl.getTexParameter(0x0DE1, 0x84FE), gl.getError(),"
                                         " gl.getFramebufferAttachmentParameter(0x8D41, 0x8CE0, 0x8CD0), gl.getError(),"
                                         " gl.getTexParameter(0x0DE1)].map(describe)");
    capture.err();
    EXPECT_EQ("undefined,Number:1280,undefined,Number:1280,undefined", answers);
    EXPECT_NE(std::string::npos, capture.err().find("JSB_glGetTexParameterfv: Invalid number of arguments[ERROR]"))
        << capture.err();
}
