/*
 * Checks what Configuration gathers from GL, once against a real context and otherwise against
 * canned answers. The fixture points two entries of the global dispatch table at FakeGL, and each
 * fake test fills FakeGL's static answers before it calls init() on a Configuration of its own.
 * The real-context test uses the shared instance instead. Results are read both through accessors
 * and through keyed values, since a flag can be set without its key being recorded.
 */
#include "engine/host/Configuration.h"
#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/GLDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Kept at file scope so that the context outlives the test that creates it.
std::unique_ptr<platform::EGLContext> context;

// A GL that answers what the test says, swapped into the dispatch table.
struct FakeGL {
    static std::string version;
    static std::string extensions;
    static std::vector<GLint> compressedFormats;

    // Names other than the version and the extensions get "fake". The returned pointer refers to a
    // static string, so it stays valid until a test assigns that string again.
    static const GLubyte* GL_APIENTRY getString(GLenum name) {
        const std::string* text = name == GL_VERSION ? &version : name == GL_EXTENSIONS ? &extensions : nullptr;
        static const std::string other = "fake";
        return reinterpret_cast<const GLubyte*>((text ? text : &other)->c_str());
    }
    // The count and the list come from one vector, so a caller that sizes its buffer by the count
    // gets exactly that many writes. Other limits read as 2048.
    static void GL_APIENTRY getIntegerv(GLenum name, GLint* out) {
        if (name == GL_NUM_COMPRESSED_TEXTURE_FORMATS)
            *out = static_cast<GLint>(compressedFormats.size());
        else if (name == GL_COMPRESSED_TEXTURE_FORMATS)
            for (size_t i = 0; i < compressedFormats.size(); ++i) out[i] = compressedFormats[i];
        else
            *out = 2048;
    }
};
std::string FakeGL::version;
std::string FakeGL::extensions;
std::vector<GLint> FakeGL::compressedFormats;

class FakeConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole table is saved and put back in TearDown(), so the real-context test works in
        // either order. FakeGL's answers are not cleared, which is why each fake test assigns all
        // three.
        saved = gl::detail::table;
        gl::detail::table.GetString = FakeGL::getString;
        gl::detail::table.GetIntegerv = FakeGL::getIntegerv;
    }
    void TearDown() override { gl::detail::table = saved; }
    gl::DispatchTable saved;
};

TEST(ConfigurationTest, GathersFromTheRealContextOnce) {
    if (!context) context = platform::EGLContext::create(2);
    ASSERT_NE(context, nullptr);
    Configuration* config = Configuration::getInstance();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config, Configuration::getInstance());
    EXPECT_TRUE(config->isOpenglES3()); // llvmpipe answers ES 3.x
    EXPECT_GT(config->getMaxTextureSize(), 0);
    EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), config->getMaxTextureSize());
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(config->getValue("gl.version").asString().rfind("OpenGL ES 3", 0), 0u);
    EXPECT_TRUE(config->supportsVertexArrayObject());
    // On ES 3 the flag is set without an extension lookup, so no key is recorded for it.
    EXPECT_EQ(config->getValues().count("gl.supports_vertex_array_object"), 0u);
    EXPECT_EQ(config->getValue("build_type").asString(), "RELEASE");
    EXPECT_TRUE(config->getValue("compiled_with_gl_state_cache").asBool());
    EXPECT_FALSE(config->getValue("compiled_with_profiler").asBool());
}

TEST_F(FakeConfigurationTest, Es2FollowsTheExtensionTextAndRecordsTheKeys) {
    FakeGL::version = "OpenGL ES 2.0 Fake";
    FakeGL::extensions =
        "GL_OES_standard_derivatives GL_IMG_texture_format_BGRA8888 GL_OES_compressed_ETC1_RGB8_texture";
    FakeGL::compressedFormats = {GL_COMPRESSED_RGB8_ETC2};
    Configuration config;
    config.init();
    EXPECT_FALSE(config.isOpenglES3());
    EXPECT_TRUE(config.supportsStandardDerivatives());
    EXPECT_FALSE(config.supportsFloatTexture());
    EXPECT_FALSE(config.supportsVertexArrayObject());
    EXPECT_TRUE(config.supportsBGRA8888()); // substring of the longer name
    EXPECT_FALSE(config.supportsETC2());    // one of the two formats only
    EXPECT_FALSE(config.supportsETC());     // even with the ETC1 extension
    EXPECT_TRUE(config.getValue("gl.supports_ETC1").asBool());
    EXPECT_TRUE(config.getValue("gl.supports_standard_derivatives").asBool());
    // The key is there although the flag is false: on ES 2 the outcome of the lookup is recorded
    // either way.
    EXPECT_EQ(config.getValues().count("gl.supports_float_texture"), 1u);
    EXPECT_EQ(config.getValues().count("gl.supports_vertex_array_object"), 1u);
    EXPECT_TRUE(config.getValue("gl.supports_NPOT").asBool());
}

TEST_F(FakeConfigurationTest, Es3SetsTheThreeFlagsWithoutKeysAndBothEtc2FormatsCount) {
    FakeGL::version = "OpenGL ES 3.0 Fake";
    FakeGL::extensions = "";
    // An unrelated format sits between the two, so both are found only if the whole list is
    // searched.
    FakeGL::compressedFormats = {GL_COMPRESSED_RGB8_ETC2, 0x1234, GL_COMPRESSED_RGBA8_ETC2_EAC};
    Configuration config;
    config.init();
    EXPECT_TRUE(config.isOpenglES3());
    EXPECT_TRUE(config.supportsStandardDerivatives());
    EXPECT_TRUE(config.supportsFloatTexture());
    EXPECT_TRUE(config.supportsVertexArrayObject());
    EXPECT_TRUE(config.supportsETC2());
    for (const char* key :
         {"gl.supports_standard_derivatives", "gl.supports_float_texture", "gl.supports_vertex_array_object"})
        EXPECT_EQ(config.getValues().count(key), 0u) << key;
    // This is the default answer of FakeGL::getIntegerv.
    EXPECT_EQ(config.getValue("gl.max_samples_allowed").asInt(), 2048);
}

} // namespace
