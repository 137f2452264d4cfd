// Mutated preferences files and input replay files: each is read or refused
// with its reason, and never takes the process down.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Platform/InputReplay.h"
#include "Platform/UserDefaults.h"
#include "Tests/Support/Mutation.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// Seeded random mutants of valid inputs go through the preferences decoder, the preferences store
// on disk and the replay parser, and each result is checked against rules that hold for any input.
// Resealed repairs the checksum of a mutated preferences file, so that a refusal can come from the
// entries and not only from the checksum. The fuzz loops count what was accepted or refused, or
// compare the store with a direct decode, so a run in which everything goes one way fails. Each
// loop seeds its own generator from this constant, so one loop's draws do not shift another's.
const unsigned kSeed = 20261217;

// The file's checksum (CRC-32 over everything before it, little-endian last word),
// recomputed so that mutants reach the parser behind it.
std::string Resealed(std::string bytes)
{
    // Fewer than four bytes hold no checksum, and the subtraction below would wrap around to a
    // huge length.
    if (bytes.size() < 4)
        return bytes;
    const size_t body = bytes.size() - 4;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < body; ++i)
    {
        // Without the cast, a char of 0xFF could be negative and its sign extension would flip the
        // upper 24 bits as well.
        crc ^= static_cast<uint8_t>(bytes[i]);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    for (int i = 0; i < 4; ++i)
        bytes[body + i] = static_cast<char>(crc >> (8 * i));
    return bytes;
}

TEST(PreferencesFormat, ARefusedFileLeavesNoEntriesBehind)
{
    const std::string good =
        UserDefaults::Encode({{"a", UserDefaultsValue::Integer(1)}, {"b", UserDefaultsValue::Text("two")}});
    // The second entry's kind becomes one no store writes; the checksum still holds.
    const size_t second = good.find(std::string("\x01\0\x01\0\0\0b", 7));
    // If the pattern is not found, the index written below would be npos, far outside the string.
    ASSERT_NE(second, std::string::npos);
    std::string bad = good;
    bad[second] = 7;
    bad = Resealed(bad);
    // The stale entry shows that a refusal also clears what the caller's map held before.
    std::map<std::string, UserDefaultsValue> read = {{"stale", UserDefaultsValue::Integer(5)}};
    EXPECT_FALSE(UserDefaults::Decode(bad, read));
    EXPECT_TRUE(read.empty()) << "the first entry was read before the second was refused";
    // The intact file passes with a checksum made by Resealed, so the refusal above came from the
    // changed kind and not from the checksum.
    EXPECT_TRUE(UserDefaults::Decode(Resealed(good), read));
    EXPECT_EQ(read.size(), 2u);
}

TEST(PreferencesFuzz, MutatedStoresDecodeToWhatTheyEncodeOrAreRefused)
{
    // The explicit length of 8 keeps the text after its embedded zero byte; the empty key and
    // empty text cover zero lengths.
    const std::map<std::string, UserDefaultsValue> values = {
        {"score", UserDefaultsValue::Integer(42, 'i')},
        {"name", UserDefaultsValue::Text(std::string("pla\0yer\xff", 8))},
        {"volume", UserDefaultsValue::Float(0.5f)},
        {"big", UserDefaultsValue::Integer(-1, 'q')},
        {"ratio", UserDefaultsValue::Double(1e300)},
        {"", UserDefaultsValue::Text("")},
        {"flag", UserDefaultsValue::Bool(true)},
    };
    const std::vector<std::string> corpus = {UserDefaults::Encode(values), UserDefaults::Encode({}),
                                             UserDefaults::Encode({{"k", UserDefaultsValue::Text("v")}})};
    const std::vector<std::string> dictionary = {"c", "d", "f", "q", "Q", "i", std::string("\x01\0", 2),
                                                 std::string("\0\x64", 2)};
    std::mt19937 random(kSeed);
    int decoded = 0;
    const int iterations = 20000;
    for (int i = 0; i < iterations; ++i)
    {
        std::string bytes = mutation::Mutate(corpus[random() % corpus.size()], random, dictionary);
        // About one mutant in four keeps the checksum it has after mutation, so the checksum test
        // is exercised too.
        if (random() % 4 != 0)
            bytes = Resealed(bytes);
        std::map<std::string, UserDefaultsValue> read;
        if (!UserDefaults::Decode(bytes, read))
        {
            ASSERT_TRUE(read.empty()) << "iteration " << i;
            continue;
        }
        ++decoded;
        // What was read is written and read again unchanged (compared as bytes: a NaN is itself).
        std::map<std::string, UserDefaultsValue> again;
        // The mutant's own bytes are not compared: a file may decode without being laid out as
        // Encode would write it.
        const std::string written = UserDefaults::Encode(read);
        ASSERT_TRUE(UserDefaults::Decode(written, again)) << "iteration " << i;
        ASSERT_EQ(UserDefaults::Encode(again), written) << "iteration " << i;
        for (const auto& [key, value] : read)
        {
            // The results are not checked, only that converting a value decoded from a mutant
            // returns; IntValue is asked only of integer encodings.
            value.FloatValue();
            if (value.IsIntegerEncoding())
                value.IntValue();
        }
    }
    // With 20000 iterations, from 401 to 19999 mutants must decode.
    EXPECT_GT(decoded, iterations / 50);
    EXPECT_LT(decoded, iterations);
}

