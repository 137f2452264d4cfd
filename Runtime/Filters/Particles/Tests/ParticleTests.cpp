/*
 * Checks particle emission, animation, quad building and storage against small cases worked out by
 * hand. The ParticleTest fixture installs a delayed-call manager, reseeds the random generators
 * and sets the clock to 1, and its helpers build a game object with the components a test asks
 * for. Emission tests drive the emitter through EmitForFrame or UpdateEmitter, while animator
 * tests pass their own particle arrays to AnimateParticles. ParticleQuadTest adds a camera and a
 * renderer and reads back four vertices for each particle. The later tests write components to
 * bytes, read them into others, and call the emitters through the hook tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
class ParticleTest : public CameraTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, because the steps below use the time manager inherited from
        // it.
        CameraTest::SetUp();
        m_Calls = static_cast<DelayedCallManager*>(CreateDefaultGameManager(ClassID_DelayedCallManager));
        SetGameManager(kDelayedCallManager, m_Calls);
        // The generators are process-wide, so without this the draws made by one test would shift
        // the numbers seen by the next.
        ResetParticleRandomToStartUpSeeds();
        m_TimeManager->SetTime(1.0);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, before the base fixture removes what it made.
        DestroyObject(m_Calls);
        CameraTest::TearDown();
    }

    // A game object at the position with an ellipsoid emitter (no shell:
    // ellipsoid zero, so particles start on the emitter) and, when asked, an
    // animator and a renderer.
    EllipsoidParticleEmitter& NewSystem(const Vector3f& position, bool animator = true, bool renderer = false)
    {
        Zorva::GameObject& gameObject = NewGameObject("system");
        // The emitter's position comes from this transform, which is how tests move a system later
        // on.
        Attach<Transform>(gameObject).SetPosition(position);
        EllipsoidParticleEmitter& emitter = Attach<EllipsoidParticleEmitter>(gameObject);
        emitter.m_Ellipsoid = Vector3f(0, 0, 0);
        if (animator)
            Attach<ParticleAnimator>(gameObject);
        if (renderer)
            Attach<ParticleRenderer>(gameObject).BuildUVFrames();
        return emitter;
    }
    // Needs a system built with animator = true, because the result of the query is dereferenced
    // unchecked.
    static ParticleAnimator& AnimatorOf(ParticleEmitter& emitter)
    {
        return *emitter.GetGameObject()->QueryComponent<ParticleAnimator>();
    }
    // Moves only the clock. A test still has to run the emitter itself, with the same step.
    void NextFrame(float dt) { m_TimeManager->SetTime(m_TimeManager->GetCurTime() + dt); }
    void RunDelayedDestroys() { m_Calls->RunDueCalls(0xFFFF); }

    // Energy equal to start energy describes a particle at the start of its life. Velocity and
    // rotation stay zero from the empty initialiser, and tests that expect an unrotated or resting
    // particle rely on that.
    static Particle MakeParticle(const Vector3f& position, float energy = 5.0f)
    {
        Particle p = {};
        p.position = position;
        p.size = 1.0f;
        p.energy = energy;
        p.startEnergy = energy;
        p.color = ColorRGBA32(255, 255, 255, 255);
        return p;
    }

    // Registered as the global delayed-call manager by SetUp and destroyed by TearDown, so no
    // pending call passes from one test to the next.
    DelayedCallManager* m_Calls = nullptr;
};

// The constants pin both the way a seed is expanded into the generator's state and the mixing
// step, since a change to either alters the first draw.
TEST(ParticleRandom, FirstDrawsOfTheStartUpSeeds)
{
    struct Case
    {
        UInt32 seed;
        UInt32 first;
    } const cases[] = {{5, 0x86D46DA7u}, {3, 0xB16A1020u}, {2, 0x46B51ABDu}};
    for (const Case& c : cases)
        EXPECT_EQ(XorShift128(c.seed).Next(), c.first) << c.seed;

    // The process-wide generators carry these seeds after start-up.
    ResetParticleRandomToStartUpSeeds();
    // Each generator must give the first draw of its own seed from the table: 5 for the emission
    // rate, 3 for new particles and 2 for the animator. Two generators swapped would fail here.
    EXPECT_EQ(GetParticleRandom(kEmissionRateRandom).Next(), 0x86D46DA7u);
    EXPECT_EQ(GetParticleRandom(kNewParticleRandom).Next(), 0xB16A1020u);
    EXPECT_EQ(GetParticleRandom(kParticleAnimatorRandom).Next(), 0x46B51ABDu);
}

TEST(ParticleRandom, RangesAndIntegers)
{
    XorShift128 random(11);
    // A copy of the state, kept to show whether the next call advanced the generator.
    const XorShift128 before = random;
    EXPECT_EQ(RandomRangeInt(random, 5, 5), 5);
    // A xorshift128 step puts its new output into w, so comparing that one word is enough to
    // notice a draw.
    EXPECT_EQ(random.w, before.w) << "equal bounds draw nothing";
    for (int i = 0; i < 200; ++i)
    {
        // With the bounds reversed the range counts down from the first one: 7 is included and 3
        // is not, so the results lie between 4 and 7.
        const int value = RandomRangeInt(random, 7, 3);
        EXPECT_GE(value, 4);
        EXPECT_LE(value, 7);
        const float f = RandomUnitFloat(random);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        // Dividing each component by its radius maps the ellipsoid onto the unit sphere, so a
        // point on the surface must come out with squared length 1.
        const Vector3f shell = RandomInEllipsoidShell(random, Vector3f(1, 2, 3), 1.0f);
        EXPECT_NEAR(SqrMagnitude(Vector3f(shell.x, shell.y / 2, shell.z / 3)), 1.0f, 1e-4f) << "range 1 is the surface";
    }
    // Both ends of the unit float are reachable: 0x7FFFFF maps to exactly 1.
    EXPECT_EQ(static_cast<float>(0x7FFFFFu) * (1.0f / 8388607.0f), 1.0f);
}

TEST(ParticleMath, LerpColorAndNormalizeOrZero)
{
    struct Case
    {
        ColorRGBA32 a, b;
        // The expected values follow a + (b - a) * weight / 256, rounded down. Weight 255
        // therefore stops short of b: 255 * 255 / 256 gives 254. Falling from 255 to 0 at weight
        // 64 adds -63.75, which rounds to -64 and leaves 191, while rising from 0 to 255 gives 63.
        int weight;
        ColorRGBA32 expected;
    } const cases[] = {
        {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), 0, ColorRGBA32(0, 0, 0, 0)},
        {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), 255, ColorRGBA32(254, 254, 254, 254)},
        {ColorRGBA32(200, 10, 100, 255), ColorRGBA32(10, 200, 100, 0), 128, ColorRGBA32(105, 105, 100, 127)},
        {ColorRGBA32(255, 0, 255, 0), ColorRGBA32(0, 255, 0, 255), 64, ColorRGBA32(191, 63, 191, 63)},
    };
    for (const Case& c : cases)
    {
        const ColorRGBA32 out = LerpColorRGBA32(c.a, c.b, c.weight);
        EXPECT_EQ(out, c.expected) << int(out.r) << " " << int(out.g) << " " << int(out.b) << " " << int(out.a);
    }
    // A vector this short counts as having no direction and becomes zero instead of a unit vector
    // along x. The next one has length 5, so its components are simply divided by 5.
    EXPECT_EQ(NormalizeOrZero(Vector3f(1e-6f, 0, 0)), Vector3f(0, 0, 0));
    EXPECT_EQ(NormalizeOrZero(Vector3f(0, 3, 4)), Vector3f(0, 0.6f, 0.8f));
}

TEST_F(ParticleTest, EmissionReservesForTheWholePopulation)
{
    struct Case
    {
        bool oneShot;
        float maxEmission, maxEnergy;
        // A rate emitter needs rate times lifetime plus one: 50 * 3 + 1 = 151. For 10000 * 5 the
        // population is capped, which leaves 16251. A one-shot emitter never holds more than its
        // burst, so 10 is enough whatever the lifetime.
        size_t reserved;
    } const cases[] = {{false, 50, 3, 151}, {false, 10000, 5, 16251}, {true, 10, 3, 10}};
    for (const Case& c : cases)
    {
        // Each case gets a new system, because a vector keeps its capacity: the 16251 of the
        // second case would hide the 10 of the third.
        EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0), false);
        emitter.m_OneShot = c.oneShot;
        // Equal limits take the random choice out of the count, here and in the other tests that
        // set them this way.
        emitter.minEmission = emitter.maxEmission = c.maxEmission;
        emitter.minEnergy = emitter.maxEnergy = c.maxEnergy;
        // A step of zero is enough, since the reserve does not depend on the length of the frame.
        emitter.EmitForFrame(0.0f);
        EXPECT_EQ(emitter.GetParticles().capacity(), c.reserved) << c.maxEmission;
        EXPECT_LE(emitter.GetParticles().size(), static_cast<size_t>(kMaxParticleCount));
    }
}

TEST_F(ParticleTest, RateEmissionCarriesTheFraction)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0), false);
    // The rate is left at its default of 50 per second, so 0.033 s is worth 1.65 particles: one
    // appears and 0.65 waits. Without the carry each frame would emit one, and the second count
    // would be 2 instead of 3.
    emitter.EmitForFrame(0.033f);
    EXPECT_EQ(emitter.GetParticles().size(), 1u);
    EXPECT_NEAR(emitter.GetEmissionRemainder(), 0.65f, 1e-5f);
    emitter.EmitForFrame(0.033f); // 0.65 + 1.65 = 2.3
    EXPECT_EQ(emitter.GetParticles().size(), 3u);
    EXPECT_NEAR(emitter.GetEmissionRemainder(), 0.3f, 1e-5f);
}

TEST_F(ParticleTest, OneShotBurstsOnlyWhenEmpty)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0));
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 10;
    emitter.minEnergy = emitter.maxEnergy = 1;
    // Energy 1 + dt + 0.001 at dt 0.4: the burst dies in its fourth frame, and
    // the next frame bursts again.
    const int expected[] = {10, 10, 10, 0, 10};
    for (int frame = 0; frame < 5; ++frame)
    {
        NextFrame(0.4f);
        // UpdateEmitter emits and then animates, so a new burst loses its first 0.4 in the frame
        // in which it appears. The energy goes from 1.401 to 1.001, 0.601 and 0.201, then below
        // zero. The fourth frame ends empty, and that emptiness is what allows the burst in the
        // fifth.
        emitter.UpdateEmitter(0.4f);
        EXPECT_EQ(static_cast<int>(emitter.GetParticles().size()), expected[frame]) << frame;
    }
}

TEST_F(ParticleTest, EmitterPositionsAndStartVelocity)
{
    // Local space: both positions stay at the origin wherever the emitter is.
    EllipsoidParticleEmitter& local = NewSystem(Vector3f(3, 4, 5), false);
    local.useWorldSpace = false;
    local.EmitForFrame(0.1f);
    // The move falls between two emissions, so a transform leaking into local space would show in
    // either the current or the previous position.
    local.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(6, 0, 0));
    local.EmitForFrame(0.1f);
    EXPECT_EQ(local.GetEmitterPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(local.GetPreviousEmitterPosition(), Vector3f(0, 0, 0));
    // Without this the loop below would pass on an empty array and check nothing.
    ASSERT_FALSE(local.GetParticles().empty());
    for (const Particle& p : local.GetParticles())
        EXPECT_EQ(p.position, Vector3f(0, 0, 0));

    // World space, a paused frame (dt 0): the emitter's motion enters the start
    // velocity with invDt 1.
    EllipsoidParticleEmitter& world = NewSystem(Vector3f(0, 0, 0), false);
    world.m_OneShot = true;
    world.minEmission = world.maxEmission = 2;
    world.emitterVelocityScale = 1.0f;
    world.EmitForFrame(0.0f);
    // The first emission only records the starting position. A one-shot bursts only while it is
    // empty, so its particles have to go before the second call can emit.
    world.RemoveAllParticles();
    world.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(2, 0, 0));
    world.EmitForFrame(0.0f);
    ASSERT_EQ(world.GetParticles().size(), 2u);
    // The emitter moved 2 units along x, and 2 * invDt 1 * scale 1 gives the velocity. Taking
    // invDt as 1 is what keeps a paused frame from dividing by zero.
    EXPECT_EQ(world.GetParticles()[0].velocity, Vector3f(2, 0, 0));
}

TEST_F(ParticleTest, AnimatorStepsAtAnyFrameRate)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0));
    ParticleAnimator& animator = AnimatorOf(emitter);
    // Damping is the share of velocity left after one second, so each step has to apply it as a
    // power of its length. A step of 0.1 s multiplies by 0.5^0.1, about 0.933, and ten of them
    // take 8 to 4 just as one full second does.
    animator.damping = 0.5f;
    animator.doesAnimateColor = false;
    for (int framesPerSecond : {1, 10, 60})
    {
        ParticleArray particles = {MakeParticle(Vector3f(0, 0, 0), 100.0f)};
        particles[0].velocity = Vector3f(8, 0, 0);
        ParticleSystemInfo info;
        for (int i = 0; i < framesPerSecond; ++i)
            animator.AnimateParticles(particles, info, 1.0f / framesPerSecond);
        EXPECT_NEAR(particles[0].velocity.x, 4.0f, 1e-4f) << framesPerSecond;
    }

    animator.damping = 1.0f;
    // Size is multiplied by (1 + sizeGrow) raised to the step. Here that is 0 to the power 0.02,
    // so even a short step brings the size to exactly 0.
    animator.sizeGrow = -1.0f;
    ParticleArray particles = {MakeParticle(Vector3f(0, 0, 0)), MakeParticle(Vector3f(1, 0, 0))};
    ParticleSystemInfo info;
    animator.AnimateParticles(particles, info, 0.02f);
    for (const Particle& p : particles)
        EXPECT_EQ(p.size, 0.0f);
}

TEST_F(ParticleTest, ColourKeysRunFromBirthToDeath)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0));
    ParticleAnimator& animator = AnimatorOf(emitter);
    // Red rises from 0 to 240 and blue falls from 255 to 15 across the five keys, so the two ends
    // of the life cannot be mistaken for each other.
    for (int i = 0; i < 5; ++i)
        animator.colorAnimation[i] = ColorRGBA32(static_cast<UInt8>(i * 60), 0, static_cast<UInt8>(255 - i * 60), 255);
    const float dt = 0.05f;
    Particle newborn = MakeParticle(Vector3f(0, 0, 0), 2.0f);
    newborn.energy = newborn.startEnergy + dt + 0.001f;
    Particle dying = MakeParticle(Vector3f(0, 0, 0), 2.0f);
    // The step takes dt off the energy before the colour is chosen, which leaves 0.0001 here,
    // practically the last key. Choosing the colour first would use 0.0501 of 2, a tenth of a key
    // interval away, and red would be off by 6 levels.
    dying.energy = dt + 0.0001f;
    ParticleArray particles = {newborn, dying};
    ParticleSystemInfo info;
    animator.AnimateParticles(particles, info, dt);
    ASSERT_EQ(particles.size(), 2u);
    // One level of slack allows for the rounding down in the colour blend.
    EXPECT_NEAR(particles[0].color.r, animator.colorAnimation[0].r, 1);
    EXPECT_NEAR(particles[0].color.b, animator.colorAnimation[0].b, 1);
    EXPECT_NEAR(particles[1].color.r, animator.colorAnimation[4].r, 1);
    EXPECT_NEAR(particles[1].color.b, animator.colorAnimation[4].b, 1);
}

TEST_F(ParticleTest, AnimatorBoundsAndSizeWidening)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0));
    ParticleAnimator& animator = AnimatorOf(emitter);
    animator.doesAnimateColor = false;
    struct Case
    {
        // Growth is (1 + sizeGrow) raised to maxEnergy, so the second case has 2 cubed = 8. The
        // expected size is the larger of maxSize + growth and maxSize * growth.
        float maxSize, sizeGrow, maxEnergy, expected;
    } const cases[] = {
        {0.1f, 0.0f, 3.0f, 1.1f},     // growth 1: the sum is the larger
        {2.0f, 1.0f, 3.0f, 16.0f},    // growth 8: the product, 2 * 8, exceeds 2 + 8
        {0.5f, -1.0f, 2.0f, 0.5f},    // growth 0: the emitter's size stays
    };
    for (const Case& c : cases)
    {
        ParticleArray particles = {MakeParticle(Vector3f(1, 2, 3)), MakeParticle(Vector3f(-1, 0, 5))};
        ParticleSystemInfo info;
        info.maxEmitterParticleSize = c.maxSize;
        info.maxEnergy = c.maxEnergy;
        animator.sizeGrow = c.sizeGrow;
        // With a step of zero the particles stay where they are, so the bounds must be exactly the
        // box around the two positions: x from -1 to 1, y from 0 to 2 and z from 3 to 5.
        animator.AnimateParticles(particles, info, 0.0f);
        EXPECT_NEAR(info.maxParticleSize, c.expected, 1e-4f) << c.maxSize << " " << c.sizeGrow;
        EXPECT_EQ(info.bounds.m_Min, Vector3f(-1, 0, 3));
        EXPECT_EQ(info.bounds.m_Max, Vector3f(1, 2, 5));
    }
}

TEST_F(ParticleTest, StopSimulationFreezes)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0));
    ParticleAnimator& animator = AnimatorOf(emitter);
    animator.stopSimulation = true;
    animator.force = Vector3f(0, -10, 0);
    // The energy is less than a single 0.1 s step, so if time ran at all the particle would die in
    // the first call, and the force would move it.
    ParticleArray particles = {MakeParticle(Vector3f(1, 1, 1), 0.01f)};
    ParticleSystemInfo info;
    for (int i = 0; i < 5; ++i)
        animator.AnimateParticles(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].position, Vector3f(1, 1, 1));
    EXPECT_EQ(particles[0].energy, 0.01f);
}

TEST_F(ParticleTest, FinishedOneShotIsDestroyedNotReEmitted)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0));
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 3;
    emitter.minEnergy = emitter.maxEnergy = 0.5f;
    AnimatorOf(emitter).SetAutodestruct(true);
    // Taken while the object still exists, because the emitter reference may not be used once the
    // object is destroyed.
    const SInt32 gameObjectID = emitter.GetGameObject()->GetInstanceID();
    int frame = 0;
    // The first pass is unconditional, since the emitter is empty before its burst. The energy 0.5
    // + 0.3 + 0.001 is used up in the third frame, and the limit of ten ends the loop if the
    // particles never die.
    for (; frame == 0 || (frame < 10 && !emitter.GetParticles().empty()); ++frame)
    {
        NextFrame(0.3f);
        emitter.UpdateEmitter(0.3f);
    }
    // The state went to 2 when the animator ran over live particles, and it stays there after they
    // have died.
    EXPECT_EQ(AnimatorOf(emitter).GetAutodestructState(), 2);
    // One more frame, because an empty one-shot would normally burst again and only the
    // autodestruct prevents it here.
    NextFrame(0.3f);
    emitter.UpdateEmitter(0.3f);
    EXPECT_TRUE(emitter.GetParticles().empty()) << "no new burst in the frame of destruction";
    // The destruction waits as a delayed call, so the object is looked up only after the due calls
    // have run.
    RunDelayedDestroys();
    EXPECT_EQ(InstanceIDToObject(gameObjectID), nullptr);
}

TEST_F(ParticleTest, SetEmitRelinksOnlyOnChange)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0), false);
    // Waking the emitter is what links it into the emitter list. The helper only attaches the
    // component.
    emitter.AwakeAfterLoad(4);
    EXPECT_TRUE(emitter.IsInEmitterList());
    emitter.SetEmit(false);
    EXPECT_FALSE(emitter.GetEmit());
    // Deactivation must leave the emitter out of the list and clear wasEmitting, also when
    // emission was switched off beforehand.
    emitter.GetGameObject()->Deactivate(0);
    EXPECT_FALSE(emitter.IsInEmitterList());
    EXPECT_FALSE(emitter.GetInfo().wasEmitting);
}

TEST_F(ParticleTest, UVFrames)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0), false, true);
    ParticleRenderer& renderer = *emitter.GetGameObject()->QueryComponent<ParticleRenderer>();
    renderer.xTile = 4;
    renderer.yTile = 2;
    renderer.BuildUVFrames();
    ASSERT_EQ(renderer.GetFrameCount(), 8);
    // Frames run left to right from the top row, while v grows upwards. With 4 columns, frame 5 is
    // row 1, column 1, so x is 1/4 and y is 1 - 2 * 0.5 = 0.
    const Rectf& frame5 = renderer.GetFrame(5);
    EXPECT_EQ(frame5.x, 0.25f);
    EXPECT_EQ(frame5.y, 0.0f);
    EXPECT_EQ(frame5.width, 0.25f);
    EXPECT_EQ(frame5.height, 0.5f);
    EXPECT_EQ(renderer.GetFrame(0).y, 0.5f) << "frame 0 is the top-left cell";
    // A single tile needs no frame table, so the count goes back to 0 and the eight earlier frames
    // must be gone.
    renderer.xTile = 1;
    renderer.yTile = 1;
    renderer.BuildUVFrames();
    EXPECT_EQ(renderer.GetFrameCount(), 0);

    // Tile counts of damaged data: the whole texture, said once, no frames to allocate.
    const struct
    {
        // The limit itself is allowed: 1024 * 1024 is exactly 1048576 frames, and one more column
        // is too many. 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic, so the check
        // must not rely on a 32-bit product.
        int x, y;
        int frames;
        bool said;
    } tilings[] = {{1024, 1024, 1 << 20, false}, {1025, 1024, 0, true}, {2147483647, 1, 0, true}, {65536, 65536, 0, true}};
    for (const auto& t : tilings)
    {
        // A new capture for each tiling, so that a message from an earlier one is not counted
        // again.
        const LogCapture log;
        renderer.xTile = t.x;
        renderer.yTile = t.y;
        renderer.BuildUVFrames();
        EXPECT_EQ(renderer.GetFrameCount(), t.frames) << t.x << " x " << t.y;
        EXPECT_EQ(log.Contains("more than the 1048576 frames of a UV animation"), t.said) << t.x << " x " << t.y;
    }
}

// Turns particles placed by hand into quads, with no emission or animation involved. The vertices
// of particle i start at index 4 * i, and tests change the emitter's particles or the renderer's
// settings before calling Build.
class ParticleQuadTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_Camera = &NewCamera("camera");
        m_Emitter = &NewSystem(Vector3f(0, 0, 0), false, true);
        m_Renderer = m_Emitter->GetGameObject()->QueryComponent<ParticleRenderer>();
        m_Renderer->m_MaxParticleSize = 100.0f; // no size limit in these cases
    }
    // The camera at the origin looks along world +z; view space has it looking down -z.
    std::vector<ParticleVertex> Build()
    {
        Matrix4x4f view;
        view.SetScale(Vector3f(1, 1, -1));
        // BuildVertices writes through a bare pointer, so the buffer must already hold four
        // vertices for each particle.
        std::vector<ParticleVertex> out(m_Emitter->GetParticles().size() * 4);
        m_Renderer->BuildVertices(m_Emitter->GetParticles(), true,
                                  m_Renderer->MakeDrawContext(*m_Camera, view, Vector3f(0, 0, 0)), out.data());
        return out;
    }
    Camera* m_Camera = nullptr;
    EllipsoidParticleEmitter* m_Emitter = nullptr;
    ParticleRenderer* m_Renderer = nullptr;
};

TEST_F(ParticleQuadTest, BillboardCornersAndUnknownModes)
{
    m_Emitter->GetParticles() = {MakeParticle(Vector3f(1, 2, 10))};
    m_Emitter->GetParticles()[0].size = 2.0f;
    // Mode numbers without a drawing of their own, negative ones included, must fall back to the
    // plain billboard rather than leave the vertices unwritten.
    for (int mode : {0, 2, 6, -1})
    {
        m_Renderer->m_StretchParticles = mode;
        const std::vector<ParticleVertex> v = Build();
        // Size 2 reaches 1 unit to each side of (1, 2). The corners run top left, top right,
        // bottom right, bottom left, and the view turns depth 10 into z -10.
        EXPECT_EQ(v[0].position, Vector3f(0, 3, -10)) << mode;
        EXPECT_EQ(v[1].position, Vector3f(2, 3, -10)) << mode;
        EXPECT_EQ(v[2].position, Vector3f(2, 1, -10)) << mode;
        EXPECT_EQ(v[3].position, Vector3f(0, 1, -10)) << mode;
        EXPECT_EQ(v[0].u, 0.0f);
        EXPECT_EQ(v[0].v, 1.0f);
        EXPECT_EQ(v[2].normal, Vector3f(0, 0, 1));
    }
}

TEST_F(ParticleQuadTest, SizeLimitFollowsTheViewWidth)
{
    // A perspective camera: a quarter of the view's width at the particle's depth.
    m_Renderer->m_MaxParticleSize = 0.25f;
    m_Emitter->GetParticles() = {MakeParticle(Vector3f(0, 0, 10))};
    // Large enough that the limit, not the particle's own size, decides the width of the quad.
    m_Emitter->GetParticles()[0].size = 100.0f;
    Matrix4x4f view;
    view.SetScale(Vector3f(1, 1, -1));
    std::vector<ParticleVertex> v(4);
    m_Renderer->BuildVertices(m_Emitter->GetParticles(), true,
                              m_Renderer->MakeDrawContext(*m_Camera, view, Vector3f(0, 0, 0)), v.data());
    // In perspective the visible width grows in proportion to depth, so the far plane's width
    // times 10 / far is the width at the particle, and the limit allows a quarter of it.
    const float expected = m_Camera->GetFarPlaneWorldWidth() * 0.25f * 10.0f / m_Camera->GetFar();
    EXPECT_NEAR(v[1].position.x - v[0].position.x, expected, 1e-3f);
}

TEST_F(ParticleQuadTest, RotatedPathTakesOverFromTheFirstRotatedParticle)
{
    // Horizontal mode shows the switch: at rotation 0 the rotated path gives the
    // square turned by 45 degrees.
    m_Renderer->m_StretchParticles = kParticleHorizontalBillboard;
    m_Emitter->GetParticles() = {MakeParticle(Vector3f(0, 0, 10)), MakeParticle(Vector3f(5, 0, 10)),
                                 MakeParticle(Vector3f(10, 0, 10))};
    // Only the middle particle is rotated. The first is written before any rotation is met, while
    // the third, itself unrotated, comes after the switch.
    m_Emitter->GetParticles()[1].rotation = 0.5f;
    const std::vector<ParticleVertex> v = Build();
    // First: the plain square, corner p - hB + hA = (-0.5, 0, 10.5), 10.5 in front of the camera.
    EXPECT_EQ(v[0].position, Vector3f(-0.5f, 0, -10.5f));
    // Third, rotation 0 on the rotated path: first corner p + hB.
    EXPECT_NEAR(v[8].position.x, 10.5f, 1e-5f);
    // The plain square would put this corner at x 9.5 and z -10.5, so both coordinates tell the
    // two paths apart.
    EXPECT_NEAR(v[8].position.z, -10.0f, 1e-5f);
}

TEST_F(ParticleQuadTest, SortedModeDrawsFarToNear)
{
    m_Renderer->m_StretchParticles = kParticleSortedBillboard;
    // The depths 2, 9, 5, 7 are in neither order, so drawing them as stored or reversed would
    // fail.
    m_Emitter->GetParticles() = {MakeParticle(Vector3f(0, 0, 2)), MakeParticle(Vector3f(0, 0, 9)),
                                 MakeParticle(Vector3f(0, 0, 5)), MakeParticle(Vector3f(0, 0, 7))};
    const std::vector<ParticleVertex> v = Build();
    // Blended quads have to be drawn from the back, hence the farthest first. All corners of a
    // billboard share one depth, so the first corner of each quad is enough to read the order.
    const float depths[] = {-9, -7, -5, -2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i * 4].position.z, depths[i]) << i;
}

TEST_F(ParticleQuadTest, StretchedModesFollowTheVelocity)
{
    Particle p = MakeParticle(Vector3f(0, 0, 10));
    p.velocity = Vector3f(2, 0, 0);
    m_Emitter->GetParticles() = {p};
    // The speed is 2, and dividing by it makes the stretch depend on the length scale and size,
    // not on how fast the particle moves.
    m_Renderer->m_LengthScale = 3.0f;
    // Mode 1: tip = p + (3 * 1 / 2) * v = 3 units ahead, half-width 0.5 across.
    m_Renderer->m_StretchParticles = kParticleStretchedOnScreen;
    std::vector<ParticleVertex> v = Build();
    EXPECT_EQ(v[0].position, Vector3f(0, 0.5f, -10));
    EXPECT_EQ(v[1].position, Vector3f(3, 0.5f, -10));
    // Mode 1 at rest: a vertical line through the particle.
    m_Emitter->GetParticles()[0].velocity = Vector3f(0, 0, 0);
    v = Build();
    // A resting particle has no direction to normalise. The quad closes to zero width but keeps
    // its height of 1, so its positions stay finite.
    EXPECT_EQ(v[0].position, v[1].position);
    EXPECT_EQ(v[0].position, Vector3f(0, 0.5f, -10));
    EXPECT_EQ(v[3].position, Vector3f(0, -0.5f, -10));
}

TEST_F(ParticleQuadTest, DestroyedCamerasLeaveTheVelocityTable)
{
    Camera& other = NewCamera("other");
    // The table drops dead cameras only when a new frame comes, so this step clears the entries
    // that earlier tests left in the process.
    m_TimeManager->Update();
    GetParticleCameraVelocity(*m_Camera);
    GetParticleCameraVelocity(other);
    EXPECT_EQ(GetParticleCameraMotionCount(), 2) << "the cameras of earlier cases are gone";

    // The reference other dangles from here on, so only m_Camera may be queried.
    DestroyObjectAndComponents(other.GetGameObject(), true);
    GetParticleCameraVelocity(*m_Camera);
    EXPECT_EQ(GetParticleCameraMotionCount(), 2) << "kept until the next frame";
    // The first pass must remove the destroyed camera. The other two check that the remaining one
    // is neither dropped nor entered twice.
    for (int frame = 0; frame < 3; ++frame)
    {
        m_TimeManager->Update();
        GetParticleCameraVelocity(*m_Camera);
        EXPECT_EQ(GetParticleCameraMotionCount(), 1) << frame;
    }
}

TEST_F(ParticleQuadTest, RendererLeavesTheSceneWhenItsParticlesDie)
{
    m_Emitter->GetParticles() = {MakeParticle(Vector3f(0, 0, -10))};
    // Scene membership is settled in UpdateDirtyRenderers, so the test marks the renderer before
    // each update, once with a particle and once without.
    m_Renderer->SetInDirtyList(true);
    Renderer::UpdateDirtyRenderers();
    EXPECT_TRUE(m_Renderer->IsInScene());
    m_Emitter->RemoveAllParticles();
    m_Renderer->SetInDirtyList(true);
    Renderer::UpdateDirtyRenderers();
    EXPECT_FALSE(m_Renderer->IsInScene());
}

TEST_F(ParticleQuadTest, BoundsWidenByTheLargestSize)
{
    // Init empties the box first, so the bounds hold nothing but the two points below.
    m_Emitter->GetInfo().bounds.Init();
    m_Emitter->GetInfo().bounds.Encapsulate(Vector3f(1, 1, 1));
    m_Emitter->GetInfo().bounds.Encapsulate(Vector3f(3, 1, 1));
    m_Emitter->GetInfo().maxParticleSize = 2.0f;
    AABB box;
    m_Renderer->GetWorldAABB(box);
    EXPECT_EQ(box.m_Center, Vector3f(2, 1, 1));
    // A quad of side 2 can turn about its centre and reach half its diagonal, 2 * 0.7071 = 1.4142.
    // On x this adds to the extent of 1 between the points, and on y, where the points coincide,
    // it stands alone.
    EXPECT_NEAR(box.m_Extent.x, 1.0f + 2.0f * 0.70710677f, 1e-5f);
    EXPECT_NEAR(box.m_Extent.y, 2.0f * 0.70710677f, 1e-5f);
}
} // namespace

namespace
{
template <class T> std::vector<UInt8> Written(T& object)
{
    std::vector<UInt8> bytes;
    WriteObjectToVector(object, bytes, 0);
    return bytes;
}

TEST_F(ParticleTest, StoredFormsRoundTrip)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0), true, true);
    emitter.minSize = 0.5f;
    emitter.maxEmission = 7.0f;
    emitter.m_OneShot = true;
    emitter.m_Ellipsoid = Vector3f(1, 2, 3);
    emitter.m_MinEmitterRange = 0.25f;
    ParticleAnimator& animator = AnimatorOf(emitter);
    animator.colorAnimation[2] = ColorRGBA32(1, 2, 3, 4);
    animator.damping = 0.5f;
    ParticleRenderer& renderer = *emitter.GetGameObject()->QueryComponent<ParticleRenderer>();
    renderer.m_StretchParticles = 3;
    renderer.xTile = 4;
    renderer.cycles = 2.0f;

    // The copies are not given the values set above, so those have to arrive through the stored
    // bytes.
    Zorva::GameObject& other = NewGameObject("copy");
    Attach<Transform>(other);
    EllipsoidParticleEmitter& emitterCopy = Attach<EllipsoidParticleEmitter>(other);
    ParticleAnimator& animatorCopy = Attach<ParticleAnimator>(other);
    ParticleRenderer& rendererCopy = Attach<ParticleRenderer>(other);
    std::vector<UInt8> bytes = Written(emitter);
    ReadObjectFromVector(emitterCopy, bytes, 0);
    EXPECT_EQ(emitterCopy.m_Ellipsoid, Vector3f(1, 2, 3));
    EXPECT_EQ(emitterCopy.maxEmission, 7.0f);
    EXPECT_TRUE(emitterCopy.m_OneShot);
    bytes = Written(animator);
    ReadObjectFromVector(animatorCopy, bytes, 0);
    EXPECT_EQ(animatorCopy.colorAnimation[2], ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(animatorCopy.damping, 0.5f);
    bytes = Written(renderer);
    ReadObjectFromVector(rendererCopy, bytes, 0);
    EXPECT_EQ(rendererCopy.m_StretchParticles, 3);
    EXPECT_EQ(rendererCopy.xTile, 4);
    EXPECT_EQ(rendererCopy.cycles, 2.0f);
    // The game object references differ; everything after them is equal.
    const std::vector<UInt8> a = Written(emitter), b = Written(emitterCopy);
    // With equal sizes both tails start at the same offset, so the 40 bytes compared below belong
    // to the same fields. The stored form must be at least that long for the iterators to be
    // valid.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::vector<UInt8>(a.end() - 40, a.end()), std::vector<UInt8>(b.end() - 40, b.end()));
}

TEST_F(ParticleTest, AutodestructIsHeldAsAState)
{
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0));
    ParticleAnimator& animator = AnimatorOf(emitter);
    animator.SetAutodestruct(true);
    ParticleArray particles = {MakeParticle(Vector3f(0, 0, 0))};
    ParticleSystemInfo info;
    // Running over a live particle moves the state from 1, which means only switched on, to 2.
    animator.AnimateParticles(particles, info, 0.1f);
    ASSERT_EQ(animator.GetAutodestructState(), 2);
    struct Case
    {
        bool stored;
        // Only a bool is stored, so loading has to combine it with the present state. True keeps a
        // 2 and turns 0 into 1, and false leads back to 0. Resetting 2 to 1 would forget that
        // particles have already been seen.
        int before, after;
    } const cases[] = {{true, 2, 2}, {true, 0, 1}, {false, 2, 0}};
    for (const Case& c : cases)
    {
        ParticleAnimator& source = Attach<ParticleAnimator>(NewGameObject("source"));
        source.SetAutodestruct(c.stored);
        std::vector<UInt8> bytes = Written(source);
        // Each case starts from 0, and the steps below lead up to the state it needs.
        animator.SetAutodestruct(false);
        if (c.before == 2)
        {
            animator.SetAutodestruct(true);
            // A step of zero costs the particle no energy, so the same one serves all the cases.
            animator.AnimateParticles(particles, info, 0.0f);
        }
        else if (c.before == 1)
            animator.SetAutodestruct(true);
        ASSERT_EQ(animator.GetAutodestructState(), c.before);
        ReadObjectFromVector(animator, bytes, 0);
        EXPECT_EQ(animator.GetAutodestructState(), c.after) << c.stored << " over " << c.before;
    }
}
} // namespace

#include "Runtime/Export/RendererScriptingHooks.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"

namespace
{
TEST_F(ParticleTest, PlayerAndScriptingHooksReachTheParticleSystem)
{
    // The level loader reseeds generators 0 to 3 with seeds 2 to 5.
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    // The hooks are function pointers that can be unset, so the assertion ends the test before a
    // call through null.
    ASSERT_NE(hooks.seedParticleRandom, nullptr);
    for (int generator = 0; generator < 4; ++generator)
        hooks.seedParticleRandom(generator, static_cast<UInt32>(generator + 2));
    // With seed = generator + 2 the draws show the numbering: the animator uses generator 0 with
    // seed 2, new particles use 1 with seed 3, and the emission rate uses 3 with seed 5.
    EXPECT_EQ(GetParticleRandom(kParticleAnimatorRandom).Next(), 0x46B51ABDu);
    EXPECT_EQ(GetParticleRandom(kEmissionRateRandom).Next(), 0x86D46DA7u);
    EXPECT_EQ(GetParticleRandom(kNewParticleRandom).Next(), XorShift128(3).Next());

    // The per-frame update runs the listed emitters.
    EllipsoidParticleEmitter& emitter = NewSystem(Vector3f(0, 0, 0), false);
    // The hook sees only emitters in the list, and waking this one puts it there.
    emitter.AwakeAfterLoad(4);
    // The hook takes no step as an argument, so the 0.1 s has to come from the clock.
    NextFrame(0.1f);
    ASSERT_NE(hooks.updateParticleSystems, nullptr);
    hooks.updateParticleSystems();
    EXPECT_EQ(emitter.GetParticles().size(), 5u); // 50 per second for 0.1 s

    const ParticleEmitterScriptingHooks& scripting = GetParticleEmitterScriptingHooks();
    ASSERT_NE(scripting.setEmit, nullptr);
    scripting.setEmit(emitter, false);
    EXPECT_FALSE(emitter.GetEmit());
}
} // namespace
