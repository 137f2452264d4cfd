#pragma once
// Colours: ColorRGBAf, four float channels r, g, b, a (16 bytes), and
// ColorRGBA32, one byte per channel in the order r, g, b, a (4 bytes, the
// layout meshes store their vertex colours in). Converting a ColorRGBA32 to a
// ColorRGBAf divides each byte by 255 in single precision, so 255 becomes
// exactly 1; nothing is clamped.
#include <cstdint>

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA)
    {
    }

    friend constexpr bool operator==(const ColorRGBA32& x, const ColorRGBA32& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend constexpr bool operator!=(const ColorRGBA32& x, const ColorRGBA32& y) { return !(x == y); }
};

struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit constexpr ColorRGBAf(const ColorRGBA32& c)
        : r(static_cast<float>(c.r) / 255.0f), g(static_cast<float>(c.g) / 255.0f),
          b(static_cast<float>(c.b) / 255.0f), a(static_cast<float>(c.a) / 255.0f)
    {
    }

    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    friend constexpr bool operator==(const ColorRGBAf& x, const ColorRGBAf& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    friend constexpr bool operator!=(const ColorRGBAf& x, const ColorRGBAf& y) { return !(x == y); }
};

// Each channel clamped to 0..1, scaled to 0..255 and rounded half up (a NaN
// channel becomes 0).
inline ColorRGBA32 ColorToRGBA32(const ColorRGBAf& c)
{
    auto toByte = [](float v)
    {
        v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<uint8_t>(v * 255.0f + 0.5f);
    };
    return ColorRGBA32(toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a));
}

// Each channel a + ((b - a) * weight) / 256, rounded down, for weight 0..255.
// Two channels share one 32-bit word (bytes 0 and 2, then 1 and 3), each in
// its own 16-bit lane, so the result matches the packed form bit for bit.
inline ColorRGBA32 LerpColorRGBA32(const ColorRGBA32& a, const ColorRGBA32& b, int weight)
{
    const uint32_t w = static_cast<uint32_t>(weight);
    auto lanes = [](const ColorRGBA32& c, int first)
    {
        const uint8_t* bytes = &c.r;
        return static_cast<uint32_t>(bytes[first]) | (static_cast<uint32_t>(bytes[first + 2]) << 16);
    };
    ColorRGBA32 out;
    uint8_t* outBytes = &out.r;
    for (int first = 0; first < 2; ++first)
    {
        const uint32_t la = lanes(a, first);
        const uint32_t lb = lanes(b, first);
        // Per lane: a * 256 + (b - a) * w, with the borrow kept inside the lane by
        // adding a * 256 first (the lane never goes below zero).
        const uint32_t mixed = ((la << 8) + lb * w - la * w) >> 8;
        outBytes[first] = static_cast<uint8_t>(mixed & 0xFF);
        outBytes[first + 2] = static_cast<uint8_t>((mixed >> 16) & 0xFF);
    }
    return out;
}

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is four bytes r, g, b, a");
static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf is four packed floats");
