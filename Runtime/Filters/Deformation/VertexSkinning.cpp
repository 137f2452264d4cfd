/*
 * Moves vertices with their bones on the CPU. RunSkinningJobs takes a batch and either loops over
 * it or splits it into shares for the scheduler; both ways lead to DeformSkinnedMesh, which builds
 * one matrix per bone in temporary storage and hands the job to DispatchSkinning. That function
 * picks a packed routine compiled for one exact layout if the job fits, and otherwise a portable
 * loop that reads offsets from the job and can also collect bounds. Jobs may run on several
 * threads at once, so each needs its own destination and bounds.
 */
#include "Runtime/Filters/Deformation/SkinningJob.h"
#include "Runtime/Threads/JobScheduler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Holds the table row (0 to 17) of a packed routine, -1 for a portable loop or -2 if none ran.
// Each thread has its own value, so after a batch the caller sees only what its own thread did
// last.
thread_local int tLastRoutine = -2;

// Rows 0 to 2 of a blended matrix, column by column (translation last).
struct Mat3x4
{
    float m[12];
};

// Both sides are column-major, but the source has four floats a column and the result three, as
// the bottom row is dropped. The translation's x thus goes from element 12 to element 9.
inline void Load(Mat3x4& out, const Matrix4x4f& in)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out.m[c * 3 + r] = in.m_Data[c * 4 + r];
}

// Adds to what is already there, so Scaled has to come first for each vertex; the matrix is not
// cleared anywhere.
inline void AddWeighted(Mat3x4& out, const Matrix4x4f& in, float w)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out.m[c * 3 + r] += in.m_Data[c * 4 + r] * w;
}

inline void Scaled(Mat3x4& out, const Matrix4x4f& in, float w)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out.m[c * 3 + r] = in.m_Data[c * 4 + r] * w;
}

// The job passes influences as an untyped pointer, so this layout, weights first and then indices,
// must match the array the caller fills. The same goes for the four-bone record.
struct BoneInfluence2Record
{
    float weight[2];
    SInt32 boneIndex[2];
};
struct BoneInfluence4Record
{
    float weight[4];
    SInt32 boneIndex[4];
};

// The blended matrix of vertex i for 1, 2 or 4 bones per vertex.
template <int kBones> inline void Blend(const Matrix4x4f* skin, const void* influences, int i, Mat3x4& out)
{
    // One bone per vertex uses a bare array of indices with no weights, so the matrix is taken
    // whole.
    if constexpr (kBones == 1)
        Load(out, skin[static_cast<const SInt32*>(influences)[i]]);
    else if constexpr (kBones == 2)
    {
        const BoneInfluence2Record& in = static_cast<const BoneInfluence2Record*>(influences)[i];
        Scaled(out, skin[in.boneIndex[0]], in.weight[0]);
        AddWeighted(out, skin[in.boneIndex[1]], in.weight[1]);
    }
    else
    {
        // All four slots are read even at weight 0, so unused ones still need a valid bone index.
        // The weights are used as given: a sum of 0.5 would halve the matrix, translation
        // included.
        const BoneInfluence4Record& in = static_cast<const BoneInfluence4Record*>(influences)[i];
        Scaled(out, skin[in.boneIndex[0]], in.weight[0]);
        for (int k = 1; k < 4; ++k)
            AddWeighted(out, skin[in.boneIndex[k]], in.weight[k]);
    }
}

// Translation first, as the packed routines add it.
inline void PointTranslationFirst(const Mat3x4& m, const float* p, float* out)
{
    const float x = p[0], y = p[1], z = p[2];
    // The order of the additions is part of the result, as float sums round at each step. With a
    // translation of 1e8, an x term of -1e8 and a y term of 1, this order gives 1, while adding
    // the translation last gives 0.
    out[0] = m.m[9] + m.m[0] * x + m.m[3] * y + m.m[6] * z;
    out[1] = m.m[10] + m.m[1] * x + m.m[4] * y + m.m[7] * z;
    out[2] = m.m[11] + m.m[2] * x + m.m[5] * y + m.m[8] * z;
}

