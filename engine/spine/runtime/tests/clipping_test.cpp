// Clipping as a renderer walks the draw order, against the cover the Python
// reference computes (fixtures/clipping.expected: covered area, and u/v at
// sample points, not vertex order); and the polygon split behind it, which
// must end on any input.
#include "engine/spine/runtime/tests/support/SpineTestSupport.h"

#include <cmath>
#include <memory>
#include <random>
#include <sstream>

using namespace spine;
using spinetest::SpineTest;

namespace {

using ClippingTest = SpineTest;

// Places clip polygons and quads in the slots of a one-bone skeleton, walks its draw order through
// SkeletonClipping, and measures what is left against a text table of areas and u/v samples. The
// table test turns each block of lines into a ClipCase, whose walk hands back one Quad per slot
// for the area and u/v helpers. Attachments have to be in their slots before walk runs. The other
// tests give polygons straight to Triangulator, checking its pieces for convexity and area, and
// call the Vector form of clipTriangles by hand.
struct Quad {
    std::vector<float> vertices, uvs;
    std::vector<unsigned short> triangles;
};

// Quad x, y, w, h counter-clockwise from the bottom left, v down.
Quad makeQuad(float x, float y, float w, float h) {
    // The two triangles share the diagonal from bottom left to top right, so for positive w and h
    // each has a signed area of w * h / 2.
    return {{x, y, x + w, y, x + w, y + h, x, y + h}, {0, 1, 1, 1, 1, 0, 0, 0}, {0, 1, 2, 2, 3, 0}};
}

// Half the cross product of two edges, so the sign tells the winding: (0,0), (4,0), (0,3) gives 6,
// and the reverse order -6. Indices count points, hence the * 2 into the x, y pairs.
float triangleArea(const float* v, const unsigned short* t) {
    const float *a = v + t[0] * 2, *b = v + t[1] * 2, *c = v + t[2] * 2;
    return ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
}

// The u/v at (x, y) of the triangles that cover it, or false.
bool uvAt(const std::vector<float>& v, const std::vector<float>& uv, const std::vector<unsigned short>& t, float x,
          float y, float& u, float& w) {
    // The first covering triangle wins. With no triangles the loop does not run, and u and w stay
    // unwritten whenever the result is false.
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float *a = &v[t[i] * 2], *b = &v[t[i + 1] * 2], *c = &v[t[i + 2] * 2];
        // Twice the signed area. Dividing by it turns l1, l2 and l3 into barycentric weights that
        // sum to 1 in either winding.
        float d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
        // A triangle without area would divide by zero below.
        if (d == 0) continue;
        float l1 = ((b[1] - c[1]) * (x - c[0]) + (c[0] - b[0]) * (y - c[1])) / d;
        float l2 = ((c[1] - a[1]) * (x - c[0]) + (a[0] - c[0]) * (y - c[1])) / d;
        float l3 = 1 - l1 - l2;
        // The small negative margin keeps a sample on an edge or a shared diagonal covered despite
        // rounding.
        if (l1 < -1e-5f || l2 < -1e-5f || l3 < -1e-5f) continue;
        u = l1 * uv[t[i] * 2] + l2 * uv[t[i + 1] * 2] + l3 * uv[t[i + 2] * 2];
        w = l1 * uv[t[i] * 2 + 1] + l2 * uv[t[i + 1] * 2 + 1] + l3 * uv[t[i + 2] * 2 + 1];
        return true;
    }
    return false;
}

// One case of the table: a skeleton of one bone and a slot per entry, walked
// in draw order as the renderer does.
class ClipCase {
public:
    ClipCase(const std::vector<float>& polygon, int endSlot, size_t slotCount) : _polygon(polygon) {
        _bone = new BoneData(0, "root");
        _data.getBones().add(_bone);
        for (size_t i = 0; i < slotCount; ++i)
            _data.getSlots().add(new SlotData(static_cast<int>(i), ("s" + std::to_string(i)).c_str(), *_bone));
        // A negative end slot means none: the clip then lasts until the walk's closing clipEnd().
        _endSlot = endSlot >= 0 ? _data.getSlots()[static_cast<size_t>(endSlot)] : nullptr;
        _quads.resize(slotCount);
        // Built only after the bone and all slots are in the data, since the skeleton makes its
        // own slots from what it finds there.
        _skeleton.reset(new Skeleton(&_data));
        _skeleton->updateWorldTransform();
    }

