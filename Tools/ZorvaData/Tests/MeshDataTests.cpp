// Meshes built by the data tool from "geometry" descriptions, and the
// built-in meshes of the shipped resources, loaded back through the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// The built-in skin is a script object, which needs the script runtime: the
// shapes and shaders checked here are built without it.
nlohmann::json WithoutScriptObjects(nlohmann::json description)
{
    // The description was passed by value, so editing its files through the reference leaves the
    // caller's json as it was.
    for (nlohmann::json& file : description["files"])
    {
        // The kept objects go into a new array, which avoids erasing from the one being iterated.
        // An object with no "class" reads as an empty text and is kept.
        nlohmann::json kept = nlohmann::json::array();
        for (const nlohmann::json& object : file["objects"])
            if (object.value("class", "") != "MonoBehaviour" && object.value("class", "") != "MonoScript")
                kept.push_back(object);
        file["objects"] = kept;
    }
    return description;
}

// Builds meshes into a temporary folder and loads them back by relative file name. The tests
// therefore move the current directory to m_Folder before they resolve an object.
class MeshDataTest : public MeshTest
{
protected:
    void SetUp() override
    {
        MeshTest::SetUp();
        char pattern[] = "/tmp/zorva-meshdata-XXXXXX";
        // The array is rewritten in place with the folder's real name, which is copied to m_Folder
        // afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // A test may have left the current directory inside m_Folder, so it is reset before the
        // folder is deleted. The base class goes last, the reverse of SetUp.
        SetCurrentDirectory("");
        DeleteFileOrDirectory(m_Folder);
        MeshTest::TearDown();
    }
    // Wraps the fields in a description of one file with one Mesh. The tests depend on the file
    // name "meshes.assets" and on path ID 1 to find the mesh again, and on the object name 'm' in
    // error texts.
    static json OneMesh(const json& fields)
    {
        return {{"files",
                 json::array({{{"name", "meshes.assets"},
                               {"objects", json::array({{{"name", "m"}, {"class", "Mesh"}, {"pathID", 1},
                                                         {"fields", fields}}})}}})}};
    }

    std::string m_Folder;
};

TEST_F(MeshDataTest, GeometryDescriptionLoadsBack)
{
    // Two sub-meshes share four vertices: a plain triangle list and a strip. The fourth vertex is
    // the one that leaves the z = 0 plane, and the fourth colour has a fractional alpha, which
    // makes both easy to check below.
    const json geometry = {
        {"vertices", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 4}}},
        {"subMeshes", {{{"triangles", {0, 1, 2}}}, {{"strip", {0, 1, 2, 3}}}}},
        {"normals", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
        {"colors", {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5}}},
        {"bindPoses", {{1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1}}},
    };
    std::string error;
    ASSERT_TRUE(BuildDataFiles(OneMesh({{"m_Name", "quad"}, {"geometry", geometry}}), m_Folder, error)) << error;

    PathNamePersistentManager manager(2);
    // The manager is asked for the bare name "meshes.assets", which is found relative to the
    // current directory, so this must come before Resolve.
    SetCurrentDirectory(m_Folder);
    Mesh* mesh = dynamic_zorva_cast<Mesh>(
        PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("meshes.assets", 1)).Resolve());
    ASSERT_NE(mesh, nullptr);
    m_Objects.push_back(mesh);
    EXPECT_EQ(m_Log.Count(), 0u);
    EXPECT_STREQ(mesh->GetName(), "quad");
    EXPECT_EQ(mesh->GetVertexCount(), 4);
    ASSERT_EQ(mesh->GetSubMeshCount(), 2);
    EXPECT_EQ(mesh->GetSubMesh(1).isTriStrip, 2u);
    // A strip of n indices holds n - 2 triangles, here 4 - 2 = 2.
    EXPECT_EQ(mesh->GetSubMesh(1).triangleCount, 2u);
    std::vector<UInt32> triangles;
    mesh->GetTriangles(triangles);
    // The first three indices are the list. The strip 0, 1, 2, 3 unrolls to (0, 1, 2) and then (2,
    // 1, 3): the second triangle has its first two indices swapped from (1, 2, 3), so that both
    // wind the same way.
    EXPECT_EQ(triangles, (std::vector<UInt32>{0, 1, 2, 0, 1, 2, 2, 1, 3}));
    // The vertices span (0, 0, 0) to (2, 2, 4). The box is held as centre and half size, and both
    // happen to be (1, 1, 2).
    EXPECT_EQ(mesh->GetBounds(), AABB(Vector3f(1, 1, 2), Vector3f(1, 1, 2)));
    // Alpha 0.5 becomes 0.5 * 255 = 127.5, which is rounded up to 128 and not cut to 127.
    EXPECT_EQ(mesh->GetColors()[3], ColorRGBA32(255, 255, 255, 128));
    ASSERT_EQ(mesh->GetBindposes().size(), 1u);
    // The 7 is the fourth number of the description's first row, so it must come back at row 0,
    // column 3. Read column by column, it would land at row 3, column 0.
    EXPECT_EQ(mesh->GetBindposes()[0].Get(0, 3), 7.0f) << "written row by row";
    EXPECT_EQ(mesh->GetCollisionVertexCount(), 4);
}