// Translation last, as Matrix4x4f::TransformPoint3x4 adds it.
inline void PointTranslationLast(const Mat3x4& m, const float* p, float* out)
{
    const float x = p[0], y = p[1], z = p[2];
    out[0] = m.m[0] * x + m.m[3] * y + m.m[6] * z + m.m[9];
    out[1] = m.m[1] * x + m.m[4] * y + m.m[7] * z + m.m[10];
    out[2] = m.m[2] * x + m.m[5] * y + m.m[8] * z + m.m[11];
}

// Directions leave out the translation, as moving a bone does not turn them. The length is not
// restored, so a matrix that scales by 2 doubles a normal.
inline void Direction(const Mat3x4& m, const float* d, float* out)
{
    const float x = d[0], y = d[1], z = d[2];
    out[0] = m.m[0] * x + m.m[3] * y + m.m[6] * z;
    out[1] = m.m[1] * x + m.m[4] * y + m.m[7] * z;
    out[2] = m.m[2] * x + m.m[5] * y + m.m[8] * z;
}

// The packed-layout routines: position, [normal], kWords copied words,
// [tangent]; the vertex size is also the stride.
template <int kBones, bool kNormals, bool kTangents, int kWords>
void SkinPacked(const Matrix4x4f* skin, const UInt8* source, const UInt8* sourceEnd, const void* influences,
                UInt8* destination)
{
    // With normals, tangents and four words this is 12 + 12 + 16 + 16 = 56. Nothing in the loop
    // reads a stride from the job, so the caller must have compared it first.
    constexpr int kStride = 12 + (kNormals ? 12 : 0) + kWords * 4 + (kTangents ? 16 : 0);
    // The current matrix lives in a local the stores cannot alias; one bone
    // reloads it only when the vertex names another bone.
    Mat3x4 m;
    // No valid bone index is -1, so the first vertex always loads its matrix.
    SInt32 loaded = -1;
    for (int i = 0; source < sourceEnd; ++i, source += kStride, destination += kStride)
    {
        if constexpr (kBones == 1)
        {
            const SInt32 index = static_cast<const SInt32*>(influences)[i];
            if (index != loaded)
            {
                Load(m, skin[index]);
                loaded = index;
            }
        }
        else
            Blend<kBones>(skin, influences, i, m);
        float p[3];
        // Copied through a local array because the buffer is plain bytes and need not be aligned
        // for floats.
        std::memcpy(p, source, 12);
        float out[3];
        PointTranslationFirst(m, p, out);
        std::memcpy(destination, out, 12);
        int at = 12;
        if constexpr (kNormals)
        {
            float n[3];
            std::memcpy(n, source + 12, 12);
            Direction(m, n, out);
            std::memcpy(destination + 12, out, 12);
            at = 24;
        }
        // The words move as raw bytes and never pass through a float, so colours or NaN patterns
        // keep their bits.
        std::memcpy(destination + at, source + at, kWords * 4);
        if constexpr (kTangents)
        {
            const int t = at + kWords * 4;
            float tangent[4];
            std::memcpy(tangent, source + t, 16);
            Direction(m, tangent, out);
            std::memcpy(destination + t, out, 12);
            // The fourth tangent component is not part of the direction and is taken over
            // unchanged from the source.
            std::memcpy(destination + t + 12, tangent + 3, 4);
        }
    }
}

typedef void PackedRoutine(const Matrix4x4f*, const UInt8*, const UInt8*, const void*, UInt8*);

// The eighteen packed routines: by bones (1, 2, 4), then no normals, normals,
// normals with tangents, each with two and four copied words.
PackedRoutine* const kPackedRoutines[18] = {
    &SkinPacked<1, false, false, 2>, &SkinPacked<1, false, false, 4>, &SkinPacked<1, true, false, 2>,
    &SkinPacked<1, true, false, 4>,  &SkinPacked<1, true, true, 2>,   &SkinPacked<1, true, true, 4>,
    &SkinPacked<2, false, false, 2>, &SkinPacked<2, false, false, 4>, &SkinPacked<2, true, false, 2>,
    &SkinPacked<2, true, false, 4>,  &SkinPacked<2, true, true, 2>,   &SkinPacked<2, true, true, 4>,
    &SkinPacked<4, false, false, 2>, &SkinPacked<4, false, false, 4>, &SkinPacked<4, true, false, 2>,
    &SkinPacked<4, true, false, 4>,  &SkinPacked<4, true, true, 2>,   &SkinPacked<4, true, true, 4>,
};