    // Any clip after the first gets the polygon at half scale, so (10, 10) becomes (5, 5). If it
    // wrongly replaced an active clip, the covered area would show it.
    void clipAt(size_t slot, bool first) {
        auto* clip = new ClippingAttachment("clip");
        for (float v : _polygon) clip->getVertices().add(first ? v : v * 0.5f);
        // Counts floats, not points: a four-cornered polygon has length 8.
        clip->setWorldVerticesLength(_polygon.size());
        clip->setEndSlot(_endSlot);
        _skeleton->getSlots()[slot]->setAttachment(clip);
    }

    // The mesh carries positions only. Triangles and u/v stay in _quads under the same slot index,
    // where walk picks them up.
    void quadAt(size_t slot, const Quad& quad) {
        auto* mesh = new MeshAttachment("quad");
        for (float v : quad.vertices) mesh->getVertices().add(v);
        mesh->setWorldVerticesLength(quad.vertices.size());
        _skeleton->getSlots()[slot]->setAttachment(mesh);
        _quads[slot] = quad;
    }

    // Per drawn slot: its vertices, u/v and triangles after clipping.
    std::vector<Quad> walk() {
        // One entry per slot, by slot index rather than draw position. Slots that hold a clip or
        // nothing keep an empty Quad, which measures as area 0.
        std::vector<Quad> drawn(_quads.size());
        SkeletonClipping clipper;
        for (Slot* slot : _skeleton->getDrawOrder()) {
            size_t index = static_cast<size_t>(slot->getData().getIndex());
            if (auto* clip = dynamic_cast<ClippingAttachment*>(slot->getAttachment())) {
                clipper.clipStart(*slot, clip);
                // Passes over the clipEnd below, which is for slots that may close a clip, not for
                // the one opening it.
                continue;
            }
            // An empty slot fails both casts, yet still reaches clipEnd, so it can serve as the
            // end slot.
            if (auto* mesh = dynamic_cast<MeshAttachment*>(slot->getAttachment())) {
                Quad& quad = _quads[index];
                std::vector<float> world(quad.vertices.size());
                mesh->computeWorldVertices(*slot, 0, world.size(), world.data(), 0, 2);
                if (clipper.isClipping()) {
                    clipper.clipTriangles(world.data(), quad.triangles.data(), quad.triangles.size(), quad.uvs.data(),
                                          2);
                    Quad& out = drawn[index];
                    // Copied out because these vectors belong to the clipper, and the clipEnd()
                    // after the loop empties them.
                    out.vertices.assign(clipper.getClippedVertices().begin(), clipper.getClippedVertices().end());
                    out.uvs.assign(clipper.getClippedUVs().begin(), clipper.getClippedUVs().end());
                    out.triangles.assign(clipper.getClippedTriangles().begin(), clipper.getClippedTriangles().end());
                    EXPECT_EQ(out.vertices.size(), out.uvs.size());
                    // Each index names an x, y pair, so twice its value must still lie inside the
                    // float list.
                    for (unsigned short t : out.triangles) EXPECT_LT(t * 2u, out.vertices.size());
                } else {
                    drawn[index] = {world, quad.uvs, quad.triangles};
                }
            }
            // Comes after the slot's own drawing, so the end slot itself is still clipped and the
            // slots behind it are not.
            clipper.clipEnd(*slot);
        }
        // Closes a clip that has no end slot, or whose end slot did not come up after it in the
        // draw order.
        clipper.clipEnd();
        EXPECT_FALSE(clipper.isClipping());
        return drawn;
    }

private:
    // Declared before _skeleton, so it is destroyed after it: the skeleton refers to this data.
    // The data also frees the bone and slot data behind the raw pointers below.
    SkeletonData _data;
    BoneData* _bone;
    SlotData* _endSlot;
    std::vector<float> _polygon;
    std::vector<Quad> _quads;
    std::unique_ptr<Skeleton> _skeleton;
};

