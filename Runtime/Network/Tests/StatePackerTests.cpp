// The state packer in both modes: bit costs, what the previous state keeps,
// reading back through the same calls, short previous states and failed reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/Network/StatePacker.h"

using RakNet::BitStream;

namespace
{
// Reads the native-order float stored at a byte offset of a packed state. Nothing is
// bounds-checked here, so four bytes must exist from the offset on; RunFloatSteps asserts the
// state's size before calling it.
float FloatAt(const std::vector<UInt8>& state, size_t offset)
{
    float value;
    std::memcpy(&value, state.data() + offset, 4);
    return value;
}

// One comparing-mode message of a single float against the previous state.
struct FloatStep
{
    float value;
    float tolerance;
    // Expected message size: 1 for the change bit alone, or 33 when the 32-bit float follows it.
    size_t bits;
    // The float the new state must hold, which the reader must also return. For an unsent value
    // this is the old state's float, not the one passed in.
    float kept;
    bool changed;
};

// Runs the steps as a chain, each packed against the state the step before it produced, so their
// order matters. The previous state is taken by value because it is replaced after each step.
void RunFloatSteps(const char* name, std::vector<UInt8> previous, const std::vector<FloatStep>& steps)
{
    for (const FloatStep& step : steps)
    {
        BitStream stream;
        std::vector<UInt8> next;
        StatePacker writer(stream, &next, previous.data(), static_cast<UInt32>(previous.size()), false);
        // Serialize takes a modifiable reference, since the same call stores into it when reading,
        // so the const step's value is copied first.
        float value = step.value;
        writer.Serialize(value, step.tolerance);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), step.bits) << name << " " << step.value;
        EXPECT_EQ(writer.HasChanged(), step.changed) << name << " " << step.value;
        // An assertion returns from this helper at once, which keeps FloatAt from reading past a
        // short state. The calling test still goes on to its next run.
        ASSERT_EQ(next.size(), 4u);
        EXPECT_EQ(FloatAt(next, 0), step.kept) << name << " " << step.value;

        // The reader, holding the same previous state, arrives at the same value and state.
        std::vector<UInt8> readState;
        StatePacker reader(stream, &readState, previous.data(), static_cast<UInt32>(previous.size()), true);
        // Starts at a value that no step expects, so a reader that stored nothing would be
        // noticed.
        float read = -99.0f;
        reader.Serialize(read, step.tolerance);
        EXPECT_TRUE(reader.IsReadOK());
        // HasChanged reports on writing only: it stays false for a reader even when the message
        // carried a new value.
        EXPECT_FALSE(reader.HasChanged());
        EXPECT_EQ(read, step.kept) << name << " " << step.value;
        EXPECT_EQ(readState, next) << name;
        // Carrying the kept state forward, rather than the value passed in, is what lets small
        // drifts add up until they are sent.
        previous = next;
    }
}

std::vector<UInt8> FloatState(float value)
{
    std::vector<UInt8> state(4);
    std::memcpy(state.data(), &value, 4);
    return state;
}
} // namespace

TEST(StatePacker, FloatTolerance)
{
    // The comparison is with the last sent value: 1.004 and 1.008 are within 0.01 of 1.0 and cost
    // one bit each, while 1.012 is 0.012 away and is sent in 33. Compared with 1.008 it would
    // differ by only 0.004 and never be sent.
    RunFloatSteps("drift within tolerance adds up", FloatState(1.0f),
                  {{1.0f, 0.01f, 1, 1.0f, false},
                   {1.004f, 0.01f, 1, 1.0f, false},
                   {1.008f, 0.01f, 1, 1.0f, false},
                   {1.012f, 0.01f, 33, 1.012f, true}});
    // A difference of 0 does not count as below a tolerance of 0 or -1, so such a tolerance forces
    // the value out every time.
    RunFloatSteps("tolerance 0 sends equal values", FloatState(2.0f),
                  {{2.0f, 0.0f, 33, 2.0f, true}, {2.0f, -1.0f, 33, 2.0f, true}});
    // 5 minus NaN is NaN, and every ordered comparison with NaN is false. The test therefore has
    // to ask whether the difference is within tolerance and send otherwise; asking whether it
    // exceeds the tolerance would keep the NaN forever.
    RunFloatSteps("a NaN difference is sent", FloatState(NAN), {{5.0f, 1.0f, 33, 5.0f, true}});
}

