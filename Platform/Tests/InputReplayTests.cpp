/*
 * Feeds replay scripts to the parser as strings and checks the events or the error that come out.
 * A line holds a frame number, a kind and that kind's arguments. Events come back sorted by frame,
 * with lines of the same frame in the order written. A bad line fails the whole parse, leaves the
 * event list empty and names its line number. The last test goes through LoadInputReplay, for
 * paths that can't be read.
 */
#include <gtest/gtest.h>

#include "Platform/InputReplay.h"

namespace
{
TEST(InputReplayTest, ParsesTouchesReadingsAndOrientationsInFrameOrder)
{
    std::vector<InputReplayEvent> events;
    std::string error;
    // Frame 5 is written first and must come out after 3 and 4, while "ended" stays ahead of the
    // later "cancelled" of the same frame. The comment, the blank line, the leading spaces and the
    // one "\r\n" ending must make no difference.
    ASSERT_TRUE(ParseInputReplay("# comment\n"
                                 "\n"
                                 "5 ended 1 300 400\n"
                                 "3 began 1 300.5 400\n"
                                 "3 accel 0.1 -0.2 -0.97\n"
                                 "4 moved 1 301 399\r\n"
                                 "  4 orientation 3\n"
                                 "5 cancelled 2 0 0\n",
                                 events, error))
        << error;
    // The phases are 0 for began, 1 for moved, 3 for ended and 4 for cancelled. Acceleration
    // shares x and y with touches; its z has no column here and is checked after the loop.
    const struct
    {
        int frame;
        InputReplayEvent::Kind kind;
        int phase, finger;
        float x, y;
        int orientation;
    } expected[] = {
        {3, InputReplayEvent::kTouch, 0, 1, 300.5f, 400, 0},
        {3, InputReplayEvent::kAcceleration, 0, 0, 0.1f, -0.2f, 0},
        {4, InputReplayEvent::kTouch, 1, 1, 301, 399, 0},
        {4, InputReplayEvent::kOrientation, 0, 0, 0, 0, 3},
        {5, InputReplayEvent::kTouch, 3, 1, 300, 400, 0},
        {5, InputReplayEvent::kTouch, 4, 2, 0, 0, 0},
    };
    // ASSERT, because the loop below indexes expected by the number of events.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].frame, expected[i].frame);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].phase, expected[i].phase);
        EXPECT_EQ(events[i].finger, expected[i].finger);
        EXPECT_FLOAT_EQ(events[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(events[i].y, expected[i].y);
        EXPECT_EQ(events[i].orientation, expected[i].orientation);
    }
    EXPECT_FLOAT_EQ(events[1].z, -0.97f);
}

TEST(InputReplayTest, KeyboardTextKeepsTheRestOfTheLine)
{
    std::vector<InputReplayEvent> events;
    std::string error;
    // One space after the kind is the separator and the rest is text: inner double spaces and a
    // trailing space stay, the line ending including "\r" goes. A "#" here is text, since a
    // comment would have to start the line. With nothing after the kind the text is empty, with or
    // without the separator.
    ASSERT_TRUE(ParseInputReplay("6 keyboard-text hello  world \r\n"
                                 "7 keyboard-text\n"
                                 "7 keyboard-text \n"
                                 "8 keyboard-done\n"
                                 "2 keyboard-text #not a comment\n",
                                 events, error))
        << error;
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].frame, 2);
    EXPECT_EQ(events[0].text, "#not a comment");
    EXPECT_EQ(events[1].kind, InputReplayEvent::kKeyboardText);
    EXPECT_EQ(events[1].text, "hello  world ");
    EXPECT_EQ(events[2].text, "");
    EXPECT_EQ(events[3].text, "");
    EXPECT_EQ(events[4].kind, InputReplayEvent::kKeyboardDone);
    EXPECT_EQ(events[4].frame, 8);

    // "keyboard-done" takes no argument, and a kind must match as a whole word, not by its
    // beginning.
    for (const char* bad : {"1 keyboard-done now\n", "1 keyboard-textual x\n"})
        EXPECT_FALSE(ParseInputReplay(bad, events, error)) << bad;
}

TEST(InputReplayTest, RejectsMalformedLinesWithTheirNumber)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 began 0 1 1\n", "line 1: expected a frame number"},
        {"x began 0 1 1\n", "line 1: expected a frame number"},
        {"1 began 0 1 1\n2 tapped 0 1 1\n", "line 2: unknown event kind \"tapped\""},
        {"1 began 0 1\n", "line 1: expected: <frame> began <finger> <x> <y>"},
        {"1 began -1 1 1\n", "line 1: expected: <frame> began"},
        {"1 moved 0 1 1 7\n", "line 1: expected: <frame> moved"},
        {"1 ended 0 nan 1\n", "line 1: expected: <frame> ended"},
        {"1 accel 0 0\n", "line 1: expected: <frame> accel"},
        {"1 orientation 7\n", "line 1: expected: <frame> orientation <0..6>"},
        {"1 keydown\n", "line 1: expected: <frame> keydown <code 0..511>"},
        {"1 keyup 512\n", "line 1: expected: <frame> keyup <code 0..511>"},
        {"1 keydown 97 1\n", "line 1: expected: <frame> keydown"},
        {"1 link -1\n", "line 1: expected: <frame> link <n of 0 or more>"},
        {"1 link\n", "line 1: expected: <frame> link"},
        {"1 close 0\n", "line 1: expected: <frame> close"},
    };
    for (const auto& c : cases)
    {
        // Starts with one event in the list, so the check that it is empty shows that a failed
        // parse clears what was there.
        std::vector<InputReplayEvent> events(1);
        std::string error;
        EXPECT_FALSE(ParseInputReplay(c.text, events, error)) << c.text;
        // rfind from position 0 can only match at the very start, so this tests for a prefix; the
        // full message may go on after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
        EXPECT_TRUE(events.empty());
    }
}

TEST(InputReplayTest, KeyLinesCarryTheirCodeAndDirection)
{
    std::vector<InputReplayEvent> events;
    std::string error;
    // A link line has no field of its own: its number arrives in keyCode, as a key's code does.
    ASSERT_TRUE(ParseInputReplay("3 keydown 97\n4 keyup 97\n5 link 2\n6 close\n", events, error)) << error;
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(InputReplayEvent::kKey, events[0].kind);
    EXPECT_EQ(97, events[0].keyCode);
    EXPECT_TRUE(events[0].keyDown);
    EXPECT_EQ(4, events[1].frame);
    EXPECT_FALSE(events[1].keyDown);
    EXPECT_EQ(InputReplayEvent::kLink, events[2].kind);
    EXPECT_EQ(2, events[2].keyCode);
    EXPECT_EQ(InputReplayEvent::kClose, events[3].kind);
    EXPECT_EQ(6, events[3].frame);
}

TEST(InputReplayTest, AFileThatCannotBeReadIsAnErrorWithItsReason)
{
    // A folder opens for reading, and would otherwise replay as an empty file.
    const std::pair<const char*, const char*> cases[] = {
        {"/nonexistent/replay.txt", "cannot read /nonexistent/replay.txt: No such file or directory"},
        {"/", "cannot read /: is a folder"},
    };
    for (const auto& [path, expected] : cases)
    {
        std::vector<InputReplayEvent> events;
        std::string error;
        EXPECT_FALSE(LoadInputReplay(path, events, error)) << path;
        // Compared whole, including the system's own wording for a missing file.
        EXPECT_EQ(error, expected);
    }
}
} // namespace
