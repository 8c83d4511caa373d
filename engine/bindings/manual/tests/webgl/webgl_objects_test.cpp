/*
 * Follows WebGL objects from creation to deletion, collection or engine clean-up, comparing three
 * views of each: the script object, the native wrapper in its name map, and GL itself. Scripts
 * create and delete the objects, while the tests read the maps directly and record the GL calls
 * made. Garbage collection works in two steps, so tests that expect a release collect first and
 * then drain the autorelease pool. Objects meant to be collected are created inside a function
 * that leaves only their numeric names in globals.
 */
#include "engine/bindings/manual/tests/support/WebGLTestSupport.h"

#include "engine/bindings/manual/WebGLObject.h"
#include "engine/bindings/manual/jsb_opengl_manual.h"
#include "engine/platform/gl/GLDispatch.h"

#include <string>

using namespace webgltest;

namespace {

// One row per object kind. The create text is a complete call with its arguments, while remove and
// isQuery are bare function names to which the test adds "(o)".
struct KindCase {
    const char* create;
    const char* remove;
    const char* isQuery;
    const char* className;
    GLObjectMap& (*map)(); // the running start's map
};

const KindCase kKinds[] = {
    {"createTexture()", "deleteTexture", "isTexture", "WebGLTexture", &glTextureObjectMap},
    {"createBuffer()", "deleteBuffer", "isBuffer", "WebGLBuffer", &glBufferObjectMap},
    {"createRenderbuffer()", "deleteRenderbuffer", "isRenderbuffer", "WebGLRenderbuffer", &glRenderbufferObjectMap},
    {"createFramebuffer()", "deleteFramebuffer", "isFramebuffer", "WebGLFramebuffer", &glFramebufferObjectMap},
    {"createProgram()", "deleteProgram", "isProgram", "WebGLProgram", &glProgramObjectMap},
    {"createShader(35633)", "deleteShader", "isShader", "WebGLShader", &glShaderObjectMap},
};

// Binds the object so GL really makes it (names from glGen* exist only once bound).
const char* bindScript(const std::string& cls) {
    if (cls == "WebGLTexture") return "gl.bindTexture(0x0DE1, o);";
    if (cls == "WebGLBuffer") return "gl.bindBuffer(0x8892, o);";
    if (cls == "WebGLRenderbuffer") return "gl.bindRenderbuffer(0x8D41, o);";
    // The frame buffer is unbound again at once, so the later delete does not act on the one in
    // use and drawing stays on the default.
    if (cls == "WebGLFramebuffer") return "gl.bindFramebuffer(0x8D40, o); gl.bindFramebuffer(0x8D40, null);";
    // Programs and shaders are real GL objects from creation on and need no bind.
    return "";
}

// A value that is not a number becomes 0xFFFFFFFF rather than 0, because 0 is a meaningful name
// here and a failed lookup must not pass for it.
uint32_t numberOf(const se::Value& v) { return v.isNumber() ? v.toUint32() : 0xFFFFFFFFu; }

} // namespace

TEST_F(WebGLTest, EveryKindIsCreatedBoundAndDeletedThroughItsMap) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.className);
        const std::string cls = k.className;
        eval(std::string("var o = gl.") + k.create + "; " + bindScript(cls));
        EXPECT_EQ("true", evalText("o instanceof " + cls + " && o instanceof WebGLObject"));
        const uint32_t name = numberOf(eval("o._id"));
        ASSERT_NE(0u, name);
        auto it = k.map().find(name);
        ASSERT_NE(k.map().end(), it);
        // The pointer is used again after the delete has removed the map entry. It stays valid
        // because the script variable o still keeps the wrapper alive.
        WebGLObject* wrapper = it->second;
        EXPECT_EQ(name, wrapper->glName);
        // The single reference belongs to the script side; the map entry adds none, so it has to
        // be removed before the wrapper dies.
        EXPECT_EQ(1u, wrapper->getReferenceCount());
        EXPECT_EQ("true", evalText(std::string("gl.") + k.isQuery + "(o)"));

        eval(std::string("gl.") + k.remove + "(o)");
        EXPECT_EQ(k.map().end(), k.map().find(name));
        // The name that means "no object" differs by kind: a deleted frame buffer takes the
        // default frame buffer's name, the others take 0.
        const uint32_t noObject = cls == "WebGLFramebuffer" ? defaultFramebufferName() : 0u;
        EXPECT_EQ(noObject, wrapper->glName);
        // The script's "_id" keeps the old name; GL no longer knows the object.
        EXPECT_EQ(name, numberOf(eval("o._id")));
        // A deleted frame buffer stands for the default one, which GL knows.
        if (cls != "WebGLFramebuffer") {
            EXPECT_EQ("false", evalText(std::string("gl.") + k.isQuery + "(o)"));
        }
        // A second delete has no further effect.
        eval(std::string("gl.") + k.remove + "(o)");
        EXPECT_EQ(noObject, wrapper->glName);
    }
    EXPECT_TRUE(shaderScriptObjectMap().empty());
}

