// Effect assets, their per-object variants and the per-pass operations.
#include "CoreTestSupport.h"

#include "engine/renderer/core/Effect.h"
#include "engine/renderer/core/EffectVariant.h"

#include <functional>
#include <string>

using namespace engine;
using namespace engine::renderer;
using coretest::Capture;
using coretest::CoreTest;
using Type = TechniqueParameter::Type;

namespace {

// Builds effects from pass counts: effect({2, 1}) has a first technique with passes p0 and p1 and
// a second with p0 alone.
class EffectTest : public CoreTest {
protected:
    // A technique of `passes` root passes named "p0", "p1", ...
    static Technique* technique(int passes) {
        RefVector<Pass> list;
        for (int i = 0; i < passes; ++i) {
            auto* p = new Pass("p" + std::to_string(i));
            list.pushBack(p);
            // The list holds its own reference, so dropping the creator's leaves the list as the
            // owner.
            p->release();
        }
        auto* t = new Technique("t", list);
        // The autorelease pool holds the creator's reference until it is cleared, so a caller that
        // wants to keep the technique must take its own, as a RefVector does.
        t->autorelease();
        return t;
    }
    Effect* effect(std::initializer_list<int> techniques) {
        RefVector<Technique> list;
        for (int n : techniques) list.pushBack(technique(n));
        auto* e = new Effect();
        e->init(list);
        owned.push_back(e);
        return e;
    }
};

// Index 2 is the first one past the two passes. Each accessor must log its exact message, getters
// must return null, and the final loop proves that no setter touched a pass.
TEST_F(EffectTest, BadPassIndexesAreReportedAndChangeNothing) {
    Effect* e = effect({2});
    const TechniqueParameter param("u", Type::FLOAT);
    Texture2D* tex = texture();
    const struct {
        const char* message;
        std::function<void()> call;
    } cases[] = {
        {"D/renderer (43): EffectBase::getDefine error passIdx [2]", [&] { EXPECT_EQ(e->getDefine("X", 2), nullptr); }},
        {"D/renderer (66): EffectBase::define error passIdx [2]", [&] { e->define("X", Value(1), 2); }},
        {"D/renderer (86): EffectBase::getProperty error passIdx [2]",
         [&] { EXPECT_EQ(e->getProperty("u", 2), nullptr); }},
        {"D/renderer (109): EffectBase::setProperty error passIdx [2]", [&] { e->setProperty("u", param, 2); }},
        {"D/renderer (129): EffectBase::setProperty error passIdx [2]", [&] { e->setProperty("u", tex, 2); }},
        {"D/renderer (149): EffectBase::setCullMode error passIdx [2]", [&] { e->setCullMode(1028, 2); }},
        {"D/renderer (167): EffectBase::setBlend error passIdx [2]",
         [&] { e->setBlend(true, 1, 1, 1, 1, 1, 1, 1, 2); }},
        {"D/renderer (185): EffectBase::setStencilTest error passIdx [2]", [&] { e->setStencilTest(false, 2); }},
        {"D/renderer (203): EffectBase::setStencil error passIdx [2]",
         [&] { e->setStencil(519, 0, 255, 7680, 7680, 7680, 255, 2); }},
        {"D/renderer (222): EffectBase::setDepth error passIdx [2]", [&] { e->setDepth(true, true, 515, 2); }},
    };
    for (const auto& c : cases) {
        // A capture per row, so the output compared is that of this one call.
        Capture cap;
        c.call();
        EXPECT_EQ(cap.out(), std::string(c.message) + "\n");
    }
    Capture cap;
    // Negative indexes are refused too: leaving the index out addresses all passes, but -2 does
    // not.
    e->setCullMode(1028, -2);
    EXPECT_EQ(cap.out(), "D/renderer (149): EffectBase::setCullMode error passIdx [-2]\n");
    for (Pass* p : e->getPasses()) {
        // Own values are checked, since getState would answer with a default even for an untouched
        // word.
        for (size_t i = 0; i < Pass::STATE_COUNT; ++i) EXPECT_EQ(p->getOwnState(i), Pass::UNSET);
        EXPECT_TRUE(p->getOwnDefines().empty());
        EXPECT_TRUE(p->getOwnProperties().empty());
    }
}

TEST_F(EffectTest, PassIndexSelectsOnePassOrAll) {
    Effect* e = effect({2});
    Pass* p0 = e->getPasses()[0];
    Pass* p1 = e->getPasses()[1];
    e->setCullMode(1028, 1);
    // Pass 0 still resolves to the default 1029, as only index 1 was written.
    EXPECT_EQ(p0->getState(Pass::CULL_MODE), 1029);
    EXPECT_EQ(p1->getState(Pass::CULL_MODE), 1028);
    e->setCullMode(0);
    EXPECT_EQ(p0->getState(Pass::CULL_MODE), 0);

    // Called bare, setBlend switches blending off and writes its defaults to both passes. The
    // colour 0xFFFFFFFF is kept in a signed word, hence the cast before comparing.
    e->setBlend();
    for (Pass* p : {p0, p1}) {
        EXPECT_EQ(p->getState(Pass::BLEND), 0);
        EXPECT_EQ(p->getState(Pass::BLEND_SRC), 1);
        EXPECT_EQ(p->getState(Pass::BLEND_DST), 0);
        EXPECT_EQ(static_cast<uint32_t>(p->getState(Pass::BLEND_COLOR)), 0xFFFFFFFFu);
    }
    e->setStencil(519);
    for (Pass* p : {p0, p1}) {
        // Setting stencil values also switches the test on, and one call writes the same seven
        // values to both faces.
        EXPECT_EQ(p->getState(Pass::STENCIL_TEST), 1);
        // The loop relies on the seven words of a face lying next to each other from its FUNC slot
        // on; reordering the state slots would break it.
        const int32_t face[] = {519, 0, 0xFF, 7680, 7680, 7680, 0xFF};
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(p->getState(Pass::STENCIL_FUNC_FRONT + i), face[i]);
            EXPECT_EQ(p->getState(Pass::STENCIL_FUNC_BACK + i), face[i]);
        }
    }
    e->setStencilTest(false);
    EXPECT_EQ(p1->getState(Pass::STENCIL_TEST), 0);
    // Switching the test off keeps the function, so the settings survive for switching it on
    // again.
    EXPECT_EQ(p1->getState(Pass::STENCIL_FUNC_FRONT), 519);
    e->setDepth(true);
    EXPECT_EQ(p0->getState(Pass::DEPTH_TEST), 1);
    // With only the first argument given, depth writing stays off and the function is 513.
    EXPECT_EQ(p0->getState(Pass::DEPTH_WRITE), 0);
    EXPECT_EQ(p0->getState(Pass::DEPTH_FUNC), 513);

