/*
 * Builds small shader pairs on a live context and checks what Program reports about them and which
 * glUniform calls its uniforms send. init() hands over the sources and link() compiles and links
 * them, so handle, attributes and uniforms are of use only after a successful link. Tests that
 * count calls start recording after the setup link, which keeps its calls out of the list.
 * Programs are reference counted, and the tests give up theirs with release().
 */
#include "GfxTestSupport.h"

#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"

#include <limits>
#include <string>

using namespace engine;
using namespace engine::renderer;
using gfxtest::GfxTest;

namespace {

const char* kVertex = R"(
attribute vec2 a_position;
attribute vec4 a_color;
varying vec4 v_color;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); v_color = a_color; }
)";

// The uniforms are all read, since GL may leave unused ones out of reflection. Reading colors[3]
// also keeps the array at its full size of 4, as a driver may cut it after the highest element
// used.
const char* kFragment = R"(
precision mediump float;
varying vec4 v_color;
uniform vec4 colors[4];
uniform float u_scale;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * colors[0] * colors[3] + texture2D(u_texture, vec2(0.5)) * u_scale;
}
)";

class ProgramTest : public GfxTest {
protected:
    // The caller owns the returned program and must release it. Success is not checked here.
    Program* linked() {
        Program* p = new Program();
        p->init(device, kVertex, kFragment);
        p->link();
        return p;
    }
    // The result points into the program's own list, so it is of no use after release(). It is
    // null when no uniform has that name.
    static const Program::Uniform* find(const Program* p, const char* name) {
        for (const auto& u : p->getUniforms())
            if (u.name == name) return &u;
        return nullptr;
    }
};

TEST_F(ProgramTest, IdsFollowInitOrderWhetherLinkedOrNot) {
    Program* a = new Program();
    Program* b = new Program();
    // Empty sources will do for a program that is never linked; its handle stays 0.
    a->init(device, "", "");
    b->init(device, kVertex, kFragment);
    EXPECT_EQ(b->getID(), a->getID() + 1);
    EXPECT_EQ(a->getHandle(), 0u);
    // The key belongs to whoever caches the program; init and link leave it.
    EXPECT_EQ(a->getKey(), 0u);
    b->setKey(0x1234567890ABCDEFULL);
    b->link();
    EXPECT_EQ(b->getKey(), 0x1234567890ABCDEFULL);
    a->release();
    b->release();
}

TEST_F(ProgramTest, ReflectsAttributesAndUniformsWithArraySizes) {
    Program* p = linked();
    ASSERT_TRUE(p->isLinked());
    EXPECT_NE(p->getHandle(), 0u);
    ASSERT_EQ(p->getAttributes().size(), 2u);
    for (const auto& a : p->getAttributes()) {
        EXPECT_EQ(a.hash, hashName(a.name));
        // Locations are the driver's choice, so they are compared with what GL answers and not
        // with fixed numbers.
        EXPECT_EQ(a.location, gl::GetAttribLocation(p->getHandle(), a.name.c_str()));
    }
    const auto* colors = find(p, "colors");
    ASSERT_NE(colors, nullptr);
    // GL reports an array as "colors[0]", but it is stored and hashed as plain "colors". A size of
    // -1, as for u_scale below, marks a uniform that is no array.
    EXPECT_EQ(colors->size, 4);
    EXPECT_EQ(colors->hash, hashName("colors"));
    const auto* scale = find(p, "u_scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->size, -1);
    p->release();
}

TEST_F(ProgramTest, ArrayUniformSendsAtMostItsSizeAndNeverMoreThanTheData) {
    Program* p = linked();
    const auto* colors = find(p, "colors");
    ASSERT_NE(colors, nullptr);
    float values[24] = {};
    record();
    // The count sent is the smallest of the count asked for, the array size and the whole vec4s in
    // the data. 96 bytes hold 6 vectors, so the size of 4 decides; 32 bytes hold 2; 12 bytes hold
    // none and no call is made.
    colors->setUniform(values, 0, 6, sizeof(values)); // capped at 4
    colors->setUniform(values, 0, 2, sizeof(values));
    colors->setUniform(values, 0, 4, 8 * sizeof(float)); // data for 2 vectors only
    colors->setUniform(values, 0, 4, 3 * sizeof(float)); // not one whole vector
    const auto calls = recorded();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_NE(calls[0].find("glUniform4fv(" + std::to_string(colors->location) + ", 4,"), std::string::npos);
    EXPECT_NE(calls[1].find(", 2, "), std::string::npos);
    EXPECT_NE(calls[2].find(", 2, "), std::string::npos);
    p->release();
}

TEST_F(ProgramTest, ScalarSettersReadOneElementOfTheStoredType) {
    Program* p = linked();
    const auto* sampler = find(p, "u_texture");
    const auto* scale = find(p, "u_scale");
    ASSERT_NE(sampler, nullptr);
    ASSERT_NE(scale, nullptr);
    const int32_t slot = 3;
    const float f = 2.7f;
    record();
    // The second argument tells how to read the data: 1 for integers, 0 for floats. The float 2.7
    // is cut to 2 for the sampler, and the count of 5 on u_scale is ignored because it is no
    // array.
    sampler->setUniform(&slot, 1, 1, 4);
    sampler->setUniform(&f, 0, 1, 4);
    scale->setUniform(&f, 0, 5, 4);
    const std::string loc = std::to_string(sampler->location);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"glUniform1i(" + loc + ", 3)", "glUniform1i(" + loc + ", 2)",
                                                    "glUniform1f(" + std::to_string(scale->location) + ", 2.7)"}));
    p->release();
}

