/*
 * Checks the skinning loops on small vertex buffers built in memory, with no renderer or device.
 * SkinFixture owns the source, destination, matrices and influences, and its Job method wraps them
 * in a SkinningJob that only points at them. A test sets the layout fields, calls Build, adjusts
 * bones or influences, then takes a job and runs it. Because every source value follows from the
 * vertex number, expected positions can be computed directly, and GetLastSkinningRoutine tells
 * which kind of loop did the work.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Filters/Deformation/SkinningJob.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Threads/JobScheduler.h"

namespace
{
// Interleaved vertices of the given layout with their own bytes, and a job
// over them.
struct SkinFixture
{
    bool normals = true;
    int copyBytes = 8;
    bool tangents = false;
    int vertexCount = 4;
    int stride = 0;
    std::vector<UInt8> source, destination;
    std::vector<Matrix4x4f> bones, bindPoses;
    std::vector<SInt32> oneBone;
    std::vector<BoneInfluence2> twoBones;
    std::vector<BoneInfluence> fourBones;
    AABB bounds;

    int NormalOffset() const { return 12; }
    // With the defaults the copied bytes start at 24 and end at 32, which is also the stride.
    // Without normals they move up to 12, and tangents, if there are any, follow them directly.
    int CopyOffset() const { return normals ? 24 : 12; }
    int TangentOffset() const { return CopyOffset() + copyBytes; }

    // The layout fields and vertexCount must be set before this call, as the sizes and offsets
    // come from them. Bones and influences are filled in here too, so a test changes those
    // afterwards.
    void Build(int boneCount)
    {
        stride = 12 + (normals ? 12 : 0) + copyBytes + (tangents ? 16 : 0);
        source.resize(static_cast<size_t>(stride) * vertexCount);
        for (int i = 0; i < vertexCount; ++i)
        {
            UInt8* v = source.data() + i * stride;
            // Vertex 2 is at (2, 0, -1) and vertex 3 at (3, 1, -1.5). The x coordinate is the
            // vertex number, so a vertex that was mixed up with another shows at once.
            const float position[3] = {float(i), float(i % 2), -float(i) * 0.5f};
            std::memcpy(v, position, 12);
            if (normals)
            {
                const float normal[3] = {0, 0, 1};
                std::memcpy(v + 12, normal, 12);
            }
            for (int b = 0; b < copyBytes; ++b)
                v[CopyOffset() + b] = static_cast<UInt8>(0xA5 ^ (i * 31 + b)); // NaN patterns included
            if (tangents)
            {
                // The w of -1 differs from the xyz part on purpose: it has to come through any
                // matrix unchanged.
                const float tangent[4] = {1, 0, 0, -1};
                std::memcpy(v + TangentOffset(), tangent, 16);
            }
        }
        // A filler that marks untouched output: a byte still at 0xEE after a run was not written.
        destination.assign(source.size(), 0xEE);
        bones.resize(boneCount);
        bindPoses.assign(boneCount, Matrix4x4f());
        oneBone.assign(vertexCount, 0);
        // By default each vertex depends fully on bone 0 in all three influence formats, so a test
        // needs to fill only the format it uses.
        twoBones.assign(vertexCount, BoneInfluence2{{1, 0}, {0, 0}});
        fourBones.assign(vertexCount, BoneInfluence());
        for (BoneInfluence& b : fourBones)
            b.weight[0] = 1.0f;
    }

    // The job borrows raw pointers into the fixture's vectors, so the fixture must outlive it and
    // must not be moved or have its vectors resized in between. Asking for bounds also decides the
    // code path: with a box the portable loops run, without one a packed routine may.
    SkinningJob Job(int bonesPerVertex, bool wantBounds)
    {
        SkinningJob job;
        job.boneMatrices = bones.data();
        job.bindPoses = bindPoses.data();
        job.boneCount = static_cast<int>(bones.size());
        job.bonesPerVertex = bonesPerVertex;
        // The format follows the bone count. A count of 3 gets the four-bone array, which is not
        // read because that count is refused.
        job.influences = bonesPerVertex == 1   ? static_cast<const void*>(oneBone.data())
                         : bonesPerVertex == 2 ? static_cast<const void*>(twoBones.data())
                                               : static_cast<const void*>(fourBones.data());
        job.source = source.data();
        job.destination = destination.data();
        job.sourceStride = job.destinationStride = stride;
        job.normalOffset = NormalOffset();
        job.copyOffset = CopyOffset();
        job.copyBytes = copyBytes;
        job.tangentOffset = TangentOffset();
        job.hasNormals = normals;
        job.hasTangents = tangents;
        job.vertexCount = vertexCount;
        job.bounds = wantBounds ? &bounds : nullptr;
        return job;
    }

    Vector3f Position(int i) const
    {
        Vector3f p;
        std::memcpy(&p, destination.data() + i * stride, 12);
        return p;
    }
    Vector3f Normal(int i) const
    {
        Vector3f n;
        std::memcpy(&n, destination.data() + i * stride + 12, 12);
        return n;
    }
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

TEST(VertexSkinning, PackedAndPortableLoopsAgreeOnEveryLayout)
{
    // Every row of the packed table, against the portable loop with bounds.
    for (int bonesPerVertex : {1, 2, 4})
        for (int kind = 0; kind < 3; ++kind)
            for (int copyBytes : {8, 16})
            {
                SkinFixture f;
                // Kind 0 has positions only, 1 adds normals and 2 adds tangents as well. With
                // three bone counts and two copy sizes this gives 3 * 3 * 2 = 18 layouts, one for
                // each packed routine.
                f.normals = kind > 0;
                f.tangents = kind == 2;
                f.copyBytes = copyBytes;
                f.Build(2);
                f.bones[0] = Translation(1, 2, 3);
                // One bone translates and the other scales, so a swapped index or weight changes
                // the result.
                f.bones[1].SetScale(Vector3f(2, 2, 2));
                for (int i = 0; i < f.vertexCount; ++i)
                {
                    f.oneBone[i] = i % 2;
                    f.twoBones[i] = BoneInfluence2{{0.25f, 0.75f}, {0, 1}};
                    f.fourBones[i] = BoneInfluence{{0.5f, 0.5f, 0, 0}, {1, 0, 0, 1}};
                }
                SkinningJob packed = f.Job(bonesPerVertex, false);
                DeformSkinnedMesh(packed);
                // A row number of 0 or more proves that a packed routine ran. Without this check a
                // silent fallback would compare the portable loop with itself.
                EXPECT_GE(GetLastSkinningRoutine(), 0) << bonesPerVertex << " " << kind << " " << copyBytes;
                const std::vector<UInt8> packedOut = f.destination;
                // Refilled so that nothing the packed routine wrote can stand in for output of the
                // portable loop.
                f.destination.assign(f.source.size(), 0xEE);
                SkinningJob portable = f.Job(bonesPerVertex, true);
                DeformSkinnedMesh(portable);
                EXPECT_EQ(GetLastSkinningRoutine(), -1);
                for (size_t b = 0; b < packedOut.size(); b += 4)
                {
                    float x, y;
                    std::memcpy(&x, packedOut.data() + b, 4);
                    std::memcpy(&y, f.destination.data() + b, 4);
                    // Equal bits pass first, because copied bytes may form a NaN, which
                    // EXPECT_NEAR would reject even against itself. Computed floats may differ
                    // slightly, as the two loops add the translation at different points and so
                    // round differently.
                    if (std::memcmp(&x, &y, 4) != 0)
                        EXPECT_NEAR(x, y, 1e-5f) << "byte " << b << " bones " << bonesPerVertex << " kind " << kind;
                }
            }
}

TEST(VertexSkinning, BlendsAndEdgeCases)
{
    SkinFixture f;
    f.Build(2);
    f.bones[0] = Translation(0, 0, 0);
    f.bones[1] = Translation(4, 0, 0);

    // Two bones 0.25 / 0.75: three quarters of the way to bone 1.
    for (BoneInfluence2& b : f.twoBones)
        b = BoneInfluence2{{0.25f, 0.75f}, {0, 1}};
    SkinningJob two = f.Job(2, false);
    DeformSkinnedMesh(two);
    // Vertex 2 starts at x 2. Bone 0 leaves it there and bone 1 takes it to 6, so the blend is
    // 0.25 * 2 + 0.75 * 6 = 5.
    EXPECT_EQ(f.Position(2), Vector3f(5, 0, -1));

    // Four weights (1, 0, 0, 0) equal one-bone skinning by the first bone.
    for (int i = 0; i < f.vertexCount; ++i)
    {
        // The three slots without weight name bone 0, which differs from bone 1, so any share they
        // contributed would show.
        f.fourBones[i] = BoneInfluence{{1, 0, 0, 0}, {1, 0, 0, 0}};
        f.oneBone[i] = 1;
    }
    SkinningJob four = f.Job(4, false);
    DeformSkinnedMesh(four);
    const std::vector<UInt8> byFour = f.destination;
    SkinningJob one = f.Job(1, false);
    DeformSkinnedMesh(one);
    // Exact equality is fair here: a weight of 1 and added zeros leave the matrix values as they
    // are, and both runs use packed routines with the same order of additions.
    EXPECT_EQ(byFour, f.destination);

    // Three bones per vertex, or no vertices, write nothing.
    for (auto [bonesPerVertex, count] : {std::pair{3, 4}, std::pair{1, 0}})
    {
        f.destination.assign(f.source.size(), 0xEE);
        SkinningJob job = f.Job(bonesPerVertex, true);
        // Set after Job, so the buffers still have room for four vertices and a stray write would
        // be seen in the filler.
        job.vertexCount = count;
        DeformSkinnedMesh(job);
        EXPECT_EQ(f.destination, std::vector<UInt8>(f.source.size(), 0xEE)) << bonesPerVertex;
    }
}

TEST(VertexSkinning, DirectionsAndCopiedBytes)
{
    SkinFixture f;
    f.tangents = true;
    f.copyBytes = 12; // colour and one UV set: a portable loop
    f.Build(1);
    f.bones[0].SetScale(Vector3f(2, 2, 2));
    SkinningJob job = f.Job(1, false);
    DeformSkinnedMesh(job);
    for (int i = 0; i < f.vertexCount; ++i)
    {
        // The unit normal (0, 0, 1) goes through a scale of 2 and comes out as (0, 0, 2).
        EXPECT_FLOAT_EQ(Magnitude(f.Normal(i)), 2.0f) << "normals are not renormalised";
        const UInt8* in = f.source.data() + i * f.stride;
        const UInt8* out = f.destination.data() + i * f.stride;
        EXPECT_EQ(std::memcmp(in + f.CopyOffset(), out + f.CopyOffset(), f.copyBytes), 0) << "copied bit for bit";
        float tangent[4];
        std::memcpy(tangent, out + f.TangentOffset(), 16);
        EXPECT_EQ(tangent[0], 2.0f);
        EXPECT_EQ(tangent[3], -1.0f) << "tangent w stays";
    }

    // Tangents without normals: positions and copied bytes only.
    SkinFixture g;
    // The copied bytes now sit at 12 to 20 and the tangent at 20 to 36, where the filler must
    // survive.
    g.normals = false;
    g.tangents = true;
    g.Build(1);
    g.bones[0] = Translation(1, 0, 0);
    SkinningJob noNormals = g.Job(1, false);
    DeformSkinnedMesh(noNormals);
    for (int i = 0; i < g.vertexCount; ++i)
    {
        const UInt8* out = g.destination.data() + i * g.stride;
        EXPECT_EQ(g.Position(i).x, float(i) + 1.0f);
        EXPECT_EQ(std::vector<UInt8>(out + g.TangentOffset(), out + g.TangentOffset() + 16),
                  std::vector<UInt8>(16, 0xEE));
    }
}

TEST(VertexSkinning, BoundsOfTheSkinnedPositions)
{
    SkinFixture f;
    f.normals = false;
    f.copyBytes = 0;
    f.vertexCount = 2;
    f.Build(1);
    // Written over the positions from Build. The bone is the identity, so the box spans x -1 to 3,
    // y 0 to 4 and z 2 to 2: centre (1, 2, 2), extent (2, 2, 0).
    const float ends[2][3] = {{-1, 0, 2}, {3, 4, 2}};
    for (int i = 0; i < 2; ++i)
        std::memcpy(f.source.data() + i * f.stride, ends[i], 12);
    SkinningJob job = f.Job(1, true);
    DeformSkinnedMesh(job);
    EXPECT_EQ(f.bounds.m_Center, Vector3f(1, 2, 2));
    EXPECT_EQ(f.bounds.m_Extent, Vector3f(2, 2, 0));
}

TEST(VertexSkinning, SkinMatricesOnTheStackUpToThirtyBones)
{
    EXPECT_FALSE(SkinMatricesNeedHeap(30));
    EXPECT_TRUE(SkinMatricesNeedHeap(31));
    for (int boneCount : {30, 31})
    {
        SkinFixture f;
        f.Build(boneCount);
        // The last bone is the one used, so both the stack and the heap array are exercised up to
        // their final matrix.
        f.bones[boneCount - 1] = Translation(0, 10, 0);
        f.bindPoses[boneCount - 1] = Translation(0, -1, 0);
        f.oneBone.assign(f.vertexCount, boneCount - 1);
        SkinningJob job = f.Job(1, false);
        job.rootMatrix = Translation(0, 0, 100);
        DeformSkinnedMesh(job);
        // The matrices live only as long as the call, so the job must not keep a pointer to them.
        EXPECT_EQ(job.skinMatrices, nullptr);
        EXPECT_EQ(f.Position(0), Vector3f(0, 9, 100)) << boneCount; // root * bone * bind pose
    }
}
} // namespace

// A frame's batch skins every figure once and as inline skinning would,
// whether it stays on the calling thread (small), is split into shares of
// consecutive figures (large) or has more figures than shares.
TEST(VertexSkinning, ABatchSkinsEveryFigureOnceWhateverItsSize)
{
    // Three workers and the calling thread allow up to four shares.
    JobScheduler scheduler(3);
    const struct
    {
        const char* what;
        std::vector<int> vertices; // a figure each
    } cases[] = {
        {"no figures", {}},
        {"a few small figures", {4, 10, 3}},
        {"one figure worth every share", {kSkinningWorkPerWorker * 5}},
        {"many figures over four shares", std::vector<int>(40, kSkinningWorkPerWorker / 8)},
        {"uneven figures", {kSkinningWorkPerWorker * 2, 7, kSkinningWorkPerWorker, 1, kSkinningWorkPerWorker * 3}},
    };
    for (const auto& c : cases)
    {
        // Sized once and not grown afterwards, because the jobs hold pointers into these fixtures.
        std::vector<SkinFixture> figures(c.vertices.size());
        std::vector<SkinningJob> jobs;
        for (size_t i = 0; i < figures.size(); ++i)
        {
            figures[i].vertexCount = c.vertices[i];
            figures[i].Build(1);
            figures[i].bones[0] = Translation(float(i + 1), 0, 0);
            jobs.push_back(figures[i].Job(1, false));
        }
        RunSkinningJobs(jobs.data(), int(jobs.size()), &scheduler);
        // The first and last vertex of each figure are enough to show that the whole run from
        // start to end was reached.
        for (size_t i = 0; i < figures.size(); ++i)
            for (int v : {0, figures[i].vertexCount - 1})
            {
                // Translated once by the figure's own bone: never skipped, never twice.
                EXPECT_EQ(figures[i].Position(v).x, float(v) + float(i + 1)) << c.what << " figure " << i;
                EXPECT_EQ(figures[i].Position(v).y, float(v % 2)) << c.what << " figure " << i;
            }
    }
}
