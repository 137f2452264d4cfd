#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

// The rotation and matrix value types, whose constructions and inverses run
// natively; each call returns a table of results rounded to three decimals.
class RotationTest : public ScriptingTest
{
protected:
    std::string Probe(const char* method)
    {
        return CallStaticString(ScriptClass("RotationProbe", "ZorvaTests"), method, nullptr, 0);
    }
};

TEST_F(RotationTest, EulerAnglesRoundTripThroughTheNativeSide)
{
    CreateManager();
    // Negative angles come back wrapped into [0, 360).
    EXPECT_EQ(Probe("EulerRoundTrips"), "0,0,270 30,45,60 1,0,0 0,0,1");
}

TEST_F(RotationTest, SlerpClampsAndTakesTheShorterArc)
{
    CreateManager();
    EXPECT_EQ(Probe("SlerpCases"), "T T 0,0.087,0,0.996=0,0.087,0,0.996 0,55,0");
}

TEST_F(RotationTest, ConstructionsInverseAndRotation)
{
    CreateManager();
    EXPECT_EQ(Probe("Constructions"),
              "0,0,0.707,0.707=0,0,0.707,0.707 0,0,0,1 -1,-2,-3,4 0,1,0 -1,0,0 0,2,0 0,0,0,1 -1,2,0");
}

TEST_F(RotationTest, LookRotationOfParallelAndZeroVectors)
{
    CreateManager();
    LogRecorder log;
    EXPECT_EQ(Probe("LookRotations"), "1,0,0 0,1,0 0,-1,0 T");
    const RecordedLog* zero = log.Find("Look rotation viewing vector is zero");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->logType, 3);
}

TEST_F(RotationTest, MatrixIndexingTrsAndInverse)
{
    CreateManager();
    EXPECT_EQ(Probe("Matrices"), "7,7,9,9 III 1,2,1 1,2,1 1,0,0 T T TFF 1,1,1");
}