// The values are used in the row calculation of TrySkinVerticesPacked, so they must keep the order
// of the groups in the table.
enum Kind
{
    kNoNormals = 0,
    kNormalsOnly = 1,
    kNormalsTangents = 2,
};

// Serves both as the table's block number and as the test for a supported count: 3, 0 or a
// negative count gives -1.
int BonesSlot(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
}

// Runs a packed routine when the copied word count is 2 or 4.
bool TrySkinVerticesPacked(SkinningJob& job, Kind kind, int words)
{
    const int slot = BonesSlot(job.bonesPerVertex);
    if ((words != 2 && words != 4) || slot < 0)
        return false;
    // The packed routines place normal, copied words and tangent one after another with no gaps. A
    // stride with padding, or one that differs between source and destination, is turned down here
    // and left to the portable loop.
    const int expectedStride = 12 + (kind != kNoNormals ? 12 : 0) + words * 4 + (kind == kNormalsTangents ? 16 : 0);
    if (expectedStride != job.sourceStride || job.sourceStride != job.destinationStride)
        return false;
    // Six rows per bone count, two per kind, then the word count. Two bones with normals, tangents
    // and four words give 1 * 6 + 2 * 2 + 1 = 11, the last two-bone entry.
    const int row = slot * 6 + static_cast<int>(kind) * 2 + (words == 4 ? 1 : 0);
    const UInt8* source = static_cast<const UInt8*>(job.source);
    kPackedRoutines[row](job.skinMatrices, source, source + job.sourceStride * job.vertexCount, job.influences,
                         static_cast<UInt8*>(job.destination));
    tLastRoutine = row;
    return true;
}

// Tells SkinGeneric at compile time what it can assume: no normals, copied bytes at 24 to 32, or
// offsets taken from the job.
enum Layout
{
    kPositionsOnly,
    kFixedLayout,
    kGeneralLayout,
};

// The portable loops: any layout, optionally growing a box.
template <int kBones, Layout kLayout, bool kTangents, bool kBounds> void SkinGeneric(SkinningJob& job, MinMaxBox& box)
{
    const UInt8* source = static_cast<const UInt8*>(job.source);
    UInt8* destination = static_cast<UInt8*>(job.destination);
    // In the fixed layout both values are compile-time constants, which lets the copy below have a
    // known size.
    const int copyOffset = kLayout == kFixedLayout ? 24 : job.copyOffset;
    const int copyBytes = kLayout == kFixedLayout ? 8 : job.copyBytes;
    Mat3x4 m;
    for (int i = 0; i < job.vertexCount; ++i)
    {
        // Widened before multiplying, so a large buffer does not overflow an int offset.
        const UInt8* in = source + static_cast<size_t>(i) * job.sourceStride;
        UInt8* out = destination + static_cast<size_t>(i) * job.destinationStride;
        Blend<kBones>(job.skinMatrices, job.influences, i, m);
        float p[3], result[3];
        std::memcpy(p, in, 12);
        PointTranslationLast(m, p, result);
        std::memcpy(out, result, 12);
        // The box grows from the moved position, so it lies in the same space as the destination.
        if constexpr (kBounds)
            box.Encapsulate(Vector3f(result[0], result[1], result[2]));
        if constexpr (kLayout != kPositionsOnly)
        {
            float n[3];
            std::memcpy(n, in + job.normalOffset, 12);
            Direction(m, n, result);
            std::memcpy(out + job.normalOffset, result, 12);
        }
        if (copyBytes > 0)
            std::memcpy(out + copyOffset, in + copyOffset, static_cast<size_t>(copyBytes));
        // Tangents are handled only along with normals. Without normals, their bytes in the
        // destination are left as they were.
        if constexpr (kTangents && kLayout != kPositionsOnly)
        {
            float tangent[4];
            std::memcpy(tangent, in + job.tangentOffset, 16);
            Direction(m, tangent, result);
            std::memcpy(out + job.tangentOffset, result, 12);
            std::memcpy(out + job.tangentOffset + 12, tangent + 3, 4);
        }
    }
}