    // Getters over all passes answer with the first pass that resolves.
    p1->define("X", Value(2));
    // Pass 0 has no X yet, so the search moves on to pass 1 and finds 2. Once pass 0 defines X as
    // 1 it wins, while an explicit index 1 still gives 2.
    EXPECT_EQ(*e->getDefine("X"), Value(2));
    p0->define("X", Value(1));
    EXPECT_EQ(*e->getDefine("X"), Value(1));
    EXPECT_EQ(*e->getDefine("X", 1), Value(2));
}

TEST_F(EffectTest, TechniquesSwitchWithinBoundsAndClearLeavesNoPasses) {
    Effect* e = effect({1, 3});
    EXPECT_EQ(e->getPasses().size(), 1u);
    e->switchTechnique(1);
    EXPECT_EQ(e->getPasses().size(), 3u);
    // Both -1 and 2 lie outside the two techniques and are ignored, leaving technique 1 current.
    e->switchTechnique(-1);
    e->switchTechnique(2);
    EXPECT_EQ(e->getCurrentTechnique(), e->getTechniques()[1]);
    // Initialising with its own list keeps it and goes back to the first.
    e->init(e->getTechniques());
    // The argument is the effect's own list, so init must not empty it before reading it.
    EXPECT_EQ(e->getTechniques().size(), 2u);
    EXPECT_EQ(e->getPasses().size(), 1u);

    e->clear();
    // With no current technique, getPasses has to answer with an empty list, which also makes the
    // setter below a silent no-op.
    EXPECT_EQ(e->getCurrentTechnique(), nullptr);
    EXPECT_TRUE(e->getPasses().empty());
    e->setCullMode(1028); // nothing to change, nothing to report
    auto* fresh = new Effect();
    owned.push_back(fresh);
    EXPECT_TRUE(fresh->getPasses().empty());
    // The cast calls getPasses on a const Effect, which must cope with a missing technique as
    // well.
    EXPECT_TRUE(static_cast<const Effect*>(fresh)->getPasses().empty());
}

TEST_F(EffectTest, EffectCopyDuplicatesEveryPassAndSelfCopyAppendsOnce) {
    Effect* source = effect({2, 1});
    auto* copy = new Effect();
    owned.push_back(copy);
    copy->copy(*source);
    ASSERT_EQ(copy->getTechniques().size(), 2u);
    EXPECT_EQ(copy->getCurrentTechnique(), copy->getTechniques()[0]);
    for (size_t t = 0; t < 2; ++t) {
        const auto& mine = copy->getTechniques()[t]->getPasses();
        const auto& theirs = source->getTechniques()[t]->getPasses();
        ASSERT_EQ(mine.size(), theirs.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            // Different pass objects with equal program names: the copy is deep, so changing one
            // effect's passes leaves the other's alone.
            EXPECT_NE(mine[i], theirs[i]);
            EXPECT_EQ(mine[i]->getProgramName(), theirs[i]->getProgramName());
        }
    }
    source->copy(*source);
    // Copying appends without clearing first, so two techniques become four. The loop must stop at
    // the original count, or it would keep copying what it has just added.
    EXPECT_EQ(source->getTechniques().size(), 4u);
    EXPECT_NE(source->getTechniques()[2], source->getTechniques()[0]);
}

