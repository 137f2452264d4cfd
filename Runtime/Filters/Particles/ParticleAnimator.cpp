/*
 * Steps an emitter's particles through one frame and decides when a finished system takes its game
 * object with it. AnimateParticles settles the empty and the stopped case, then StepParticles
 * updates the array in place and rebuilds the bounds in the shared info. The caller must have set
 * the emitting flags and size and energy limits in info beforehand.
 */
#include "Runtime/Filters/Particles/ParticleAnimator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/DestroyDelayed.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(ParticleAnimator)
IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)

ParticleAnimator::ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
}

// State 1 waits until the emitter has been on and is now off, so a system that has yet to emit
// survives. The particles themselves are not looked at: ask only when there are none.
bool ParticleAnimator::ShouldDestroyGameObject(const ParticleSystemInfo& info) const
{
    if (m_AutodestructState == 0 || !IsInPlayMode())
        return false;
    if (m_AutodestructState == 2)
        return true;
    return info.wasEmitting && !info.isEmitting;
}

void ParticleAnimator::AnimateParticles(ParticleArray& particles, ParticleSystemInfo& info, float dt)
{
    if (particles.empty())
    {
        if (ShouldDestroyGameObject(info))
            DestroyObjectDelayed(GetGameObject(), -100.0f);
        return;
    }
    if (m_AutodestructState == 1)
        m_AutodestructState = 2;
    if (stopSimulation)
        return;
    // The box is rebuilt from the survivors; with stopSimulation set it is left as it was.
    info.bounds.Init();
    StepParticles(particles, info, dt);
    // Widened by the larger of the sum and the product: the largest size a
    // particle reaches is the product, and the sum keeps the wider bounds.
    const float growth = std::pow(1.0f + sizeGrow, info.maxEnergy);
    info.maxParticleSize = std::max(info.maxEmitterParticleSize + growth, info.maxEmitterParticleSize * growth);
}

void ParticleAnimator::StepParticles(ParticleArray& particles, ParticleSystemInfo& info, float dt)
{
    Transform* transform = nullptr;
    if (Zorva::GameObject* owner = GetGameObject())
        transform = owner->QueryComponent<Transform>();
    Vector3f axis;
    if (info.useWorldSpace)
        axis = worldRotationAxis + (transform != nullptr ? transform->TransformDirection(localRotationAxis)
                                                         : localRotationAxis);
    else
        axis = (transform != nullptr ? transform->InverseTransformDirection(worldRotationAxis) : worldRotationAxis) +
               localRotationAxis;
    axis = axis * dt;
    // Powers of dt make the result independent of frame length: damping 0.25 over half a second
    // gives 0.5, and two such steps give 0.25.
    const float dampFactor = std::pow(damping, dt);
    const float growFactor = std::pow(sizeGrow + 1.0f, dt);
    const Vector3f r = rndForce * dt;
    // Reversed because energy runs down: a new particle has t near 4 and so starts at
    // colorAnimation[0].
    const ColorRGBA32 key[5] = {colorAnimation[4], colorAnimation[3], colorAnimation[2], colorAnimation[1],
                                colorAnimation[0]};
    XorShift128& random = GetParticleRandom(kParticleAnimatorRandom);

    size_t i = 0;
    while (i < particles.size())
    {
        Particle& p = particles[i];
        p.energy -= dt;
        if (!(p.energy > 0.0f))
        {
            // The last particle fills the gap and i stays put, so the moved one is stepped next.
            // Order is not kept.
            p = particles.back();
            particles.pop_back();
            continue;
        }
        if (doesAnimateColor)
        {
            // Energy can exceed startEnergy at birth; the cap below 4 keeps k + 1 inside key.
            // Energy 1.5 of 2 gives t = 3, which is colorAnimation[1].
            const float t = std::min(p.energy * 4.0f / p.startEnergy, 4.0f - 1e-5f);
            const UInt32 k = static_cast<UInt32>(t);
            const UInt32 w = static_cast<UInt32>((t - static_cast<float>(k)) * 255.0f + 0.5f);
            p.color = LerpColorRGBA32(key[k], key[k + 1], static_cast<int>(w));
        }
        p.velocity = dt * force + p.velocity * dampFactor;
        const float fx = RandomRange(random, -r.x, r.x);
        const float fy = RandomRange(random, -r.y, r.y);
        const float fz = RandomRange(random, -r.z, r.z);
        p.velocity += Vector3f(fx, fy, fz);
        p.velocity += Cross(axis, p.velocity);
        p.position += dt * p.velocity;
        p.size *= growFactor;
        info.bounds.Encapsulate(p.position);
        p.rotation += dt * p.angularVelocity;
        ++i;
    }
}
