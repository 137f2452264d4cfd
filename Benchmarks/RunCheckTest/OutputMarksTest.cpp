// OutputMarks.h: a side that shares its output with the other side of a pair
// is seen to have written it only when it wrote the marked bytes again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Benchmarks/OutputMarks.h"

namespace
{
// Two sides writing one buffer, as the skinning, row and page benchmarks do.
struct SharedOutput
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    OutputMarks marks;
    SharedOutput()
    {
        marks.Add(bytes.data(), bytes.size(), 4);
        Write(0, bytes.size());
        marks.Record();
    }
    // What every run writes: byte i holds i * 3 + 1.
    void Write(size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i)
            bytes[i] = uint8_t(i * 3 + 1);
    }
};

TEST(OutputMarks, ASideIsSeenToWriteOnlyWhatItWroteAgain)
{
    // What a side writes of the buffer: all of it, none, all but its end, all but its start.
    const struct
    {
        size_t from, to;
        bool written;
    } cases[] = {{0, 64, true}, {0, 0, false}, {0, 60, false}, {4, 64, false}, {0, 63, false}};
    for (const auto& c : cases)
    {
        SharedOutput output;
        output.marks.Mark();
        output.Write(c.from, c.to);
        EXPECT_EQ(output.marks.Written(), c.written) << c.from << ".." << c.to;
    }
}

TEST(OutputMarks, MarkingChangesOnlyTheMarkedBytes)
{
    SharedOutput output;
    const std::vector<uint8_t> before = output.bytes;
    output.marks.Mark();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(output.bytes[i] != before[i], i < 4 || i >= 60) << i;
    EXPECT_FALSE(OutputMarks().Written()); // nothing marked: nothing seen written
}

TEST(OutputMarks, MarkedSidesRefusesThePairWhoseSecondOrFirstSideWroteNothing)
{
    // Each side of a pair in turn writes nothing, in either order of the sides.
    for (int idle = 0; idle < 3; ++idle)
    {
        SharedOutput output;
        MarkedSides sides(output.marks);
        for (int side = 0; side < 2; ++side)
        {
            sides.BeforeSide();
            if (side != idle)
                output.Write(0, output.bytes.size());
        }
        sides.Finish();
        EXPECT_EQ(sides.WroteEach(), idle == 2) << idle;
    }
}
} // namespace
