// Small value types shared by the whole engine: vectors, colours, rectangles.
#pragma once
#include <cmath>
#include <cstdint>

namespace Engine {

// Equality is exact, with no tolerance, so values that went through different arithmetic may
// compare unequal.
struct Vec2 {
    float x = 0.f, y = 0.f;
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    // A zero vector stays zero; dividing by its length would give NaN.
    Vec2 Normalized() const {
        float l = Length();
        return l > 0.f ? Vec2{x / l, y / l} : Vec2{};
    }
};

struct Vec3 {
    float x = 0.f, y = 0.f, z = 0.f;
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
    constexpr Vec2 xy() const { return {x, y}; }
    static constexpr Vec3 One() { return {1.f, 1.f, 1.f}; }
};

struct Color {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Blue() { return {0, 0, 1, 1}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
};

struct Rect {
    float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
    // Left and top edges (x, y) count as inside, the far edges do not: with x = 0 and w = 10, 0 is
    // inside and 10 is outside. Rectangles side by side thus never both claim a point on their
    // shared edge, and one of zero width or height contains nothing.
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
};

constexpr float Deg2Rad = 3.14159265358979323846f / 180.f;

// Turns from +x towards +y: (1, 0) by 90 degrees gives (0, 1), up to rounding. A negative angle
// undoes the turn.
inline Vec2 RotateDegrees(Vec2 v, float degrees) {
    const float r = degrees * Deg2Rad, c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace Engine
