/*
 * Sets up a scene whose holder node carries a custom assembler, supplies textures to draw with,
 * and compares the rendered view with a picture made of letters. SetUp builds the render flow on
 * the device and scene of the base fixture, and TearDown lets go of it before the base takes those
 * down. Tests can read a case with readJson, paint its page, place the holder and check the result
 * with viewDiffers, which returns an empty string on a match.
 */
#include "engine/middleware/tests/support/MiddlewareDrawTest.h"

#include "engine/middleware/MiddlewareManager.h"
#include "engine/renderer/core/Pass.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Texture2D.h"
#include "engine/renderer/tests/support/EffectOfPass.h"
#include "tests/support/GLTestContext.h"

#include <fstream>
#include <map>
#include <sstream>

namespace middlewaretest {

namespace {

const char kTexturedFrag[] = R"(precision mediump float;
uniform sampler2D texture;
varying vec2 v_uv;
varying vec4 v_color;
void main() { gl_FragColor = texture2D(texture, v_uv) * v_color; }
)";

// A middleware texture over a new GL texture of `options`, reporting that size.
engine::middleware::Texture2D* pageOf(engine::renderer::DeviceGraphics* device,
                                      engine::renderer::Texture::Options& options, int wide, int high) {
    // The reference from new is released once the middleware texture has the native one; name()
    // keeps reaching it through that texture.
    auto* native = new engine::renderer::Texture2D();
    options.glFormat = GL_RGBA;
    native->init(device, options);
    auto* texture = new engine::middleware::Texture2D();
    texture->setNativeTexture(native);
    native->release();
    texture->setPixelsWide(wide);
    texture->setPixelsHigh(high);
    return texture;
}

} // namespace

// The GL texture is a single texel with no image data, while the middleware texture reports the
// requested size.
PageTexture::PageTexture(engine::renderer::DeviceGraphics* device, int wide, int high) : texture(nullptr) {
    engine::renderer::Texture::Options options;
    options.width = 1;
    options.height = 1;
    texture = pageOf(device, options, wide, high);
}

PageTexture::PageTexture(engine::renderer::DeviceGraphics* device, int wide, int high, std::vector<uint8_t> rgba)
    : texture(nullptr) {
    engine::renderer::Texture::Options options;
    options.width = static_cast<uint16_t>(wide);
    options.height = static_cast<uint16_t>(high);
    // Nearest filtering without mipmaps keeps texel colours unblended, so pixels can be compared
    // with the painted values.
    options.minFilter = options.magFilter = static_cast<uint8_t>(engine::renderer::Texture::Filter::NEAREST);
    options.mipFilter = static_cast<uint8_t>(engine::renderer::Texture::Filter::NONE);
    // Must come before data() is taken, as resizing may move the bytes. Short input is padded with
    // zeros, which is transparent black.
    rgba.resize(static_cast<size_t>(wide) * high * 4);
    options.images.push_back({rgba.data(), static_cast<uint32_t>(rgba.size())});
    texture = pageOf(device, options, wide, high);
}

PageTexture::~PageTexture() { texture->release(); }

uint32_t PageTexture::name() const { return texture->getNativeTexture()->getHandle(); }

// Hands out the process-wide device with one more reference, so a caller that releases its own
// does not end the shared one.
engine::renderer::DeviceGraphics* MiddlewareDrawTest::makeDevice() {
    engine::renderer::DeviceGraphics* process = engine::renderer::DeviceGraphics::getInstance();
    process->retain();
    return process;
}

void MiddlewareDrawTest::SetUp() {
    ASSERT_TRUE(testsupport::ensureGLContext());
    ASSERT_NE(engine::renderer::DeviceGraphics::getInstance(), nullptr);
    BatchTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // lines below would use a device and scene that may not exist.
    if (HasFatalFailure()) return;
    flow = std::make_unique<engine::renderer::RenderFlow>(device, scene.get(), renderer);
    effect = variant(7);
    makeUnit(0, _nodes);
    holder = node(0, 0, _holderName);
    assembler = new engine::renderer::CustomAssembler();
    owned.push_back(assembler);
    holder->setAssembler(assembler);
    // Both pages report the same size and differ only in their GL texture.
    pageA = std::make_unique<PageTexture>(device, 16, 16);
    pageB = std::make_unique<PageTexture>(device, 16, 16);
}

// The name "textured" ties the pass to the program defined here, and the "texture" property
// matches the sampler in the fragment shader. Culling is off, so the winding of the triangles does
// not matter.
engine::renderer::EffectVariant* MiddlewareDrawTest::texturedEffect() {
    using namespace engine::renderer;
    renderer->getProgramLib()->define("textured", batchtest::kTexturedVert, kTexturedFrag, engine::ValueVector());
    Pass::Properties properties;
    properties[hashName("texture")] = TechniqueParameter("texture", TechniqueParameter::Type::TEXTURE_2D);
    auto* pass = new Pass("textured", properties, engine::ValueMap());
    pass->setStage("opaque");
    pass->setCullMode(GL_NONE);
    Effect* base = rendertest::effectOfPass(pass, "textured");
    owned.push_back(base);
    EXPECT_TRUE(evalOk("units[0].dirty[0] |= 0x80;")); // the holder renders
    setCulling(0, 1);
    return variant(7, base);
}

