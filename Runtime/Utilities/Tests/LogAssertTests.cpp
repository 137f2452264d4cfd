/*
 * Exercises the log and console functions by pointing the console at streams the tests can read
 * back. One fixture uses in-memory streams to check text, routing, the hook and the script
 * callback; a second, derived from it, uses a pipe to see when text is really written. The console
 * streams, callback, hook and ready query are process-wide, so the fixtures install them before
 * each test and reset them afterwards. Signal handling is tried in forked children, whose output
 * the parent reads from the shared pipe.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Two in-memory streams standing in for standard output (console open) and
// standard error (before the console opens).
class LogSinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Open = open_memstream(&m_OpenBuf, &m_OpenSize);
        m_Early = open_memstream(&m_EarlyBuf, &m_EarlySize);
        SetConsoleStreams(m_Open, m_Early);
        SetConsoleReadyQuery(&Ready);
        // The flag is static and one test leaves it false, so it is set again for each test.
        sReady = true;
    }
    // The logger is detached from both streams before they are closed, so it is not left holding
    // closed ones. The buffers are freed last, since fclose may still update the pointers that
    // open_memstream maintains.
    void TearDown() override
    {
        SetScriptLogCallback(nullptr, false);
        SetLogMessageHook(nullptr);
        SetConsoleReadyQuery(nullptr);
        SetConsoleStreams(nullptr, nullptr);
        fclose(m_Open);
        fclose(m_Early);
        free(m_OpenBuf);
        free(m_EarlyBuf);
    }
    // Returns everything written since SetUp, not just the newest text. The buffer pointer and
    // size are only current after a flush, hence the fflush before they are read.
    std::string Out()
    {
        fflush(m_Open);
        return std::string(m_OpenBuf, m_OpenSize);
    }
    std::string Early()
    {
        fflush(m_Early);
        return std::string(m_EarlyBuf, m_EarlySize);
    }
    static bool Ready() { return sReady; }
    static inline bool sReady = true;

    FILE* m_Open = nullptr;
    FILE* m_Early = nullptr;
    char* m_OpenBuf = nullptr;
    char* m_EarlyBuf = nullptr;
    size_t m_OpenSize = 0;
    size_t m_EarlySize = 0;
};

struct CallbackRecord
{
    std::string message;
    std::string stripped;
    int logType;
};
std::vector<CallbackRecord> gCallbacks;
void RecordCallback(const std::string& message, const std::string& stripped, int logType)
{
    gCallbacks.push_back({message, stripped, logType});
}
} // namespace

// Several cases set more than one bit to pin the order of the tests. For example, 0x3 combines the
// error bit 0x1 with the assert bit 0x2 and gives error, 0x4000 alone is a log but 0x4200 is a
// warning, and 0x20104 is an exception although 0x100 alone is an error.
TEST(LogTypeFromModeTest, FirstMatchingTestDecides)
{
    struct Case
    {
        int mode;
        int expected;
    } cases[] = {
        {0x1, kLogTypeError},         {0x2, kLogTypeAssert},   {0x4, kLogTypeLog},
        {0x8011, kLogTypeError},      {0x44, kLogTypeError},   {0x80, kLogTypeWarning},
        {0x100, kLogTypeError},       {0x4200, kLogTypeWarning}, {0x400, kLogTypeLog},
        {0x804, kLogTypeError},       {0x1000, kLogTypeWarning}, {0x2000, kLogTypeError},
        {0x4000, kLogTypeLog},        {0x20104, kLogTypeException}, {0x3, kLogTypeError},
        {0x202, kLogTypeAssert},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogTypeFromMode(c.mode), c.expected) << std::hex << "mode 0x" << c.mode;
}

// Two choices make the four formats. A non-null trace, even an empty one, selects the multi-line
// form, and a nonzero error number adds the "Error: 17" part inside the parentheses.
TEST_F(LogSinkTest, FourConsoleFormats)
{
    struct Case
    {
        const char* message;
        const char* trace; // null: no trace appended
        int errorNum;
        const char* expected;
    } cases[] = {
        {"Stale touch detected!", "", 0, "Stale touch detected!\n \n(Filename: a/B.cpp Line: 235)\n\n"},
        {"one line", nullptr, 0, "one line (Filename: a/B.cpp Line: 235)\n"},
        {"failed", "", 17, "failed\n \n(Error: 17 Filename: a/B.cpp Line: 235)\n\n"},
        {"failed", nullptr, 17, "failed (Error: 17 Filename: a/B.cpp Line: 235)\n"},
        {"boom", "at Foo()", 0, "boom\nat Foo() \n(Filename: a/B.cpp Line: 235)\n\n"},
    };
    for (const Case& c : cases)
    {
        SetConsoleStreams(m_Open, m_Early);
        // The memory stream keeps the text of earlier cases, so only what follows this offset is
        // compared.
        const size_t before = Out().size();
        LogMessageWithStackTrace(c.message, "", c.trace, c.errorNum, "a/B.cpp", 235, kError, 0, 0);
        EXPECT_EQ(Out().substr(before), c.expected);
    }
}

TEST_F(LogSinkTest, LogMessageAlwaysUsesTheMultiLineFormat)
{
    LogMessage("Stale touch detected!", 0, "a/B.cpp", 235, kLog, 0, 0);
    EXPECT_EQ(Out(), "Stale touch detected!\n \n(Filename: a/B.cpp Line: 235)\n\n");
}

TEST_F(LogSinkTest, UncaughtExceptionWithoutTraceIsOneLine)
{
    // The empty file name and line -1 are still printed as they are, which leaves two spaces after
    // "Filename:".
    LogMessageWithStackTrace("NullReferenceException", "", nullptr, 0, "", -1, kUncaughtScriptException, 0, 0);
    EXPECT_EQ(Out(), "NullReferenceException (Filename:  Line: -1)\n");
}

TEST_F(LogSinkTest, ConsoleOpensOnlyWhenReadyAndEarlyTextGoesToStandardError)
{
    sReady = false;
    ConsolePrintf("   gfx intialization failed\n");
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Early(), "   gfx intialization failed\n");

    sReady = true;
    ConsolePrintf("%d loaded\n", 3);
    // An exact match, so it also shows that the early text is not repeated on the console once it
    // opens.
    EXPECT_EQ(Out(), "3 loaded\n");
    // Once open, the console stays open.
    sReady = false;
    ConsolePrintf("more\n");
    EXPECT_EQ(Out(), "3 loaded\nmore\n");
}

TEST_F(LogSinkTest, AConsolePipeIsWidenedSoASlowReaderDoesNotStallEachMessage)
{
    // A throwaway pipe finds out whether this user may have the larger size. F_SETPIPE_SZ returns
    // the capacity actually set, or -1 when refused, so either shortfall skips the test instead of
    // failing it.
    int probe[2], ends[2];
    ASSERT_EQ(pipe(probe), 0);
    const bool allowed = fcntl(probe[1], F_SETPIPE_SZ, 512 * 1024) >= 512 * 1024;
    close(probe[0]);
    close(probe[1]);
    if (!allowed)
        GTEST_SKIP() << "this user may not have a 512 KB pipe";
    ASSERT_EQ(pipe(ends), 0);
    FILE* writer = fdopen(ends[1], "w");
    ASSERT_NE(writer, nullptr);
    SetConsoleStreams(writer, m_Early);
    ConsolePrintf("%s", "through the pipe\n");
    // The capacity belongs to the pipe as a whole, so asking at the reading end shows what was
    // done through the writer.
    EXPECT_GE(fcntl(ends[0], F_GETPIPE_SZ), 512 * 1024);
    char text[64] = {};
    // The text is 17 bytes with its newline. This end blocks, so text left in the writer's buffer
    // would make the test hang here rather than fail.
    EXPECT_EQ(read(ends[0], text, sizeof(text) - 1), 17);
    EXPECT_STREQ(text, "through the pipe\n");
    // The console must let go of the writer before it is closed.
    SetConsoleStreams(m_Open, m_Early);
    fclose(writer);
    close(ends[0]);
}

// The hook changes its reference arguments in place, and the results go to different places: the
// trace, file and line show up in the console text, while the stripped trace reaches the callback.
// The message itself stays "hello" in both.
TEST_F(LogSinkTest, HookMayReplaceFileLineAndTraces)
{
    SetLogMessageHook([](const char*, std::string& stripped, std::string& trace, int, std::string& file,
                         int& line, int, int) {
        stripped = "Foo.Bar ()";
        trace = "at Foo.Bar ()";
        file = "Assets/Foo.cs";
        line = 12;
    });
    gCallbacks.clear();
    SetScriptLogCallback(&RecordCallback, false);
    LogMessage("hello", 0, "Runtime/X.cpp", 1, kScriptingLog, 5, 0);
    EXPECT_EQ(Out(), "hello\nat Foo.Bar () \n(Filename: Assets/Foo.cs Line: 12)\n\n");
    ASSERT_EQ(gCallbacks.size(), 1u);
    EXPECT_EQ(gCallbacks[0].message, "hello");
    EXPECT_EQ(gCallbacks[0].stripped, "Foo.Bar ()");
    EXPECT_EQ(gCallbacks[0].logType, kLogTypeLog);
}

// Guards against endless recursion, as a callback that logs would otherwise call itself again. The
// nested message reaches neither the callback nor the console, while the outer one is still
// printed.
TEST_F(LogSinkTest, MessageLoggedFromTheCallbackIsDropped)
{
    // Static so that the lambda can use it without a capture; it is zeroed separately because it
    // outlives a single run of the test.
    static int calls = 0;
    calls = 0;
    SetScriptLogCallback(
        [](const std::string&, const std::string&, int) {
            ++calls;
            LogMessage("nested", 0, "f", 1, kError, 0, 0);
        },
        false);
    LogMessage("outer", 0, "f", 1, kError, 0, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Out().find("nested"), std::string::npos);
    EXPECT_NE(Out().find("outer"), std::string::npos);
    // The flag is cleared again: the next message goes through.
    LogMessage("after", 0, "f", 1, kError, 0, 0);
    // The callback logs "nested" again on this second call, and that is dropped too, so the count
    // is 2.
    EXPECT_EQ(calls, 2);
}

TEST_F(LogSinkTest, WorkerThreadMessagesReachTheCallbackOnlyWhenThreaded)
{
    for (bool threaded : {false, true})
    {
        gCallbacks.clear();
        SetScriptLogCallback(&RecordCallback, threaded);
        std::thread worker([] { LogMessage("from worker", 0, "f", 1, kError, 0, 0); });
        // Joining first means the worker has finished with the shared record list before it is
        // read.
        worker.join();
        EXPECT_EQ(gCallbacks.size(), threaded ? 1u : 0u) << "threaded " << threaded;
    }
    // The console text does not depend on the threaded setting alone: this asks only that the
    // message was printed at least once over both passes.
    EXPECT_EQ(Out().find("from worker") != std::string::npos, true);
}

TEST(FormatStringTest, FormatsAndCutsAt10239Characters)
{
    EXPECT_EQ(FormatString("%s %d %.1f", "a", 7, 2.5), "a 7 2.5");
    std::string longText(20000, 'x');
    EXPECT_EQ(FormatString("%s", longText.c_str()).size(), 10239u);
}

namespace
{
// The console's open stream writing into a pipe whose reading end does not
// block, so a test sees exactly what has been written so far.
class HeldConsoleTest : public LogSinkTest
{
protected:
    void SetUp() override
    {
        LogSinkTest::SetUp();
        ASSERT_EQ(pipe(m_Ends), 0);
        // The writer stays open during a test, so a blocking read of an empty pipe would never
        // return.
        fcntl(m_Ends[0], F_SETFL, O_NONBLOCK);
        m_Writer = fdopen(m_Ends[1], "w");
        ASSERT_NE(m_Writer, nullptr);
        SetConsoleStreams(m_Writer, m_Early);
    }
    // The console goes back to the memory stream before the writer is closed, and the base
    // TearDown comes last because it closes that stream. Closing the writer also closes m_Ends[1],
    // so only the reading end needs its own close.
    void TearDown() override
    {
        SetConsoleStreams(m_Open, m_Early);
        fclose(m_Writer);
        close(m_Ends[0]);
        LogSinkTest::TearDown();
    }
    // Drains the pipe until read reports nothing more. The bytes are consumed, so each call
    // returns only what was written since the previous one.
    std::string Written()
    {
        std::string text;
        char chunk[256];
        ssize_t count;
        while ((count = read(m_Ends[0], chunk, sizeof(chunk))) > 0)
            text.append(chunk, size_t(count));
        return text;
    }
    int m_Ends[2] = {-1, -1};
    FILE* m_Writer = nullptr;
};
} // namespace

// A log line is held only in the one-line form used here, with a null trace. Nothing flushes the
// writer on the test's behalf, so whatever the pipe delivers was pushed out by the logger itself.
TEST_F(HeldConsoleTest, PlainLinesWaitForTheFrameEndAndOtherLinesGoAtOnceAfterThem)
{
    LogMessageWithStackTrace("one", "", nullptr, 0, "a/B.cpp", 1, kScriptingLog, 0, 0);
    LogMessageWithStackTrace("two", "", nullptr, 0, "a/B.cpp", 2, kLog, 0, 0);
    EXPECT_EQ(Written(), "");
    FlushConsole();
    EXPECT_EQ(Written(), "one (Filename: a/B.cpp Line: 1)\ntwo (Filename: a/B.cpp Line: 2)\n");

    // An error, a warning, an assert or printed text is written at once, in order.
    const int immediate[] = {kError, kScriptingWarning, kAssert, kScriptingException};
    for (int mode : immediate)
    {
        LogMessageWithStackTrace("held", "", nullptr, 0, "a/B.cpp", 3, kLog, 0, 0);
        LogMessageWithStackTrace("now", "", nullptr, 0, "a/B.cpp", 4, mode, 0, 0);
        // Comparing both lines exactly proves the order as well as the timing: the held line must
        // come out ahead of the one that forced the write.
        EXPECT_EQ(Written(), "held (Filename: a/B.cpp Line: 3)\nnow (Filename: a/B.cpp Line: 4)\n")
            << std::hex << "mode 0x" << mode;
    }
    LogMessageWithStackTrace("held", "", nullptr, 0, "a/B.cpp", 5, kLog, 0, 0);
    ConsolePrintf("printed\n");
    EXPECT_EQ(Written(), "held (Filename: a/B.cpp Line: 5)\nprinted\n");

    // Replacing the streams (their owner may close them next) writes held lines first.
    LogMessageWithStackTrace("last", "", nullptr, 0, "a/B.cpp", 6, kLog, 0, 0);
    SetConsoleStreams(m_Open, m_Early);
    EXPECT_EQ(Written(), "last (Filename: a/B.cpp Line: 6)\n");
}

// Each signal gets its own child, which inherits the writing end of the pipe. The child holds one
// line and then dies, so the line can reach the parent only if the installed handler writes it.
TEST_F(HeldConsoleTest, AFatalSignalWritesHeldLinesBeforeTheProcessEnds)
{
    const int signals[] = {SIGABRT, SIGSEGV, SIGTERM};
    for (int signal : signals)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Installed in the child only, so the handlers of the test process stay as they were.
            InstallConsoleCrashFlush();
            LogMessageWithStackTrace("before the end", "", nullptr, 0, "a/B.cpp", 7, kLog, 0, 0);
            if (signal == SIGABRT)
                abort();
            if (signal == SIGSEGV)
                *static_cast<volatile int*>(nullptr) = 1;
            raise(signal);
            // Reached only if the signal did not end the process. _exit does not flush stdio, so
            // the held line is not written by a normal exit, and the parent then sees that no
            // signal ended the child.
            _exit(0);
        }
        int status = 0;
        // Waiting first matters, because the non-blocking read below could otherwise find the pipe
        // still empty.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The handler must let the process die of the original signal, not turn it into an
        // ordinary exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        EXPECT_EQ(Written(), "before the end (Filename: a/B.cpp Line: 7)\n") << "signal " << signal;
    }
}
