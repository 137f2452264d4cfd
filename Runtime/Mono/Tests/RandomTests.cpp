/*
 * Checks the random numbers that scripts draw against an independent replay of the generator. Both
 * tests create the manager, seed the engine's generator and call the managed Draw once, which
 * returns its results as one text. The first test steps the reference generator in the same order
 * and compares the whole text; the second reads only the leading integers and checks their ranges.
 * All draws share one state, so one draw too many or too few shifts the values after it.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Export/ScriptingRandom.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

namespace
{
// An independent xorshift128 with the engine's seeding, to replay the draws.
struct ReferenceXorShift
{
    UInt32 s[4];

    explicit ReferenceXorShift(UInt32 seed)
    {
        // The other three words follow from the seed by a multiply-and-add that wraps modulo 2^32.
        // Seed 0 gives 0, 1, 1812433254 and so on, so the state does not start as all zeros.
        s[0] = seed;
        for (int i = 1; i < 4; ++i)
            s[i] = s[i - 1] * 1812433253u + 1u;
    }

    UInt32 Next()
    {
        // t needs the old s[0], so it is taken before the words move down. The last step mixes it
        // with the old s[3], which s[2] keeps for the next draws.
        UInt32 t = s[0] ^ (s[0] << 11);
        s[0] = s[1];
        s[1] = s[2];
        s[2] = s[3];
        s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
        return s[3];
    }
};

std::string FloatText(float value)
{
    // Nine significant digits identify a float, as the managed "G9" format writes it.
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
    return text;
}
} // namespace

class RandomTest : public ScriptingTest
{
};

TEST_F(RandomTest, IntegerAndFloatRangesFollowTheGenerator)
{
    CreateManager();
    const UInt32 kSeed = 12345u;
    SeedScriptingRandom(kSeed);
    std::string drawn = CallStaticString(ScriptClass("RandomProbe", "ZorvaTests"), "Draw", nullptr, 0);

    ReferenceXorShift reference(kSeed);
    std::string expected;
    // The remainder is subtracted because the first bound is the larger one: 0 gives 5 and 1 gives
    // 4.
    for (int i = 0; i < 4; ++i)
        expected += std::to_string(5 - static_cast<int>(reference.Next() % 2u)) + " ";
    expected += "5 "; // equal bounds draw nothing
    for (int i = 0; i < 4; ++i)
        expected += std::to_string(-3 + static_cast<int>(reference.Next() % 7u)) + " ";
    expected += std::to_string(static_cast<int>(reference.Next() % 1000000u)) + " ";
    // The full span is 2^32 - 1, computed without overflow in unsigned arithmetic.
    expected += std::to_string(static_cast<int>(0x80000000u + reference.Next() % 0xFFFFFFFFu)) + " ";
    for (int i = 0; i < 3; ++i)
    {
        // The low 23 bits scale to a weight c: 0 yields 2.0, and a larger c moves the value down
        // towards 1.0.
        float c = static_cast<float>(reference.Next() & 0x7FFFFFu) * 1.192093e-7f;
        float value = (1.0f - c) * 2.0f + c * 1.0f;
        EXPECT_GT(value, 1.0f);
        EXPECT_LE(value, 2.0f);
        expected += FloatText(value) + " ";
    }
    // A point on the sphere takes two float draws: the height, then the angle.
    float draws[2];
    const float bounds[2][2] = {{-1.0f, 1.0f}, {0.0f, 6.2831855f}};
    for (int i = 0; i < 2; ++i)
    {
        float c = static_cast<float>(reference.Next() & 0x7FFFFFu) * 1.192093e-7f;
        draws[i] = (1.0f - c) * bounds[i][1] + c * bounds[i][0];
    }
    float r = std::sqrt(1.0f - draws[0] * draws[0]);
    float x = r * std::cos(draws[1]), y = r * std::sin(draws[1]);
    expected += FloatText(x) + "," + FloatText(y) + "," + FloatText(draws[0]);
    EXPECT_NEAR(x * x + y * y + draws[0] * draws[0], 1.0f, 1e-5f);
    EXPECT_EQ(drawn, expected);
}

TEST_F(RandomTest, ReversedBoundsStayInTheHalfOpenRange)
{
    CreateManager();
    SeedScriptingRandom(7u);
    std::string drawn = CallStaticString(ScriptClass("RandomProbe", "ZorvaTests"), "Draw", nullptr, 0);
    // Range(5, 3) gives 4 or 5, never 3; Range(-3, 4) never 4.
    int values[9];
    // Four integers come from Range(5, 3), one from the equal bounds and four from Range(-3, 4);
    // the rest of the text is left unread.
    ASSERT_EQ(std::sscanf(drawn.c_str(), "%d %d %d %d %d %d %d %d %d", &values[0], &values[1], &values[2],
                          &values[3], &values[4], &values[5], &values[6], &values[7], &values[8]),
              9);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(values[i] == 4 || values[i] == 5) << values[i];
    EXPECT_EQ(values[4], 5);
    for (int i = 5; i < 9; ++i)
        EXPECT_TRUE(values[i] >= -3 && values[i] < 4) << values[i];
}
