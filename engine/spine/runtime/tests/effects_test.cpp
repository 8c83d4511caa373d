// Vertex effects and interpolations as a renderer runs them, and skeleton
// bounds' hit tests on a box and a concave polygon in a posed skeleton.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cmath>
#include <memory>

using namespace spine;
using spinetest::SpineTest;

namespace {

using EffectsTest = SpineTest;

TEST_F(EffectsTest, InterpolationsEaseFromZeroToOne) {
    PowInterpolation pow2(2), pow3(3);
    PowOutInterpolation out2(2), out3(3);
    struct Case {
        Interpolation* curve;
        float a, expected;
    } cases[] = {
        {&pow2, 0, 0},          {&pow2, 1, 1},           {&pow2, 0.5f, 0.5f},     {&pow2, 0.25f, 0.125f},
        {&pow2, 0.75f, 0.875f}, {&pow3, 0.25f, 0.0625f}, {&pow3, 0.75f, 0.9375f}, {&pow3, 1, 1},
        {&out2, 0, 0},          {&out2, 1, 1},           {&out2, 0.5f, 0.75f},    {&out3, 0.5f, 0.875f},
        {&out3, 0, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->apply(c.a), c.expected, 1e-6f) << c.a;
    EXPECT_NEAR(out2.interpolate(10, 20, 0.5f), 17.5f, 1e-5f);
}

class EffectSkeleton {
public:
    EffectSkeleton() {
        _data.getBones().add(new BoneData(0, "root"));
        _skeleton.reset(new Skeleton(&_data));
        _skeleton->setX(100);
        _skeleton->setY(50);
    }
    Skeleton& skeleton() { return *_skeleton; }

private:
    SkeletonData _data;
    std::unique_ptr<Skeleton> _skeleton;
};

// The swirl turns around its centre, which is relative to the skeleton's
// position: the whole angle at the centre, nothing at or past the radius.
TEST_F(EffectsTest, SwirlTurnsWithinItsRadiusOnly) {
    EffectSkeleton owner;
    PowOutInterpolation interpolation(2);
    SwirlVertexEffect swirl(20, interpolation);
    swirl.setCenterX(10);
    swirl.setAngle(90);
    swirl.begin(owner.skeleton());
    Color light, dark;
    float u = 0.25f, v = 0.75f;
    // Centre (110, 50) stays; a point past the radius and one on it stay.
    struct Still {
        float x, y;
    } still[] = {{110, 50}, {140, 50}, {110, 75}, {130, 50}, {-1e30f, 0}};
    for (const Still& p : still) {
        float x = p.x, y = p.y;
        swirl.transform(x, y, u, v, light, dark);
        EXPECT_EQ(x, p.x);
        EXPECT_EQ(y, p.y);
    }
    // Near the centre the point turns by about the angle, counter-clockwise,
    // keeping its distance; u/v and colours are not touched.
    float x = 110.1f, y = 50;
    swirl.transform(x, y, u, v, light, dark);
    EXPECT_NEAR(x, 110, 1e-3f);
    EXPECT_NEAR(y, 50.1f, 1e-3f);
    EXPECT_EQ(u, 0.25f);
    EXPECT_EQ(v, 0.75f);
    // Half way out, the power-out curve gives three quarters of the angle.
    x = 120;
    y = 50;
    swirl.transform(x, y, u, v, light, dark);
    float turned = std::atan2(y - 50, x - 110) * 180 / 3.14159265f;
    EXPECT_NEAR(turned, 67.5f, 1e-2f);
    EXPECT_NEAR(std::hypot(x - 110, y - 50), 10, 1e-4f);
    swirl.end();
}

// Seeded jitter repeats itself, stays within its bounds on each axis and
// does move vertices.
TEST_F(EffectsTest, SeededJitterRepeatsWithinItsBounds) {
    EffectSkeleton owner;
    JitterVertexEffect first(3, 0.5f), second(3, 0.5f);
    first.setSeed(42);
    second.setSeed(42);
    first.begin(owner.skeleton());
    second.begin(owner.skeleton());
    Color light, dark;
    float u = 0, v = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 1000; ++i) {
        float x1 = 5, y1 = -5, x2 = 5, y2 = -5;
        first.transform(x1, y1, u, v, light, dark);
        second.transform(x2, y2, u, v, light, dark);
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(y1, y2);
        ASSERT_LE(std::fabs(x1 - 5), 3.0f);
        ASSERT_LE(std::fabs(y1 + 5), 0.5f);
        maxX = std::max(maxX, std::fabs(x1 - 5));
        maxY = std::max(maxY, std::fabs(y1 + 5));
    }
    // Spread over the range, not stuck near zero.
    EXPECT_GT(maxX, 2.5f);
    EXPECT_GT(maxY, 0.4f);
    JitterVertexEffect other(3, 0.5f);
    other.setSeed(43);
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    first.setSeed(42);
    first.transform(x1, y1, u, v, light, dark);
    other.transform(x2, y2, u, v, light, dark);
    EXPECT_NE(x1, x2);
    first.end();
    second.end();
}

// Two bounding boxes on bones placed in the world: a 10x10 box, and an L
// (concave) whose inner corner is at (4, 4) in its bone's space.
class BoundsTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        auto* root = new BoneData(0, "root");
        auto* boxBone = new BoneData(1, "boxBone", root);
        boxBone->setX(20);
        auto* lBone = new BoneData(2, "lBone", root);
        lBone->setY(30);
        data.reset(new SkeletonData());
        data->getBones().add(root);
        data->getBones().add(boxBone);
        data->getBones().add(lBone);
        data->getSlots().add(new SlotData(0, "box", *boxBone));
        data->getSlots().add(new SlotData(1, "l", *lBone));
        data->getSlots().add(new SlotData(2, "none", *root));
        skeleton.reset(new Skeleton(data.get()));
        skeleton->setX(100);
        box = attach(0, {0, 0, 10, 0, 10, 10, 0, 10});
        l = attach(1, {0, 0, 10, 0, 10, 4, 4, 4, 4, 10, 0, 10});
        skeleton->updateWorldTransform();
        bounds.reset(new SkeletonBounds());
        bounds->update(*skeleton, true);
    }
    void TearDown() override {
        bounds.reset();
        skeleton.reset();
        data.reset();
        SpineTest::TearDown();
    }
    BoundingBoxAttachment* attach(size_t slot, std::initializer_list<float> vertices) {
        auto* attachment = new BoundingBoxAttachment("bb");
        for (float v : vertices) attachment->getVertices().add(v);
        attachment->setWorldVerticesLength(vertices.size());
        skeleton->getSlots()[slot]->setAttachment(attachment);
        return attachment;
    }

    std::unique_ptr<SkeletonData> data;
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<SkeletonBounds> bounds;
    BoundingBoxAttachment* box = nullptr;
    BoundingBoxAttachment* l = nullptr;
};

