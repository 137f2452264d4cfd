#include "Runtime/Audio/AudioHooks.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Export/AudioScriptingHooks.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"

namespace
{
void Update()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
}

void FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused);
}

// 44,100 Hz (the rate delays are given in) while there is no kit.
int OutputSampleRate()
{
    AudioManager* manager = GetAudioManagerPtr();
    int rate = 0;
    if (manager == nullptr || manager->GetAudioSystem() == nullptr ||
        manager->GetAudioSystem()->getSoftwareFormat(&rate, nullptr) != AudioKit::kOk)
        return 44100;
    return rate > 0 ? rate : 44100;
}
} // namespace

void InstallAudioHooks()
{
    PlayerSubsystemHooks& player = GetPlayerSubsystemHooks();
    player.audioUpdate = &Update;
    player.audioFixedUpdate = &FixedUpdate;
    player.setAudioPause = &SetPause;
    GetAudioScriptingHooks().getOutputSampleRate = &OutputSampleRate;
}