TEST_F(ProgramTest, FloatsOnAnIntegerUniformSaturateAndNaNGivesZero) {
    Program* p = linked();
    const auto* sampler = find(p, "u_texture");
    ASSERT_NE(sampler, nullptr);
    const std::string loc = std::to_string(sampler->location);
    const struct {
        float value;
        const char* sent;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {std::numeric_limits<float>::infinity(), "2147483647"},
        {-std::numeric_limits<float>::infinity(), "-2147483648"},
        {1e10f, "2147483647"},
        {-1e10f, "-2147483648"},
        {-2.7f, "-2"},
    };
    for (const auto& c : cases) {
        record();
        sampler->setUniform(&c.value, 0, 1, 4);
        EXPECT_EQ(recorded(), (std::vector<std::string>{"glUniform1i(" + loc + ", " + c.sent + ")"})) << c.value;
    }
    p->release();
}

TEST_F(ProgramTest, CompileFailurePrintsSourceAndLogAndCanBeRetried) {
    Program* p = new Program();
    p->init(device, "void main() { syntax error }", kFragment);
    testing::internal::CaptureStdout();
    p->link();
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match only at the very start, so nothing may be
    // printed before this message.
    EXPECT_EQ(out.rfind("E/renderer (86): ERROR: Failed to compile shader:\nvoid main() { syntax error }\n", 0), 0u)
        << out;
    EXPECT_NE(out.find("E/renderer (89): "), std::string::npos);
    EXPECT_FALSE(p->isLinked());
    EXPECT_EQ(p->getHandle(), 0u);
    record();
    testing::internal::CaptureStdout();
    p->link();
    testing::internal::GetCapturedStdout();
    // One compile shows that link() tried again after the failure and stopped at the broken vertex
    // shader without going on to the fragment shader.
    EXPECT_EQ(gl::countOf("glCompileShader"), 1u);
    recorded();
    p->release();
}

TEST_F(ProgramTest, LinkFailureLeavesTheProgramUnlinked) {
    // The fragment shader reads a varying the vertex shader does not write.
    Program* p = new Program();
    // Each shader compiles on its own, so the failure comes from the link step.
    p->init(device, "void main() { gl_Position = vec4(0.0); }",
            "precision mediump float; varying vec4 v_missing; void main() { gl_FragColor = v_missing; }");
    testing::internal::CaptureStdout();
    p->link();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("E/renderer (293): ERROR: Failed to link program: "), std::string::npos) << out;
    EXPECT_NE(out.find("E/renderer (295): "), std::string::npos);
    EXPECT_EQ(p->getHandle(), 0u);
    EXPECT_FALSE(p->isLinked());
    p->release();
}

TEST_F(ProgramTest, LinkingALinkedProgramMakesNoGlCall) {
    Program* p = linked();
    record();
    p->link();
    EXPECT_TRUE(recorded().empty());
    p->release();
}

} // namespace
