// Vertex skinning of a 10,000-vertex mesh (position, normal, UV): a one-bone
// DeformSkinnedMesh against a bare loop applying one matrix per vertex
// (TransformPoint3x4, TransformDirection, the UV copied), in the same run;
// two and four bones are reported beside it. "ratio" is the median over
// iterations of the skinning's time over the bare loop's, each bone count
// timed next to a bare loop of its own.
//
// Eight skinning jobs run as one job group on a scheduler with one worker
// (two threads: two cores) against the same jobs run inline; "speedup" is
// the median over iterations of the inline time over the group's.
//
// A frame's batch of skinned figures through RunSkinningJobs on a scheduler
// as the engine makes it (one worker fewer than the processors) against the
// same jobs run inline: 20 figures of a few hundred vertices (a busy stage),
// 200 of them, and a batch of one-job-per-figure groups beside it (every
// figure handed to the scheduler on its own). "ratio" is the median over
// iterations of the batch's time over the inline time: at most 1 for the
// stage's batch, below 1 where the workers gain; "each_ratio" the same for
// the one-job groups, timed next to an inline run of their own.
//
// The two sides of every pair are timed next to each other, taking turns
// going first (PairedRatio.h), on the wall clock (the work runs on two
// threads). Vertex buffers start on a cache line, wherever the heap's history
// would have put them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Filters/Deformation/SkinningJob.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/DeviceInfo.h"

#include "Benchmarks/OutputMarks.h"
#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kVertexCount = 10000;
const int kStride = 32;

// Storage on a 64-byte line. With 32-byte vertices, a buffer that the heap
// placed 16 bytes into a line splits every other vertex across two lines;
// where it lands follows what was allocated and freed before, so one
// repetition (or one benchmark order) would read apart from another.
template <class T> struct LineAligned
{
    using value_type = T;
    LineAligned() = default;
    template <class U> LineAligned(const LineAligned<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(64))); }
    void deallocate(T* pointer, size_t) { ::operator delete(pointer, std::align_val_t(64)); }
    bool operator==(const LineAligned&) const { return true; }
};
typedef std::vector<UInt8, LineAligned<UInt8>> VertexBytes;

struct SkinMesh
{
    VertexBytes source = VertexBytes(kVertexCount * kStride);
    VertexBytes destination = VertexBytes(kVertexCount * kStride);
    std::vector<Matrix4x4f> bones = std::vector<Matrix4x4f>(4);
    std::vector<Matrix4x4f> bindPoses = std::vector<Matrix4x4f>(4);
    std::vector<SInt32> one = std::vector<SInt32>(kVertexCount, 0);
    std::vector<BoneInfluence2> two = std::vector<BoneInfluence2>(kVertexCount, BoneInfluence2{{0.5f, 0.5f}, {0, 1}});
    std::vector<BoneInfluence> four = std::vector<BoneInfluence>(kVertexCount);

    SkinMesh()
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const float v[8] = {float(i % 100), float(i / 100), 0, 0, 0, 1, 0.5f, 0.25f};
            std::memcpy(source.data() + i * kStride, v, kStride);
            four[i] = BoneInfluence{{0.25f, 0.25f, 0.25f, 0.25f}, {0, 1, 2, 3}};
        }
        for (int b = 0; b < 4; ++b)
            bones[b].SetTranslate(Vector3f(float(b), 1, 2));
    }

    SkinningJob Job(int bonesPerVertex)
    {
        SkinningJob job;
        job.boneMatrices = bones.data();
        job.bindPoses = bindPoses.data();
        job.boneCount = 4;
        job.bonesPerVertex = bonesPerVertex;
        job.influences = bonesPerVertex == 1   ? static_cast<const void*>(one.data())
                         : bonesPerVertex == 2 ? static_cast<const void*>(two.data())
                                               : static_cast<const void*>(four.data());
        job.source = source.data();
        job.destination = destination.data();
        job.sourceStride = job.destinationStride = kStride;
        job.normalOffset = 12;
        job.copyOffset = 24;
        job.copyBytes = 8;
        job.hasNormals = true;
        job.vertexCount = kVertexCount;
        return job;
    }
};

void BM_DeformSkinnedMeshAgainstOneMatrixLoop(benchmark::State& state)
{
    SkinMesh mesh;
    const Matrix4x4f matrix = mesh.bones[0];
    const auto bareLoop = [&]
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            const UInt8* in = mesh.source.data() + i * kStride;
            UInt8* out = mesh.destination.data() + i * kStride;
            Vector3f p, n, outP, outN;
            std::memcpy(&p, in, 12);
            std::memcpy(&n, in + 12, 12);
            matrix.TransformPoint3x4(p, outP);
            matrix.TransformDirection(n, outN);
            std::memcpy(out, &outP, 12);
            std::memcpy(out + 12, &outN, 12);
            std::memcpy(out + 24, in + 24, 8);
        }
        benchmark::DoNotOptimize(mesh.destination.data());
    };
    // Both sides write the mesh's one destination, as before pairs; after a
    // one-bone pair it holds the output of whichever side went second, so in
    // turn each is compared with the bare loop's output made here.
    bareLoop();
    const VertexBytes bareOut = mesh.destination;
    const int bones[3] = {1, 2, 4};
    SkinningJob jobs[3] = {mesh.Job(bones[0]), mesh.Job(bones[1]), mesh.Job(bones[2])};
    PairedRatio pairs[3];
    bool sameAsBare = true;
    for (auto _ : state)
    {
        for (int k = 0; k < 3; ++k)
        {
            const auto skin = [&]
            {
                DeformSkinnedMesh(jobs[k]);
                benchmark::DoNotOptimize(mesh.destination.data());
            };
            const auto pair = TimePair(PairWallSeconds, pairs[k].Pairs(), skin, bareLoop);
            pairs[k].Add(pair);
            if (k == 0)
            {
                state.SetIterationTime(pair.first);
                // One bone and no bind pose: the same vertices as the bare loop's.
                sameAsBare = sameAsBare && mesh.destination == bareOut;
            }
        }
    }
    if (!CheckRan(state, sameAsBare, "the one-bone skinning did not write the bare loop's vertices"))
        return;
    state.counters["ratio"] = pairs[0].Ratio();
    state.counters["ratio_2_bones"] = pairs[1].Ratio();
    state.counters["ratio_4_bones"] = pairs[2].Ratio();
    state.counters["one_bone_us"] = pairs[0].EngineSeconds() * 1e6;
}
BENCHMARK(BM_DeformSkinnedMeshAgainstOneMatrixLoop)->UseManualTime()->Iterations(300);

