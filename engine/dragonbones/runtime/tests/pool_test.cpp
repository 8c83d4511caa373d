// The object pool: borrowing and returning, per-class maximums, clearing,
// the recycle-or-destroy callback and the live-object list.
#include "engine/dragonbones/runtime/core/BaseObject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using dragonBones::BaseObject;
using ::testing::ElementsAre;

namespace {

// Runs the static object pool through two small pooled classes, so that an effect on one class can
// be told from an effect on the other. The fixture empties both pools and installs a callback that
// turns each recycle or delete into a short string. The tests then borrow, return, limit and
// clear, and compare those strings with the pool counts and the live list. All of this state
// belongs to the process and not to a test, so each test starts from cleared pools and puts the
// maximums back.
int clears = 0;

class Probe : public BaseObject {
    BIND_CLASS_TYPE(Probe)

public:
    int value = 0;

protected:
    void _onClear() override {
        // The value 7 set in the first test has to read 0 after the return, which is how that test
        // sees that the hook ran.
        value = 0;
        ++clears;
    }
};

class Other : public BaseObject {
    BIND_CLASS_TYPE(Other)

public:
protected:
    void _onClear() override {}
};

// Records every callback as "R" (recycled) or "D" (destroyed) plus the
// class, and restores the pool's settings when done.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared before the callback is installed, so whatever an earlier test left pooled is
        // deleted without adding a "D" to events.
        BaseObject::clearPool(Probe::getTypeIndex());
        BaseObject::clearPool(Other::getTypeIndex());
        BaseObject::setObjectRecycleOrDestroyCallback([this](BaseObject* object, int reason) {
            const char* kind = object->getClassTypeIndex() == Probe::getTypeIndex() ? "probe" : "other";
            events.push_back(std::string(reason == BaseObject::Recycle ? "R " : "D ") + kind);
        });
    }
    void TearDown() override {
        // The callback captures this fixture, so it is removed first: the clearing below records
        // nothing, and no later delete can reach a fixture that is gone.
        BaseObject::setObjectRecycleOrDestroyCallback(nullptr);
        // Type 0 stands for every class, so this also replaces a maximum that a test set for Probe
        // alone.
        BaseObject::setMaxCount(0, 3000);
        BaseObject::clearPool(Probe::getTypeIndex());
        BaseObject::clearPool(Other::getTypeIndex());
    }
    std::vector<std::string> events;
};

// Compares addresses and never follows the pointer, so it may be asked about an object that has
// already been deleted.
bool listed(const BaseObject* object) {
    const auto all = BaseObject::getAllObjects();
    return std::find(all.begin(), all.end(), object) != all.end();
}

} // namespace

TEST_F(PoolTest, ReturnedObjectsAreClearedAndLentAgain) {
    Probe* first = BaseObject::borrowObject<Probe>();
    // Copied now because first and second turn out to be the same object; comparing its field with
    // itself later would prove nothing.
    const std::size_t hash = first->hashCode;
    first->value = 7;
    EXPECT_FALSE(first->isInPool());
    first->returnToPool();
    EXPECT_TRUE(first->isInPool());
    EXPECT_EQ(first->value, 0);
    EXPECT_EQ(BaseObject::getPoolCount(Probe::getTypeIndex()), 1u);

    // Returning it again changes nothing.
    first->returnToPool();
    EXPECT_EQ(BaseObject::getPoolCount(Probe::getTypeIndex()), 1u);

    Probe* second = BaseObject::borrowObject<Probe>();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->hashCode, hash); // a reused object keeps its number
    EXPECT_FALSE(second->isInPool());
    Probe* fresh = BaseObject::borrowObject<Probe>();
    EXPECT_GT(fresh->hashCode, hash);
    second->returnToPool();
    fresh->returnToPool();
    // One entry each for first, second and fresh; the repeated return added none.
    EXPECT_THAT(events, ElementsAre("R probe", "R probe", "R probe"));
}

