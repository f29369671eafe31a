/*
 * Supplies the small vector arithmetic that hands, fingers and swipes are built on. Each operation
 * returns a new value, and degenerate input gives a defined result in normalized() and angleTo()
 * instead of a division by zero.
 */
#pragma once

#include <cmath>

namespace Leap
{

// Three floats: millimetres for positions, unit length for directions.
struct Vector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vector() noexcept = default;
    constexpr Vector (float xToUse, float yToUse, float zToUse) noexcept : x (xToUse), y (yToUse), z (zToUse) {}

    static constexpr Vector xAxis() noexcept { return {1.0f, 0.0f, 0.0f}; }
    static constexpr Vector yAxis() noexcept { return {0.0f, 1.0f, 0.0f}; }
    static constexpr Vector zAxis() noexcept { return {0.0f, 0.0f, 1.0f}; }

    float magnitude() const noexcept { return std::sqrt (x * x + y * y + z * z); }

    // A null (or non-finite) vector stays as it is.
    Vector normalized() const noexcept
    {
        const float m = magnitude();
        // Written as a negated comparison so that NaN is caught along with zero.
        if (! (m > 0.0f) || ! std::isfinite (m))
            return *this;
        return {x / m, y / m, z / m};
    }

    float dot (const Vector& o) const noexcept { return x * o.x + y * o.y + z * o.z; }

    // Right-handed: xAxis cross yAxis gives zAxis, and swapping the operands flips the sign.
    Vector cross (const Vector& o) const noexcept { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }

    // 0..pi; 0 when either vector is null.
    float angleTo (const Vector& o) const noexcept
    {
        const float denominator = magnitude() * o.magnitude();
        if (! (denominator > 0.0f))
            return 0.0f;
        float c = dot (o) / denominator;
        // Rounding can push the cosine of parallel vectors slightly past 1, where acos would
        // return NaN.
        c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
        return std::acos (c);
    }

    bool isFinite() const noexcept { return std::isfinite (x) && std::isfinite (y) && std::isfinite (z); }

    Vector operator+ (const Vector& o) const noexcept { return {x + o.x, y + o.y, z + o.z}; }
    Vector operator- (const Vector& o) const noexcept { return {x - o.x, y - o.y, z - o.z}; }
    Vector operator* (float s) const noexcept { return {x * s, y * s, z * s}; }
    // Exact comparison with no tolerance; a vector holding NaN is unequal even to itself.
    bool operator== (const Vector& o) const noexcept { return x == o.x && y == o.y && z == o.z; }
    bool operator!= (const Vector& o) const noexcept { return ! (*this == o); }
};

} // namespace Leap
