// Render states, properties, defines and stages resolved along pass chains.
#include "CoreTestSupport.h"

#include "engine/foundation/math/MathBase.h"
#include "engine/renderer/gfx/NameHash.h"

#include <cstdint>

using namespace engine;
using namespace engine::renderer;
using coretest::CoreTest;
using Type = TechniqueParameter::Type;

namespace {

// Objects a test makes with new go into owned, which holds the reference to be released later. A
// test that releases by hand leaves them out of it.
class PassTest : public CoreTest {};

// A state word is looked up on the pass itself, then up the parents, and last in DEFAULT_STATES.
// The lookup works per word, so one pass can take its blend equation from itself and its blend
// colour from the root.
TEST_F(PassTest, StateWordsResolveFromTheNearestPassThatSetsThem) {
    Pass* root = pass();
    Pass* child = pass("prog", root);
    Pass* grandchild = pass("prog", child);
    // Nothing set anywhere: the defaults, stencil test 2 included.
    for (size_t i = 0; i < Pass::STATE_COUNT; ++i) {
        EXPECT_EQ(root->getState(i), Pass::DEFAULT_STATES[i]) << i;
        EXPECT_EQ(grandchild->getState(i), Pass::DEFAULT_STATES[i]) << i;
    }
    // Unset reads as 2, which differs from the 1 and 0 that the stencil setters store. That keeps
    // a pass that says nothing about stencil apart from one that turns it off.
    EXPECT_EQ(root->getState(Pass::STENCIL_TEST), 2);

    root->setCullMode(1029);
    // One call fills the whole group of blend words. The child sets none of them, so it later
    // reads BLEND as 1 and the colour as 0x11223344 from here.
    root->setBlend(true, 32774, 1, 0, 32774, 1, 0, 0x11223344);
    child->setCullMode(1028);
    // Switching blending off still stores the other words: BLEND reads 0 while BLEND_EQ reads
    // 32778 from this same call.
    grandchild->setBlend(false, 32778, 770, 771, 32774, 770, 771, 0xFFFFFFFF);

    const struct {
        const Pass* pass;
        size_t word;
        int32_t expected;
    } cases[] = {
        {root, Pass::CULL_MODE, 1029},
        {child, Pass::CULL_MODE, 1028},
        {grandchild, Pass::CULL_MODE, 1028},
        {child, Pass::BLEND, 1},
        {grandchild, Pass::BLEND, 0},
        {grandchild, Pass::BLEND_EQ, 32778},
        // 0xFFFFFFFF is the unset mark: the colour comes from the root.
        {grandchild, Pass::BLEND_COLOR, 0x11223344},
        {child, Pass::BLEND_COLOR, 0x11223344},
        {child, Pass::DEPTH_FUNC, 513},
        {grandchild, Pass::STENCIL_TEST, 2},
    };
    // The word index goes into the message because the cases share one line and a failure could
    // not be told apart otherwise.
    for (const auto& c : cases) EXPECT_EQ(c.pass->getState(c.word), c.expected) << "word " << c.word;
}

TEST_F(PassTest, StencilSettersTurnTheTestOnAndTheTestWordStandsAlone) {
    Pass* p = pass();
    // The seven arguments differ from one another, so swapped words would show up. The reference
    // of -3 checks that a negative value comes back signed.
    p->setStencilFront(514, -3, 0x0F, 7681, 7682, 7683, 0xF0);
    EXPECT_EQ(p->getState(Pass::STENCIL_TEST), 1);
    const int32_t front[] = {514, -3, 0x0F, 7681, 7682, 7683, 0xF0};
    // This counts on the seven front words lying next to each other in argument order from
    // STENCIL_FUNC_FRONT on. Reordering the state words breaks it.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(p->getState(Pass::STENCIL_FUNC_FRONT + i), front[i]);
    // Setting the front face leaves the back face alone, so this is still the default.
    EXPECT_EQ(p->getState(Pass::STENCIL_FUNC_BACK), 519);
    p->setStencilBack(515, 4, 0x01, 7680, 7680, 7680, 0x02);
    EXPECT_EQ(p->getState(Pass::STENCIL_REF_BACK), 4);
    p->setStencilTest(false);
    EXPECT_EQ(p->getState(Pass::STENCIL_TEST), 0);
    // Turning the test off clears the one word; the front settings stay stored and would apply
    // again once the test is turned back on.
    EXPECT_EQ(p->getState(Pass::STENCIL_FUNC_FRONT), 514);
}

TEST_F(PassTest, StageAndDefinesComeFromTheChain) {
    Pass* root = pass();
    Pass* child = pass("prog", root);
    // With no stage set along the chain the result is an empty string, not a failure.
    EXPECT_EQ(child->getStage(), "");
    root->setStage("opaque");
    EXPECT_EQ(child->getStage(), "opaque");
    child->setStage("transparent");
    EXPECT_EQ(child->getStage(), "transparent");
    // The child's stage hides the inherited one without writing to the parent, which other
    // children may share.
    EXPECT_EQ(root->getStage(), "opaque");

    root->define("USE_TEXTURE", Value(true));
    ASSERT_NE(child->getDefine("USE_TEXTURE"), nullptr);
    EXPECT_TRUE(child->getDefine("USE_TEXTURE")->asBool());
    EXPECT_EQ(child->getDefine("MISSING"), nullptr);
    // The hash covers the pass's own defines, so a child without any gives 0 although it inherits
    // USE_TEXTURE. The chain's combined hash comes from extractDefines.
    EXPECT_EQ(child->getDefinesHash(), 0u);
}

TEST_F(PassTest, DefinesHashIsTheHashOfNamesAndUnsignedValues) {
    // ENGINE_B is listed first, yet the hashed text starts with ENGINE_A: the names are put in
    // order, so the order of definition does not change the hash.
    ValueMap defines = {{"ENGINE_B", Value(4)}, {"ENGINE_A", Value(true)}};
    auto* p = new Pass("prog", Pass::Properties(), defines);
    owned.push_back(p);
    uint64_t expected = 0;
    hash_combine(expected, hashName("ENGINE_A1ENGINE_B4"));
    EXPECT_EQ(p->getDefinesHash(), expected);
    // Combining into a seed of 0 leaves the string's hash plus this constant, which pins the
    // formula itself and not just agreement with hash_combine.
    EXPECT_EQ(p->getDefinesHash(), hashName("ENGINE_A1ENGINE_B4") + 0x9E3779B9ULL);

    // An equal value changes nothing; true and 1 read the same.
    p->define("ENGINE_A", Value(true));
    EXPECT_EQ(p->getDefinesHash(), expected);
    Pass* q = pass();
    q->define("ENGINE_A", Value(1));
    // Values are hashed as unsigned integers, so 4.9 counts as 4 and this pass ends with the same
    // hash as the one holding 4.
    q->define("ENGINE_B", Value(4.9));
    EXPECT_EQ(q->getDefinesHash(), expected);

    // A changed value has to renew the hash. A stale one would make a program lookup return the
    // program built for the old value.
    p->define("ENGINE_B", Value(5));
    EXPECT_NE(p->getDefinesHash(), expected);
}

TEST_F(PassTest, ExtractDefinesRunsFromTheRootDown) {
    Pass* root = pass();
    Pass* child = pass("prog", root);
    root->define("A", Value(true));
    child->define("B", Value(2));
    // The seed starts at 7 and not 0 to show that the hashes are mixed into what the caller passes
    // in, not written over it.
    uint64_t seed = 7;
    std::vector<const Pass::Defines*> maps;
    child->extractDefines(seed, maps);
    uint64_t expected = 7;
    // Mixing depends on order, so the root must come before the child here just as in the list of
    // maps.
    hash_combine(expected, root->getDefinesHash());
    hash_combine(expected, child->getDefinesHash());
    EXPECT_EQ(seed, expected);
    ASSERT_EQ(maps.size(), 2u);
    // The list holds the addresses of the passes' own maps, not copies, so it is usable only while
    // those passes live. Root first lets a later map override an earlier one.
    EXPECT_EQ(maps[0], &root->getOwnDefines());
    EXPECT_EQ(maps[1], &child->getOwnDefines());
}

TEST_F(PassTest, PropertiesAreOwnOrInherited) {
    Pass* root = pass();
    Pass* child = pass("prog", root);
    const float one = 1.0f, two = 2.0f;
    root->setProperty("u_alpha", TechniqueParameter("u_alpha", Type::FLOAT, &one, 1));
    ASSERT_NE(child->getProperty("u_alpha"), nullptr);
    // An inherited property is the parent's own object, not a copy, and looking it up by name or
    // by hash finds the same one.
    EXPECT_EQ(child->getProperty("u_alpha"), root->getProperty(hashName("u_alpha")));
    child->setProperty(hashName("u_alpha"), TechniqueParameter("u_alpha", Type::FLOAT, &two, 1));
    EXPECT_EQ(*static_cast<const float*>(child->getProperty("u_alpha")->getData()), 2.0f);
    // The child's value hides the parent's and must not change it.
    EXPECT_EQ(*static_cast<const float*>(root->getProperty("u_alpha")->getData()), 1.0f);
    EXPECT_EQ(child->getProperty("u_missing"), nullptr);
}

TEST_F(PassTest, SetTextureCopiesInheritedPropertyAndFollowsTheAlphaAtlasFlag) {
    Pass* root = pass();
    Pass* child = pass("prog", root);
    Texture2D* plain = texture();
    Texture2D* atlas = texture(true);
    root->setProperty("tex", TechniqueParameter("tex", Type::TEXTURE_2D, plain));
    root->setProperty("cube", TechniqueParameter("cube", Type::TEXTURE_CUBE, plain));

    // A plain texture creates no define where the chain has none.
    child->setTexture("tex", plain);
    // An absent define already means no atlas. Adding one set to false would change the hash and
    // ask for another program for no gain.
    EXPECT_EQ(child->getDefine("ENGINE_USE_ALPHA_ATLAS_tex"), nullptr);

    child->setTexture("tex", atlas);
    // Setting a texture on an inherited property first gives the child a property of its own, so
    // the root and its other children keep theirs.
    EXPECT_EQ(child->getOwnProperties().count(hashName("tex")), 1u);
    EXPECT_EQ(child->getProperty("tex")->getValue(), atlas);
    EXPECT_EQ(root->getProperty("tex")->getValue(), plain);
    ASSERT_NE(child->getDefine("ENGINE_USE_ALPHA_ATLAS_tex"), nullptr);
    EXPECT_EQ(*child->getDefine("ENGINE_USE_ALPHA_ATLAS_tex"), Value(true));
    EXPECT_EQ(root->getDefine("ENGINE_USE_ALPHA_ATLAS_tex"), nullptr);

    // Back to a plain texture: the existing define turns off.
    child->setTexture("tex", plain);
    // The define is set to false and not removed, so the child goes on answering for itself.
    EXPECT_EQ(*child->getDefine("ENGINE_USE_ALPHA_ATLAS_tex"), Value(false));

    // A cube property is reported and left alone; no define appears.
    coretest::Capture cap;
    // The capture above has to exist before this call, as the message is compared in full.
    child->setTexture("cube", atlas);
    EXPECT_EQ(cap.out(), "D/renderer (413): Not support Parameter::setValue with type : 31\n");
    EXPECT_EQ(child->getProperty("cube")->getValue(), plain);
    EXPECT_EQ(child->getDefine("ENGINE_USE_ALPHA_ATLAS_cube"), nullptr);

    // Nothing in the chain: no effect.
    child->setTexture("nothing", atlas);
    EXPECT_EQ(child->getProperty("nothing"), nullptr);
}

TEST_F(PassTest, CopyAnswersEveryQueryAsTheSource) {
    Pass* root = pass("base");
    Pass* source = pass("child", root);
    const float v = 3.0f;
    source->setProperty("u_v", TechniqueParameter("u_v", Type::FLOAT, &v, 1));
    source->define("X", Value(3));
    source->setStage("opaque");
    source->setDepth(true, true, 515);
    auto* copy = new Pass();
    owned.push_back(copy);
    copy->copy(*source);
    EXPECT_EQ(copy->getProgramName(), "child");
    EXPECT_EQ(copy->getProgramNameHash(), hashName("child"));
    // The parent is shared, not cloned, so later changes to the root reach both the source and the
    // copy.
    EXPECT_EQ(copy->getParent(), root);
    EXPECT_EQ(copy->getStage(), "opaque");
    EXPECT_EQ(copy->getDefinesHash(), source->getDefinesHash());
    for (size_t i = 0; i < Pass::STATE_COUNT; ++i) EXPECT_EQ(copy->getState(i), source->getState(i)) << i;
    ASSERT_NE(copy->getProperty("u_v"), nullptr);
    // A different address with the same value shows that the copy owns its properties, so changing
    // one pass leaves the other alone.
    EXPECT_NE(copy->getProperty("u_v"), source->getProperty("u_v"));
    EXPECT_EQ(*static_cast<const float*>(copy->getProperty("u_v")->getData()), 3.0f);

    // Copying itself keeps everything.
    copy->copy(*copy);
    // A copy that emptied its maps before reading the source would lose its defines and properties
    // here, since source and target are one object.
    EXPECT_EQ(copy->getDefinesHash(), source->getDefinesHash());
    EXPECT_NE(copy->getProperty("u_v"), nullptr);
}

TEST_F(PassTest, ChildKeepsItsParentAlive) {
    auto* root = new Pass("root");
    auto* child = new Pass("child", root);
    // One reference is the creator's and one is held by the child.
    EXPECT_EQ(root->getReferenceCount(), 2u);
    root->setCullMode(1028);
    root->release();
    // The creator's reference is gone by now, so this lookup walks into a parent that only the
    // child keeps alive.
    EXPECT_EQ(child->getState(Pass::CULL_MODE), 1028);
    child->release();
}

} // namespace