TEST_F(MeshDataTest, GeometryTheMeshRefusesFailsTheBuild)
{
    // The fields are those given to the mesh, and the error is a fragment that the build's message
    // must contain.
    struct Case
    {
        const char* name;
        json fields;
        const char* error;
    };
    // Three vertices make 0 to 2 the valid indices, so the 3 in the first case is the nearest
    // index out of range. The same count makes a single normal too few.
    const json vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The largest float is about 3.4e38. The numbers 1e39 and -1e300 are fine as the doubles JSON
    // holds, but would turn infinite in a float, so they are refused by value. The last case gives
    // both "triangles" and "strip" in one sub-mesh, where the kind would be ambiguous.
    const Case cases[] = {
        {"an index past the vertices",
         {{"geometry", {{"vertices", vertices}, {"subMeshes", {{{"triangles", {0, 1, 3}}}}}}}},
         "refused the indices of sub-mesh 0"},
        {"normals of another length",
         {{"geometry", {{"vertices", vertices}, {"normals", {{0, 0, 1}}}}}},
         "\"normals\" needs one entry per vertex"},
        {"an unknown entry", {{"geometry", {{"vertices", vertices}, {"uv3", json::array()}}}}, "unknown entry \"uv3\""},
        {"a vertex of two numbers", {{"geometry", {{"vertices", {{0, 0}}}}}}, "must be 3 numbers"},
        {"a vertex past a float", {{"geometry", {{"vertices", {{0, 0, 0}, {1e39, 0, 0}, {0, 1, 0}}}}}},
         "\"vertices\" holds 1e+39, which does not fit a float"},
        {"a colour past a float", {{"geometry", {{"vertices", vertices}, {"colors", {{0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, -1e300, 1}}}}}},
         "\"colors\" holds -1e+300, which does not fit a float"},
        {"a sub-mesh of both kinds",
         {{"geometry", {{"vertices", vertices}, {"subMeshes", {{{"triangles", {0, 1, 2}}, {"strip", {0}}}}}}}},
         "must be {\"triangles\""},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(BuildDataFiles(OneMesh(c.fields), m_Folder, error)) << c.name;
        // The case's name is printed with the actual message, so a failure shows which row went
        // wrong without a debugger.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// The primitives' meshes: closed or flat shapes with unit normals, wound
// counter-clockwise seen from outside.
TEST_F(MeshDataTest, BuiltinMeshesLoadWithOutwardWinding)
{
    // The build runs with the source tree as the current directory. It is moved to the output
    // folder further down, before the meshes are loaded by relative name.
    SetCurrentDirectory(ZorvaSourceDir());
    std::ifstream input(std::string(ZorvaSourceDir()) + "/Data/Descriptions/builtinResources.json");
    std::string error;
    ASSERT_TRUE(BuildDataFiles(WithoutScriptObjects(json::parse(input)), m_Folder, error)) << error;

    struct Case
    {
        SInt32 pathID;
        const char* name;
        int vertexCount;
        AABB bounds;
    };
    // The extents are half sizes: the cube is 1 wide, and the capsule and cylinder are 2 high. The
    // plane has no height, so its y extent is 0. The shapes are centred on the origin, which is
    // why the loop compares the centre with zero and does not read it from the row.
    const Case cases[] = {
        {10202, "Cube", 24, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))},
        {10209, "New-Plane", 121, AABB(Vector3f(0, 0, 0), Vector3f(5, 0, 5))},
        {10207, "New-Sphere", 425, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f))},
        {10208, "New-Capsule", 450, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1, 0.5f))},
        {10206, "New-Cylinder", 86, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 1, 0.5f))},
    };
    PathNamePersistentManager manager(2);
    SetCurrentDirectory(m_Folder);
    for (const Case& c : cases)
    {
        Mesh* mesh = dynamic_zorva_cast<Mesh>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("zorva default resources", c.pathID))
                .Resolve());
        // Asserted, not expected, since the lines after it dereference the mesh. This ends the
        // whole test and leaves the remaining shapes unchecked.
        ASSERT_NE(mesh, nullptr) << c.name;
        m_Objects.push_back(mesh);
        EXPECT_STREQ(mesh->GetName(), c.name);
        EXPECT_EQ(mesh->GetVertexCount(), c.vertexCount) << c.name;
        EXPECT_NEAR(mesh->GetBounds().m_Extent.x, c.bounds.m_Extent.x, 1e-4f) << c.name;
        EXPECT_NEAR(mesh->GetBounds().m_Extent.y, c.bounds.m_Extent.y, 1e-4f) << c.name;
        EXPECT_NEAR(mesh->GetBounds().m_Extent.z, c.bounds.m_Extent.z, 1e-4f) << c.name;
        EXPECT_NEAR(Magnitude(mesh->GetBounds().m_Center), 0.0f, 1e-4f) << c.name;
        // The winding check indexes the normals with vertex indices, so a shorter array would be
        // read past its end. The UVs are not indexed here and get by with an EXPECT.
        ASSERT_EQ(mesh->GetNormals().size(), size_t(c.vertexCount)) << c.name;
        EXPECT_EQ(mesh->GetUV().size(), size_t(c.vertexCount)) << c.name;
        std::vector<UInt32> triangles;
        mesh->GetTriangles(triangles);
        ASSERT_FALSE(triangles.empty()) << c.name;
        int inward = 0;
        // GetTriangles returns a plain list, three indices to a triangle, so the loop can step by
        // three.
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f* v = mesh->GetVertices().data();
            const Vector3f* n = mesh->GetNormals().data();
            // The cross product of two edges points to the side from which the corners run
            // counter-clockwise. For (0, 0, 0), (1, 0, 0), (0, 1, 0) it is (0, 0, 1); with two
            // corners swapped it is (0, 0, -1).
            const Vector3f face = Cross(v[triangles[t + 1]] - v[triangles[t]], v[triangles[t + 2]] - v[triangles[t]]);
            // The sum of the corner normals stands for the outward direction. It needs no scaling,
            // as only the sign of the dot product is used.
            const Vector3f normal = n[triangles[t]] + n[triangles[t + 1]] + n[triangles[t + 2]];
            // Zero counts as inward too, so a triangle without area fails the test. The built-in
            // meshes are thus held to having none, unlike the described shapes in the next test.
            inward += Dot(face, normal) <= 0.0f ? 1 : 0;
        }
        EXPECT_EQ(inward, 0) << c.name;
        for (const Vector3f& normal : mesh->GetNormals())
            EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-4f) << c.name;
    }
}
// Shapes: each primitive's mesh has one colour, unit normals, UVs, the bounds
// its sizes give, and faces wound counter-clockwise seen from outside.
TEST_F(MeshDataTest, ShapeDescriptionsBuildTheirPrimitives)
{
    // The part is the description without its colour; the two vectors are the bounds it must
    // produce.
    struct Case
    {
        json part;
        Vector3f centre, extent;
    };
    // A box gives full edge lengths, so 2, 4, 6 has the extents 1, 2, 3. Round shapes give radius
    // and full height: the capsule of 0.5 and 3 reaches 1.5 in y. A capsule of radius 1 and height
    // 2 has no straight middle, hence 1 in every direction. The cylinder laid along x carries half
    // its height, 2, in x. A plane's two sizes are x and z.
    const Case cases[] = {
        {{{"primitive", "box"}, {"size", {2, 4, 6}}, {"at", {1, 0, 0}}}, {1, 0, 0}, {1, 2, 3}},
        {{{"primitive", "capsule"}, {"size", {0.5, 3}}}, {0, 0, 0}, {0.5f, 1.5f, 0.5f}},
        {{{"primitive", "capsule"}, {"size", {1, 2}}, {"axis", "z"}}, {0, 0, 0}, {1, 1, 1}},
        {{{"primitive", "cylinder"}, {"size", {1, 4}}, {"axis", "x"}}, {0, 0, 0}, {2, 1, 1}},
        {{{"primitive", "cone"}, {"size", {1, 2}}, {"at", {0, 1, 0}}}, {0, 1, 0}, {1, 1, 1}},
        {{{"primitive", "sphere"}, {"size", {2}}, {"at", {0, 0, 5}}}, {0, 0, 5}, {2, 2, 2}},
        {{{"primitive", "plane"}, {"size", {10, 4}}}, {0, 0, 0}, {5, 0, 2}},
    };
    for (const Case& c : cases)
    {
        const std::string name = c.part.dump();
        json part = c.part;
        // Added to a copy after the name was taken, so failure messages show the case as the table
        // has it. Scaled by 255 the values are 51, 102 and 153; the missing alpha must come out as
        // 255.
        part["color"] = {0.2, 0.4, 0.6};
        const std::string file = "meshes.assets";
        const json description = OneMesh({{"m_Name", "solid"}, {"shape", {{"parts", {part}}}}});
        std::string error;
        ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << name << ": " << error;
        // A new manager for each case, because the file of the same name has just been written
        // again with another mesh.
        PathNamePersistentManager manager(2);
        SetCurrentDirectory(m_Folder);
        Mesh* mesh = dynamic_zorva_cast<Mesh>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID(file, 1)).Resolve());
        // Reset at once, before an assertion can leave the test, and so that the next case builds
        // from the same directory as the first.
        SetCurrentDirectory("");
        ASSERT_NE(mesh, nullptr) << name;
        // Gone before the next case, whose manager hands out the same instance IDs.
        std::unique_ptr<Mesh, void (*)(Mesh*)> owned(mesh, [](Mesh* m) { DestroyObject(m); });
        const int count = mesh->GetVertexCount();
        // The smallest closed shape needs four vertices, and so does a flat rectangle.
        ASSERT_GT(count, 3) << name;
        const AABB bounds = mesh->GetBounds();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(bounds.m_Center[axis], c.centre[axis], 1e-3f) << name << " axis " << axis;
            // Round shapes are polygons: their widths reach the radius at the seams only.
            EXPECT_NEAR(bounds.m_Extent[axis], c.extent[axis], 0.05f * c.extent[axis] + 1e-4f) << name << " axis " << axis;
        }
        // These three are asserted: the normals are indexed by vertex below, and an empty colour
        // list would let the colour loop pass without checking anything.
        ASSERT_EQ(mesh->GetNormals().size(), size_t(count)) << name;
        ASSERT_EQ(mesh->GetUV().size(), size_t(count)) << name;
        ASSERT_EQ(mesh->GetColors().size(), size_t(count)) << name;
        // The part names no bone, so the mesh must not carry weights.
        EXPECT_TRUE(mesh->GetSkin().empty()) << name;
        for (const ColorRGBA32& colour : mesh->GetColors())
            EXPECT_EQ(colour, ColorRGBA32(51, 102, 153, 255)) << name;
        for (const Vector3f& normal : mesh->GetNormals())
            EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-4f) << name;
        std::vector<UInt32> triangles;
        mesh->GetTriangles(triangles);
        int inward = 0, faces = 0;
        const Vector3f* v = mesh->GetVertices().data();
        const Vector3f* n = mesh->GetNormals().data();
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const Vector3f face = Cross(v[triangles[t + 1]] - v[triangles[t]], v[triangles[t + 2]] - v[triangles[t]]);
            // A collapsed triangle has a cross product of about zero and would count as inward
            // through the <= below. The length is twice the area, so this skips faces smaller than
            // 5e-7.
            if (Magnitude(face) < 1e-6f)
                continue; // the pole's fan
            ++faces;
            inward += Dot(face, n[triangles[t]] + n[triangles[t + 1]] + n[triangles[t + 2]]) <= 0.0f ? 1 : 0;
        }
        // Guards the next check: if every face had been skipped as collapsed, the inward count
        // would be 0 and prove nothing.
        EXPECT_GT(faces, 0) << name;
        EXPECT_EQ(inward, 0) << name;
    }
}

