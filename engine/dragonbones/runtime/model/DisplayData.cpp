/*
 * Manages what display records own and tests points and segments against hit areas. The rectangle
 * and polygon collect crossings edge by edge, the ellipse by solving a quadratic; all three pass
 * them to one shared function that picks the first and last crossing and builds the result bits.
 * That function calls the shape's own containsPoint for both segment ends, so the two tests of a
 * shape must agree on its outline.
 */
#include "engine/dragonbones/runtime/model/DisplayData.h"

#include "engine/dragonbones/runtime/core/Constants.h"
#include "engine/dragonbones/runtime/model/DragonBonesData.h"
#include "engine/dragonbones/runtime/model/UserData.h"

#include <algorithm>
#include <cmath>

namespace dragonBones {

// The weight is handled before isShared is reset, since that flag decides whether it is owned.
// Nulling it makes a second call, such as the destructor's, harmless.
void VerticesData::clear() {
    if (!isShared && weight != nullptr) weight->returnToPool();
    isShared = false;
    inheritDeform = false;
    offset = 0;
    data = nullptr;
    weight = nullptr;
}

// An own weight goes back before the borrowed one replaces it. The lending mesh must keep its
// weight for as long as this copy uses it.
void VerticesData::shareFrom(const VerticesData& value) {
    if (!isShared && weight != nullptr) weight->returnToPool();
    isShared = true;
    offset = value.offset;
    data = value.data;
    weight = value.weight;
}

// An unweighted mesh of 4 vertices gives 8; one weighted with 10 pairs gives 20. Without weight or
// intArray the answer is 0.
unsigned int VerticesData::getDeformCount() const {
    if (weight != nullptr) return weight->count * 2;
    if (data == nullptr || data->intArray == nullptr) return 0;
    return static_cast<unsigned int>(data->intArray[offset + BinaryOffset::MeshVertexCount]) * 2;
}

void ArmatureDisplayData::addAction(ActionData* value) {
    if (value != nullptr) actions.push_back(value);
}

void ArmatureDisplayData::_onClear() {
    DisplayData::_onClear();
    for (ActionData* action : actions) action->returnToPool();
    // Set after the base clear, which resets the type to Image.
    type = DisplayType::Armature;
    inheritAnimation = true;
    actions.clear();
    armature = nullptr;
}

void BoundingBoxDisplayData::_onClear() {
    DisplayData::_onClear();
    if (boundingBox != nullptr) boundingBox->returnToPool();
    type = DisplayType::BoundingBox;
    boundingBox = nullptr;
}

namespace {

// Where a segment crosses an outline: its parameter along the segment (0 at
// A, 1 at B) and the outline's normal angle there.
struct Crossing {
    float t;
    float normal;
};

// Segment A-B against edge E0-E1; the normal is the edge's right-hand side,
// outward for outlines wound counter-clockwise in x-right, y-up terms.
void crossEdge(float xA, float yA, float xB, float yB, float x0, float y0, float x1, float y1,
               std::vector<Crossing>& crossings) {
    // Solves A + t*d = E0 + u*e with cross products. For A (0,0), B (10,0) and the edge (5,-5) to
    // (5,5), the denominator is 100 and t and u are both 0.5.
    const float dx = xB - xA, dy = yB - yA;
    const float ex = x1 - x0, ey = y1 - y0;
    const float denominator = dx * ey - dy * ex;
    // Parallel lines, overlapping ones included, and zero-length edges or segments record no
    // crossing.
    if (denominator == 0.0f) return;
    const float qx = x0 - xA, qy = y0 - yA;
    const float t = (qx * ey - qy * ex) / denominator;
    const float u = (qx * dy - qy * dx) / denominator;
    // Both ends count, so a hit on a corner may be recorded by two edges; only the smallest and
    // largest t are used later.
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) return;
    crossings.push_back({t, std::atan2(-ex, ey)});
}

// The count is in floats, not points, and must be even. The modulo closes the outline: with 8
// floats, the point at 6 joins the one at 0.
void crossOutline(const float* vertices, std::size_t count, float xA, float yA, float xB, float yB,
                  std::vector<Crossing>& crossings) {
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        const std::size_t j = (i + 2) % count;
        crossEdge(xA, yA, xB, yB, vertices[i], vertices[i + 1], vertices[j], vertices[j + 1], crossings);
    }
}