// Turns the run-time bone count into a template argument. The result tells the caller whether a
// loop ran, and so whether the box holds anything; for an unsupported count the routine number
// goes back to -2.
template <Layout kLayout, bool kTangents, bool kBounds> bool RunGeneric(SkinningJob& job, MinMaxBox& box)
{
    tLastRoutine = -1;
    switch (job.bonesPerVertex)
    {
    case 1:
        SkinGeneric<1, kLayout, kTangents, kBounds>(job, box);
        return true;
    case 2:
        SkinGeneric<2, kLayout, kTangents, kBounds>(job, box);
        return true;
    case 4:
        SkinGeneric<4, kLayout, kTangents, kBounds>(job, box);
        return true;
    default:
        tLastRoutine = -2;
        return false;
    }
}
} // namespace

bool SkinMatricesNeedHeap(int boneCount)
{
    // A matrix takes 64 bytes, with 31 more for alignment. 30 bones need 30 * 64 + 31 = 1951 and
    // stay on the stack; 31 need 2015 and do not. This limit and kMaxStackSkinBones must change
    // together, as the stack array has to hold every count that gives false.
    return boneCount * 64 + 31 >= 2000;
}

int GetLastSkinningRoutine()
{
    return tLastRoutine;
}

// Expects skinMatrices to be filled already. The routine number is reset first, so a job refused
// for its vertex or bone count reports -2 and not the previous job's routine.
void DispatchSkinning(SkinningJob& job)
{
    tLastRoutine = -2;
    if (job.vertexCount <= 0 || BonesSlot(job.bonesPerVertex) < 0)
        return;
    const bool fixed = job.copyOffset == 24 && job.copyBytes == 8;
    const int words = job.copyBytes / 4;
    MinMaxBox box;
    box.Init();
    // A job that wants bounds skips the packed routines, because none of them collects a box.
    if (job.bounds != nullptr)
    {
        bool ran;
        if (!job.hasNormals)
            ran = RunGeneric<kPositionsOnly, false, true>(job, box);
        else if (fixed)
            ran = job.hasTangents ? RunGeneric<kFixedLayout, true, true>(job, box)
                                  : RunGeneric<kFixedLayout, false, true>(job, box);
        else
            ran = job.hasTangents ? RunGeneric<kGeneralLayout, true, true>(job, box)
                                  : RunGeneric<kGeneralLayout, false, true>(job, box);
        // The caller's box is written only after a loop has run; an empty or refused job leaves it
        // untouched.
        if (ran)
            box.ToAABB(*job.bounds);
        return;
    }
    if (!job.hasNormals)
    {
        // No packed routine has tangents without normals.
        if (job.hasTangents || !TrySkinVerticesPacked(job, kNoNormals, words))
            RunGeneric<kPositionsOnly, false, false>(job, box);
        return;
    }
    const Kind kind = job.hasTangents ? kNormalsTangents : kNormalsOnly;
    if (TrySkinVerticesPacked(job, kind, fixed ? 2 : words))
        return;
    // Reached when no packed routine fits, for example with 12 copied bytes, which are three
    // words, or with a padded stride.
    if (job.hasTangents)
        RunGeneric<kGeneralLayout, true, false>(job, box);
    else
        RunGeneric<kGeneralLayout, false, false>(job, box);
}

void DeformSkinnedMesh(SkinningJob& job)
{
    if (job.boneCount <= 0)
    {
        job.skinMatrices = nullptr;
        DispatchSkinning(job);
        return;
    }
    // The matrices belong to this one call, so threads that skin different jobs share nothing
    // here.
    alignas(32) unsigned char stackRoom[kMaxStackSkinBones * sizeof(Matrix4x4f)];
    void* heap = nullptr;
    Matrix4x4f* skin = reinterpret_cast<Matrix4x4f*>(stackRoom);
    if (SkinMatricesNeedHeap(job.boneCount))
    {
        // The size is rounded up because aligned_alloc wants a multiple of the alignment. 31
        // matrices are 1984 bytes, already 62 * 32, so the rounding adds nothing there.
        heap = std::aligned_alloc(32, (static_cast<size_t>(job.boneCount) * sizeof(Matrix4x4f) + 31) & ~size_t(31));
        skin = static_cast<Matrix4x4f*>(heap);
    }
    job.skinMatrices = skin;
    // A bind pose takes a vertex from mesh space into the bone's space, then the bone and the root
    // matrix apply. Without bind poses the vertices count as being in bone space already.
    if (job.bindPoses != nullptr)
        MultiplyMatrixArrayWithBase4x4(job.rootMatrix, job.boneMatrices, job.bindPoses, skin, job.boneCount);
    else
        for (int i = 0; i < job.boneCount; ++i)
            MultiplyMatrices4x4_VFP(job.rootMatrix, job.boneMatrices[i], skin[i]);
    DispatchSkinning(job);
    // Cleared because the storage ends with this call. Freeing is harmless in the stack case,
    // where the heap pointer is still null.
    job.skinMatrices = nullptr;
    std::free(heap);
}