// A skinned shape: every vertex of a part follows its bone alone, each bone
// with an identity bind pose, so a part is described in its bone's space.
TEST_F(MeshDataTest, ShapePartsBoundToBonesCarryRigidWeights)
{
    // The two parts are kept apart in height so that a vertex's y tells its part. The box reaches
    // from -0.5 to 0.5 and the sphere, of radius 0.5 around y = 2, from 1.5 to 2.5.
    json description = OneMesh(
        {{"m_Name", "figure"},
         {"shape",
          {{"bones", {"hipT", "headT"}},
           {"parts",
            {{{"primitive", "box"}, {"size", {1, 1, 1}}, {"bone", "hipT"}},
             {{"primitive", "sphere"}, {"size", {0.5}}, {"at", {0, 2, 0}}, {"bone", "headT"}}}}}}});
    json& objects = description["files"][0]["objects"];
    // Bone names must belong to Transforms of the same file. They are appended after the mesh that
    // refers to them, so the lookup has to work for objects described later.
    for (const char* bone : {"hipT", "headT"})
        objects.push_back({{"name", bone}, {"class", "Transform"}});
    std::string error;
    ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;
    PathNamePersistentManager manager(2);
    SetCurrentDirectory(m_Folder);
    Mesh* mesh = dynamic_zorva_cast<Mesh>(
        PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("meshes.assets", 1)).Resolve());
    SetCurrentDirectory("");
    ASSERT_NE(mesh, nullptr);
    m_Objects.push_back(mesh);
    ASSERT_EQ(mesh->GetBindposes().size(), 2u);
    // The second bone's pose is the one compared, as its part sits away from the origin: an offset
    // put into the pose instead of the vertices would show here.
    for (int e = 0; e < 16; ++e)
        EXPECT_EQ(mesh->GetBindposes()[1].m_Data[e], Matrix4x4f::identity.m_Data[e]) << "element " << e;
    // One influence per vertex, which the loop relies on when it indexes the skin.
    ASSERT_EQ(mesh->GetSkin().size(), size_t(mesh->GetVertexCount()));
    int onHead = 0;
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
    {
        const BoneInfluence& influence = mesh->GetSkin()[i];
        EXPECT_EQ(influence.weight[0], 1.0f);
        // The index follows the order in "bones": 0 is hipT and 1 is headT. Any height between 0.5
        // and 1.5 would separate the two parts.
        EXPECT_EQ(influence.boneIndex[0], mesh->GetVertices()[i].y > 1.0f ? 1 : 0) << "vertex " << i;
        // The index is 0 or 1, so the sum counts the head's vertices. Without the check after the
        // loop, a mesh that lost its sphere would pass.
        onHead += influence.boneIndex[0];
    }
    EXPECT_GT(onHead, 0);
}