// Even-odd rule.
bool insideOutline(const float* vertices, std::size_t count, float pX, float pY) {
    bool inside = false;
    // Needs at least one point, or count - 2 would wrap around; j starts at the last point to
    // include the closing edge.
    for (std::size_t i = 0, j = count - 2; i + 1 < count; j = i, i += 2) {
        const float xi = vertices[i], yi = vertices[i + 1], xj = vertices[j], yj = vertices[j + 1];
        // The first test skips horizontal edges, so the division never meets a zero height, and
        // counts a shared corner's height consistently.
        if ((yi > pY) != (yj > pY) && pX < (xj - xi) * (pY - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

int answer(const BoundingBoxData& box, float xA, float yA, float xB, float yB, std::vector<Crossing>& crossings,
           Point* intersectionPointA, Point* intersectionPointB, Point* normalRadians) {
    // A segment wholly inside the shape also ends here with 0.
    if (crossings.empty()) return 0;
    const auto byT = [](const Crossing& l, const Crossing& r) { return l.t < r.t; };
    const Crossing first = *std::min_element(crossings.begin(), crossings.end(), byT);
    const Crossing last = *std::max_element(crossings.begin(), crossings.end(), byT);
    int result = 0;
    // Each outside end sets its own bit. For a 10 by 10 rectangle, (-10,0) to (10,0) crosses at t
    // 0.25 and 0.75, giving (-5,0), (5,0) and 3; stopping at (0,0) gives 1. Outputs whose bit is
    // unset are not written.
    if (!box.containsPoint(xA, yA)) {
        result |= 1;
        if (intersectionPointA != nullptr) {
            intersectionPointA->x = xA + (xB - xA) * first.t;
            intersectionPointA->y = yA + (yB - yA) * first.t;
        }
        if (normalRadians != nullptr) normalRadians->x = first.normal;
    }
    if (!box.containsPoint(xB, yB)) {
        result |= 2;
        if (intersectionPointB != nullptr) {
            intersectionPointB->x = xA + (xB - xA) * last.t;
            intersectionPointB->y = yA + (yB - yA) * last.t;
        }
        if (normalRadians != nullptr) normalRadians->y = last.normal;
    }
    return result;
}

} // namespace

bool RectangleBoundingBoxData::containsPoint(float pX, float pY) const {
    return std::abs(pX) <= width * 0.5f && std::abs(pY) <= height * 0.5f;
}

int RectangleBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                                Point* intersectionPointB, Point* normalRadians) const {
    const float w = width * 0.5f, h = height * 0.5f;
    // Counter-clockwise order, which makes crossEdge's normals point outward.
    const float corners[8] = {-w, -h, w, -h, w, h, -w, h};
    std::vector<Crossing> crossings;
    crossOutline(corners, 8, xA, yA, xB, yB, crossings);
    return answer(*this, xA, yA, xB, yB, crossings, intersectionPointA, intersectionPointB, normalRadians);
}

bool EllipseBoundingBoxData::containsPoint(float pX, float pY) const {
    const float a = width * 0.5f, b = height * 0.5f;
    // Keeps a flat ellipse from dividing by zero; it contains nothing.
    if (a <= 0.0f || b <= 0.0f) return false;
    const float nx = pX / a, ny = pY / b;
    return nx * nx + ny * ny <= 1.0f;
}

int EllipseBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                              Point* intersectionPointB, Point* normalRadians) const {
    const float a = width * 0.5f, b = height * 0.5f;
    std::vector<Crossing> crossings;
    if (a > 0.0f && b > 0.0f) {
        // (xA + t dx)^2 / a^2 + (yA + t dy)^2 / b^2 = 1.
        const double dx = xB - xA, dy = yB - yA;
        const double qa = dx * dx / (a * a) + dy * dy / (b * b);
        const double qb = 2.0 * (xA * dx / (a * a) + yA * dy / (b * b));
        const double qc = double(xA) * xA / (a * a) + double(yA) * yA / (b * b) - 1.0;
        const double discriminant = qb * qb - 4.0 * qa * qc;
        // qa is 0 for a zero-length segment, and a negative discriminant means the line misses. A
        // tangent gives the same root twice.
        if (qa > 0.0 && discriminant >= 0.0) {
            const double root = std::sqrt(discriminant);
            for (const double t : {(-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa)}) {
                if (t < 0.0 || t > 1.0) continue;
                const double x = xA + t * dx, y = yA + t * dy;
                // The normal follows the gradient (x/a², y/b²), which points outward and is not
                // the direction from the centre unless a equals b.
                crossings.push_back({float(t), float(std::atan2(y / (b * b), x / (a * a)))});
            }
        }
    }
    return answer(*this, xA, yA, xB, yB, crossings, intersectionPointA, intersectionPointB, normalRadians);
}

bool PolygonBoundingBoxData::containsPoint(float pX, float pY) const {
    // The bounds reject far points first, so they must match the vertices. Fewer than 6 floats
    // make no triangle.
    if (vertices.size() < 6 || pX < x || pX > x + width || pY < y || pY > y + height) return false;
    return insideOutline(vertices.data(), vertices.size() & ~std::size_t(1), pX, pY);
}

int PolygonBoundingBoxData::intersectsSegment(float xA, float yA, float xB, float yB, Point* intersectionPointA,
                                              Point* intersectionPointB, Point* normalRadians) const {
    std::vector<Crossing> crossings;
    // Clearing the lowest bit drops an unpaired last float, so 7 values are read as 6. Normals
    // follow the stored winding.
    if (vertices.size() >= 6)
        crossOutline(vertices.data(), vertices.size() & ~std::size_t(1), xA, yA, xB, yB, crossings);
    return answer(*this, xA, yA, xB, yB, crossings, intersectionPointA, intersectionPointB, normalRadians);
}

} // namespace dragonBones