TEST_F(WebGLTest, DeleteWithNullDeletesNameZeroExceptForFrameBuffers) {
    eval("var t = gl.createTexture(); var f = gl.createFramebuffer();");
    const size_t textures = glTextureObjectMap().size();
    record();
    eval("gl.deleteTexture(null); gl.deleteBuffer(undefined); gl.deleteFramebuffer(null);"
         "gl.deleteFramebuffer(undefined);");
    const auto calls = recorded();
    // Null and undefined are treated alike. Of the four deletes only the texture and the buffer
    // one reach GL, each with name 0; the two frame buffer deletes make no call.
    ASSERT_EQ(2u, calls.size());
    EXPECT_NE(std::string::npos, calls[0].find("glDeleteTextures(1"));
    EXPECT_NE(std::string::npos, calls[1].find("glDeleteBuffers(1"));
    // Deleting name 0 must leave the entry of the live texture t alone.
    EXPECT_EQ(textures, glTextureObjectMap().size());

    // A deleted frame buffer holds the default name; binding it binds the default.
    eval("gl.deleteFramebuffer(f);");
    record();
    eval("gl.bindFramebuffer(0x8D40, f); gl.deleteFramebuffer(f);");
    const auto binds = recorded();
    // The single call is the bind. The repeated delete of f stays silent, since otherwise it would
    // delete the default frame buffer. 36160 is 0x8D40 in decimal, as the recorder prints it.
    ASSERT_EQ(1u, binds.size());
    EXPECT_EQ("glBindFramebuffer(36160, " + std::to_string(defaultFramebufferName()) + ")", binds[0]);
}

// GL hands out no name, as after a lost context: the wrapper exists but the
// map must not keep an entry that outlives it.
void noTextureNames(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 0;
}

TEST_F(WebGLTest, AFailedCreateIsWrappedButNeverMapped) {
    // The dispatch table is shared by all tests, so the entry is swapped for this one create only
    // and put back before anything is checked.
    const auto saved = engine::gl::detail::table.GenTextures;
    engine::gl::detail::table.GenTextures = noTextureNames;
    // Only the number escapes the function, which leaves the wrapper unreachable and ready for the
    // collection below.
    eval("(function(){ globalThis.failedId = gl.createTexture()._id; })();");
    engine::gl::detail::table.GenTextures = saved;
    EXPECT_EQ(0u, numberOf(eval("failedId")));
    EXPECT_EQ(0u, glTextureObjectMap().count(0));
    collectGarbage();
    drainAutoreleasePool();
    // Deleting name 0 looks the map up again: nothing stale may be there.
    eval("gl.deleteTexture(null);");
    EXPECT_EQ(0u, glTextureObjectMap().count(0));
}

TEST_F(WebGLTest, CollectedObjectsAreDeletedWhenThePoolDrains) {
    eval("(function(){ var t = gl.createTexture(); var b = gl.createBuffer(); gl.bindBuffer(0x8892, b);"
         " globalThis.texName = t._id; globalThis.bufName = b._id; })();");
    const uint32_t texName = numberOf(eval("texName"));
    const uint32_t bufName = numberOf(eval("bufName"));
    ASSERT_EQ(1u, glTextureObjectMap().count(texName));
    {
        // This capture ends with its block, so the one opened below sees only what the drain
        // prints.
        OutputCapture capture;
        collectGarbage();
        // The collector only hands the wrappers to the pool.
        EXPECT_EQ(std::string::npos, capture.out().find("Destroy"));
    }
    // Until the pool drains the wrapper is alive and its entry must still be found.
    EXPECT_EQ(1u, glTextureObjectMap().count(texName));
    OutputCapture capture;
    drainAutoreleasePool();
    const std::string& out = capture.out();
    EXPECT_NE(std::string::npos, out.find("Destroy WebGLTexture (" + std::to_string(texName) + ") by GC\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Destroy WebGLBuffer (" + std::to_string(bufName) + ") by GC\n")) << out;
    EXPECT_EQ(0u, glTextureObjectMap().count(texName));
    EXPECT_EQ(0u, glBufferObjectMap().count(bufName));
    EXPECT_EQ(GL_FALSE, engine::gl::IsTexture(texName));
}

TEST_F(WebGLTest, DeletedObjectsPrintNothingWhenCollected) {
    // The two kinds cover both states a delete leaves behind: the texture wrapper holds 0, the
    // frame buffer wrapper the default name. Neither may be taken for a live object when the
    // wrapper is destroyed.
    eval("(function(){ var t = gl.createTexture(); gl.deleteTexture(t);"
         " var f = gl.createFramebuffer(); gl.deleteFramebuffer(f); })();");
    OutputCapture capture;
    collectGarbage();
    drainAutoreleasePool();
    EXPECT_EQ(std::string::npos, capture.out().find("Destroy")) << capture.out();
}

