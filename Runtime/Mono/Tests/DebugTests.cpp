/*
 * Runs static methods of the managed DebugProbe class and checks what they leave in the native
 * log. A recorder is in place before the probe runs, and the probe's returned text shows how far
 * the managed side got.
 */
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"

class DebugTest : public ScriptingTest
{
protected:
    std::string Probe(const char* method)
    {
        return CallStaticString(ScriptClass("DebugProbe", "ZorvaTests"), method, nullptr, 0);
    }
};

TEST_F(DebugTest, LevelsMapToLogTypes)
{
    CreateManager();
    LogRecorder log;
    EXPECT_EQ(Probe("LogAll"), "done");
    const struct
    {
        const char* message;
        int logType;
    } cases[] = {
        {"plain message", kLogTypeLog},
        {"Null", kLogTypeLog},
        {"(1.0, 2.0, 3.0)", kLogTypeLog},
        {"careful now", kLogTypeWarning},
        {"it broke", kLogTypeError},
    };
    for (const auto& c : cases)
    {
        const RecordedLog* entry = log.Find(c.message);
        ASSERT_NE(entry, nullptr) << c.message;
        EXPECT_EQ(entry->logType, c.logType) << c.message;
    }
    // The exact count also catches a message logged twice or an extra entry.
    EXPECT_EQ(log.entries.size(), 5u);
}

TEST_F(DebugTest, WarningAndErrorOfNullRaise)
{
    CreateManager();
    LogRecorder log;
    EXPECT_EQ(Probe("NullWarningRaises"), "WE");
    // The null arguments raise before anything is logged.
    EXPECT_TRUE(log.entries.empty());
}
