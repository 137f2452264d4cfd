// Mutated sound files (WAV, Ogg Vorbis, MP3) given to the kit as bytes: each
// is decoded, streamed and mixed, or refused with an error, and never takes
// the process down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioTestData.h"
#include "Tests/Support/Mutation.h"

namespace
{
// Seeds the one generator that picks the corpus entry, feeds the mutator and picks the open mode,
// so each run starts from the same state.
const unsigned kAudioFuzzSeed = 20261219;

TEST(AudioDecodingFuzz, MutatedSoundsAreDecodedStreamedAndMixedOrRefused)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/audiokit-fuzz-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // EncodeSound divides by the channel count, so these 4000 samples become 4000 mono frames of
    // Ogg but 2000 stereo frames of MP3.
    std::vector<float> tone(4000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(std::sin(double(i) * 0.05) * 0.5);
    std::vector<int16_t> pcm(2000);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::sin(double(i) * 0.07) * 12000);
    std::vector<std::vector<uint8_t>> corpus = {
        MakeWav16(pcm, 1, 22050),
        MakeWav16(pcm, 2, 44100),
        EncodeSound(std::string(folder) + "/a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, tone, 1, 22050),
        EncodeSound(std::string(folder) + "/a.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, tone, 2, 44100),
    };
    std::filesystem::remove_all(folder);
    // EncodeSound answers empty bytes when libsndfile cannot open a file in that format. The two
    // WAVs are always there, so the check for three asks for at least one compressed format, not
    // both.
    std::erase_if(corpus, [](const std::vector<uint8_t>& bytes) { return bytes.empty(); });
    ASSERT_GE(corpus.size(), 3u);
    // A header that claims hours of sound is refused, not allocated.
    AudioKit::SetMaxDecodedSamples(1 << 22);

    AudioKit::System* system = nullptr;
    ASSERT_EQ(AudioKit::CreateSystem(&system), AudioKit::kOk);
    ASSERT_EQ(system->setOutput(AudioKit::kOutputOffline), AudioKit::kOk);
    ASSERT_EQ(system->init(8, 0, nullptr), AudioKit::kOk);
    const std::vector<std::string> dictionary = {"RIFF", "WAVE", "fmt ", "data", "OggS", "\x01vorbis", "ID3",
                                                 std::string("\xFF\xFB", 2)};
    std::mt19937 random(kAudioFuzzSeed);
    const uint32_t modes[] = {AudioKit::kMode2D | AudioKit::kOpenMemory,
                              AudioKit::kMode2D | AudioKit::kOpenMemory | AudioKit::kCreateStream,
                              AudioKit::kMode2D | AudioKit::kOpenMemory | AudioKit::kCreateCompressedSample |
                                  AudioKit::kLoopNormal};
    int made = 0;
    const int iterations = 300;
    std::vector<float> mixed(512 * 2);
    for (int i = 0; i < iterations; ++i)
    {
        const std::vector<uint8_t> bytes = mutation::Mutate(corpus[random() % corpus.size()], random, dictionary);
        // A copy of exactly the mutant's bytes, so that a read past them shows.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        AudioKit::CreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(bytes.size());
        AudioKit::Sound* sound = nullptr;
        const AudioKit::Result result = system->createSound(reinterpret_cast<const char*>(exact.get()),
                                                            modes[random() % 3], &info, &sound);
        // Result and pointer must agree: an error leaves the null set above, and kOk comes with a
        // sound.
        ASSERT_EQ(result == AudioKit::kOk, sound != nullptr) << "iteration " << i;
        if (sound == nullptr)
            continue;
        ++made;
        uint32_t length = 0;
        sound->getLength(&length, AudioKit::kTimeUnitPcm);
        AudioKit::Channel channel;
        // A sound may refuse to play, but once it plays every block must render. Three blocks make
        // 1536 frames, so the stereo WAV, 1000 frames before mutation, would end inside the second
        // one unless looped.
        if (system->playSound(-1, sound, false, &channel) == AudioKit::kOk)
            for (int pass = 0; pass < 3; ++pass)
                ASSERT_EQ(system->renderOffline(512, mixed.data()), AudioKit::kOk) << "iteration " << i;
        sound->release();
    }
    system->release();
    // The cap is set by a free function and not on the system, so releasing the system does not
    // reset it for later tests.
    AudioKit::SetMaxDecodedSamples(0);
    // With 300 iterations, more than 15 mutants must open, or the playing half was hardly tried,
    // and at least one must be refused.
    EXPECT_GT(made, iterations / 20);
    EXPECT_LT(made, iterations);
}
} // namespace
