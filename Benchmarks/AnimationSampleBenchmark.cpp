// One animation update of 100 Animation components, each blending two playing
// states over 30 transforms (a rotation and a position curve per transform),
// against the bare operation: the same cubics evaluated on precomputed
// coefficients, blended with the same weights and written out. "ratio" is the
// median over iterations of the update's time over the bare side's, the two
// timed next to each other in thread CPU time (PairedRatio.h), taking turns
// going first. Also counts the heap allocations of the updates after the first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Transform.h"

// Counted by the operator new that BehaviourManagerBenchmark.cpp replaces for the whole binary.
long ZorvaCountedHeapAllocations();

namespace
{
constexpr int kComponents = 100;
constexpr int kTransforms = 30;
constexpr int kStates = 2;

float Wave(int i, int salt)
{
    return std::sin(0.37f * float(i) + 0.9f * float(salt));
}

Zorva::GameObject& NewGameObject(const std::string& name)
{
    auto* gameObject = static_cast<Zorva::GameObject*>(
        CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    gameObject->Activate();
    ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr);
    return *gameObject;
}

// Cubic coefficients of a two-key Hermite segment over [0, 1], one component.
void Hermite(float v0, float v1, float s0, float s1, float* c)
{
    c[0] = 2 * v0 - 2 * v1 + s0 + s1;
    c[1] = -3 * v0 + 3 * v1 - 2 * s0 - s1;
    c[2] = s0;
    c[3] = v0;
}

struct Rig
{
    std::vector<Animation*> components;
    std::vector<AnimationClip*> clips;
    // Per clip and transform: 4 rotation and 3 position components, 4 coefficients each.
    std::vector<float> coefficients;
    std::vector<float> output;
};

void SetUpClassesOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (FindClassRecord(ClassID_Transform) == nullptr)
        RegisterAllClasses();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
}