TEST_F(EffectTest, VariantOverridesWithoutTouchingTheAsset) {
    Effect* e = effect({3});
    auto* v = new EffectVariant(e);
    owned.push_back(v);
    ASSERT_EQ(v->getPasses().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Each variant pass has the asset's pass at the same index as its parent. Overrides stay
        // in the variant and everything else is looked up in the asset.
        EXPECT_EQ(v->getPasses()[i]->getParent(), e->getPasses()[i]);
        EXPECT_EQ(v->getPasses()[i]->getProgramName(), e->getPasses()[i]->getProgramName());
    }
    const float one = 1, two = 2, three = 3;
    v->setProperty("u_a", TechniqueParameter("u_a", Type::FLOAT, &one, 1));
    EXPECT_EQ(e->getProperty("u_a"), nullptr);
    e->setProperty("u_b", TechniqueParameter("u_b", Type::FLOAT, &two, 1));
    // Set on the asset after the variant was made and still seen, so the variant reads through its
    // parent rather than from a snapshot.
    EXPECT_EQ(*static_cast<const float*>(v->getProperty("u_b")->getData()), 2.0f);
    v->setProperty("u_b", TechniqueParameter("u_b", Type::FLOAT, &three, 1), 0);
    // The override of 3 sits on pass 0 only; pass 1 goes on inheriting 2.
    EXPECT_EQ(*static_cast<const float*>(v->getProperty("u_b", 0)->getData()), 3.0f);
    EXPECT_EQ(*static_cast<const float*>(v->getProperty("u_b", 1)->getData()), 2.0f);

    // setEffect discards every override; null leaves nothing.
    v->setEffect(e);
    // Setting the effect it already has must still rebuild the passes, or the override of 3 would
    // survive.
    EXPECT_EQ(*static_cast<const float*>(v->getProperty("u_b", 0)->getData()), 2.0f);
    v->setEffect(nullptr);
    EXPECT_EQ(v->getEffect(), nullptr);
    EXPECT_TRUE(v->getPasses().empty());
}

TEST_F(EffectTest, VariantCopyKeepsItsHashAndSelfCopyIsSafe) {
    Effect* e = effect({2});
    auto* a = new EffectVariant(e);
    owned.push_back(a);
    a->updateHash(12.5);
    a->setCullMode(1028, 1);
    auto* b = new EffectVariant();
    owned.push_back(b);
    b->updateHash(3.0);
    b->copy(*a);
    // The copy takes over effect and overrides but not the hash: b keeps 3.0 instead of a's 12.5.
    EXPECT_EQ(b->getHash(), 3.0);
    EXPECT_EQ(b->getEffect(), e);
    ASSERT_EQ(b->getPasses().size(), 2u);
    EXPECT_NE(b->getPasses()[1], a->getPasses()[1]);
    // The copied pass hangs directly under the asset's pass, not under a's, so later changes to a
    // do not reach b.
    EXPECT_EQ(b->getPasses()[1]->getParent(), e->getPasses()[1]);
    EXPECT_EQ(b->getPasses()[1]->getState(Pass::CULL_MODE), 1028);
    auto* c = new EffectVariant();
    owned.push_back(c);
    c->copy(*a);
    EXPECT_EQ(c->getHash(), 0.0);

    // Copying onto itself must read the old passes before letting them go, or the override on pass
    // 1 would be lost.
    a->copy(*a);
    ASSERT_EQ(a->getPasses().size(), 2u);
    EXPECT_EQ(a->getPasses()[1]->getState(Pass::CULL_MODE), 1028);
    EXPECT_EQ(a->getHash(), 12.5);
}

TEST_F(EffectTest, VariantOutlivesAClearedAsset) {
    auto* e = new Effect();
    {
        RefVector<Technique> list;
        list.pushBack(technique(1));
        e->init(list);
    }
    auto* v = new EffectVariant(e);
    // Set on the asset's pass, so the variant can only report 1028 later by asking its parent.
    e->getPasses()[0]->setCullMode(1028);
    e->clear();
    e->release(); // the variant's reference keeps it
    // The asset object is still reachable but empty, because clear() ran before the test gave up
    // its reference.
    EXPECT_EQ(v->getEffect()->getTechniques().size(), 0u);
    // The cleared asset's pass lives on as the variant's parent.
    EXPECT_EQ(v->getPasses()[0]->getState(Pass::CULL_MODE), 1028);
    v->release();
}

} // namespace
