#pragma once
// The legacy particle system: an emitter (this header) owns the particle array
// and the per-system state that the animator (ParticleAnimator.h) ages and
// moves and the renderer (ParticleRenderer.h) draws. Every enabled emitter of
// an active game object is updated once a frame by UpdateAllParticleSystems.
//
// The particle code draws from three process-wide generators (UpdateEmitter's
// emission rate, the new particles' placement and the animator's random
// force), seeded once at start-up and reseeded by the level loader. Main
// thread only; nothing here is guarded.
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Matrix3x3.h"
#include "Runtime/MathTypes/Random.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/LinkedList.h"

struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;
    float angularVelocity;
    float energy;
    float startEnergy;
    ColorRGBA32 color;
};

struct ParticleSystemInfo
{
    MinMaxBox bounds;
    float maxEmitterParticleSize = 0.0f;
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = false;
    bool wasEmitting = false;
    bool isEmitting = false;

    ParticleSystemInfo() { bounds.Init(); }
};

typedef std::vector<Particle> ParticleArray;

// The generators by the level loader's numbering.
enum
{
    kParticleAnimatorRandom = 0,
    kNewParticleRandom = 1,
    kUnusedParticleRandom = 2,
    kEmissionRateRandom = 3,
    kParticleRandomCount = 4,
};
XorShift128& GetParticleRandom(int generator);
// Out-of-range generators are ignored.
void SeedParticleRandom(int generator, UInt32 seed);
// The start-up seeds: emission rate 5, new particles 3, animator 2.
void ResetParticleRandomToStartUpSeeds();

// The most particles one system holds, and the most it reserves room for.
enum
{
    kMaxParticleCount = 16250,
};

class ParticleEmitter : public Zorva::Component
{
    REGISTER_DERIVED_ABSTRACT_CLASS(ParticleEmitter, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void AwakeAfterLoad(int mode) override;
    void Deactivate(int mode) override;

    static void UpdateAllParticleSystems();
    void UpdateEmitter(float dt);
    void EmitForFrame(float dt);
    void AddParticles(int count, float invDt);
    void ResetEmitterPositions();
    void RemoveAllParticles();
    void SetEmit(bool emit);
    bool GetEmit() const { return m_Emit; }

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleSystemInfo& GetInfo() const { return m_Info; }
    ParticleSystemInfo& GetInfo() { return m_Info; }
    float GetEmissionRemainder() const { return m_EmissionRemainder; }
    const Vector3f& GetEmitterPosition() const { return m_EmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }
    bool IsInEmitterList() const { return m_ListNode.IsInList(); }

    // Settings, as serialized.
    float minSize = 0.1f, maxSize = 0.1f;
    float minEnergy = 3.0f, maxEnergy = 3.0f;
    float minEmission = 50.0f, maxEmission = 50.0f;
    float emitterVelocityScale = 0.05f;
    Vector3f worldVelocity = Vector3f(0, 0, 0);
    Vector3f localVelocity = Vector3f(0, 0, 0);
    Vector3f tangentVelocity = Vector3f(0, 0, 0);
    Vector3f rndVelocity = Vector3f(0, 0, 0);
    bool useWorldSpace = true;
    bool rndRotation = false;
    float rndAngularVelocity = 0.0f;
    float angularVelocity = 0.0f;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_OneShot = false;

protected:
    // Fills particles [first, end) of the array just grown.
    virtual void SetUpNewParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                                   int first) = 0;
    // The energy draw of a new particle, from the new-particle generator.
    void DrawParticleEnergy(Particle& particle, float dt);

    Vector3f m_EmitterPosition = Vector3f(0, 0, 0);
    Vector3f m_PreviousEmitterPosition = Vector3f(0, 0, 0);

private:
    void ComputeEmitFrame(float invDt, Vector3f& velocity, Matrix3x3f& rotation);
    void UpdateListMembership();

    ParticleArray m_Particles;
    ParticleSystemInfo m_Info;
    float m_EmissionRemainder = 0.0f;
    bool m_NeedsPositionReset = true;
    ListNode<ParticleEmitter> m_ListNode;
};

class EllipsoidParticleEmitter : public ParticleEmitter
{
    REGISTER_DERIVED_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
    DECLARE_OBJECT_SERIALIZE()
public:
    EllipsoidParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode);

    Vector3f m_Ellipsoid = Vector3f(1, 1, 1);
    float m_MinEmitterRange = 0.0f;

protected:
    void SetUpNewParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                           int first) override;

private:
    void PlaceNewParticle(Particle& particle, const Vector3f& velocity, const Matrix3x3f& rotation, float dt);
};

// The emitter list's order, for tests.
List<ParticleEmitter>& GetParticleEmitterList();

template <class TransferFunction> void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Enabled, "m_Enabled", 1);
    transfer.Transfer(m_Emit, "m_Emit", 2048);
    transfer.Align();
    transfer.Transfer(minSize, "minSize", 2048);
    transfer.Transfer(maxSize, "maxSize", 2048);
    transfer.Transfer(minEnergy, "minEnergy", 2048);
    transfer.Transfer(maxEnergy, "maxEnergy", 2048);
    transfer.Transfer(minEmission, "minEmission", 2048);
    transfer.Transfer(maxEmission, "maxEmission", 2048);
    transfer.Transfer(worldVelocity, "worldVelocity", 2048);
    transfer.Transfer(localVelocity, "localVelocity", 2048);
    transfer.Transfer(rndVelocity, "rndVelocity", 2048);
    transfer.Transfer(emitterVelocityScale, "emitterVelocityScale");
    transfer.Transfer(tangentVelocity, "tangentVelocity");
    transfer.Transfer(angularVelocity, "angularVelocity", 2048);
    transfer.Transfer(rndAngularVelocity, "rndAngularVelocity", 2048);
    transfer.Transfer(rndRotation, "rndRotation", 2048);
    transfer.Transfer(useWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
}

template <class TransferFunction> void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Ellipsoid, "m_Ellipsoid", 2048);
    transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
}