TEST_F(PoolTest, MaximumsTrimAndFullPoolsDelete) {
    struct Row {
        const char* name;
        std::size_t classType; // 0: every class
        unsigned maximum;
        // Probes expected to stay pooled once the maximum is set. The second half of the loop
        // borrows one more than this.
        std::size_t probesLeft;
        std::size_t othersLeft;
        // Written in sorted order, because the loop sorts what it recorded before comparing.
        std::vector<std::string> events;
    };
    // Each row starts with three pooled objects of each class. A Probe maximum of 2 deletes one
    // probe; a maximum of 1 for every class deletes two of each.
    const std::vector<Row> rows = {
        {"the class's own maximum", Probe::getTypeIndex(), 2, 2, 3, {"D probe"}},
        {"every class", 0, 1, 1, 1, {"D other", "D other", "D probe", "D probe"}},
        {"zero keeps nothing", Probe::getTypeIndex(), 0, 0, 3, {"D probe", "D probe", "D probe"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the previous row's maximum would still hold: after the row with 1, only one
        // of three returned objects would stay.
        BaseObject::setMaxCount(0, 3000);
        std::vector<BaseObject*> objects;
        // All six are borrowed before the first is returned; otherwise one object would be lent
        // again and again and the pool would never hold three.
        for (int i = 0; i < 3; ++i) objects.push_back(BaseObject::borrowObject<Probe>());
        for (int i = 0; i < 3; ++i) objects.push_back(BaseObject::borrowObject<Other>());
        for (BaseObject* object : objects) object->returnToPool();
        // Drops the "R" entries of the six returns, leaving only what setMaxCount deletes.
        events.clear();
        BaseObject::setMaxCount(row.classType, row.maximum);
        EXPECT_EQ(BaseObject::getPoolCount(Probe::getTypeIndex()), row.probesLeft);
        EXPECT_EQ(BaseObject::getPoolCount(Other::getTypeIndex()), row.othersLeft);
        std::sort(events.begin(), events.end()); // pools are visited in no fixed order
        EXPECT_EQ(events, row.events);

        // Each pool is full now: of two coming back, the second is deleted, and the callback says so.
        events.clear();
        std::vector<Probe*> borrowed;
        // Empties the pool and makes one more object. With probesLeft 2, three come back, two fill
        // the pool and the third is deleted; with 0, the only one is deleted.
        for (std::size_t i = 0; i <= row.probesLeft; ++i) borrowed.push_back(BaseObject::borrowObject<Probe>());
        for (Probe* probe : borrowed) probe->returnToPool();
        ASSERT_EQ(events.size(), borrowed.size());
        EXPECT_EQ(events.back(), "D probe");
        EXPECT_EQ(BaseObject::getPoolCount(Probe::getTypeIndex()), row.probesLeft);
        // Clears both classes, so that this row's leftover Others don't add to the next row's
        // counts.
        BaseObject::clearPool(0);
    }
}

TEST_F(PoolTest, EveryClassAfterAnExplicitMaximumTakesTheNewDefault) {
    // If this explicit 1 outlived the call below, only one of the three probes would be pooled
    // instead of two.
    BaseObject::setMaxCount(Probe::getTypeIndex(), 1);
    BaseObject::setMaxCount(0, 2);
    std::vector<Probe*> probes;
    for (int i = 0; i < 3; ++i) probes.push_back(BaseObject::borrowObject<Probe>());
    for (Probe* probe : probes) probe->returnToPool();
    EXPECT_EQ(BaseObject::getPoolCount(Probe::getTypeIndex()), 2u);
}

TEST_F(PoolTest, ClearingAClassDeletesOnlyItsPooledObjects) {
    Probe* probe = BaseObject::borrowObject<Probe>();
    Other* other = BaseObject::borrowObject<Other>();
    // Borrowed before probe goes back, or the pool would hand out that same object again.
    Probe* kept = BaseObject::borrowObject<Probe>();
    probe->returnToPool();
    other->returnToPool();
    events.clear();

    BaseObject::clearPool(Probe::getTypeIndex());
    EXPECT_THAT(events, ElementsAre("D probe"));
    EXPECT_EQ(BaseObject::getPoolCount(Other::getTypeIndex()), 1u);
    EXPECT_TRUE(listed(kept)); // a borrowed object is untouched

    events.clear();
    BaseObject::clearPool(0);
    EXPECT_THAT(events, ElementsAre("D other"));
    EXPECT_EQ(BaseObject::getPoolCount(Other::getTypeIndex()), 0u);
    kept->returnToPool();
}

TEST_F(PoolTest, TheLiveListHoldsEveryObjectUntilItIsDeleted) {
    // Objects made elsewhere in the process may be alive, so the counts are checked relative to
    // this one.
    const std::size_t before = BaseObject::getAllObjectsCount();
    Probe* a = BaseObject::borrowObject<Probe>();
    Probe* b = BaseObject::borrowObject<Probe>();
    EXPECT_EQ(BaseObject::getAllObjectsCount(), before + 2);
    const auto all = BaseObject::getAllObjects();
    ASSERT_GE(all.size(), 2u);
    // SetUp emptied the Probe pool, so a and b are both new and sit at the end of the list.
    EXPECT_EQ(all[all.size() - 2], a); // oldest first
    EXPECT_EQ(all.back(), b);

    a->returnToPool();
    EXPECT_TRUE(listed(a)); // pooled objects are still alive
    BaseObject::clearPool(Probe::getTypeIndex());
    EXPECT_FALSE(listed(a));
    EXPECT_EQ(BaseObject::getAllObjectsCount(), before + 1);
    b->returnToPool();
}

TEST_F(PoolTest, ForgettingTheListDeletesNothing) {
    // Run apart from the other objects of the process: remember them, forget
    // them, and list them nowhere afterwards either (they are still alive).
    Probe* probe = BaseObject::borrowObject<Probe>();
    BaseObject::forgetAllObjects();
    EXPECT_EQ(BaseObject::getAllObjectsCount(), 0u);
    EXPECT_EQ(probe->value, 0); // still a live object
    Probe* later = BaseObject::borrowObject<Probe>();
    EXPECT_THAT(BaseObject::getAllObjects(), ElementsAre(later));
    probe->returnToPool();
    later->returnToPool();
    BaseObject::clearPool(Probe::getTypeIndex()); // deleting a forgotten object is fine
    EXPECT_EQ(BaseObject::getAllObjectsCount(), 0u);
}