TEST_F(BoundsTest, PolygonsAndTheirBoxFollowThePose) {
    ASSERT_EQ(bounds->getBoundingBoxes().size(), 2u);
    EXPECT_EQ(bounds->getBoundingBoxes()[0], box);
    EXPECT_EQ(bounds->getPolygon(l), bounds->getPolygons()[1]);
    EXPECT_EQ(bounds->getPolygon(nullptr), nullptr);
    // cos(90°) is not quite 0 in float: world x carries a little of each y.
    EXPECT_NEAR(bounds->getMinX(), 100, 1e-4);
    EXPECT_NEAR(bounds->getMinY(), 0, 1e-4);
    EXPECT_NEAR(bounds->getMaxX(), 130, 1e-4);
    EXPECT_NEAR(bounds->getMaxY(), 40, 1e-4);
    EXPECT_NEAR(bounds->getWidth(), 30, 1e-4);
    EXPECT_TRUE(bounds->aabbcontainsPoint(130, 40));
    EXPECT_FALSE(bounds->aabbcontainsPoint(130.5f, 20));

    // Moved and with one box gone: polygons are taken again.
    skeleton->setX(0);
    skeleton->getSlots()[0]->setAttachment(nullptr);
    skeleton->updateWorldTransform();
    bounds->update(*skeleton, true);
    ASSERT_EQ(bounds->getBoundingBoxes().size(), 1u);
    EXPECT_EQ(bounds->getBoundingBoxes()[0], l);
    EXPECT_NEAR(bounds->getMinX(), 0, 1e-4);
    EXPECT_NEAR(bounds->getMaxX(), 10, 1e-4);
    EXPECT_NEAR(bounds->getMinY(), 30, 1e-4);
    skeleton->getSlots()[1]->setAttachment(nullptr);
    bounds->update(*skeleton, true);
    EXPECT_EQ(bounds->getPolygons().size(), 0u);
    EXPECT_NEAR(bounds->getMaxX(), 0, 1e-4);
    EXPECT_EQ(bounds->containsPoint(1, 1), nullptr);
}