// Starts from transparent black and paints the rectangles in order, so later ones cover earlier
// ones. They are cut at the far edges: with width 4, x 3 and size 2 only column 3 is painted.
std::unique_ptr<PageTexture> MiddlewareDrawTest::paintedPage(const rapidjson::Value& page) {
    const int wide = page["width"].GetInt(), high = page["height"].GetInt();
    std::vector<uint8_t> rgba(static_cast<size_t>(wide) * high * 4);
    for (const auto& rect : page["rects"].GetArray()) {
        const int x0 = rect["xy"][0].GetInt(), y0 = rect["xy"][1].GetInt();
        for (int y = y0; y < y0 + rect["size"][1].GetInt() && y < high; ++y) {
            for (int x = x0; x < x0 + rect["size"][0].GetInt() && x < wide; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // Rows are stored one after another at four bytes a pixel: with width 16,
                    // pixel (2, 1) starts at (16 + 2) x 4 = 72.
                    rgba[(static_cast<size_t>(y) * wide + x) * 4 + c] = static_cast<uint8_t>(rect["rgba"][c].GetInt());
                }
            }
        }
    }
    return std::make_unique<PageTexture>(device, wide, high, std::move(rgba));
}

// The value is [x, y, scale]. [10, 20, 2] becomes a translation of [10, 20, 0], no rotation and a
// scale of [2, 2, 1].
void MiddlewareDrawTest::placeHolder(const rapidjson::Value& node) {
    std::ostringstream script;
    const double scale = node[2].GetDouble();
    script << "setTRS(units[0], 0, [" << node[0].GetDouble() << ", " << node[1].GetDouble() << ", 0], [0, 0, 0, 1], ["
           << scale << ", " << scale << ", 1]);";
    EXPECT_TRUE(evalOk(script.str()));
}

// Rows are listed from the top while pixel y counts from the bottom, so row 0 is read at y = size
// - 1. The dot stands for black unless the legend redefines it.
std::string MiddlewareDrawTest::viewDiffers(const rapidjson::Value& rows, const rapidjson::Value& legend) {
    const int size = testsupport::kViewSize;
    std::map<char, testsupport::Rgba> colors = {{'.', {0, 0, 0, 255}}};
    for (const auto& entry : legend.GetObject()) {
        const auto& c = entry.value;
        colors[entry.name.GetString()[0]] = {c[0].GetInt(), c[1].GetInt(), c[2].GetInt(), 255};
    }
    std::ostringstream first;
    std::string view;
    int differences = 0;
    for (int row = 0; row < size; ++row) {
        const std::string want = row < static_cast<int>(rows.Size()) ? rows[row].GetString() : "";
        for (int x = 0; x < size; ++x) {
            const testsupport::Rgba p = pixel(x, size - 1 - row);
            char seen = '~'; // a colour of no letter
            for (const auto& entry : colors) {
                // There is no break, so when several colours match, the last letter in map order
                // is shown. This affects the printed view only, not the comparison.
                if (isColor(p, entry.second.r, entry.second.g, entry.second.b)) seen = entry.first;
            }
            view += seen;
            // Missing rows and short rows count as '?'. A character without a colour in the legend
            // leaves its pixel unchecked.
            const auto expected = colors.find(x < static_cast<int>(want.size()) ? want[x] : '?');
            if (expected == colors.end()) continue;
            const testsupport::Rgba& e = expected->second;
            if (isColor(p, e.r, e.g, e.b)) continue;
            // Only the first eight differences are described, but all of them are counted.
            if (++differences <= 8) {
                first << "pixel (" << x << ", " << size - 1 - row << ") is " << p.r << ", " << p.g << ", " << p.b
                      << " where '" << expected->first << "' is " << e.r << ", " << e.g << ", " << e.b << "\n";
            }
        }
        view += '\n';
    }
    if (differences == 0) return "";
    first << differences << " pixels differ; the view (top row first, ~ for other colours):\n" << view;
    return first.str();
}

// Parsing copies the strings into the document, so it outlives the text. A file that cannot be
// opened gives empty text, and the returned document then carries a parse error.
rapidjson::Document readJson(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str());
    return doc;
}

// Also runs after a failed SetUp, when these pointers may still be empty; reset accepts that. The
// pages and the flow go first because they were built on the device that the base fixture handles
// last.
void MiddlewareDrawTest::TearDown() {
    pageA.reset();
    pageB.reset();
    flow.reset();
    engine::middleware::MiddlewareManager::destroyInstance();
    BatchTest::TearDown();
}

} // namespace middlewaretest
