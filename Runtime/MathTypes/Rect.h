#pragma once
// Rectangle x, y, width, height in floats (16 packed bytes). The top edge is
// y + height.
#include <algorithm>

struct Rectf
{
    float x, y, width, height;

    constexpr Rectf() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    float GetRight() const { return x + width; }
    float GetTop() const { return y + height; }

    // Becomes the overlap of both rectangles; without overlap the position is
    // kept where the edges put it and the sizes become 0.
    void Intersect(const Rectf& other)
    {
        float left = std::max(x, other.x);
        float bottom = std::max(y, other.y);
        float right = std::min(GetRight(), other.GetRight());
        float top = std::min(GetTop(), other.GetTop());
        x = left;
        y = bottom;
        width = std::max(right - left, 0.0f);
        height = std::max(top - bottom, 0.0f);
    }

    friend constexpr bool operator==(const Rectf& a, const Rectf& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
    friend constexpr bool operator!=(const Rectf& a, const Rectf& b) { return !(a == b); }
};

static_assert(sizeof(Rectf) == 16, "Rectf is four packed floats");