TEST_F(ClippingTest, CoverMatchesTheReference) {
    std::istringstream lines(spinetest::readFixture("clipping.expected"));
    std::string line;
    std::vector<std::string> block;
    size_t cases = 0;
    // Runs the block gathered so far and empties it. The first line of a block names the case, the
    // second holds the clip's slots and polygon, and the rest are slot, area and point lines.
    auto runCase = [&]() {
        if (block.empty()) return;
        SCOPED_TRACE(block[0]);
        ++cases;
        std::istringstream clipLine(block[1]);
        std::string word;
        int clipSlot, endSlot;
        clipLine >> word >> clipSlot >> endSlot;
        std::vector<float> polygon;
        // Takes every number left on the line; the failed read at its end stops the loop.
        for (float v; clipLine >> v;) polygon.push_back(v);
        size_t slots = 0;
        // Counted ahead of the placing pass because ClipCase creates all its slots in the
        // constructor.
        for (const std::string& l : block)
            if (l.rfind("slot ", 0) == 0) ++slots;
        ClipCase clip(polygon, endSlot, slots);
        bool firstClip = true;
        for (const std::string& l : block) {
            std::istringstream words(l);
            std::string op, kind;
            size_t index;
            words >> op;
            if (op != "slot") continue;
            words >> index >> kind;
            if (kind == "clipping") {
                clip.clipAt(index, firstClip);
                firstClip = false;
            } else {
                float x, y, w, h;
                words >> x >> y >> w >> h;
                clip.quadAt(index, makeQuad(x, y, w, h));
            }
        }
        std::vector<Quad> drawn = clip.walk();
        // Follows the latest slot line: area and point lines speak of the slot above them, so one
        // must come first.
        const Quad* current = nullptr;
        for (const std::string& l : block) {
            std::istringstream words(l);
            std::string op;
            words >> op;
            if (op == "slot") {
                size_t index;
                words >> index;
                current = &drawn[index];
            } else if (op == "area") {
                double expected;
                words >> expected;
                double area = 0;
                // Absolute areas are summed, so winding does not matter, but pieces that overlap
                // would count twice and miss the expected value.
                for (size_t t = 0; t + 2 < current->triangles.size(); t += 3)
                    area += std::fabs(triangleArea(current->vertices.data(), &current->triangles[t]));
                EXPECT_NEAR(area, expected, 1e-3) << l;
            } else if (op == "point") {
                float x, y, u, v;
                std::string state;
                words >> x >> y >> state;
                bool covered = uvAt(current->vertices, current->uvs, current->triangles, x, y, u, v);
                EXPECT_EQ(covered, state == "covered") << l;
                // uvAt sets u and v only when it finds cover, and the line is read for expected
                // values only if it says covered.
                if (covered && state == "covered") {
                    double eu, ev;
                    words >> eu >> ev;
                    EXPECT_NEAR(u, eu, 1e-4) << l;
                    EXPECT_NEAR(v, ev, 1e-4) << l;
                }
            }
        }
        block.clear();
    };
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("case ", 0) == 0) runCase();
        block.push_back(line);
    }
    // The last block has no case line after it to set it off.
    runCase();
    // Without this, an empty or cut-off fixture would pass with nothing checked.
    EXPECT_GE(cases, 8u);
}

// Shoelace sum with j trailing i, starting from the last point to close the outline. Positive for
// counter-clockwise: a 10 by 10 square sums to 200 and returns 100.
float polygonArea(const std::vector<float>& p) {
    float area = 0;
    for (size_t i = 0, j = p.size() - 2; i < p.size(); j = i, i += 2) area += p[j] * p[i + 1] - p[i] * p[j + 1];
    return area / 2;
}

// Pieces are convex and counter-clockwise, and for a simple polygon they
// cover exactly its area.
void expectConvexCover(const std::vector<float>& polygon, bool simple) {
    Triangulator triangulator;
    Vector<float> pieces;
    Vector<size_t> starts;
    triangulator.decompose(polygon.data(), polygon.size() / 2, pieces, starts);
    float total = 0;
    // Starts holds pairs of offset and length, both in floats: (0, 8), (8, 6) would be a quad
    // followed by a triangle.
    for (size_t p = 0; p < starts.size(); p += 2) {
        std::vector<float> piece(pieces.buffer() + starts[p], pieces.buffer() + starts[p] + starts[p + 1]);
        // Six floats make a triangle, the smallest piece. A failure leaves this helper only, and
        // the calling test goes on.
        ASSERT_GE(piece.size(), 6u);
        size_t n = piece.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // Three corners in a row, wrapping at the end. Their cross product is negative for a
            // right turn; the margin lets collinear corners and rounding through.
            const float *a = &piece[i * 2], *b = &piece[((i + 1) % n) * 2], *c = &piece[((i + 2) % n) * 2];
            EXPECT_GE((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), -1e-3f);
        }
        total += polygonArea(piece);
    }
    if (simple) {
        // The input may be clockwise while the pieces are not, hence fabs. The tolerance grows
        // with the area, as float error does.
        EXPECT_NEAR(total, std::fabs(polygonArea(polygon)), 1e-3f * std::max(1.0f, total));
    }
}

