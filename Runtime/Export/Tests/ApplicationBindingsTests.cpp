// The Application bindings' safe forms: screenshot names that stay in the
// Documents folder, and the process-ending test facility.
#include <gtest/gtest.h>

#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"

// Runs the application bindings natively. A table feeds the name check on its own; the scripting
// fixture then hands managed strings to the screenshot and external-call bindings and reads back
// the pending request and the captured log. The last tests end a process on purpose, which works
// because gtest runs the dying statement in a child process. The refusal test expects no
// screenshot request to be pending when it starts.
TEST(ApplicationScreenshotName, OnlyRelativeNamesThatStayInside)
{
    const struct
    {
        // Holds its length, so the name with a NUL inside arrives with all 8 characters instead of
        // stopping after two.
        std::string name;
        // Dots matter only as a whole path part: "a..b.png" passes, while "shots/../../shot.png"
        // goes down one folder and up two.
        bool safe;
    } cases[] = {
        {"shot.png", true},
        {"shots/today.png", true},
        {"a..b.png", true},
        {"..png", true},
        {"./shot.png", true},
        {"", false},
        {"/tmp/shot.png", false},
        {"\\shot.png", false},
        {"..", false},
        {"../shot.png", false},
        {"shots/../../shot.png", false},
        {"shots\\..\\..\\shot.png", false},
        {"shots/..", false},
        // The system's calls end a name at a NUL: this one would be "..".
        {std::string("..\0x.png", 8), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeScreenshotFileName(c.name), c.safe) << c.name;
}

class ApplicationBindingsTest : public ScriptingTest
{
};

TEST_F(ApplicationBindingsTest, CaptureScreenshotRefusesNamesOutsideTheDocumentsFolder)
{
    for (const char* name : {"/etc/passwd", "../escape.png", ""})
    {
        // Made anew for each name, so a count of 1 belongs to this name alone.
        LogCapture log;
        Application_CaptureScreenshot(NewMonoStringOrEmpty(name));
        EXPECT_FALSE(IsScreenshotRequested()) << name;
        ASSERT_EQ(log.Count(), 1u) << name;
        // Masked, so other mode bits may stand beside kError.
        EXPECT_EQ(log.Messages()[0].mode & kError, kError);
        EXPECT_TRUE(log.Contains("is not a file name inside the Documents folder")) << name;
    }
}

TEST_F(ApplicationBindingsTest, CaptureScreenshotQueuesARelativeName)
{
    LogCapture log;
    Application_CaptureScreenshot(NewMonoStringOrEmpty("shots/one.png"));
    EXPECT_TRUE(IsScreenshotRequested());
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ApplicationBindingsTest, ExternalCallOnlyLogsTheText)
{
    LogCapture log;
    Application_Internal_ExternalCall(NewMonoStringOrEmpty("alert('hi');"));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "External Call: alert('hi');");
    EXPECT_EQ(log.Messages()[0].mode, kLog);
}

TEST(ApplicationEndProcess, ModesZeroAndOneAbortCleanlyAfterReporting)
{
    EXPECT_DEATH(EndProcessOnRequest(0), "Committing suicide -- Intentionally Dereferencing NULL pointer");
    EXPECT_DEATH(EndProcessOnRequest(1), "Intentionally caused fatal error");
}

TEST(ApplicationEndProcess, ModeTwoExitsAtOnceAndOtherModesReturn)
{
    EXPECT_EXIT(EndProcessOnRequest(2), testing::ExitedWithCode(1), "");
    // Runs in the test process itself: getting past the loop is the check.
    for (int mode : {-1, 3, 100})
        EndProcessOnRequest(mode);
}