// Adds up the cost of a drifting value over three messages: 1 + 1 + 33 = 35 bits, with only the
// last one carrying the float.
TEST(StatePacker, DriftRunCostsThirtyFiveBits)
{
    std::vector<UInt8> previous = FloatState(1.0f);
    size_t bits = 0;
    for (float value : {1.004f, 1.008f, 1.012f})
    {
        BitStream stream;
        std::vector<UInt8> next;
        StatePacker writer(stream, &next, previous.data(), static_cast<UInt32>(previous.size()), false);
        writer.Serialize(value, 0.01f);
        bits += stream.GetNumberOfBitsUsed();
        // Without this hand-over each value would be compared with 1.0 only by accident of the
        // first state; the final check relies on the last message having replaced it with 1.012.
        previous = next;
    }
    EXPECT_EQ(bits, 35u);
    EXPECT_EQ(FloatAt(previous, 0), 1.012f);
}

// Vectors and quaternions are compared one component at a time, each with its own change bit, so a
// transform costs between 10 and 330 bits.
TEST(StatePacker, TransformAgainstEmptyThenSameState)
{
    const struct
    {
        const char* name;
        bool fromFirstState;
        // Against nothing, missing floats count as 0. Position and scale send three floats each, 2
        // * 99 = 198 bits; the rotation sends only w, 3 + 33 = 36 bits; together 234. Against its
        // own state, ten change bits remain.
        size_t bits;
        bool changed;
    } cases[] = {
        {"against an empty previous state", false, 234, true},
        {"against the state it produced", true, 10, false},
    };
    std::vector<UInt8> firstState;
    // The order of the cases matters: the second one uses the state that the first one leaves in
    // firstState.
    for (const auto& c : cases)
    {
        Vector3f position(1, 2, 3);
        Quaternionf rotation(0, 0, 0, 1);
        Vector3f scale(1, 1, 1);
        BitStream stream;
        std::vector<UInt8> next;
        // The packers are given a bare pointer into this vector, so it has to stay alive and
        // unmodified until both are done.
        const std::vector<UInt8> previous = c.fromFirstState ? firstState : std::vector<UInt8>();
        StatePacker writer(stream, &next, previous.data(), static_cast<UInt32>(previous.size()), false);
        writer.Serialize(position, 0.001f);
        writer.Serialize(rotation, 0.001f);
        writer.Serialize(scale, 0.001f);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.name;
        EXPECT_EQ(writer.HasChanged(), c.changed) << c.name;
        // Ten floats of four bytes. The new state is complete even when nothing was sent, so it
        // can serve as the next previous state.
        ASSERT_EQ(next.size(), 40u) << c.name;
        const float expected[] = {1, 2, 3, 0, 0, 0, 1, 1, 1, 1};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(FloatAt(next, i * 4), expected[i]) << c.name << " " << i;

        std::vector<UInt8> readState;
        StatePacker reader(stream, &readState, previous.data(), static_cast<UInt32>(previous.size()), true);
        // None of the nines occurs in the transform, so components behind an unchanged bit must be
        // filled from the previous state, or from zero, to pass.
        Vector3f readPosition(9, 9, 9);
        Quaternionf readRotation(9, 9, 9, 9);
        Vector3f readScale(9, 9, 9);
        reader.Serialize(readPosition, 0.001f);
        reader.Serialize(readRotation, 0.001f);
        reader.Serialize(readScale, 0.001f);
        EXPECT_TRUE(reader.IsReadOK()) << c.name;
        EXPECT_EQ(readState, next) << c.name;
        // The reader must use up exactly what the writer produced; a leftover bit would shift
        // whatever is read next from a shared stream.
        EXPECT_EQ(stream.GetNumberOfUnreadBits(), 0u) << c.name;
        firstState = next;
    }
}

