// The manager's passes over fake producers: registration, removal and
// addition from inside a pass, ordering, and the singleton's life.
#include "MiddlewareTestSupport.h"

#include "engine/middleware/MeshBuffer.h"

namespace {

using engine::middleware::IMiddleware;
using engine::middleware::MiddlewareManager;
using mwtest::FakeProducer;
using Strings = std::vector<std::string>;

// The manager is a member, separate from the singleton that TearDown destroys. The three producers
// share one log, so its order is the call order across them. Members are public because the
// lambdas in the case tables reach them through a ManagerTest&, which protected access would
// refuse from a derived test class.
class ManagerTest : public mwtest::GLTest {
public:
    MiddlewareManager manager;
    Strings log;
    FakeProducer a{"a", &log}, b{"b", &log}, c{"c", &log};

    // Clears the log before running one update and one render, so the returned copy covers that
    // frame alone.
    Strings frame() {
        log.clear();
        manager.update(0.016f);
        manager.render(0.016f);
        return log;
    }
};

TEST_F(ManagerTest, AddingTwiceKeepsOneEntryAndRemovingTheUnknownDoesNothing) {
    manager.addMiddleware(&a);
    manager.addMiddleware(&a);
    manager.addMiddleware(&b);
    manager.removeMiddleware(&c);
    EXPECT_EQ(manager.getUpdateList(), (std::vector<IMiddleware*>{&a, &b}));
    EXPECT_EQ(frame(), (Strings{"ua", "ub", "ra", "rb"}));
    manager.removeMiddleware(&a);
    EXPECT_EQ(frame(), (Strings{"ub", "rb"}));
}

// A producer removed in a pass is skipped for the rest of it and erased after;
// re-added before the end it stays.
TEST_F(ManagerTest, ChangesFromInsideAPassTakeEffectAtItsEnd) {
    struct Case {
        const char* name;
        std::function<void(ManagerTest&)> arrange;
        Strings firstFrame, secondFrame;
    };
    const Case cases[] = {
        {"removed during update",
         [](ManagerTest& t) { t.a.onUpdate = [&t] { t.manager.removeMiddleware(&t.b); }; },
         {"ua", "uc", "ra", "rc"},
         {"ua", "uc", "ra", "rc"}},
        {"removed itself during render",
         [](ManagerTest& t) { t.b.onRender = [&t] { t.manager.removeMiddleware(&t.b); }; },
         {"ua", "ub", "uc", "ra", "rb", "rc"},
         {"ua", "uc", "ra", "rc"}},
        {"removed and re-added during update",
         [](ManagerTest& t) {
             // c comes after a in the list, so its turn is still ahead when it is re-added, and it
             // runs in this same pass.
             t.a.onUpdate = [&t] {
                 t.manager.removeMiddleware(&t.c);
                 t.manager.addMiddleware(&t.c);
             };
         },
         {"ua", "ub", "uc", "ra", "rb", "rc"},
         {"ua", "ub", "uc", "ra", "rb", "rc"}},
        {"removed twice, re-added once",
         [](ManagerTest& t) {
             // One add cancels only one of the two removals: c is skipped in this render and
             // missing from the next frame.
             t.a.onRender = [&t] {
                 t.manager.removeMiddleware(&t.c);
                 t.manager.removeMiddleware(&t.c);
                 t.manager.addMiddleware(&t.c);
             };
         },
         {"ua", "ub", "uc", "ra", "rb"},
         {"ua", "ub", "ra", "rb"}},
    };
    for (const Case& k : cases) {
        // Removing all three before adding them again restores the order a, b, c. After the first
        // case the list is a, c, and adding b alone would give a, c, b. In the first round the
        // removals meet unknown producers and do nothing.
        for (FakeProducer* p : {&a, &b, &c}) {
            p->onUpdate = nullptr;
            p->onRender = nullptr;
            manager.removeMiddleware(p);
        }
        for (FakeProducer* p : {&a, &b, &c}) manager.addMiddleware(p);
        k.arrange(*this);
        EXPECT_EQ(frame(), k.firstFrame) << k.name;
        // With the callbacks gone, the second frame shows what the list itself kept instead of
        // repeating the change.
        a.onUpdate = a.onRender = b.onRender = nullptr;
        EXPECT_EQ(frame(), k.secondFrame) << k.name;
    }
}

TEST_F(ManagerTest, AProducerAddedDuringUpdateWaitsForTheNextPass) {
    manager.addMiddleware(&a);
    a.onUpdate = [this] { manager.addMiddleware(&b); };
    // b misses the update that added it but runs in the render of the same frame, because the next
    // pass is enough.
    EXPECT_EQ(frame(), (Strings{"ua", "ra", "rb"}));
    a.onUpdate = nullptr;
    EXPECT_EQ(frame(), (Strings{"ua", "ub", "ra", "rb"}));
}

TEST_F(ManagerTest, OutOfOrderRenderOrdersAreSortedForTheNextFrame) {
    a.order = 3;
    b.order = 1;
    c.order = 2;
    for (FakeProducer* p : {&a, &b, &c}) manager.addMiddleware(p);
    // Orders 3, 1, 2 change nothing in the first frame, not even its render. From the second frame
    // on both update and render follow b, c, a.
    EXPECT_EQ(frame(), (Strings{"ua", "ub", "uc", "ra", "rb", "rc"}));
    EXPECT_EQ(frame(), (Strings{"ub", "uc", "ua", "rb", "rc", "ra"}));

    // Equal orders never reorder.
    MiddlewareManager same;
    a.order = b.order = c.order = 4;
    // Added as c, a, b so that a sort by name would show. The second render would expose a
    // reordering left behind by the first.
    for (FakeProducer* p : {&c, &a, &b}) same.addMiddleware(p);
    same.render(0);
    same.render(0);
    EXPECT_EQ(same.getUpdateList(), (std::vector<IMiddleware*>{&c, &a, &b}));
}

// Producers write geometry only inside the render pass: the flag says when.
TEST_F(ManagerTest, RenderingIsTrueOnlyWhileRenderSlotsRun) {
    Strings seen;
    // Reads the flag at the moment of the callback, so "r+" means that rendering was on while the
    // producer ran.
    auto note = [this, &seen](const char* pass) {
        seen.push_back(std::string(pass) + (manager.isRendering() ? "+" : "-"));
    };
    a.onUpdate = [&] { note("u"); };
    a.onRender = [&] { note("r"); };
    manager.addMiddleware(&a);
    EXPECT_FALSE(manager.isRendering());
    frame();
    EXPECT_FALSE(manager.isRendering());
    EXPECT_EQ(seen, (Strings{"u-", "r+"}));
}

TEST_F(ManagerTest, ModuleIdsCountThroughEightBits) {
    // The counter is static and may have advanced already, so the test is relative to its first
    // value. The cast wraps the expectation too: from 250, step 6 expects 0. The 257th call gives
    // the first id again.
    const uint8_t first = MiddlewareManager::generateModuleID();
    for (int i = 1; i < 256; ++i) EXPECT_EQ(MiddlewareManager::generateModuleID(), static_cast<uint8_t>(first + i));
    EXPECT_EQ(MiddlewareManager::generateModuleID(), first);
}

TEST_F(ManagerTest, DestroyInstanceLeavesAFreshEmptyManagerForTheNextGetInstance) {
    MiddlewareManager* instance = MiddlewareManager::getInstance();
    EXPECT_EQ(MiddlewareManager::getInstance(), instance);
    EXPECT_EQ(MiddlewareManager::peekInstance(), instance);
    // A producer and a mesh buffer are put in, so that the empty lists checked below can only come
    // from a new manager.
    instance->addMiddleware(&a);
    ASSERT_NE(instance->getMeshBuffer(6), nullptr);
    MiddlewareManager::destroyInstance();
    EXPECT_EQ(MiddlewareManager::peekInstance(), nullptr);
    // A second destroy finds no instance and must do nothing.
    MiddlewareManager::destroyInstance();

    MiddlewareManager* fresh = MiddlewareManager::getInstance();
    EXPECT_TRUE(fresh->getUpdateList().empty());
    EXPECT_EQ(fresh->getMeshBufferCount(), 0u);
}

// A producer's callback may destroy the singleton during a pass: the pass
// ends without another producer call, and the next fetch is a fresh manager.
TEST_F(ManagerTest, DestroyedByAProducerDuringAPass) {
    struct Case {
        const char* name;
        bool duringRender;
        Strings calls;
    };
    // In the first row render is called on the fresh manager, which has no producers, so "ua" is
    // the whole log. In the second, update completes and b's render is skipped.
    const Case cases[] = {
        {"during update", false, {"ua"}},
        {"during render", true, {"ua", "ub", "ra"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        MiddlewareManager* doomed = MiddlewareManager::getInstance();
        doomed->addMiddleware(&a);
        doomed->addMiddleware(&b);
        ASSERT_NE(doomed->getMeshBuffer(5), nullptr);
        MiddlewareManager* fresh = nullptr;
        // Fetching the instance inside the callback creates the new manager while the old one
        // still exists, so comparing their addresses below is meaningful.
        std::function<void()> destroy = [&] {
            MiddlewareManager::destroyInstance();
            fresh = MiddlewareManager::getInstance();
            // The destroyed manager still serves the producer that is running.
            EXPECT_NE(doomed->getMeshBuffer(5), nullptr);
        };
        a.onUpdate = c.duringRender ? nullptr : destroy;
        a.onRender = c.duringRender ? destroy : nullptr;
        // As the render flow does: the instance is fetched for each pass.
        MiddlewareManager::getInstance()->update(0.016f);
        MiddlewareManager::getInstance()->render(0.016f);
        EXPECT_EQ(log, c.calls);
        ASSERT_NE(fresh, nullptr);
        EXPECT_NE(fresh, doomed);
        EXPECT_EQ(MiddlewareManager::peekInstance(), fresh);
        EXPECT_TRUE(fresh->getUpdateList().empty());
        // The callbacks refer to locals of this iteration, so they are cleared before those go out
        // of scope.
        a.onUpdate = nullptr;
        a.onRender = nullptr;
        MiddlewareManager::destroyInstance();
    }
}

} // namespace
