#pragma once

// Four floats held inside their owner (skeleton, slot, slot data, attachment);
// the bindings hand out live views of them.
namespace spine {

class Color {
public:
    Color() : r(0), g(0), b(0), a(0) {}
    Color(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    Color& set(float red, float green, float blue, float alpha) {
        r = red;
        g = green;
        b = blue;
        a = alpha;
        return *this;
    }
    Color& set(const Color& other) { return set(other.r, other.g, other.b, other.a); }
    Color& add(float red, float green, float blue, float alpha) { return set(r + red, g + green, b + blue, a + alpha); }
    Color& clamp() {
        r = clamp01(r);
        g = clamp01(g);
        b = clamp01(b);
        a = clamp01(a);
        return *this;
    }

    float r, g, b, a;

private:
    static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
};

} // namespace spine
