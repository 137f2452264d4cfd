#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

// The managed value types of the engine assembly, exercised by the test
// scripts; each call returns the results of a table of cases as text.
class ValueTypeTest : public ScriptingTest
{
protected:
    std::string Probe(const char* method)
    {
        return CallStaticString(ScriptClass("ValueTypeProbe", "ZorvaTests"), method, nullptr, 0);
    }
};

TEST_F(ValueTypeTest, Color32ClampsScalesAndTruncates)
{
    CreateManager();
    EXPECT_EQ(Probe("Color32FromColor"), "255,127,255,0 0,254,1,0");
}

TEST_F(ValueTypeTest, CompoundExpressionsRoundOnceAtTheEnd)
{
    CreateManager();
    // In single precision the dot product of (2^24, 1, -2^24) with one would be 0.
    EXPECT_EQ(Probe("DoublePrecisionIntermediates"), "1 TTT");
}

TEST_F(ValueTypeTest, NormalizeZeroesAtOrBelowTheThreshold)
{
    CreateManager();
    EXPECT_EQ(Probe("Normalizing"), "0,0,0 1,0,0 0,0,0 0,0.6,0.8 5 5");
}

TEST_F(ValueTypeTest, EqualityOperatorsAndEquals)
{
    CreateManager();
    // Vector2 ==: near, far, NaN; Vector3 !=: NaN, different; Equals: NaN, signed
    // zero, Vector4 argument, null, Color vs Vector4; Rect !=: NaN, same; Rect Equals NaN.
    EXPECT_EQ(Probe("Equalities"), "TFFFTTTFFFTFT");
}

TEST_F(ValueTypeTest, HashesMixRawBitPatterns)
{
    CreateManager();
    EXPECT_EQ(Probe("Hashes"), "3F800000 33800000 D3800000 D3800000 D3800000 F");
}

TEST_F(ValueTypeTest, RectEdgesAndContainment)
{
    CreateManager();
    EXPECT_EQ(Probe("Rectangles"), "5,0,5,10 4 1,19 TFFTFF");
}

TEST_F(ValueTypeTest, IndexerScaleAndConversions)
{
    CreateManager();
    EXPECT_EQ(Probe("IndexerAndScale"), "14,1,-9 II 4,5 4,5,0");
}

TEST_F(ValueTypeTest, MathfRoundingAndClamping)
{
    CreateManager();
    EXPECT_EQ(Probe("Rounding"), "2 4 -2 3 0 1,NaN NaN,0,1 4,2.5 10,10,1,-2,3,0.5 1.41421354,-2,0,1 5,2,1");
}

TEST_F(ValueTypeTest, BoundsComparesCenterAndExtents)
{
    CreateManager();
    EXPECT_EQ(Probe("BoundsMembers"), "0,0,0 0,0,0 00000000 TFF Center: (0.0, 0.0, 0.0), Extents: (0.0, 0.0, 0.0)");
}
