#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Ref.h"
#include "engine/foundation/RefVector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Writes its name to a shared journal when destroyed.
class Tracked : public engine::Ref {
public:
    Tracked(std::vector<std::string>* journal, std::string name) : _journal(journal), _name(std::move(name)) {}
    ~Tracked() override {
        _journal->push_back(_name);
        if (onDestroy) {
            onDestroy();
        }
    }
    std::function<void()> onDestroy;

private:
    std::vector<std::string>* _journal;
    std::string _name;
};

engine::AutoreleasePool* pool() { return engine::AutoreleasePoolStack::getInstance()->getCurrentPool(); }

TEST(Ref, CountsAndDestroysAtZero) {
    std::vector<std::string> journal;
    auto* obj = new Tracked(&journal, "a");
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    obj->retain();
    EXPECT_EQ(obj->getReferenceCount(), 2u);
    obj->release();
    EXPECT_EQ(obj->getReferenceCount(), 1u);
    EXPECT_TRUE(journal.empty());
    obj->release();
    EXPECT_EQ(journal, std::vector<std::string>{"a"});
}

TEST(AutoreleasePool, FirstPoolExistsWithoutBeingCreated) {
    auto* stack = engine::AutoreleasePoolStack::getInstance();
    ASSERT_NE(stack, nullptr);
    ASSERT_NE(stack->getCurrentPool(), nullptr);
    EXPECT_EQ(stack->getCurrentPool()->getName(), "autorelease pool");
    EXPECT_EQ(engine::AutoreleasePoolStack::getInstance(), stack);
}

TEST(AutoreleasePool, DrainReleasesOncePerAutoreleaseInOrder) {
    std::vector<std::string> journal;
    auto* once = new Tracked(&journal, "once");
    auto* kept = new Tracked(&journal, "kept");
    auto* twice = new Tracked(&journal, "twice");
    auto* first = new Tracked(&journal, "first");
    auto* second = new Tracked(&journal, "second");

    EXPECT_EQ(once->autorelease(), once);
    EXPECT_EQ(once->getReferenceCount(), 1u);
    kept->autorelease();
    kept->retain();
    twice->retain();
    twice->autorelease();
    twice->autorelease();
    first->autorelease();
    second->autorelease();

    pool()->clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"once", "twice", "first", "second"}));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();

    journal.clear();
    pool()->clear(); // empty pool: nothing happens
    EXPECT_TRUE(journal.empty());
}

TEST(AutoreleasePool, AutoreleaseDuringDrainWaitsForNextDrain) {
    std::vector<std::string> journal;
    auto* late = new Tracked(&journal, "late");
    auto* trigger = new Tracked(&journal, "trigger");
    trigger->onDestroy = [late]() { late->autorelease(); };
    trigger->autorelease();

    pool()->clear();
    EXPECT_EQ(journal, std::vector<std::string>{"trigger"});
    EXPECT_EQ(late->getReferenceCount(), 1u);

    pool()->clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"trigger", "late"}));
}

} // namespace

TEST(RefVector, HoldsOneReferencePerEntry) {
    std::vector<std::string> journal;
    auto* a = new Tracked(&journal, "a");
    auto* b = new Tracked(&journal, "b");
    {
        engine::RefVector<Tracked> list;
        list.pushBack(a);
        list.pushBack(b);
        list.pushBack(a);
        list.pushBack(nullptr);
        EXPECT_EQ(list.size(), 3u);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        {
            engine::RefVector<Tracked> copy = list;
            EXPECT_EQ(a->getReferenceCount(), 5u);
            EXPECT_EQ(b->getReferenceCount(), 3u);
            copy = copy; // self-assignment keeps every reference
            EXPECT_EQ(a->getReferenceCount(), 5u);
            engine::RefVector<Tracked> moved = std::move(copy);
            EXPECT_TRUE(copy.empty());
            EXPECT_EQ(a->getReferenceCount(), 5u);
        }
        EXPECT_EQ(a->getReferenceCount(), 3u);
        list.eraseObject(a); // the first occurrence only
        EXPECT_EQ(list.indexOf(a), 1u);
        EXPECT_EQ(a->getReferenceCount(), 2u);
        list.replace(1, b);
        EXPECT_EQ(a->getReferenceCount(), 1u);
        EXPECT_EQ(b->getReferenceCount(), 3u);
    }
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));
}

TEST(RefVector, AssignmentBetweenListsSharingElementsKeepsThemAlive) {
    std::vector<std::string> journal;
    auto* a = new Tracked(&journal, "a");
    engine::RefVector<Tracked> one;
    engine::RefVector<Tracked> two;
    one.pushBack(a);
    two.pushBack(a);
    a->release(); // the lists own it now
    one = two;
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(a->getReferenceCount(), 2u);
    one.clear();
    two.popBack();
    EXPECT_EQ(journal, (std::vector<std::string>{"a"}));
}

namespace {
// A tree node keeps a list of its own kind, declared before the class is complete.
struct TreeNode : engine::Ref {
    engine::RefVector<TreeNode> children;
};
} // namespace

TEST(RefVector, AClassCanHoldAListOfItsOwnKind) {
    auto* root = new TreeNode();
    auto* child = new TreeNode();
    root->children.pushBack(child);
    child->release();
    EXPECT_EQ(child->getReferenceCount(), 1u);
    root->release();
}