// Entries lie in the state back to back without padding: bool at 0, byte at 1, int at 2 and view
// ID at 6, 18 bytes in all. Writer and reader must therefore serialize the same types in the same
// order.
TEST(StatePacker, ComparingModeValueTypes)
{
    // Previous state: bool true, byte 7, int -5, view ID {2, 30, 1}.
    std::vector<UInt8> previous = {1, 7};
    const SInt32 previousInt = -5;
    const UInt32 previousView[] = {2, 30, 1};
    previous.insert(previous.end(), reinterpret_cast<const UInt8*>(&previousInt),
                    reinterpret_cast<const UInt8*>(&previousInt) + 4);
    previous.insert(previous.end(), reinterpret_cast<const UInt8*>(previousView),
                    reinterpret_cast<const UInt8*>(previousView) + 12);

    const struct
    {
        const char* name;
        bool flag;
        UInt8 byte;
        SInt32 integer;
        NetworkViewID view;
        // A bool is its own single bit, changed or not. The others cost one change bit plus the
        // value when it differs: 8 bits for the byte (1 + 9 + 1 + 1 = 12), 32 for the int (1 + 1 +
        // 33 + 1 = 36) and 16 for these view IDs (1 + 1 + 1 + 17 = 20).
        size_t bits;
        bool changed;
    } cases[] = {
        {"all unchanged", true, 7, -5, NetworkViewID::Scene(30, 2), 4, false},
        {"bool changed", false, 7, -5, NetworkViewID::Scene(30, 2), 4, true},
        {"byte changed", true, 8, -5, NetworkViewID::Scene(30, 2), 12, true},
        {"int changed", true, 7, 6, NetworkViewID::Scene(30, 2), 36, true},
        {"view prefix changed", true, 7, -5, NetworkViewID::Scene(30, 3), 20, true},
        {"view type changed", true, 7, -5, NetworkViewID::Allocated(30), 20, true},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        std::vector<UInt8> next;
        StatePacker writer(stream, &next, previous.data(), static_cast<UInt32>(previous.size()), false);
        bool flag = c.flag;
        UInt8 byte = c.byte;
        SInt32 integer = c.integer;
        NetworkViewID view = c.view;
        writer.Serialize(flag);
        writer.Serialize(byte);
        writer.Serialize(integer);
        writer.Serialize(view);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.name;
        EXPECT_EQ(writer.HasChanged(), c.changed) << c.name;
        ASSERT_EQ(next.size(), 18u) << c.name;

        std::vector<UInt8> readState;
        StatePacker reader(stream, &readState, previous.data(), static_cast<UInt32>(previous.size()), true);
        // Starts as the opposite of the expected flag, so the check fails if the reader leaves it
        // untouched.
        bool readFlag = !c.flag;
        UInt8 readByte = 0;
        SInt32 readInteger = 0;
        NetworkViewID readView;
        reader.Serialize(readFlag);
        reader.Serialize(readByte);
        reader.Serialize(readInteger);
        reader.Serialize(readView);
        EXPECT_TRUE(reader.IsReadOK()) << c.name;
        EXPECT_EQ(readFlag, c.flag) << c.name;
        EXPECT_EQ(readByte, c.byte) << c.name;
        EXPECT_EQ(readInteger, c.integer) << c.name;
        EXPECT_EQ(readView, c.view) << c.name;
        EXPECT_EQ(readState, next) << c.name;
    }
}

TEST(StatePacker, ShortPreviousStateReadsZeros)
{
    // A previous state holding only the byte 9: the int, float and view ID
    // behind unchanged bits read as zero.
    const std::vector<UInt8> previous = {9};
    BitStream stream;
    for (int i = 0; i < 4; ++i)
        stream.Write0();
    std::vector<UInt8> state;
    StatePacker reader(stream, &state, previous.data(), static_cast<UInt32>(previous.size()), true);
    // The targets start nonzero so that the zeros checked below can only come from the reader.
    UInt8 byte = 1;
    SInt32 integer = 1;
    float real = 1;
    NetworkViewID view(1, 1, 1);
    reader.Serialize(byte);
    reader.Serialize(integer);
    reader.Serialize(real, 0.1f);
    reader.Serialize(view);
    EXPECT_TRUE(reader.IsReadOK());
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(integer, 0);
    EXPECT_EQ(real, 0.0f);
    EXPECT_EQ(view, NetworkViewID());
    // The new state gets full-size entries, 21 bytes, even though the previous one held a single
    // byte.
    std::vector<UInt8> expected(1 + 4 + 4 + 12, 0);
    expected[0] = 9;
    EXPECT_EQ(state, expected);
}

// A read failure is remembered by the packer, so a caller can serialize a whole record and check
// IsReadOK once at the end.
TEST(StatePacker, FailedReadSticks)
{
    const struct
    {
        const char* name;
        bool comparing;
    } cases[] = {{"plain", false}, {"comparing", true}};
    for (const auto& c : cases)
    {
        // Enough for the byte (plus its change bit) but not the int after it.
        BitStream stream;
        if (c.comparing)
            stream.Write1();
        stream.Write(UInt8(0x42));
        std::vector<UInt8> state;
        // Comparing mode gets a null previous state of size 0, which is allowed and acts as an
        // empty one.
        StatePacker reader = c.comparing ? StatePacker(stream, &state, nullptr, 0, true) : StatePacker(stream, true);
        UInt8 byte = 0;
        SInt32 integer = 3;
        bool flag = false;
        reader.Serialize(byte);
        EXPECT_TRUE(reader.IsReadOK()) << c.name;
        // In plain mode the 32 bits are missing; in comparing mode the change bit itself is
        // already missing.
        reader.Serialize(integer);
        EXPECT_FALSE(reader.IsReadOK()) << c.name;
        stream.Write1(); // a later read that succeeds does not clear the failure
        // One appended bit serves both modes, because a bool has no separate change bit in
        // comparing mode.
        reader.Serialize(flag);
        EXPECT_TRUE(flag) << c.name;
        EXPECT_FALSE(reader.IsReadOK()) << c.name;
        EXPECT_EQ(byte, 0x42) << c.name;
    }
}

