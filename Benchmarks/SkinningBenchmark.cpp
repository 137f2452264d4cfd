// Vertex skinning of a 10,000-vertex mesh (position, normal, UV): a one-bone
// DeformSkinnedMesh against a bare loop applying one matrix per vertex
// (TransformPoint3x4, TransformDirection, the UV copied), in the same run;
// two and four bones are reported beside it. "ratio" is the skinning's best
// time over the bare loop's best time.
//
// Eight skinning jobs run as one job group on a scheduler with one worker
// (two threads: two cores) against the same jobs run inline; "speedup" is
// the inline best time over the group's best time.
//
// A frame's batch of skinned figures through RunSkinningJobs on a scheduler
// as the engine makes it (one worker fewer than the processors) against the
// same jobs run inline: 20 figures of a few hundred vertices (a busy stage),
// 200 of them, and a batch of one-job-per-figure groups beside it (every
// figure handed to the scheduler on its own). "ratio" is the batch's best
// time over the inline best time: at most 1 for the stage's batch, below 1
// where the workers gain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/Filters/Deformation/SkinningJob.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/DeviceInfo.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;
const int kVertexCount = 10000;
const int kStride = 32;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct SkinMesh
{
    std::vector<UInt8> source = std::vector<UInt8>(kVertexCount * kStride);
    std::vector<UInt8> destination = std::vector<UInt8>(kVertexCount * kStride);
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
    double best[3] = {1e30, 1e30, 1e30};
    double bestBare = 1e30;
    bool sameAsBare = true;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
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
        bestBare = std::min(bestBare, SecondsSince(start));
        const std::vector<UInt8> bareOut = mesh.destination;

        const int bones[3] = {1, 2, 4};
        for (int k = 0; k < 3; ++k)
        {
            SkinningJob job = mesh.Job(bones[k]);
            start = Clock::now();
            DeformSkinnedMesh(job);
            benchmark::DoNotOptimize(mesh.destination.data());
            const double elapsed = SecondsSince(start);
            best[k] = std::min(best[k], elapsed);
            if (k == 0)
            {
                state.SetIterationTime(elapsed);
                // One bone and no bind pose: the same vertices as the bare loop's.
                sameAsBare = sameAsBare && mesh.destination == bareOut;
            }
        }
    }
    if (!CheckRan(state, sameAsBare, "the one-bone skinning did not write the bare loop's vertices"))
        return;
    state.counters["ratio"] = best[0] / bestBare;
    state.counters["ratio_2_bones"] = best[1] / bestBare;
    state.counters["ratio_4_bones"] = best[2] / bestBare;
    state.counters["one_bone_us"] = best[0] * 1e6;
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
    double bestInline = 1e30, bestGroup = 1e30;
    bool groupWroteAll = true;
    for (auto _ : state)
    {
        std::vector<SkinningJob> jobs;
        for (SkinMesh& mesh : meshes)
            jobs.push_back(mesh.Job(2));
        Clock::time_point start = Clock::now();
        for (SkinningJob& job : jobs)
            DeformSkinnedMesh(job);
        bestInline = std::min(bestInline, SecondsSince(start));
        // Every mesh is alike: the group must write each as the inline run wrote the first.
        const std::vector<UInt8> inlineOut = meshes[0].destination;
        for (SkinMesh& mesh : meshes)
            std::fill(mesh.destination.begin(), mesh.destination.end(), UInt8(0));

        start = Clock::now();
        const JobScheduler::JobGroupID group = scheduler.BeginGroup();
        for (SkinningJob& job : jobs)
            scheduler.SubmitJob(group, &RunJob, &job, nullptr);
        scheduler.WaitForGroup(group);
        const double elapsed = SecondsSince(start);
        bestGroup = std::min(bestGroup, elapsed);
        state.SetIterationTime(elapsed);
        for (const SkinMesh& mesh : meshes)
            groupWroteAll = groupWroteAll && mesh.destination == inlineOut;
    }
    if (!CheckRan(state, groupWroteAll, "a job of the group did not skin its mesh"))
        return;
    state.counters["speedup"] = bestInline / bestGroup;
}
BENCHMARK(BM_EightSkinningJobsOnTwoCores)->UseManualTime()->Iterations(100);

// Arguments: figures, vertices a figure.
void BM_FrameSkinningBatch(benchmark::State& state)
{
    const int figures = int(state.range(0));
    const int vertices = int(state.range(1));
    std::vector<SkinMesh> meshes(figures);
    JobScheduler scheduler(std::max(GetProcessorCount() - 1, 0));
    double bestInline = 1e30, bestBatch = 1e30, bestEach = 1e30;
    std::vector<SkinningJob> jobs;
    for (SkinMesh& mesh : meshes)
    {
        jobs.push_back(mesh.Job(1));
        jobs.back().vertexCount = vertices;
    }
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (SkinningJob& job : jobs)
            DeformSkinnedMesh(job);
        bestInline = std::min(bestInline, SecondsSince(start));

        start = Clock::now();
        RunSkinningJobs(jobs.data(), int(jobs.size()), &scheduler);
        const double elapsed = SecondsSince(start);
        bestBatch = std::min(bestBatch, elapsed);
        state.SetIterationTime(elapsed);

        start = Clock::now();
        const JobScheduler::JobGroupID group = scheduler.BeginGroup();
        for (SkinningJob& job : jobs)
            scheduler.SubmitJob(group, &RunJob, &job, nullptr);
        scheduler.WaitForGroup(group);
        bestEach = std::min(bestEach, SecondsSince(start));
    }
    // The last routine picked must be a skinning routine: the jobs ran.
    if (!CheckRan(state, GetLastSkinningRoutine() >= -1, "no skinning routine ran", 10000 * figures + vertices))
        return;
    state.counters["ratio"] = bestBatch / bestInline;
    state.counters["each_ratio"] = bestEach / bestInline;
    state.counters["inline_us"] = bestInline * 1e6;
    state.counters["workers"] = scheduler.GetWorkerCount();
}
BENCHMARK(BM_FrameSkinningBatch)
    ->ArgsProduct({{20, 200}, {300, 2000}})
    ->ArgNames({"figures", "vertices"})
    ->UseManualTime()
    ->Iterations(300);
} // namespace
