// The audio kit against the bare operations, each iteration two runs of each
// side timed next to each other on the wall clock, one pair in each order;
// "ratio" is the median over iterations of the kit's time over the bare
// side's (PairedRatio.h), "kit_ms" and "bare_ms" each side's median run:
// - decoding a 10 s Ogg Vorbis clip into memory through createSound, against
//   libsndfile's sf_readf_float over the same bytes ("ratio"; target 1.2 or less);
// - mixing 32 looping 3D voices for one second of output in 1024-frame blocks,
//   with a 3D update per block, against a bare multiply-add of the same samples
//   into a stereo buffer, block by block as well ("ratio"; target 10 or less),
//   and the seconds of sound mixed per second of time at the kit's median
//   ("realtime").
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
struct MemoryFile
{
    std::vector<uint8_t>* bytes;
    sf_count_t position = 0;
};
sf_count_t Length(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    f.position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? f.position + offset : Length(user) + offset;
    return f.position;
}
sf_count_t Read(void* out, sf_count_t count, void* user)
{
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    count = std::max<sf_count_t>(0, std::min(count, Length(user) - f.position));
    std::memcpy(out, f.bytes->data() + f.position, size_t(count));
    f.position += count;
    return count;
}
sf_count_t Write(const void* in, sf_count_t count, void* user)
{
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    if (size_t(f.position + count) > f.bytes->size())
        f.bytes->resize(size_t(f.position + count));
    std::memcpy(f.bytes->data() + f.position, in, size_t(count));
    f.position += count;
    return count;
}
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::vector<float> Tone(size_t frames, double hz)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = 0.5f * float(std::sin(double(i) * 2 * 3.14159265 * hz / 44100));
    return samples;
}

std::vector<uint8_t> Encode(const std::vector<float>& samples, int format)
{
    std::vector<uint8_t> bytes;
    MemoryFile file{&bytes};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = format;
    SNDFILE* handle = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    sf_writef_float(handle, samples.data(), sf_count_t(samples.size()));
    sf_close(handle);
    return bytes;
}

AudioKit::System* OfflineSystem()
{
    AudioKit::System* system = nullptr;
    AudioKit::CreateSystem(&system);
    system->setOutput(AudioKit::kOutputOffline);
    system->init(100, 0, nullptr);
    return system;
}