TEST(StatePacker, PlainModeWritesEveryValue)
{
    BitStream stream;
    StatePacker writer(stream, false);
    // A fresh packer reports no change; in plain mode the first value written sets the flag, as
    // there is nothing to compare with.
    EXPECT_FALSE(writer.HasChanged());
    bool flag = true;
    UInt8 byte = 0xAB;
    SInt32 integer = -2;
    float real = 1.5f;
    Vector3f vector(1, 2, 3);
    Quaternionf rotation(0, 0, 0, 1);
    NetworkViewID view = NetworkViewID::Allocated(5);
    char block[3] = {'a', 0, 'c'};
    writer.Serialize(flag);
    EXPECT_TRUE(writer.HasChanged());
    writer.Serialize(byte);
    writer.Serialize(integer);
    // The tolerance of 100 is far above the values, which shows that plain mode ignores it and
    // writes them in full.
    writer.Serialize(real, 100.0f);
    writer.Serialize(vector, 100.0f);
    writer.Serialize(rotation, 100.0f);
    writer.Serialize(view);
    writer.Serialize(block, 3);
    // No change bits and no length for the block: 337 bits in all. The reader must therefore know
    // the block's size, and passes the same 3.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u + 8 + 32 + 32 + 96 + 128 + 16 + 24);

    StatePacker reader(stream, true);
    bool readFlag = false;
    UInt8 readByte = 0;
    SInt32 readInteger = 0;
    float readReal = 0;
    Vector3f readVector;
    Quaternionf readRotation(9, 9, 9, 9);
    NetworkViewID readView;
    char readBlock[3] = {};
    reader.Serialize(readFlag);
    reader.Serialize(readByte);
    reader.Serialize(readInteger);
    reader.Serialize(readReal, 0);
    reader.Serialize(readVector, 0);
    reader.Serialize(readRotation, 0);
    reader.Serialize(readView);
    reader.Serialize(readBlock, 3);
    EXPECT_TRUE(reader.IsReadOK());
    EXPECT_FALSE(reader.HasChanged());
    EXPECT_TRUE(readFlag);
    EXPECT_EQ(readByte, 0xAB);
    EXPECT_EQ(readInteger, -2);
    EXPECT_EQ(readReal, 1.5f);
    EXPECT_EQ(readVector, vector);
    EXPECT_EQ(readRotation, rotation);
    EXPECT_EQ(readView, view);
    // Compares all three bytes, since the zero in the middle must not end a plain block early.
    EXPECT_EQ(std::memcmp(readBlock, block, 3), 0);
}

TEST(StatePacker, ComparingByteBlocksAsTexts)
{
    // A block's entry is a four-byte length followed by its bytes; here 3, low byte first, then
    // "ab" and its zero.
    std::vector<UInt8> previous = {3, 0, 0, 0, 'a', 'b', 0};
    const struct
    {
        const char* name;
        std::vector<char> block;
        // Comparison stops at the first zero, so bytes behind it cost nothing. A differing block
        // is sent whole: 1 + 3 * 8 = 25 bits.
        size_t bits;
        bool changed;
    } cases[] = {
        {"same text", {'a', 'b', 0}, 1, false},
        {"same text, other bytes after the zero", {'a', 'b', 0, 'z'}, 1, false},
        {"other text", {'a', 'c', 0}, 25, true},
        {"longer text", {'a', 'b', 'c'}, 25, true},
    };
    for (const auto& c : cases)
    {
        BitStream stream;
        std::vector<UInt8> next;
        StatePacker writer(stream, &next, previous.data(), static_cast<UInt32>(previous.size()), false);
        std::vector<char> block = c.block;
        writer.Serialize(block.data(), static_cast<UInt32>(block.size()));
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits) << c.name;
        EXPECT_EQ(writer.HasChanged(), c.changed) << c.name;
        ASSERT_EQ(next.size(), 4 + block.size()) << c.name;
        UInt32 length = 0;
        std::memcpy(&length, next.data(), 4);
        // The state records the size of the block passed in even when the text counts as
        // unchanged: the four-byte block with 'z' is stored with length 4, not the previous 3.
        EXPECT_EQ(length, block.size()) << c.name;
    }
    // A previous entry whose length passes its end is an empty block.
    std::vector<UInt8> cut = {200, 0, 0, 0, 'a'};
    // The stored length 200 exceeds the one byte left, so the entry counts as empty text. The new
    // block, a lone zero, is empty text too, and only the change bit is written.
    BitStream stream;
    std::vector<UInt8> next;
    StatePacker writer(stream, &next, cut.data(), static_cast<UInt32>(cut.size()), false);
    char empty[1] = {0};
    writer.Serialize(empty, 1);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u);
}
