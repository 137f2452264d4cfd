/*
 * Steps a scripted frame loop three times and compares what a script reads from the time manager
 * with the native values, as one line of text.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

namespace
{
// Nine significant digits tell any two different floats apart, so equal text means equal float
// values.
std::string G9(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}
} // namespace

class TimeBindingTest : public ScriptedFrameTest
{
};

TEST_F(TimeBindingTest, ScriptsReadTheTimeManager)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(0.02 + frame * 0.01);
        TimeManager* time = GetTimeManager();
        ASSERT_NE(time, nullptr);
        std::string expected = G9(time->GetDeltaTime()) + " " + G9(time->GetTimeScale()) + " " +
                               std::to_string(time->GetFrameCount()) + " " +
                               G9(static_cast<float>(time->GetRealtime()));
        EXPECT_EQ(CallStaticString(ScriptClass("TimeProbe", "ZorvaTests"), "Read", nullptr, 0), expected);
        // The fake clock starts with the manager: real time is the sum of the steps so far.
        const double elapsed[] = {0.02, 0.05, 0.09};
        EXPECT_EQ(time->GetFrameCount(), frame + 1);
        EXPECT_EQ(time->GetTimeScale(), 1.0f);
        // The steps 0.02, 0.03 and 0.04 add up to 0.05 and then 0.09; comparing as float hides
        // rounding in the last bits of the double sum.
        EXPECT_EQ(static_cast<float>(time->GetRealtime()), static_cast<float>(elapsed[frame]));
    }
    EXPECT_GT(GetTimeManager()->GetFrameCount(), 0);
    EXPECT_GT(GetTimeManager()->GetRealtime(), 0.0);
}