TEST_F(WebGLTest, ShadersStayRootedUntilDeleted) {
    eval("(function(){ globalThis.s1 = gl.createShader(35633)._id; globalThis.s2 = gl.createShader(35633)._id; })();");
    const uint32_t s1 = numberOf(eval("s1"));
    const uint32_t s2 = numberOf(eval("s2"));
    EXPECT_NE(s1, s2);
    {
        OutputCapture capture;
        collectGarbage();
        drainAutoreleasePool();
        EXPECT_EQ(std::string::npos, capture.out().find("Destroy"));
    }
    // No script variable refers to the two shaders any more; their entries in this map are what
    // keeps them from being collected. A delete has to remove the entry, or the shader would stay
    // until clean-up.
    EXPECT_EQ(2u, shaderScriptObjectMap().size());
    EXPECT_EQ(1u, glShaderObjectMap().count(s1));

    // Deleting through a script object found again by name unroots it.
    eval("var again = gl.createShader(35632);");
    const uint32_t s3 = numberOf(eval("again._id"));
    eval("gl.deleteShader(again);");
    EXPECT_EQ(0u, shaderScriptObjectMap().count(s3));
    EXPECT_EQ(0u, glShaderObjectMap().count(s3));
}

TEST_F(WebGLTest, CleanUpReleasesEveryWrapperAtOnce) {
    // The array keeps all three objects reachable, so their release below comes from the clean-up
    // and not from an ordinary collection.
    eval("var keep = [gl.createTexture(), gl.createShader(35632), gl.createProgram()];");
    const uint32_t tex = numberOf(eval("keep[0]._id"));
    const uint32_t shader = numberOf(eval("keep[1]._id"));
    OutputCapture capture;
    engine->cleanup();
    // The output is read without draining the pool first: clean-up must have destroyed the
    // wrappers directly, unlike a collection.
    const std::string& out = capture.out();
    EXPECT_NE(std::string::npos, out.find("Destroy WebGLTexture (" + std::to_string(tex) + ") by GC\n")) << out;
    EXPECT_NE(std::string::npos, out.find("Destroy WebGLShader (" + std::to_string(shader) + ") by GC\n")) << out;
    EXPECT_TRUE(glTextureObjectMap().empty());
    EXPECT_TRUE(shaderScriptObjectMap().empty());
}

TEST_F(WebGLTest, ObjectArgumentsAreCheckedForTheirClass) {
    eval("var t = gl.createTexture(); var b = gl.createBuffer(); var p = gl.createProgram();"
         "var s = gl.createShader(35633); var f = glt.foreign();");
    const uint32_t tex = numberOf(eval("t._id"));
    // The rows mix a wrong WebGL kind, an object of a foreign bound class, a plain script object
    // and a number. Swapped arguments count too: attachShader takes the program first.
    const char* refused[] = {
        "gl.deleteTexture(b)",       "gl.useProgram(s)", "gl.attachShader(s, p)", "gl.bindBuffer(0x8892, t)",
        "gl.bindTexture(0x0DE1, f)", "gl.isBuffer(f)",   "gl.compileShader({})",  "gl.isTexture(5)",
    };
    for (const char* script : refused) {
        SCOPED_TRACE(script);
        OutputCapture capture;
        record();
        // A refused call raises no script exception. It yields undefined, reports to standard
        // error and makes no GL call.
        EXPECT_EQ("undefined", evalText(script));
        EXPECT_TRUE(recorded().empty());
        EXPECT_NE(std::string::npos, capture.err().find("Error processing arguments")) << capture.err();
    }
    // The refused deleteTexture(b) must not have touched the real texture.
    EXPECT_EQ(1u, glTextureObjectMap().count(tex));
    // Another WebGL kind is a WebGLObject: the query answers false without GL.
    record();
    EXPECT_EQ("false", evalText("gl.isBuffer(t)"));
    EXPECT_EQ("false", evalText("gl.isTexture(null)"));
    EXPECT_TRUE(recorded().empty());
}

TEST_F(WebGLTest, VertexAttribBufferBindingAnswersTheScriptObject) {
    // No buffer has been attached to attribute 0 yet, so there is no object to answer.
    EXPECT_EQ("null", evalText("gl.getVertexAttrib(0, 0x889F)"));
    eval("var b = gl.createBuffer(); gl.bindBuffer(0x8892, b); gl.bufferData(0x8892, 64, 0x88E4);"
         "gl.vertexAttribPointer(0, 3, 0x1406, false, 12, 8);");
    // Strict equality demands the very object the script created, not a second wrapper around the
    // same GL name.
    EXPECT_EQ("true", evalText("gl.getVertexAttrib(0, 0x889F) === b"));
    // The 8 is the last argument of the vertexAttribPointer call above. Asking for the offset with
    // another parameter, as the next line does, gives undefined.
    EXPECT_EQ("8", evalText("gl.getVertexAttribOffset(0, 0x8645)"));
    EXPECT_EQ("undefined", evalText("gl.getVertexAttribOffset(0, 0x8622)"));
    EXPECT_EQ("false", evalText("gl.getVertexAttrib(0, 0x8622)"));
    EXPECT_EQ("[object Float32Array],4", evalText("(function(){ var v = gl.getVertexAttrib(0, 0x8626);"
                                                  " return Object.prototype.toString.call(v) + ',' + v.length; })()"));
    EXPECT_EQ("0", evalText("gl.getError()"));
}
