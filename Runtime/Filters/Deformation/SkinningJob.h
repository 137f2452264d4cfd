#pragma once
// Vertex skinning: one SkinningJob deforms a mesh's vertices by a weighted
// blend of bone matrices. The renderer fills the job; DeformSkinnedMesh builds
// the skin matrices (root * bone * bind pose), picks a routine for the vertex
// layout and bones per vertex, writes the skinned vertices to the destination
// and, when asked, the box of the skinned positions.
//
// A vertex is the interleaved record of the present channels in channel
// order: position (12), normal (12), colour (4), UV0 (8), UV1 (8), tangent
// (16). Normals and tangents are not renormalised; a tangent's w is copied.
// Jobs share only read-only data, so several can run at once on workers.
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/Utilities/BaseTypes.h"

class SkinnedMeshRenderer;

struct SkinningJob
{
    Matrix4x4f rootMatrix;
    const Matrix4x4f* boneMatrices = nullptr;
    const Matrix4x4f* bindPoses = nullptr;
    SInt32 bonesPerVertex = 1;
    const void* influences = nullptr;
    SInt32 boneCount = 0;
    const void* source = nullptr;
    void* destination = nullptr;
    SInt32 sourceStride = 0;
    SInt32 destinationStride = 0;
    SInt32 copyOffset = 0;
    SInt32 copyBytes = 0;
    SInt32 normalOffset = 0;
    SInt32 tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
    bool destinationIsMapped = false;
    AABB* bounds = nullptr;
    SInt32 vertexCount = 0;
    Matrix4x4f* skinMatrices = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
};

void DeformSkinnedMesh(SkinningJob& job);

class JobScheduler;
// The work of a job in vertex-bones: what DeformSkinnedMesh's time grows with.
int SkinningWork(const SkinningJob& job);
// Skins a frame's batch of jobs. Handing a job to a sleeping worker costs a
// wake-up of several microseconds, and a batch spread over every worker ends
// only when the slowest of them has woken: a small batch runs inline, and a
// larger one in only as many groups of jobs as its work fills, one job of
// the scheduler for each (the calling thread runs one of them itself while
// it waits). With no scheduler everything runs inline.
void RunSkinningJobs(SkinningJob* jobs, int count, JobScheduler* scheduler);
// The work, in vertex-bones, that a worker's share must reach to pay for its
// wake-up (measured: the skinning benchmark's crossover on desktop cores).
enum
{
    kSkinningWorkPerWorker = 16384,
};
// Runs the routine for the job's layout once skinMatrices are set.
void DispatchSkinning(SkinningJob& job);

// Skin matrices of up to this many bones live on the stack; more take the heap.
enum
{
    kMaxStackSkinBones = 30,
};
bool SkinMatricesNeedHeap(int boneCount);

// Which routine DispatchSkinning chose last on this thread, for tests and
// benchmarks: the packed-layout table's row (0..17), or -1 for a general loop,
// -2 for none.
int GetLastSkinningRoutine();