namespace
{
// Consecutive jobs of a batch, run as one job of the scheduler.
struct SkinningShare
{
    SkinningJob* first = nullptr;
    int count = 0;
};

// Has the signature the scheduler calls. The calling thread uses the same function for its own
// share, so both paths skin alike.
void* RunSkinningShare(void* data)
{
    const SkinningShare& share = *static_cast<const SkinningShare*>(data);
    for (int i = 0; i < share.count; ++i)
        DeformSkinnedMesh(share.first[i]);
    return nullptr;
}

// More shares than this are never worth their hand-over for one frame's skinning.
constexpr int kMostSkinningShares = 64;
} // namespace

int SkinningWork(const SkinningJob& job)
{
    // Cost grows with the matrices blended per vertex: 1000 vertices with four bones count as
    // 4000. A count of zero or less is taken as 1.
    return job.vertexCount * (job.bonesPerVertex > 0 ? job.bonesPerVertex : 1);
}

void RunSkinningJobs(SkinningJob* jobs, int count, JobScheduler* scheduler)
{
    long long total = 0;
    for (int i = 0; i < count; ++i)
        total += SkinningWork(jobs[i]);
    // The calling thread works too, so three workers make four possible shares.
    const int threads = scheduler != nullptr ? scheduler->GetWorkerCount() + 1 : 1;
    // Rounds down, so a batch with less than two portions of work gets at most one share and stays
    // on this thread.
    long long shares = std::min<long long>(threads, total / kSkinningWorkPerWorker);
    // A figure is never divided, so there cannot be more shares than figures. The fixed maximum
    // also keeps the index into the split array in range.
    shares = std::min<long long>({shares, count, kMostSkinningShares});
    JobScheduler::JobGroupID group = -1;
    if (shares > 1)
        group = scheduler->BeginGroup();
    // Negative both when no group was begun and when BeginGroup returns a negative number. Either
    // way the batch is skinned right here, so no figure is lost.
    if (group < 0)
    {
        for (int i = 0; i < count; ++i)
            DeformSkinnedMesh(jobs[i]);
        return;
    }
    // Consecutive runs of about equal work; the last takes what is left.
    SkinningShare split[kMostSkinningShares];
    // The index of the share being filled; after the loop it becomes the number of shares.
    int made = 0;
    long long done = 0;
    for (int i = 0; i < count; ++i)
    {
        if (split[made].count == 0)
            split[made].first = jobs + i;
        ++split[made].count;
        done += SkinningWork(jobs[i]);
        // Closes a share once the work done reaches its part of the total, written as products to
        // avoid rounding. With W for the work per worker, four shares and figures of 2W, 7, W, 1
        // and 3W, the total is 6W + 8: the first share closes after figure 0, the second after
        // figure 2 and the third after figure 4.
        if (made + 1 < shares && done * shares >= total * (made + 1))
            ++made;
    }
    // The last opened share may be empty, as the fourth is in that example, and is then not
    // counted. That leaves three shares to run.
    if (split[made].count > 0)
        ++made;
    // The calling thread takes the first share itself; waiting, it helps with the rest.
    for (int k = 1; k < made; ++k)
        scheduler->SubmitJob(group, &RunSkinningShare, &split[k], nullptr);
    RunSkinningShare(&split[0]);
    // The workers read the split array on this stack and the caller's jobs, so returning before
    // the group is done would leave them with dangling pointers.
    scheduler->WaitForGroup(group);
}
