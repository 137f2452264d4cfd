#pragma once
// ParticleAnimator: ages, moves, grows, turns and colours the particles of the
// emitter on its game object, keeps the system's bounding box, and can destroy
// its game object once the system has finished. It has no update of its own:
// the emitter calls AnimateParticles once a frame, after emission.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"

class ParticleAnimator : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(ParticleAnimator, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode);

    void AnimateParticles(ParticleArray& particles, ParticleSystemInfo& info, float dt);
    bool ShouldDestroyGameObject(const ParticleSystemInfo& info) const;

    // 0 off; 1 on, no particle seen yet; 2 on, particles have existed.
    int GetAutodestructState() const { return m_AutodestructState; }
    void SetAutodestruct(bool on) { m_AutodestructState = on ? (m_AutodestructState == 0 ? 1 : m_AutodestructState) : 0; }

    Vector3f worldRotationAxis = Vector3f(0, 0, 0);
    Vector3f localRotationAxis = Vector3f(0, 0, 0);
    Vector3f rndForce = Vector3f(0, 0, 0);
    Vector3f force = Vector3f(0, 0, 0);
    float damping = 1.0f;
    float sizeGrow = 0.0f;
    ColorRGBA32 colorAnimation[5] = {ColorRGBA32(255, 255, 255, 10), ColorRGBA32(255, 255, 255, 180),
                                     ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 180),
                                     ColorRGBA32(255, 255, 255, 10)};
    bool doesAnimateColor = true;
    bool stopSimulation = false;

private:
    void StepParticles(ParticleArray& particles, ParticleSystemInfo& info, float dt);

    int m_AutodestructState = 0;
};

template <class TransferFunction> void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(doesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kKeys[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                         "colorAnimation[3]", "colorAnimation[4]"};
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(colorAnimation[i], kKeys[i], 2048);
    transfer.Transfer(worldRotationAxis, "worldRotationAxis");
    transfer.Transfer(localRotationAxis, "localRotationAxis");
    transfer.Transfer(sizeGrow, "sizeGrow", 2048);
    transfer.Transfer(rndForce, "rndForce", 2048);
    transfer.Transfer(force, "force", 2048);
    transfer.Transfer(damping, "damping", 2048);
    transfer.Transfer(stopSimulation, "stopSimulation", 1);
    // Held as a state: a re-read true keeps "particles have existed".
    bool autodestruct = m_AutodestructState != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
        SetAutodestruct(autodestruct);
}
