/*
 * Checks TransformVerticesStrided and TransformVerticesStridedGeneric against a plain per-vertex
 * reference. A Stream lays the stored channels out in one interleaved buffer, At hands out a start
 * pointer or null for each channel, and Expected builds the packed floats to compare with. The
 * layout test runs both functions on the same buffers; two smaller tests cover direction lengths,
 * tangent w and a count of zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/MathTypes/StridedVertexTransform.h"

namespace
{
// Each value is 1 << c for the channel index c used by kSizes and Stream::offsets, so all three
// must keep the same order; kUV0 = 8 is channel 3.
enum
{
    kPos = 1,
    kNormal = 2,
    kColor = 4,
    kUV0 = 8,
    kUV1 = 16,
    kTangent = 32,
};
// Sizes are in bytes and multiples of 4, which lets buffers be filled and copied as 4-byte words.
const int kSizes[6] = {12, 12, 4, 8, 8, 16};

int SizeOf(int mask)
{
    int size = 0;
    for (int c = 0; c < 6; ++c)
        if (mask & (1 << c))
            size += kSizes[c];
    return size;
}

// An interleaved stream of the channels in `stored`, with distinct values per vertex.
struct Stream
{
    std::vector<UInt8> bytes;
    int stride = 0;
    int offsets[6] = {};

    Stream(int stored, int count)
    {
        // Channels are packed without gaps: position, normal and tangent get offsets 0, 12 and 24
        // and a stride of 40. An absent channel keeps offset 0, where the first stored one lies,
        // so its offset must not be used.
        for (int c = 0, at = 0; c < 6; ++c)
            if (stored & (1 << c))
            {
                offsets[c] = at;
                at += kSizes[c];
                stride = at;
            }
        bytes.resize(static_cast<size_t>(stride * count));
        for (size_t i = 0; i < bytes.size(); i += 4)
        {
            // Steps of 0.25 are exact in a float, so no two words round to the same value: word 0
            // holds -3, word 1 holds -2.75.
            const float value = 0.25f * static_cast<float>(i / 4) - 3.0f;
            std::memcpy(&bytes[i], &value, 4);
        }
        for (int v = 0; v < count; ++v)
        {
            if (stored & kColor)
                for (int b = 0; b < 4; ++b)
                    bytes[v * stride + offsets[2] + b] = static_cast<UInt8>(10 * v + b + 1);
            if (stored & kTangent)
            {
                const float w = v % 2 ? 1.0f : -1.0f;
                std::memcpy(&bytes[v * stride + offsets[5] + 12], &w, 4);
            }
        }
    }
    const void* At(int mask, int channel) const
    {
        // Callers pass the wanted mask, so a channel that is stored but not wanted also gives
        // null.
        return (mask & (1 << channel)) ? &bytes[offsets[channel]] : nullptr;
    }
};

// The packed output computed vertex by vertex, channel by channel.
std::vector<float> Expected(const Stream& stream, int wanted, const Matrix4x4f& m, int count)
{
    std::vector<float> out;
    for (int v = 0; v < count; ++v)
    {
        const UInt8* vertex = &stream.bytes[v * stream.stride];
        auto vec = [&](int channel)
        {
            Vector3f in;
            std::memcpy(&in, vertex + stream.offsets[channel], 12);
            return in;
        };
        Vector3f r;
        // The position is written whatever `wanted` says.
        m.TransformPoint3x4(vec(0), r);
        out.insert(out.end(), {r.x, r.y, r.z});
        if (wanted & kNormal)
        {
            m.TransformDirection(vec(1), r);
            out.insert(out.end(), {r.x, r.y, r.z});
        }
        for (int c = 2; c <= 4; ++c)
            if (wanted & (1 << c))
            {
                // Colour (one word) and UVs (two words each) are copied without touching the
                // matrix.
                const float* words = reinterpret_cast<const float*>(vertex + stream.offsets[c]);
                out.insert(out.end(), words, words + kSizes[c] / 4);
            }
        if (wanted & kTangent)
        {
            // vec reads 12 bytes, so w, at byte 12 of the tangent, is fetched separately and stays
            // untransformed.
            m.TransformDirection(vec(5), r);
            float w;
            std::memcpy(&w, vertex + stream.offsets[5] + 12, 4);
            out.insert(out.end(), {r.x, r.y, r.z, w});
        }
    }
    return out;
}

Matrix4x4f TestMatrix(float scale)
{
    Matrix4x4f m;
    // The first three groups of four are perpendicular axes of length `scale`, so a unit direction
    // comes out with length `scale`. The last group holds a translation.
    const float values[16] = {0, scale, 0, 0, -scale, 0, 0, 0, 0, 0, scale, 0, 1.5f, -2.0f, 4.0f, 1};
    std::memcpy(m.m_Data, values, sizeof(values));
    return m;
}

TEST(StridedVertexTransform, LayoutsMatchTheChannelByChannelResult)
{
    struct Case
    {
        const char* name;
        int stored;
        int wanted;
        int stride;
        int outputSize;
    };
    const Case cases[] = {
        {"position, normal, colour, UV0", kPos | kNormal | kColor | kUV0, kPos | kNormal | kColor | kUV0, 36, 36},
        {"with a tangent", kPos | kNormal | kColor | kUV0 | kTangent, kPos | kNormal | kColor | kUV0 | kTangent, 52,
         52},
        {"colour and UV1 without UV0", kPos | kNormal | kColor | kUV0 | kUV1, kPos | kNormal | kColor | kUV1, 44, 36},
        {"tangent without normal", kPos | kNormal | kTangent, kPos | kTangent, 40, 28},
        {"position only", kPos | kNormal | kUV0, kPos, 32, 12},
        {"UV0 and UV1 after position", kPos | kUV0 | kUV1, kPos | kUV0 | kUV1, 28, 28},
    };
    const int count = 5;
    const Matrix4x4f m = TestMatrix(1.0f);
    for (const Case& c : cases)
    {
        const Stream stream(c.stored, count);
        ASSERT_EQ(stream.stride, c.stride) << c.name;
        ASSERT_EQ(SizeOf(c.wanted), c.outputSize) << c.name;
        const std::vector<float> expected = Expected(stream, c.wanted, m, count);
        for (bool generic : {false, true})
        {
            // The extra floats hold a marker value; the one right after the output is checked
            // below for an overrun.
            std::vector<float> out(expected.size() + 4, 1234.5f);
            auto* transform = generic ? &TransformVerticesStridedGeneric : &TransformVerticesStrided;
            transform(stream.At(c.wanted, 0), stream.At(c.wanted, 1), stream.At(c.wanted, 2), stream.At(c.wanted, 3),
                      stream.At(c.wanted, 4), stream.At(c.wanted, 5), out.data(), m, count, c.stride);
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(out[i], expected[i], 1e-5f) << c.name << (generic ? " generic" : "") << " word " << i;
            EXPECT_EQ(out[expected.size()], 1234.5f) << c.name << ": nothing written past the output";
            EXPECT_EQ(static_cast<int>(expected.size()) * 4, count * c.outputSize) << c.name;
        }
    }
}

TEST(StridedVertexTransform, NormalsAreNotRenormalisedAndTangentWIsKept)
{
    const Stream stream(kPos | kNormal | kTangent, 2);
    std::vector<UInt8> bytes = stream.bytes;
    const float normal[3] = {0, 0, 1}, tangent[4] = {1, 0, 0, -1};
    std::memcpy(&bytes[12], normal, 12);
    std::memcpy(&bytes[24], tangent, 16);
    // One vertex fills ten floats: position from 0, normal from 3, tangent from 6 and its w at 9.
    float out[10];
    TransformVerticesStrided(&bytes[0], &bytes[12], nullptr, nullptr, nullptr, &bytes[24], out, TestMatrix(3.0f), 1,
                             stream.stride);
    // The input directions have length 1 and the matrix scales by 3; normalising the result would
    // give 1 here.
    EXPECT_FLOAT_EQ(std::sqrt(out[3] * out[3] + out[4] * out[4] + out[5] * out[5]), 3.0f);
    EXPECT_FLOAT_EQ(std::sqrt(out[6] * out[6] + out[7] * out[7] + out[8] * out[8]), 3.0f);
    EXPECT_EQ(out[9], -1.0f);
}

TEST(StridedVertexTransform, CountZeroWritesNothing)
{
    const Stream stream(kPos | kNormal | kColor | kUV0 | kUV1 | kTangent, 1);
    const int all = kPos | kNormal | kColor | kUV0 | kUV1 | kTangent;
    for (bool generic : {false, true})
    {
        // One vertex with these channels takes 60 bytes, more than this array holds, so a count of
        // zero must really stop all output.
        float out[4] = {7, 7, 7, 7};
        auto* transform = generic ? &TransformVerticesStridedGeneric : &TransformVerticesStrided;
        transform(stream.At(all, 0), stream.At(all, 1), stream.At(all, 2), stream.At(all, 3), stream.At(all, 4),
                  stream.At(all, 5), out, TestMatrix(1.0f), 0, stream.stride);
        for (float value : out)
            EXPECT_EQ(value, 7.0f);
    }
}
} // namespace