TEST(PreferencesFuzz, MutatedFilesOpenAsAStoreOrAreSetAsideWithAReason)
{
    const TempFolder folder; // removed however the test ends
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.PathOf("app.defaults");
    const std::string good =
        UserDefaults::Encode({{"a", UserDefaultsValue::Integer(1)}, {"b", UserDefaultsValue::Text("two")}});
    std::mt19937 random(kSeed + 1);
    for (int i = 0; i < 300; ++i)
    {
        std::string bytes = mutation::Mutate(good, random);
        if (random() % 2 == 0)
            bytes = Resealed(bytes);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the store opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        std::map<std::string, UserDefaultsValue> expected;
        // Decoding the same bytes directly gives the answer the store must agree with; for a
        // refused file the expected map is empty, so the count must be 0.
        const bool intact = UserDefaults::Decode(bytes, expected);
        UserDefaults store(path);
        const std::string problem = store.TakeLoadProblem();
        ASSERT_EQ(problem.empty(), intact) << "iteration " << i << ": " << problem;
        ASSERT_EQ(store.GetCount(), expected.size()) << "iteration " << i;
        ASSERT_EQ(std::filesystem::exists(path + ".corrupt"), !intact) << "iteration " << i;
        // A leftover would make the next intact file look set aside. Removing a path that does not
        // exist is no error.
        std::filesystem::remove(path + ".corrupt");
    }
}

TEST(InputReplayFuzz, MutatedReplaysParseToValidEventsOrNameTheirLine)
{
    // The third text steps back from frame 10 to 9, against the order checked below; the second
    // has a blank line, an indented note and a carriage return.
    const std::vector<std::string> corpus = {
        "# two fingers\n6 began 0 100 200\n6 began 1 300 400\n7 moved 0 110 200\n8 ended 0 110 200\n"
        "8 cancelled 1 300 400\n",
        "1 accel 0 0 -1\n3 orientation 3\n\n  # note\n2 accel 0.5 -0.25 1e3\n4 orientation 0\r\n",
        "10 began 7 -5.5 1e-3\n10 moved 7 0 0\n9 ended 7 1 1\n",
    };
    // 1e40 is beyond a float's range and 2147483648 is one past the largest 32-bit int.
    const std::vector<std::string> dictionary = {"began", "moved", "ended", "cancelled", "accel", "orientation",
                                                 "#", "\n", "\r", " ", "-", "1e40", "nan", "inf", "2147483648",
                                                 "0x10", std::string("\0", 1), "."};
    std::mt19937 random(kSeed + 2);
    int failures = 0;
    const int iterations = 20000;
    for (int i = 0; i < iterations; ++i)
    {
        const std::string text = mutation::Mutate(corpus[random() % corpus.size()], random, dictionary);
        std::vector<InputReplayEvent> events;
        std::string error;
        if (!ParseInputReplay(text, events, error))
        {
            ++failures;
            // Searching backwards from position 0 can match only there, so this tests the prefix.
            ASSERT_EQ(error.rfind("line ", 0), 0u) << "iteration " << i << ": " << error;
            ASSERT_TRUE(events.empty());
            continue;
        }
        for (size_t e = 0; e < events.size(); ++e)
        {
            const InputReplayEvent& event = events[e];
            ASSERT_GE(event.frame, 1) << "iteration " << i;
            // Equal frames are allowed, as for two fingers at frame 6. The first event has no
            // predecessor, and e - 1 would wrap.
            ASSERT_TRUE(e == 0 || events[e - 1].frame <= event.frame) << "iteration " << i;
            ASSERT_TRUE(std::isfinite(event.x) && std::isfinite(event.y) && std::isfinite(event.z));
            const bool validPhase = event.phase == 0 || event.phase == 1 || event.phase == 3 || event.phase == 4;
            // Finger and phase are checked for touches only, and the orientation for orientation
            // events only; frame and coordinates must hold for each kind.
            ASSERT_TRUE(event.kind != InputReplayEvent::kTouch || (event.finger >= 0 && validPhase));
            ASSERT_TRUE(event.kind != InputReplayEvent::kOrientation ||
                        (event.orientation >= 0 && event.orientation <= 6));
        }
    }
    // From 2001 to 19999 of the 20000 texts must be refused.
    EXPECT_GT(failures, iterations / 10);
    EXPECT_LT(failures, iterations);
}
} // namespace
