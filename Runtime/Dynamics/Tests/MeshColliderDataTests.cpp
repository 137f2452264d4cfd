// A mesh collider and a mesh asking to be cooked on loading, built by the
// data tool and loaded back: the collider's fields and mesh reference, the
// mesh's usage flags, and the shape the loaded collider builds.
#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Objects refer to one another by the names given here, while the test finds them by pathID: 1 for
// the mesh and 4 for the collider. The transform gives no scale, which matters for the shared mesh
// check at the end.
const char* const kColliderDescription = R"({"files": [{"name": "colliders.assets", "objects": [
  {"name": "quad", "class": "Mesh", "pathID": 1,
   "fields": {"m_Name": "quad", "m_MeshUsageFlags": 6,
              "geometry": {"vertices": [[-1, -1, 0], [1, -1, 0], [-1, 1, 0], [1, 1, 0]],
                           "subMeshes": [{"triangles": [0, 1, 2, 2, 1, 3]}]}}},
  {"name": "holder", "class": "GameObject", "pathID": 2,
   "fields": {"m_Name": "holder", "m_IsActive": 1,
              "m_Component": [{"first": 4, "second": {"ref": "holderTransform"}},
                              {"first": 64, "second": {"ref": "collider"}}]}},
  {"name": "holderTransform", "class": "Transform", "pathID": 3,
   "fields": {"m_GameObject": {"ref": "holder"}, "m_LocalPosition": {"x": 0, "y": 0, "z": 5}}},
  {"name": "collider", "class": "MeshCollider", "pathID": 4,
   "fields": {"m_GameObject": {"ref": "holder"}, "m_Enabled": 1, "m_Convex": 1, "m_SmoothSphereCollisions": 1,
              "m_Mesh": {"ref": "quad"}}}
]}]})";

class MeshColliderDataTest : public PhysicsTest
{
};

TEST_F(MeshColliderDataTest, BuiltColliderLoadsWithItsMesh)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal. The name is copied into folder only after the call.
    char pattern[] = "/tmp/zorva-meshcollider-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::string error;
    ASSERT_TRUE(BuildDataFiles(json::parse(kColliderDescription), folder, error)) << error;
    {
        // The inner block ends the manager's life before the folder with its file is deleted.
        PathNamePersistentManager manager(2);
        // The file is asked for below by its bare name, so the current directory has to be the
        // folder before the first lookup.
        SetCurrentDirectory(folder);
        auto* mesh = dynamic_zorva_cast<Mesh>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("colliders.assets", 1)).Resolve());
        auto* collider = dynamic_zorva_cast<MeshCollider>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("colliders.assets", 4)).Resolve());
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(collider, nullptr);
        EXPECT_EQ(mesh->GetMeshUsageFlags(), 6);
        EXPECT_EQ(mesh->GetCollisionVertexCount(), 4);
        EXPECT_TRUE(collider->GetConvex());
        EXPECT_TRUE(collider->GetSmoothSphereCollisions());
        EXPECT_EQ(collider->GetSharedMesh().GetInstanceID(), mesh->GetInstanceID());

        // The shape is checked only after this call. Awaking the collider as read from disk is the
        // step expected to turn the loaded fields into a kit shape.
        collider->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_NE(collider->GetShape(), nullptr);
        EXPECT_EQ(collider->GetShape()->getType(), PhysicsKit::kShapeConvex);
        // The value 1 comes from m_SmoothSphereCollisions in the description; with smoothing off
        // the flags are 0, as the collider tests show.
        EXPECT_EQ(collider->GetShape()->getMeshFlags(), 1u);
        EXPECT_TRUE(collider->UsesSharedCookedMesh());

        // The collider goes with its game object first. The mesh is no component of that object,
        // so it needs its own DestroyObject afterwards.
        if (Zorva::GameObject* holder = collider->GetGameObject())
            DeleteGameObjectAndComponents(*holder);
        DestroyObject(mesh);
        // Leaves the folder as current directory before it is removed.
        SetCurrentDirectory("");
    }
    DeleteFileOrDirectory(folder);
}
} // namespace
