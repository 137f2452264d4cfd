// zorva-data sound-level over files of float samples: a file whose samples
// are not all finite numbers has no level, and says so with a failing status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/AudioClipData.h"

namespace
{
// A mono WAV file of 32-bit float samples at 1000 Hz.
std::string FloatWav(const std::vector<float>& samples)
{
    // Appends the lowest byte first, as WAV files need on any machine: 1000 (0x3E8) in four bytes
    // becomes E8 03 00 00.
    const auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const uint32_t data = static_cast<uint32_t>(samples.size() * 4);
    std::string wav = "RIFF";
    // The RIFF size counts what follows this field: 36 more header bytes and the samples. Four
    // samples give 36 + 16 = 52.
    le(wav, 36 + data, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 3, 2); // IEEE float
    le(wav, 1, 2);
    le(wav, 1000, 4);
    // Bytes per second: 1000 samples of 4 bytes each. It has to change together with the rate
    // above and the sample size below.
    le(wav, 4000, 4);
    le(wav, 4, 2);
    le(wav, 32, 2);
    wav += "data";
    le(wav, data, 4);
    for (float sample : samples)
    {
        // The bits are copied, not converted, so a NaN or an infinity reaches the file as it is.
        uint32_t bits;
        std::memcpy(&bits, &sample, 4);
        le(wav, bits, 4);
    }
    return wav;
}
} // namespace

TEST(SoundLevel, SamplesThatAreNotNumbersFailTheLevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Four samples at 1000 Hz last 0.004 s, the range the messages name. In the last row the NaN
    // and the infinity are counted together, which gives 2.
    const struct
    {
        const char* name;
        std::vector<float> samples;
        int status;
        const char* output;
    } cases[] = {
        {"finite", {0.5f, -0.25f, 0.0f, 0.125f}, 0, "peak 0.5000 rms "},
        {"all NaN", {nan, nan, nan, nan}, 1, "4 of its samples from 0 s to 0.004 s are not finite numbers"},
        {"one infinity", {0.5f, -inf, 0.0f, 0.125f}, 1, "1 of its samples from 0 s to 0.004 s are not finite"},
        {"NaN among loud samples", {0.9f, nan, -0.9f, inf}, 1, "2 of its samples"},
    };
    const TempFolder folder; // removed however the test ends
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.PathOf("level.wav");
    for (const auto& c : cases)
    {
        const std::string wav = FloatWav(c.samples);
        ASSERT_TRUE(WriteBytesToFile(wav.data(), int(wav.size()), path));
        // Both streams are captured and joined, so a row need not say whether its text goes to
        // standard output or to standard error.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = RunSoundLevelCommand({path});
        const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.name << ": " << output;
        EXPECT_NE(output.find(c.output), std::string::npos) << c.name << ": " << output;
        if (c.status != 0)
        {
            // A failing file must not print a level beside its error, since a reader of the output
            // could take that for a result.
            EXPECT_EQ(output.find("peak"), std::string::npos) << c.name << ": no level is printed: " << output;
        }
    }
}
