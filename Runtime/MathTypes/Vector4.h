/*
 * A plain value of four floats with indexed and pointer access, starting at zero unless told
 * otherwise.
 */
#pragma once
// Four-component float vector: 16 packed bytes, x, y, z, w.
struct Vector4f
{
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // Reaches the other components by offset from x, so their order matters; i must be 0 to 3 and
    // is not checked.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    void Zero() { x = y = z = w = 0.0f; }

    // Exact comparison, so a NaN component makes a vector unequal to itself.
    friend constexpr bool operator==(const Vector4f& a, const Vector4f& b)
    {
        return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
    friend constexpr bool operator!=(const Vector4f& a, const Vector4f& b) { return !(a == b); }
};

static_assert(sizeof(Vector4f) == 16, "Vector4f is four packed floats");