// Bad shapes refuse the whole build with the file and the object named, and
// no file is written, not even those described before the bad one.
TEST_F(MeshDataTest, BadShapesFailTheBuildAndWriteNothing)
{
    struct Case
    {
        json shape;
        const char* error;
    };
    // A valid part. Where it stands in front of a bad one, the message must say "part 1", which
    // shows that parts are counted from 0 and that the good one was accepted.
    const json box = {{"primitive", "box"}, {"size", {1, 1, 1}}};
    // The capsule of height 1 is too short for radius 1, whose two caps need 2. The limit
    // 1.70141e+38 is half the largest float, so -3e38 fits a float and is refused all the same. A
    // box 2e38 wide at x = 1e38 reaches 1e38 + 1e38 = 2e38, past the limit although its position
    // alone is within it. The size 1e-320 is above zero as a double but becomes 0 as a float.
    const Case cases[] = {
        {{{"parts", {{{"primitive", "pyramid"}, {"size", {1}}}}}}, "part 0: unknown primitive \"pyramid\""},
        {{{"parts", {box, {{"primitive", "sphere"}, {"size", {0}}}}}}, "part 1: every size of the sphere must be above zero"},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, -2, 1}}}}}}, "every size of the box must be above zero"},
        {{{"parts", {{{"primitive", "cone"}, {"size", {1}}}}}}, "a cone's \"size\" is [radius, height]"},
        {{{"parts", {{{"primitive", "capsule"}, {"size", {1, 1}}}}}}, "at least twice its radius"},
        {{{"bones", {"nowhere"}}, {"parts", {box}}}, "the bone \"nowhere\" names no Transform of this file"},
        {{{"bones", {"spineT"}}, {"parts", {box}}}, "part 0: the bone null is not one of the shape's \"bones\""},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, 1, 1}}, {"axis", "w"}}}}}, "\"axis\" must be"},
        {{{"parts", json::array()}}, "at least one part"},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, 1, 1}}, {"color", {1, 0}}}}}}, "\"color\" must be [r, g, b]"},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, 1, 1}}, {"spin", 3}}}}}, "part 0: unknown entry \"spin\""},
        // Numbers a float cannot hold, and colours past what the mesh keeps.
        {{{"parts", {box, {{"primitive", "sphere"}, {"size", {1e39}}}}}},
         "part 1: every size of the sphere must be above zero and a float other than zero, not [1e+39]"},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, 1e-320, 1}}}}}},
         "every size of the box must be above zero and a float other than zero"},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, 1, 1}}, {"at", {0, -3e38, 0}}}}}},
         "part 0: \"at\" must be [x, y, z], each at most 1.70141e+38 either way"},
        {{{"parts", {{{"primitive", "box"}, {"size", {2e38, 1, 1}}, {"at", {1e38, 0, 0}}}}}},
         "part 0: the box reaches farther than 1.70141e+38 from the origin"},
        {{{"parts", {box, {{"primitive", "cone"}, {"size", {3e38, 1}}, {"axis", "z"}}}}},
         "part 1: the cone reaches farther than 1.70141e+38"},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, 1, 1}}, {"color", {1.5, 0, 0}}}}}},
         "part 0: every \"color\" value must lie between 0 and 1, not [1.5,0,0]"},
        {{{"parts", {{{"primitive", "box"}, {"size", {1, 1, 1}}, {"color", {0, 0, 0, -0.25}}}}}},
         "every \"color\" value must lie between 0 and 1"},
    };
    for (const Case& c : cases)
    {
        const std::string name = c.shape.dump();
        json description = OneMesh({{"m_Name", "bad"}, {"shape", c.shape}});
        // Gives the file one real Transform, so that "spineT" is a valid bone while "nowhere" is
        // not. This must precede the insertion below, after which index 0 is another file.
        description["files"][0]["objects"].push_back({{"name", "spineT"}, {"class", "Transform"}});
        const json first = {{"name", "first.assets"}, {"objects", json::array({{{"class", "Transform"}}})}};
        // A valid file put in front of the bad one. If files were written as they are reached, it
        // would already be on disk when the mesh is refused.
        description["files"].insert(description["files"].begin(), first);
        std::string error;
        EXPECT_FALSE(BuildDataFiles(description, m_Folder, error)) << name;
        EXPECT_NE(error.find("'meshes.assets', object 'm' (Mesh): "), std::string::npos) << name << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << name << ": " << error;
        // The folder is shared by the cases, so a file left by one would also fail the cases after
        // it.
        EXPECT_FALSE(FileExists(AppendPathName(m_Folder, "first.assets"))) << name;
        EXPECT_FALSE(FileExists(AppendPathName(m_Folder, "meshes.assets"))) << name;
    }
}

} // namespace
