// The program library: templates, generated sources, the cache and programs
// drawn through the device.
#include "CoreTestSupport.h"

#include "engine/foundation/math/MathBase.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/renderer/core/ProgramLib.h"
#include "engine/renderer/gfx/NameHash.h"
#include "engine/renderer/gfx/Program.h"
#include "engine/renderer/gfx/VertexBuffer.h"
#include "engine/renderer/gfx/VertexFormat.h"
#include "tests/support/GLTestContext.h"

#include <cstdlib>

using namespace engine;
using namespace engine::renderer;
using coretest::Capture;
using coretest::CoreTest;

namespace {

const char kVert[] = R"(precision highp float;
attribute vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";

// USE_RED is tested by its value and not by whether it is defined, so a define of false, written
// as 0, selects blue.
const char kColorFrag[] = R"(precision mediump float;
void main() {
#if USE_RED
    gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
#else
    gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0);
#endif
}
)";

const char kLoopFrag[] = R"(precision mediump float;
void main() {
    float c = 0.0;
#pragma for i in range(0, 3)
    c += 0.25;
#pragma endFor
    gl_FragColor = vec4(c, 0.0, 0.0, 1.0);
}
)";

ProgramLib::Template tmpl(const std::string& name, const std::string& vert, const std::string& frag) {
    ProgramLib::Template t;
    t.name = name;
    t.vert = vert;
    t.frag = frag;
    return t;
}

class ProgramLibTest : public CoreTest {
protected:
    // Draws a full-view quad with the program and reads the centre pixel.
    testsupport::Rgba drawWith(Program* program) {
        // Two triangles that together cover clip space from -1 to 1, so the centre pixel is drawn
        // whatever the size of the view.
        const float quad[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        auto* format = new VertexFormat({{"a_position", 2, GL_FLOAT}});
        auto* vb = new VertexBuffer();
        vb->init(device, format, GL_STATIC_DRAW, quad, sizeof(quad), 6);
        owned.push_back(vb);
        format->release();
        device->setViewport(0, 0, testsupport::kViewSize, testsupport::kViewSize);
        const float black[4] = {0, 0, 0, 1};
        // Black is neither of the colours the tests look for, so a draw that fails cannot pass on
        // the pixels of the one before it.
        device->clear(1, black, 1, 0);
        device->setVertexBuffer(0, vb);
        device->setProgram(program);
        device->draw(0, 6);
        return testsupport::readPixel(testsupport::kViewSize / 2, testsupport::kViewSize / 2);
    }
};

TEST_F(ProgramLibTest, GeneratedSourcesPutTheDefinesBlockBeforeTheTemplate) {
    // N occurs once as a word and once inside N.0. Both are replaced in the text itself, so the
    // second becomes the single literal 4.0.
    ProgramLib lib(device, {tmpl("sprite", "void v() { int n = N; }\n", "void f() { float x = N.0; }\n")});
    const DefineMap passDefines = {{"N", Value(4)}, {"USE_TEXTURE", Value(true)}};
    const DefineMap rendererDefines = {{"USE_TEXTURE", Value(false)}};
    Capture quiet; // the fragments compile with errors
    Program* p = lib.getProgram(hashName("sprite"), 1, {&passDefines, &rendererDefines});
    ASSERT_NE(p, nullptr);
    // The maps are read from last to first and a name already written is skipped. USE_TEXTURE
    // therefore appears once, with the renderer's 0, and the pass's true is dropped.
    EXPECT_EQ(p->getVertexSource(), "#define USE_TEXTURE 0\n#define N 4\n\nvoid v() { int n = 4; }\n");
    EXPECT_EQ(p->getFragmentSource(), "#define USE_TEXTURE 0\n#define N 4\n\nvoid f() { float x = 4.0; }\n");
    // A failed link stays cached.
    EXPECT_FALSE(p->isLinked());
    // Getting the same pointer back means a broken shader is compiled once and not again at each
    // lookup.
    EXPECT_EQ(lib.getProgram(hashName("sprite"), 1, {&passDefines, &rendererDefines}), p);
}

TEST_F(ProgramLibTest, RepeatLookupsCompileNothingAndOtherDefinesCompileAnew) {
    ProgramLib lib(device, {tmpl("a", kVert, kColorFrag), tmpl("b", kVert, kColorFrag)});
    const DefineMap red = {{"USE_RED", Value(true)}};
    const DefineMap blue = {{"USE_RED", Value(false)}};
    const uint64_t a = hashName("a"), b = hashName("b");
    // Calls left from building the fixture are dropped so that the link counts below start at
    // nought.
    gl::clearCalls();
    gl::setMode(gl::Mode::Record);
    Program* first = lib.getProgram(a, 10, {&red});
    EXPECT_EQ(gl::countOf("glLinkProgram"), 1u);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLinked());
    EXPECT_NE(first->getKey(), 0u);

