// AudioManager::Update with 64 playing 3D sources and a listener, against the
// bare kit calls the sources' update makes for their channels: each iteration
// 100 updates of each side timed next to each other on the wall clock, the
// sides taking turns going first; "ratio" (target 2 or less) is the median
// over iterations of the manager's time over the bare calls' (PairedRatio.h),
// "update_us" and "bare_us" each side's median per update.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Classes/RegisterAllClasses.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Transform.h"

#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kSources = 64;

Zorva::GameObject& MakeGameObject(const std::string& name, const Vector3f& position)
{
    auto* gameObject = static_cast<Zorva::GameObject*>(
        CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    gameObject->Activate();
    ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr);
    gameObject->QueryComponent<Transform>()->SetLocalPosition(position);
    return *gameObject;
}

std::vector<uint8_t> Wav(int frames)
{
    std::vector<uint8_t> bytes(44 + size_t(frames) * 2, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(bytes.data(), "RIFF", 4);
    put32(4, uint32_t(bytes.size() - 8));
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 44100);
    put32(28, 88200);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(bytes.data() + 36, "data", 4);
    put32(40, uint32_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        put16(44 + size_t(i) * 2, uint16_t(int16_t((i % 100) * 100)));
    return bytes;
}

void BM_SourceUpdateAgainstBareKitCalls(benchmark::State& state)
{
    if (FindClassRecord(ClassID_Transform) == nullptr)
    {
        RegisterAllClasses();
        InitializeClassRegistry();
        BuildMessageIdentifiers();
        InitializeAllClasses();
        BuildMessageHandlers();
    }
    // The manager, the clip and the 65 game objects go again at the end: left
    // live, every repetition would add its own to what later ones walk.
    MadeObjectsScope made;
    AudioKit::SetDefaultOutput(AudioKit::kOutputOffline, 44100, "");
    auto* manager =
        static_cast<AudioManager*>(CreateObjectFromClassID(ClassID_AudioManager, 0, nullptr, kCreateObjectDefault));
    SetGameManager(kAudioManager, manager);
    manager->AwakeAfterLoad(0);
    auto* clip = static_cast<AudioClip*>(CreateObjectFromClassID(ClassID_AudioClip, 0, nullptr, kCreateObjectDefault));
    clip->SetData(AudioKit::kFormatPcm16, AudioKit::kTypeWav, true, false, 0, Wav(44100));
    clip->LoadSound();
    ProduceComponent(MakeGameObject("ears", Vector3f(0, 0, 0)), ClassID_AudioListener, nullptr, nullptr);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < kSources; ++i)
    {
        Zorva::GameObject& owner = MakeGameObject("s" + std::to_string(i), Vector3f(float(i), 1, 2));
        auto* source = static_cast<AudioSource*>(ProduceComponent(owner, ClassID_AudioSource, nullptr, nullptr));
        source->m_AudioClip = clip;
        source->SetLoop(true);
        source->Play(0);
        sources.push_back(source);
    }
    manager->Update();
    // The bare side: the same channels, the calls the update makes for each.
    std::vector<AudioKit::Channel> channels;
    for (AudioSource* source : sources)
        channels.push_back(source->GetChannel());

    const auto managerSide = [&]
    {
        for (int r = 0; r < 100; ++r)
            manager->Update();
    };
    const auto bareSide = [&]
    {
        for (int r = 0; r < 100; ++r)
        {
            AudioKit::System* system = manager->GetAudioSystem();
            system->update();
            for (size_t i = 0; i < channels.size(); ++i)
            {
                bool paused = false, playing = false;
                channels[i].getPaused(&paused);
                channels[i].isPlaying(&playing);
                const AudioKit::Vector position{float(i), 1, 2}, velocity{0, 0, 0}, forward{0, 0, 1};
                channels[i].set3DConeOrientation(forward);
                channels[i].set3DAttributes(&position, &velocity);
                channels[i].set3DPanLevel(1.0f);
                channels[i].set3DSpread(0.0f);
            }
        }
    };
    // One untimed round of each side first, so that no pair times a side's
    // first walk over the objects this repetition made.
    managerSide();
    bareSide();
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), managerSide, bareSide));
    int playing = 0;
    for (AudioKit::Channel& channel : channels)
    {
        bool isPlaying = false;
        channel.isPlaying(&isPlaying);
        playing += isPlaying ? 1 : 0;
    }
    if (!CheckRan(state, playing == kSources, "the 64 sources were not playing through the updates"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["update_us"] = pairs.EngineSeconds() * 1e6 / 100;
    state.counters["bare_us"] = pairs.BareSeconds() * 1e6 / 100;
}
} // namespace

BENCHMARK(BM_SourceUpdateAgainstBareKitCalls)->Iterations(20)->Unit(benchmark::kMillisecond);