// The rigs with their clips, for one run of the benchmark: the caller's
// MadeObjectsScope takes them away again (left live, their game objects and
// Transforms would be walked and collected by every later benchmark that
// switches a level).
Rig MakeRig()
{
    Rig rig;
    for (int c = 0; c < kStates; ++c)
    {
        auto* clip = static_cast<AnimationClip*>(
            CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
        clip->SetName(c == 0 ? "walk" : "wave");
        clip->SetWrapMode(kWrapLoop);
        for (int t = 0; t < kTransforms; ++t)
        {
            const std::string path = t == 0 ? "" : "b" + std::to_string(t);
            const Quaternionf q0 = NormalizeSafe(Quaternionf(Wave(t, c), Wave(t, c + 3), 0.2f, 1.0f));
            const Quaternionf q1 = NormalizeSafe(Quaternionf(Wave(t, c + 5), 0.1f, Wave(t, c + 7), 1.0f));
            const Quaternionf qs = q1 - q0;
            QuaternionCurve rotation;
            rotation.path = path;
            const KeyframeTpl<Quaternionf> rotationKeys[] = {{0.0f, q0, qs, qs}, {1.0f, q1, qs, qs}};
            rotation.curve.SetKeys(rotationKeys, 2);
            clip->GetRotationCurves().push_back(rotation);
            const Vector3f p0(Wave(t, c), Wave(t, c + 1), Wave(t, c + 2));
            const Vector3f p1(Wave(t, c + 4), Wave(t, c + 6), Wave(t, c + 8));
            const Vector3f ps = p1 - p0;
            Vector3Curve position;
            position.path = path;
            const KeyframeTpl<Vector3f> positionKeys[] = {{0.0f, p0, ps, ps}, {1.0f, p1, ps, ps}};
            position.curve.SetKeys(positionKeys, 2);
            clip->GetPositionCurves().push_back(position);
            float* out = nullptr;
            rig.coefficients.resize(rig.coefficients.size() + 7 * 4);
            out = rig.coefficients.data() + rig.coefficients.size() - 7 * 4;
            for (int k = 0; k < 4; ++k)
                Hermite((&q0.x)[k], (&q1.x)[k], (&qs.x)[k], (&qs.x)[k], out + 4 * k);
            for (int k = 0; k < 3; ++k)
                Hermite(p0[k], p1[k], ps[k], ps[k], out + 16 + 4 * k);
        }
        clip->AwakeAfterLoad(0);
        rig.clips.push_back(clip);
    }
    for (int i = 0; i < kComponents; ++i)
    {
        Zorva::GameObject& root = NewGameObject("rig" + std::to_string(i));
        Transform& rootTransform = *root.QueryComponent<Transform>();
        for (int t = 1; t < kTransforms; ++t)
            NewGameObject("b" + std::to_string(t)).QueryComponent<Transform>()->SetParent(&rootTransform, 0);
        auto* animation = static_cast<Animation*>(ProduceComponent(root, ClassID_Animation, nullptr, nullptr));
        for (AnimationClip* clip : rig.clips)
            animation->AddClip(clip);
        animation->CreateAnimationStates();
        for (AnimationState* state : animation->GetStates())
        {
            state->SetEnabled(true);
            state->SetWeight(0.5f);
        }
        rig.components.push_back(animation);
    }
    rig.output.resize(kComponents * kTransforms * 7);
    return rig;
}

void BM_AnimationSample(benchmark::State& state)
{
    SetUpClassesOnce();
    MadeObjectsScope made;
    Rig rig = MakeRig();
    double globalTime = 0.0;
    for (Animation* animation : rig.components)
        animation->UpdateAnimation(globalTime); // binds
    long allocations = 0;
    // Both sides work on the frame's time; neither reads the other's output.
    const auto engineSide = [&]
    {
        const long before = ZorvaCountedHeapAllocations();
        for (Animation* animation : rig.components)
            animation->UpdateAnimation(globalTime);
        allocations += ZorvaCountedHeapAllocations() - before;
    };
    const auto bareSide = [&]
    {
        const float u = float(globalTime - std::floor(globalTime));
        const float w = 0.5f;
        float* out = rig.output.data();
        for (int i = 0; i < kComponents; ++i)
            for (int t = 0; t < kTransforms; ++t)
            {
                for (int k = 0; k < 7; ++k)
                {
                    float sum = 0.0f;
                    for (int c = 0; c < kStates; ++c)
                    {
                        const float* cc = rig.coefficients.data() + (c * kTransforms + t) * 28 + 4 * k;
                        sum += (((cc[0] * u + cc[1]) * u + cc[2]) * u + cc[3]) * w;
                    }
                    out[k] = sum;
                }
                out += 7;
            }
        benchmark::DoNotOptimize(rig.output.data());
        benchmark::ClobberMemory();
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        globalTime += 1.0 / 30.0;
        pairs.Add(TimePair(PairThreadSeconds, pairs.Pairs(), engineSide, bareSide));
    }
    // An update writes what the bare side computes: every rig's first child's
    // position, checked once more, untimed, a quarter into the clip. The
    // loop's last frame may fall on a whole second (a multiple of 30
    // iterations), where the clip's wrap and the bare side's fraction of the
    // time part ways.
    bool wroteEach = state.iterations() > 0;
    globalTime = std::floor(globalTime) + 0.25;
    for (Animation* animation : rig.components)
        animation->UpdateAnimation(globalTime);
    bareSide();
    for (int i = 0; i < kComponents && wroteEach; ++i)
    {
        Transform* child = rig.components[i]->GetGameObject()->QueryComponent<Transform>()->GetChild(0);
        const float* bare = rig.output.data() + (i * kTransforms + 1) * 7 + 4;
        for (int k = 0; k < 3; ++k)
            wroteEach = wroteEach && std::fabs(child->GetLocalPosition()[k] - bare[k]) <= 1e-3f;
    }
    if (!CheckRan(state, wroteEach, "an update did not write its blended positions"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["allocations"] = double(allocations);
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_AnimationSample);
} // namespace