    // The seed and defines are those of the first program, so the second link shows that the name
    // is part of the key.
    Program* second = lib.getProgram(b, 10, {&red});
    EXPECT_EQ(gl::countOf("glLinkProgram"), 2u);
    // Alternating between cached programs, and the last one again, links nothing.
    EXPECT_EQ(lib.getProgram(a, 10, {&red}), first);
    EXPECT_EQ(lib.getProgram(b, 10, {&red}), second);
    // The map is left out but the seed is the same, and the cached program comes back. The seed
    // stands for the defines in a lookup, so callers must change it whenever the defines change.
    EXPECT_EQ(lib.getProgram(b, 10, {}), second);
    EXPECT_EQ(gl::countOf("glLinkProgram"), 2u);

    Program* other = lib.getProgram(a, 11, {&blue});
    EXPECT_NE(other, first);
    EXPECT_TRUE(other->isLinked());
    EXPECT_EQ(gl::countOf("glLinkProgram"), 3u);
    // The recording mode is global and would otherwise carry over into the next test.
    gl::setMode(gl::Mode::Off);
    gl::clearCalls();
}

TEST_F(ProgramLibTest, TemplatesAreDefinedOnceAndUnknownNamesGiveNull) {
    ValueMap description = {{"name", Value("USE_RED")}};
    ProgramLib lib(device, {});
    // Two descriptions and a plain number: the maps are given a running _offset and the number,
    // which has no place for one, is kept as it is.
    lib.define("p", kVert, kColorFrag, {Value(description), Value(description), Value(3)});
    const ProgramLib::Template* t = lib.getTemplate(hashName("p"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->defines[0].asValueMap().at("_offset"), Value(1));
    // The first description takes one place, which moves the second from offset 1 to 2.
    EXPECT_EQ(t->defines[1].asValueMap().at("_offset"), Value(2));
    EXPECT_EQ(t->defines[2], Value(3));

    Capture cap;
    lib.define("p", "other", "other", {});
    EXPECT_EQ(cap.out(), "W/renderer (194): Failed to define shader p: already exists.\n");
    // The second definition is dropped whole, so programs already built from the first still match
    // their template.
    EXPECT_EQ(lib.getTemplate(hashName("p"))->vert, kVert);
    lib.define("q", kVert, kColorFrag, {});
    // Ids run on without a gap, so the rejected definition above used none up.
    EXPECT_EQ(lib.getTemplate(hashName("q"))->id, t->id + 1);

    EXPECT_EQ(lib.getProgram(hashName("missing"), 0, {}), nullptr);
    ProgramLib headless(nullptr, {tmpl("p", kVert, kColorFrag)});
    // The template exists in this library, but without a device nothing can be compiled and the
    // answer is null as well.
    EXPECT_EQ(headless.getProgram(hashName("p"), 0, {}), nullptr);
}

TEST_F(ProgramLibTest, DrawnProgramsFollowTheirDefines) {
    ProgramLib lib(device, {tmpl("color", kVert, kColorFrag), tmpl("loop", kVert, kLoopFrag)});
    Pass* root = pass("color");
    root->define("USE_RED", Value(true));
    Pass* child = pass("color", root);

    auto programFor = [&](const DefineMap* rendererDefines) {
        uint64_t seed = 0;
        DefineMaps maps;
        // The child has no defines of its own. USE_RED reaches the program because the chain is
        // collected from the root down.
        child->extractDefines(seed, maps);
        if (rendererDefines != nullptr) {
            // The renderer's map must change the seed too, or the second lookup would find the red
            // program in the cache. The map's size is enough of a mark as just one such map is
            // used.
            hash_combine(seed, hashName(std::to_string(rendererDefines->size())));
            maps.push_back(rendererDefines);
        }
        return lib.getProgram(child->getProgramNameHash(), seed, maps);
    };

    testsupport::Rgba p = drawWith(programFor(nullptr));
    EXPECT_GT(p.r, 240);
    EXPECT_LT(p.b, 16);
    // The renderer's map comes last and wins over the pass's define.
    const DefineMap off = {{"USE_RED", Value(false)}};
    p = drawWith(programFor(&off));
    EXPECT_LT(p.r, 16);
    EXPECT_GT(p.b, 240);

    Pass* loop = pass("loop");
    p = drawWith(lib.getProgram(loop->getProgramNameHash(), 0, {}));
    // Three steps of 0.25 give 0.75, and 0.75 * 255 is about 191. A loop run twice would give 128
    // and one run four times 255, both far outside the tolerance.
    EXPECT_LE(std::abs(p.r - 191), 8) << p.r;
    EXPECT_LT(p.g, 16);
}

} // namespace