void* RunJob(void* userData)
{
    DeformSkinnedMesh(*static_cast<SkinningJob*>(userData));
    return nullptr;
}

void BM_EightSkinningJobsOnTwoCores(benchmark::State& state)
{
    std::vector<SkinMesh> meshes(8);
    JobScheduler scheduler(1);
    // The group's jobs write buffers of their own, cleared before each group
    // run, so that each run is checked against the inline run's output.
    std::vector<VertexBytes> groupOut(meshes.size(), VertexBytes(kVertexCount * kStride));
    std::vector<SkinningJob> inlineJobs, groupJobs;
    for (size_t m = 0; m < meshes.size(); ++m)
    {
        inlineJobs.push_back(meshes[m].Job(2));
        groupJobs.push_back(meshes[m].Job(2));
        groupJobs.back().destination = groupOut[m].data();
    }
    const auto runInline = [&]
    {
        for (SkinningJob& job : inlineJobs)
            DeformSkinnedMesh(job);
    };
    const auto clearGroupOut = [&]
    {
        for (VertexBytes& out : groupOut)
            std::fill(out.begin(), out.end(), UInt8(0));
    };
    const auto runGroup = [&]
    {
        const JobScheduler::JobGroupID group = scheduler.BeginGroup();
        for (SkinningJob& job : groupJobs)
            scheduler.SubmitJob(group, &RunJob, &job, nullptr);
        scheduler.WaitForGroup(group);
    };
    // "speedup" is inline over group: the inline run takes the pair's engine place.
    PairedRatio pairs;
    bool groupWroteAll = true;
    for (auto _ : state)
    {
        const auto pair = TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), NoSetUp, runInline, clearGroupOut, runGroup);
        pairs.Add(pair);
        state.SetIterationTime(pair.second);
        // Every mesh is alike: the group must write each as the inline run wrote the first.
        for (const VertexBytes& out : groupOut)
            groupWroteAll = groupWroteAll && out == meshes[0].destination;
    }
    if (!CheckRan(state, groupWroteAll, "a job of the group did not skin its mesh"))
        return;
    state.counters["speedup"] = pairs.Ratio();
}
BENCHMARK(BM_EightSkinningJobsOnTwoCores)->UseManualTime()->Iterations(100);

// Arguments: figures, vertices a figure.
void BM_FrameSkinningBatch(benchmark::State& state)
{
    const int figures = int(state.range(0));
    const int vertices = int(state.range(1));
    std::vector<SkinMesh> meshes(figures);
    JobScheduler scheduler(std::max(GetProcessorCount() - 1, 0));
    std::vector<SkinningJob> jobs;
    for (SkinMesh& mesh : meshes)
    {
        jobs.push_back(mesh.Job(1));
        jobs.back().vertexCount = vertices;
    }
    const auto runInline = [&]
    {
        for (SkinningJob& job : jobs)
            DeformSkinnedMesh(job);
    };
    const auto runBatch = [&] { RunSkinningJobs(jobs.data(), int(jobs.size()), &scheduler); };
    const auto runEach = [&]
    {
        const JobScheduler::JobGroupID group = scheduler.BeginGroup();
        for (SkinningJob& job : jobs)
            scheduler.SubmitJob(group, &RunJob, &job, nullptr);
        scheduler.WaitForGroup(group);
    };
    // All three write the figures' one destination each: every side must write
    // each figure's first and last vertex again, as an untimed inline run did.
    OutputMarks marks;
    for (SkinningJob& job : jobs)
        marks.Add(static_cast<UInt8*>(job.destination), size_t(job.vertexCount) * kStride, kStride);
    runInline();
    marks.Record();
    MarkedSides sides(marks);
    const auto beforeSide = [&] { sides.BeforeSide(); };
    PairedRatio batchPairs, eachPairs;
    for (auto _ : state)
    {
        const auto pair = TimePairAfterSetUp(PairWallSeconds, batchPairs.Pairs(), beforeSide, runBatch,
                                             beforeSide, runInline);
        sides.Finish();
        batchPairs.Add(pair);
        state.SetIterationTime(pair.first);
        eachPairs.Add(TimePairAfterSetUp(PairWallSeconds, eachPairs.Pairs(), beforeSide, runEach, beforeSide,
                                         runInline));
        sides.Finish();
    }
    if (!CheckRan(state, sides.WroteEach(), "a side did not skin every figure", 10000 * figures + vertices))
        return;
    state.counters["ratio"] = batchPairs.Ratio();
    state.counters["each_ratio"] = eachPairs.Ratio();
    state.counters["inline_us"] = batchPairs.BareSeconds() * 1e6;
    state.counters["workers"] = scheduler.GetWorkerCount();
}
BENCHMARK(BM_FrameSkinningBatch)
    ->ArgsProduct({{20, 200}, {300, 2000}})
    ->ArgNames({"figures", "vertices"})
    ->UseManualTime()
    ->Iterations(300);
} // namespace
