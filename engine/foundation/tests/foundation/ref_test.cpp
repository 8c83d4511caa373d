#include "engine/foundation/AutoreleasePool.h"
#include "engine/foundation/Ref.h"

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