void BM_DecodeOggAgainstLibsndfile(benchmark::State& state)
{
    std::vector<uint8_t> ogg = Encode(Tone(441000, 440), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    AudioKit::System* system = OfflineSystem();
    bool decodedAll = true;
    const auto bareSide = [&]
    {
        std::vector<uint8_t> copy = ogg;
        MemoryFile file{&copy};
        SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
        SF_INFO info{};
        SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &file);
        std::vector<float> samples(size_t(info.frames));
        const sf_count_t read = sf_readf_float(handle, samples.data(), info.frames);
        sf_close(handle);
        decodedAll = decodedAll && read == 441000;
    };
    AudioKit::Sound* sound = nullptr;
    AudioKit::Result created = AudioKit::kOk;
    const auto kitSide = [&]
    {
        AudioKit::CreateSoundInfo create{};
        create.size = sizeof(create);
        create.length = uint32_t(ogg.size());
        created =
            system->createSound(reinterpret_cast<const char*>(ogg.data()), AudioKit::kOpenMemory, &create, &sound);
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        // One pair in each order, summed, as for the mix below: neither side's
        // time then depends on which side ran just before it.
        double kit = 0, bare = 0;
        for (int order = 0; order < 2; ++order)
        {
            sound = nullptr;
            const std::pair<double, double> pair = TimePair(PairWallSeconds, order, kitSide, bareSide);
            kit += pair.first;
            bare += pair.second;
            uint32_t length = 0;
            decodedAll = decodedAll && created == AudioKit::kOk && sound != nullptr &&
                         sound->getLength(&length, AudioKit::kTimeUnitPcm) == AudioKit::kOk && length == 441000;
            if (sound != nullptr)
                sound->release();
        }
        pairs.Add(kit, bare);
    }
    if (!CheckRan(state, decodedAll, "a decode did not give the clip's 441,000 frames"))
    {
        system->release();
        return;
    }
    state.counters["ratio"] = pairs.Ratio();
    state.counters["kit_ms"] = pairs.EngineSeconds() / 2 * 1000;
    state.counters["bare_ms"] = pairs.BareSeconds() / 2 * 1000;
    system->release();
}
BENCHMARK(BM_DecodeOggAgainstLibsndfile)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_Mix32VoicesAgainstMultiplyAdd(benchmark::State& state)
{
    const int voices = 32;
    const uint32_t frames = 44100, block = 1024;
    std::vector<std::vector<float>> tones;
    AudioKit::System* system = OfflineSystem();
    std::vector<AudioKit::Channel> channels;
    bool startedEach = true;
    for (int v = 0; v < voices; ++v)
    {
        tones.push_back(Tone(44100, 200 + 20 * v));
        std::vector<int16_t> pcm(tones.back().size());
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = int16_t(tones.back()[i] * 32767);
        // A WAV in memory: 44-byte header and the samples.
        std::vector<uint8_t> wav(44 + pcm.size() * 2);
        const uint32_t data = uint32_t(pcm.size() * 2);
        const uint32_t header[] = {0x46464952, 36 + data, 0x45564157, 0x20746d66, 16, 0x00010001, 44100, 88200,
                                   0x00100002, 0x61746164, data};
        std::memcpy(wav.data(), header, 44);
        std::memcpy(wav.data() + 44, pcm.data(), data);
        AudioKit::CreateSoundInfo create{};
        create.size = sizeof(create);
        create.length = uint32_t(wav.size());
        AudioKit::Sound* sound = nullptr;
        startedEach = system->createSound(reinterpret_cast<const char*>(wav.data()),
                                          AudioKit::kOpenMemory | AudioKit::kMode3D | AudioKit::kLoopNormal,
                                          &create, &sound) == AudioKit::kOk &&
                      startedEach;
        AudioKit::Channel channel;
        startedEach =
            sound != nullptr && system->playSound(-1, sound, false, &channel) == AudioKit::kOk && startedEach;
        const AudioKit::Vector position{float(v % 8) - 4, 0, float(v / 8) + 1};
        const AudioKit::Vector velocity{0, 0, float(v % 3)};
        channel.set3DAttributes(&position, &velocity);
        channels.push_back(channel);
    }
    std::vector<float> out(size_t(block) * 2);
    // The bare side mixes in the kit's block size too: over the whole second
    // at once its accumulator and a voice's samples (528 KB) outgrew a core's
    // L2 cache, and its time then followed what the machine's other cores did
    // with the shared L3 (1.3 ms in one stretch, 2.3 ms in the next, the kit's
    // mix moving by half as much), not the multiply-adds.
    std::vector<float> bare(size_t(block) * 2);
    bool mixedSound = true;
    const auto kitSide = [&]
    {
        for (uint32_t done = 0; done < frames; done += block)
        {
            system->update();
            system->renderOffline(std::min(block, frames - done), out.data());
        }
        benchmark::DoNotOptimize(out.data());
    };
    const auto bareSide = [&]
    {
        for (uint32_t done = 0; done < frames; done += block)
        {
            const uint32_t count = std::min(block, frames - done);
            std::fill(bare.begin(), bare.begin() + 2 * count, 0.0f);
            for (int v = 0; v < voices; ++v)
            {
                const float* s = tones[v].data() + done;
                const float left = 0.3f + 0.01f * v, right = 0.7f - 0.01f * v;
                for (uint32_t i = 0; i < count; ++i)
                {
                    bare[2 * i] += s[i] * left;
                    bare[2 * i + 1] += s[i] * right;
                }
            }
            benchmark::DoNotOptimize(bare.data());
        }
    };
    // Samples of one pair in each order, summed: the bare loop (over the whole
    // second at once, then) took 2.5 ms right after its own other run and
    // 1.8 ms right after the kit's mix, so single pairs alternating in order
    // gave two clusters of ratios (6.5 and 9), and a median that fell anywhere
    // between them. Two samples an iteration, for twenty a repetition.
    constexpr int kSamplesPerIteration = 2;
    PairedRatio pairs;
    for (auto _ : state)
        for (int sample = 0; sample < kSamplesPerIteration; ++sample)
        {
            double kit = 0, bareTime = 0;
            for (int order = 0; order < 2; ++order)
            {
                const std::pair<double, double> pair = TimePair(PairWallSeconds, order, kitSide, bareSide);
                kit += pair.first;
                bareTime += pair.second;
                mixedSound =
                    mixedSound && std::any_of(out.begin(), out.end(), [](float value) { return value != 0.0f; });
            }
            pairs.Add(kit, bareTime);
        }
    // Every voice started, and is playing still after the mixes (a voice that stopped mixes nothing).
    int playing = 0;
    for (AudioKit::Channel& channel : channels)
    {
        bool isPlaying = false;
        playing += channel.isPlaying(&isPlaying) == AudioKit::kOk && isPlaying ? 1 : 0;
    }
    if (!CheckRan(state, mixedSound && startedEach && playing == voices,
                  "a second of the 32 voices mixed to silence or without all of them"))
    {
        system->release();
        return;
    }
    state.counters["ratio"] = pairs.Ratio();
    const double kitSeconds = pairs.EngineSeconds() / 2;
    state.counters["realtime"] = kitSeconds > 0 ? 1.0 / kitSeconds : 0;
    state.counters["kit_ms"] = kitSeconds * 1000;
    state.counters["bare_ms"] = pairs.BareSeconds() / 2 * 1000;
    system->release();
}
BENCHMARK(BM_Mix32VoicesAgainstMultiplyAdd)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace
