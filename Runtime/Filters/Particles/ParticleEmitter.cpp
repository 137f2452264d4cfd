/*
 * Runs the active particle emitters once a frame and creates their new particles.
 * UpdateAllParticleSystems walks a shared list that emitters join and leave with their activity;
 * UpdateEmitter publishes the settings in m_Info, emits, lets the animator on the same game object
 * step the array, and flags the renderer. Emission runs from EmitForFrame through AddParticles to
 * SetUpNewParticles, which the ellipsoid emitter supplies. The order matters, since the animator
 * reads m_Info and ages new particles in the very frame they are born.
 */
#include "Runtime/Filters/Particles/ParticleEmitter.h"

#include <algorithm>

#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(ParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)
IMPLEMENT_CLASS(EllipsoidParticleEmitter)
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)

namespace
{
XorShift128 gParticleRandom[kParticleRandomCount] = {XorShift128(2), XorShift128(3), XorShift128(0), XorShift128(5)};

List<ParticleEmitter>& EmitterList()
{
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static List<ParticleEmitter> list;
    return list;
}

// Without a time manager the frame has no length, so continuous emission adds nothing.
float FrameDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

Transform* TransformOf(const Zorva::Component& component)
{
    Zorva::GameObject* owner = component.GetGameObject();
    return owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
}

Vector3f WorldPosition(const Zorva::Component& component)
{
    Transform* transform = TransformOf(component);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}
} // namespace

// The index is not checked here and must lie below kParticleRandomCount; SeedParticleRandom
// ignores one that does not.
XorShift128& GetParticleRandom(int generator)
{
    return gParticleRandom[generator];
}

void SeedParticleRandom(int generator, UInt32 seed)
{
    if (generator >= 0 && generator < kParticleRandomCount)
        gParticleRandom[generator].SetSeed(seed);
}

void ResetParticleRandomToStartUpSeeds()
{
    SeedParticleRandom(kEmissionRateRandom, 5);
    SeedParticleRandom(kNewParticleRandom, 3);
    SeedParticleRandom(kParticleAnimatorRandom, 2);
}

List<ParticleEmitter>& GetParticleEmitterList()
{
    return EmitterList();
}

ParticleEmitter::ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_ListNode(this)
{
}

ParticleEmitter::~ParticleEmitter()
{
    m_ListNode.RemoveFromList();
}

// Membership follows activity, not m_Emit: an emitter that was switched off stays listed, so its
// remaining particles still age and vanish.
void ParticleEmitter::UpdateListMembership()
{
    if (IsActive())
    {
        if (!m_ListNode.IsInList())
            EmitterList().PushBack(m_ListNode);
    }
    else
        m_ListNode.RemoveFromList();
}

void ParticleEmitter::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsActive())
        ResetEmitterPositions();
    // A one-shot emitter bursts only while it has no particles, so leftovers would block the burst
    // after waking.
    if (m_OneShot)
        RemoveAllParticles();
    UpdateListMembership();
}

void ParticleEmitter::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Otherwise an emitter that wakes up switched off would look as if it had just stopped, and
    // autodestruct could fire.
    m_Info.wasEmitting = false;
    m_ListNode.RemoveFromList();
}

void ParticleEmitter::RemoveAllParticles()
{
    m_Particles.clear();
    UpdateListMembership();
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    UpdateListMembership();
    // The position is not tracked while emission is off. Without the reset, the first new
    // particles would be strewn along the whole path moved since then and inherit a huge speed.
    if (emit)
        ResetEmitterPositions();
}

// Making both positions equal means no movement this frame. In local space the emitter is its own
// origin, hence zero.
void ParticleEmitter::ResetEmitterPositions()
{
    const Vector3f position = useWorldSpace ? WorldPosition(*this) : Vector3f(0, 0, 0);
    m_EmitterPosition = position;
    m_PreviousEmitterPosition = position;
}

void ParticleEmitter::UpdateAllParticleSystems()
{
    const float dt = FrameDeltaTime();
    List<ParticleEmitter>& list = EmitterList();
    for (ListNode<ParticleEmitter>* node = list.front(); node != list.end();)
    {
        // Fetched before the update, so the walk goes on even if the emitter leaves the list
        // during its own update.
        ListNode<ParticleEmitter>* next = node->GetNext();
        node->GetData()->UpdateEmitter(dt);
        node = next;
    }
}

void ParticleEmitter::UpdateEmitter(float dt)
{
    if (!IsActive() || !m_Enabled)
        return;
    m_Info.maxEmitterParticleSize = maxSize;
    m_Info.maxParticleSize = maxSize;
    m_Info.maxEnergy = std::clamp(maxEnergy, 0.0f, 1e20f);
    m_Info.useWorldSpace = useWorldSpace;
    // Stays set until Deactivate, which lets the animator tell an emitter that has stopped from
    // one that never started.
    if (m_Emit)
        m_Info.wasEmitting = true;
    m_Info.isEmitting = m_Emit;

    Zorva::GameObject& owner = *GetGameObject();
    ParticleAnimator* animator = static_cast<ParticleAnimator*>(FindComponentOfClass(owner, ClassID_ParticleAnimator));
    if (m_Emit)
    {
        // A finished one-shot burst that is about to be destroyed must not start again.
        const bool finishedBurst = animator != nullptr && m_OneShot && m_Particles.empty() &&
                                   animator->ShouldDestroyGameObject(m_Info);
        // m_Emit is true here, so only autodestruct state 2, reached once particles have existed,
        // holds emission back; the first burst goes through.
        if (!finishedBurst)
            EmitForFrame(dt);
    }
    // Called even when emission is off or the array is empty, because the animator handles the
    // dying-out and the autodestruct.
    if (animator != nullptr)
        animator->AnimateParticles(m_Particles, m_Info, dt);
    if (auto* renderer = static_cast<ParticleRenderer*>(FindComponentOfClass(owner, ClassID_ParticleRenderer)))
        renderer->SetInDirtyList(true);
}

// Reserves room for the largest expected number of particles, draws a rate, turns it into a whole
// count for this frame and updates the emitter's position before adding them.
void ParticleEmitter::EmitForFrame(float dt)
{
    // A continuous emitter holds at most about rate times lifetime: 50 a second living 3 seconds
    // make 150. A one-shot emitter needs room for a single burst.
    const float limit = std::min(16250.0f, m_OneShot ? maxEmission : maxEmission * maxEnergy);
    // Single-precision sums: a whole-number limit gains one element (150 reserves 151).
    const float rounded = m_OneShot ? limit + 0.5f : limit + 0.99999994f;
    const UInt32 capacity = rounded > 0.0f ? static_cast<UInt32>(rounded) : 0u;
    if (m_Particles.capacity() < capacity)
        m_Particles.reserve(capacity);

    float rate = RandomRange(GetParticleRandom(kEmissionRateRandom), minEmission, maxEmission);
    rate = std::min(rate, static_cast<float>(capacity));

    UInt32 count = 0;
    if (!m_OneShot)
    {
        // The fraction is carried over, so low rates still emit. At 20 a second and 0.02 s frames,
        // starting from zero, the sums are 0.4, 0.8 and 1.2: one particle in the third frame, with
        // 0.2 kept.
        const float a = m_EmissionRemainder + rate * dt;
        count = a > 0.0f ? static_cast<UInt32>(a) : 0u;
        m_EmissionRemainder = a - static_cast<float>(count);
    }
    else if (m_Particles.empty())
    {
        const float burst = rate + 0.5f;
        count = burst > 0.0f ? static_cast<UInt32>(burst) : 0u;
    }
    // Room is measured by the array's real capacity, so emission does not make it reallocate.
    // Particles that do not fit are dropped, as the remainder was settled before this cut.
    const UInt32 room = static_cast<UInt32>(m_Particles.capacity() - m_Particles.size());
    count = std::min(count, room);

    if (useWorldSpace)
    {
        m_PreviousEmitterPosition = m_EmitterPosition;
        m_EmitterPosition = WorldPosition(*this);
    }
    else
    {
        m_PreviousEmitterPosition = Vector3f(0, 0, 0);
        m_EmitterPosition = Vector3f(0, 0, 0);
    }

    // For a frame of almost no length the factor falls back to 1, which avoids a division by zero.
    if (count > 0)
        AddParticles(static_cast<int>(count), dt > 1e-5f ? 1.0f / dt : 1.0f);
}

// Appends count particles, cut off at kMaxParticleCount, and has them set up from the old size on.
// A pending position reset is done first, so the emitter's earlier movement does not affect them.
void ParticleEmitter::AddParticles(int count, float invDt)
{
    if (count <= 0)
        return;
    if (m_NeedsPositionReset)
    {
        ResetEmitterPositions();
        m_NeedsPositionReset = false;
    }
    const size_t oldSize = m_Particles.size();
    const size_t newSize = std::min<size_t>(oldSize + static_cast<size_t>(count), kMaxParticleCount);
    if (newSize == oldSize)
        return;
    m_Particles.resize(newSize);
    Vector3f velocity;
    Matrix3x3f rotation;
    ComputeEmitFrame(invDt, velocity, rotation);
    SetUpNewParticles(m_Particles, velocity, rotation, static_cast<int>(oldSize));
}

// Yields the velocity and rotation shared by the new batch. In local space, world velocity is
// turned into the emitter's frame and the rotation is the identity; in world space it is the local
// velocity that is rotated.
void ParticleEmitter::ComputeEmitFrame(float invDt, Vector3f& velocity, Matrix3x3f& rotation)
{
    Transform* transform = TransformOf(*this);
    if (!useWorldSpace)
    {
        rotation.SetIdentity();
        velocity = localVelocity + (transform != nullptr ? transform->InverseTransformDirection(worldVelocity)
                                                         : worldVelocity);
        return;
    }
    m_EmitterPosition = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    rotation = transform != nullptr ? QuaternionToMatrix3x3(transform->GetRotation()) : Matrix3x3f();
    // The last term passes on the emitter's own speed: 0.5 units in 0.02 s is 25 units a second,
    // of which a scale of 0.1 leaves 2.5.
    velocity = rotation.MultiplyVector3(localVelocity) + worldVelocity +
               (m_EmitterPosition - m_PreviousEmitterPosition) * invDt * emitterVelocityScale;
}

void ParticleEmitter::DrawParticleEnergy(Particle& particle, float dt)
{
    const float e = RandomRange(GetParticleRandom(kNewParticleRandom), minEnergy, maxEnergy);
    particle.startEnergy = std::clamp(e, 0.0f, 1e20f);
    // The animator subtracts dt in the birth frame, so dt is added here, and the extra 0.001 keeps
    // even a zero lifetime alive for that frame. With start 0 and dt 0.02, 0.021 drops to 0.001
    // and the particle goes a frame later.
    particle.energy = (particle.startEnergy + dt) + 0.001f;
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
{
}

void EllipsoidParticleEmitter::SetUpNewParticles(ParticleArray& particles, const Vector3f& velocity,
                                                 const Matrix3x3f& rotation, int first)
{
    const float dt = FrameDeltaTime();
    for (size_t i = static_cast<size_t>(first); i < particles.size(); ++i)
    {
        PlaceNewParticle(particles[i], velocity, rotation, dt);
        // Keeps the bounds covering the new particles when no animator rebuilds them this frame.
        GetInfo().bounds.Encapsulate(particles[i].position);
    }
}

// The draws share one generator with DrawParticleEnergy, so changing their order changes the
// particles a given seed produces. The rotation draw is taken only when rndRotation is set.
void EllipsoidParticleEmitter::PlaceNewParticle(Particle& particle, const Vector3f& velocity,
                                                const Matrix3x3f& rotation, float dt)
{
    XorShift128& random = GetParticleRandom(kNewParticleRandom);
    DrawParticleEnergy(particle, dt);
    // Spreads births over the frame: a random part of dt along the velocity, then a random part of
    // the emitter's path. If the emitter moves from x = 0 to x = 2, a fraction of 0.25 adds 0.5.
    // Otherwise a fast emitter would leave clumps.
    particle.position = m_PreviousEmitterPosition + RandomRange(random, 0.0f, dt) * velocity;
    particle.position += (m_EmitterPosition - m_PreviousEmitterPosition) * RandomUnitFloat(random);
    const Vector3f p = RandomInEllipsoidShell(random, m_Ellipsoid, m_MinEmitterRange);
    particle.position += rotation.MultiplyVector3(p);

    particle.velocity = velocity;
    particle.velocity += rotation.MultiplyVector3(RandomInsideEllipsoid(random, rndVelocity));
    particle.rotation = rndRotation ? RandomRange(random, 0.0f, 6.2831855f) : 0.0f;
    const float degrees = angularVelocity + RandomRange(random, -rndAngularVelocity, rndAngularVelocity);
    // Degrees to radians: 90 becomes about 1.571.
    particle.angularVelocity = degrees / 360.0f * 2.0f * 3.1415927f;

    // Lies in the horizontal plane at right angles to p, so tangentVelocity.x makes particles
    // circle the vertical axis: p = (1, 0, 0) gives (0, 0, -1).
    const Vector3f a = NormalizeOrZero(Vector3f(p.z, 0.0f, -p.x));
    const Vector3f b = NormalizeOrZero(Vector3f(p.x, 0.0f, -p.y));
    // Points from the centre of the ellipsoid to the particle, so a positive tangentVelocity.z
    // drives it outwards and a negative one inwards.
    const Vector3f c = NormalizeOrZero(p);
    particle.velocity += rotation.MultiplyVector3(tangentVelocity.x * a);
    particle.velocity += rotation.MultiplyVector3(tangentVelocity.y * b);
    particle.velocity += rotation.MultiplyVector3(tangentVelocity.z * c);

    particle.color = ColorRGBA32(255, 255, 255, 255);
    particle.size = RandomRange(random, minSize, maxSize);
}