TEST_F(ClippingTest, PolygonSplitEndsOnAnyInput) {
    // Concave and in either winding; with collinear runs and repeated points.
    expectConvexCover({0, 0, 10, 0, 10, 4, 4, 4, 4, 10, 0, 10}, true);
    // The L of the line above in reverse order; both have area 64.
    expectConvexCover({0, 10, 4, 10, 4, 4, 10, 4, 10, 0, 0, 0}, true);
    expectConvexCover({0, 0, 5, 0, 10, 0, 10, 5, 10, 10, 5, 10, 0, 10, 0, 5}, true);
    expectConvexCover({0, 0, 10, 0, 10, 0, 10, 10, 0, 10, 0, 10}, true);
    // Two triangles touching at (5, 5), a repeated point that is not next to its twin; the area is
    // 50.
    expectConvexCover({0, 0, 10, 0, 5, 5, 10, 10, 0, 10, 5, 5}, true);
    // Self-crossing, all collinear, a point, two points: some cover, and an end.
    expectConvexCover({0, 0, 10, 10, 10, 0, 0, 10}, false);
    expectConvexCover({0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, false);
    expectConvexCover({5, 5, 5, 5, 5, 5, 5, 5}, false);
    expectConvexCover({0, 0, 1, 1}, false);
    // Star-shaped polygons (simple) and random point soups.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    for (int round = 0; round < 200; ++round) {
        // From 3 to 42 points.
        size_t n = 3 + round % 40;
        std::vector<float> star, soup;
        for (size_t i = 0; i < n; ++i) {
            // Each point keeps to the first 0.8 of its own sector, so the angles rise steadily and
            // the outline cannot cross itself.
            float angle = (static_cast<float>(i) + 0.8f * unit(random)) / static_cast<float>(n) * 6.2831853f;
            float radius = 1 + 9 * unit(random);
            star.insert(star.end(), {radius * std::cos(angle), radius * std::sin(angle)});
            // Whole coordinates from 0 to 7 make repeated points and collinear runs common.
            soup.insert(soup.end(), {std::floor(unit(random) * 8), std::floor(unit(random) * 8)});
        }
        expectConvexCover(star, true);
        expectConvexCover(soup, false);
    }
}

// The vector form passes over triangles whose indices lie past its vertices.
TEST_F(ClippingTest, TriangleIndicesPastTheVerticesArePassedOver) {
    SkeletonData data;
    BoneData* bone = new BoneData(0, "root");
    data.getBones().add(bone);
    data.getSlots().add(new SlotData(0, "s", *bone));
    Skeleton skeleton(&data);
    skeleton.updateWorldTransform();
    auto* attachment = new ClippingAttachment("c");
    for (float v : {0.0f, 0.0f, 10.0f, 0.0f, 10.0f, 10.0f, 0.0f, 10.0f}) attachment->getVertices().add(v);
    attachment->setWorldVerticesLength(8);
    skeleton.getSlots()[0]->setAttachment(attachment);
    SkeletonClipping clipper;
    // A convex square stays one piece. A second start while a clip is active returns 0, which is
    // why nested clips in a walk have no effect.
    EXPECT_EQ(clipper.clipStart(*skeleton.getSlots()[0], attachment), 1u);
    EXPECT_EQ(clipper.clipStart(*skeleton.getSlots()[0], attachment), 0u);
    Vector<float> vertices, uvs;
    for (float v : {2.0f, 2.0f, 20.0f, 2.0f, 2.0f, 20.0f}) vertices.add(v);
    for (float v : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f}) uvs.add(v);
    Vector<unsigned short> triangles;
    // Index 9 would read floats 18 and 19 of a list of six.
    for (unsigned short t : {0, 1, 2, 0, 1, 9}) triangles.add(t);
    clipper.clipTriangles(vertices, triangles, uvs, 2);
    // The first triangle covers the square from (2, 2) up; the second is passed over.
    float area = 0;
    for (size_t t = 0; t < clipper.getClippedTriangles().size(); t += 3)
        area += triangleArea(clipper.getClippedVertices().buffer(), &clipper.getClippedTriangles()[t]);
    // The slanted edge lies on x + y = 22, beyond the clip's corner at (10, 10), so the whole 8 by
    // 8 square is covered.
    EXPECT_NEAR(area, 64, 1e-3);
    // The attachment names no end slot, so ending by slot leaves the clip active; only the form
    // without arguments closes it.
    clipper.clipEnd(*skeleton.getSlots()[0]);
    EXPECT_TRUE(clipper.isClipping());
    clipper.clipEnd();
    EXPECT_FALSE(clipper.isClipping());
    EXPECT_EQ(clipper.getClippedVertices().size(), 0u);
}

} // namespace