TEST_F(BoundsTest, ContainmentFollowsTheConcaveOutline) {
    // The L lies at (100, 30) in the world.
    struct Case {
        float x, y;
        const char* hit; // "box", "l" or nothing
    } cases[] = {
        {125, 5, "box"},    {119, 5, nullptr},  {102, 32, "l"},    {108, 32, "l"},    {102, 38, "l"},
        {108, 38, nullptr}, {105, 35, nullptr}, {103.9f, 35, "l"}, {100, 0, nullptr}, {150, 50, nullptr},
    };
    for (const Case& c : cases) {
        BoundingBoxAttachment* expected = c.hit == nullptr ? nullptr : std::string(c.hit) == "box" ? box : l;
        EXPECT_EQ(bounds->containsPoint(c.x, c.y), expected) << c.x << ", " << c.y;
    }
    EXPECT_FALSE(bounds->containsPoint(nullptr, 0, 0));
}

TEST_F(BoundsTest, SegmentsMeetEdgesAndTheBox) {
    struct Case {
        float x1, y1, x2, y2;
        const char* hit;
        bool aabb;
    } cases[] = {
        // Across the box's left edge; across the L's arm; through the L's notch only.
        {115, 5, 125, 5, "box", true},
        {101, 29, 101, 31, "l", true},
        {106, 36, 109, 39, nullptr, true},
        // Wholly inside a polygon crosses no edge.
        {121, 1, 129, 9, nullptr, true},
        // From the notch into the L's arm.
        {106, 36, 106, 32, "l", true},
        // Beside everything.
        {90, -5, 90, 45, nullptr, false},
        {95, 45, 140, 45, nullptr, false},
        // In through the box's bottom edge and out through its right, both ends outside.
        {115, -5, 135, 12, "box", true},
    };
    for (const Case& c : cases) {
        BoundingBoxAttachment* expected = c.hit == nullptr ? nullptr : std::string(c.hit) == "box" ? box : l;
        EXPECT_EQ(bounds->intersectsSegment(c.x1, c.y1, c.x2, c.y2), expected)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(bounds->aabbintersectsSegment(c.x1, c.y1, c.x2, c.y2), c.aabb)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    // Collinear with an edge and overlapping it counts; beyond it does not.
    Polygon* boxPolygon = bounds->getPolygon(box);
    EXPECT_TRUE(bounds->intersectsSegment(boxPolygon, 125, 0, 135, 0));
    EXPECT_FALSE(bounds->intersectsSegment(boxPolygon, 131, 0, 135, 0));
    EXPECT_FALSE(bounds->intersectsSegment(nullptr, 0, 0, 1, 1));

    SkeletonBounds other;
    EXPECT_TRUE(bounds->aabbIntersectsSkeleton(*bounds));
    skeleton->setX(1000);
    skeleton->updateWorldTransform();
    other.update(*skeleton, true);
    EXPECT_FALSE(bounds->aabbIntersectsSkeleton(other));
}

} // namespace
