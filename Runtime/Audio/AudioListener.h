#pragma once
// AudioListener (class 81): makes its game object the ears of the scene. Each
// step it gives the kit's listener its position, velocity (from the position
// change over the step) and orientation; sources measure their distance to
// the position it stored last. The listener added last is the active one.
// Main thread only.
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/MathTypes/Vector3.h"

class AudioListener : public AudioBehaviour, public AudioListenerLink
{
    REGISTER_DERIVED_CLASS(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(BaseAllocator* allocator, ObjectCreationMode mode) : AudioBehaviour(allocator, mode) {}
    ~AudioListener() override;

    void Update() override;
    void FixedUpdate() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    void AudioUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }

    void UpdateListener();
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

private:
    Vector3f m_LastPosition{0, 0, 0};
    int m_VelocityUpdateMode = 0;
};

template <class TransferFunction> void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
