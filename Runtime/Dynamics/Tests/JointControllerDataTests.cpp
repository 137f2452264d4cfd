// A hinge joint on a body connected to another, a constant force and a
// character controller, built by the data tool and loaded back.
#include <cstdlib>
#include <string>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Objects refer to one another by name through "ref", and the test loads them by pathID. The
// "first" numbers in m_Component are class IDs: 4 for Transform, 54 for Rigidbody, 59 for
// HingeJoint, 75 for ConstantForce and 143 for CharacterController. The hinge's limits are written
// with min above max, which the checks below rely on. A reference may come before its object, as
// the hinge's does to frameBody.
const char* const kDescription = R"({"files": [{"name": "joints.assets", "objects": [
  {"name": "door", "class": "GameObject", "pathID": 1,
   "fields": {"m_Name": "door", "m_IsActive": 1,
              "m_Component": [{"first": 4, "second": {"ref": "doorTransform"}},
                              {"first": 54, "second": {"ref": "doorBody"}},
                              {"first": 59, "second": {"ref": "hinge"}},
                              {"first": 75, "second": {"ref": "push"}}]}},
  {"name": "doorTransform", "class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"ref": "door"}}},
  {"name": "doorBody", "class": "Rigidbody", "pathID": 3, "fields": {"m_GameObject": {"ref": "door"}, "m_Mass": 2}},
  {"name": "hinge", "class": "HingeJoint", "pathID": 4,
   "fields": {"m_GameObject": {"ref": "door"}, "m_ConnectedBody": {"ref": "frameBody"},
              "m_Anchor": {"x": 0, "y": 1, "z": 0}, "m_Axis": {"x": 0, "y": 0, "z": 1},
              "m_UseMotor": 1, "m_Motor": {"targetVelocity": 90, "force": 5, "freeSpin": 1},
              "m_UseLimits": 1, "m_Limits": {"min": 45, "max": -45, "minBounce": 0.5, "maxBounce": 0.25},
              "m_BreakForce": 100, "m_BreakTorque": 200}},
  {"name": "push", "class": "ConstantForce", "pathID": 5,
   "fields": {"m_GameObject": {"ref": "door"}, "m_Enabled": 1, "m_Force": {"x": 1, "y": 2, "z": 3},
              "m_RelativeTorque": {"x": 0, "y": 4, "z": 0}}},
  {"name": "frame", "class": "GameObject", "pathID": 6,
   "fields": {"m_Name": "frame", "m_IsActive": 1,
              "m_Component": [{"first": 4, "second": {"ref": "frameTransform"}},
                              {"first": 54, "second": {"ref": "frameBody"}}]}},
  {"name": "frameTransform", "class": "Transform", "pathID": 7,
   "fields": {"m_GameObject": {"ref": "frame"}, "m_LocalPosition": {"x": 0, "y": 2, "z": 0}}},
  {"name": "frameBody", "class": "Rigidbody", "pathID": 8, "fields": {"m_GameObject": {"ref": "frame"}, "m_Mass": 1}},
  {"name": "walker", "class": "GameObject", "pathID": 9,
   "fields": {"m_Name": "walker", "m_IsActive": 1,
              "m_Component": [{"first": 4, "second": {"ref": "walkerTransform"}},
                              {"first": 143, "second": {"ref": "controller"}}]}},
  {"name": "walkerTransform", "class": "Transform", "pathID": 10,
   "fields": {"m_GameObject": {"ref": "walker"}, "m_LocalPosition": {"x": 10, "y": 0, "z": 0}}},
  {"name": "controller", "class": "CharacterController", "pathID": 11,
   "fields": {"m_GameObject": {"ref": "walker"}, "m_Height": 3, "m_Radius": 0.4, "m_SlopeLimit": 60,
              "m_StepOffset": 0.2, "m_SkinWidth": 0.05, "m_MinMoveDistance": 0.01, "m_Center": {"x": 0, "y": 1.5, "z": 0}}}
]}]})";

// Adds nothing to the physics fixture but a test name of its own.
class JointControllerDataTest : public PhysicsTest
{
};

// Maps the file and pathID to an instance ID and resolves that to the object, cast to the wanted
// class. The file name has no folder, so the current directory must be set before the first call.
template <class T> T* Load(PathNamePersistentManager& manager, int pathID)
{
    return dynamic_zorva_cast<T>(
        PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("joints.assets", pathID)).Resolve());
}

TEST_F(JointControllerDataTest, BuiltJointsForcesAndControllersLoadWithTheirFields)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, and the
    // folder string is copied from it only afterwards.
    char pattern[] = "/tmp/zorva-joints-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::string error;
    ASSERT_TRUE(BuildDataFiles(json::parse(kDescription), folder, error)) << error;
    {
        // The block ends the manager's life before the folder it reads from is deleted.
        PathNamePersistentManager manager(2);
        // Has to come before the first Load, which names the file without a path.
        SetCurrentDirectory(folder);
        auto* hinge = Load<Zorva::HingeJoint>(manager, 4);
        auto* push = Load<ConstantForce>(manager, 5);
        auto* frameBody = Load<Rigidbody>(manager, 8);
        auto* controller = Load<CharacterController>(manager, 11);
        ASSERT_NE(hinge, nullptr);
        ASSERT_NE(push, nullptr);
        ASSERT_NE(controller, nullptr);
        // The reference and the load by pathID must lead to the same object, not to two copies of
        // the body.
        EXPECT_EQ(hinge->GetConnectedBody(), frameBody);
        EXPECT_EQ(hinge->GetAnchor(), Vector3f(0, 1, 0));
        EXPECT_EQ(hinge->GetAxis(), Vector3f(0, 0, 1));
        EXPECT_TRUE(hinge->GetUseMotor());
        EXPECT_TRUE(hinge->GetUseLimits());
        // The description does not mention the spring, so this checks the default.
        EXPECT_FALSE(hinge->GetUseSpring());
        EXPECT_EQ(hinge->GetMotor().targetVelocity, 90);
        EXPECT_EQ(hinge->GetMotor().freeSpin, 1);
        // The fields come back as written, with min still above max. The swap is made only for the
        // kit's joint, checked further down.
        EXPECT_EQ(hinge->GetLimits().min, 45);
        EXPECT_EQ(hinge->GetLimits().maxBounce, 0.25f);
        EXPECT_EQ(hinge->GetBreakForce(), 100);
        EXPECT_EQ(hinge->GetBreakTorque(), 200);
        EXPECT_EQ(push->m_Force, Vector3f(1, 2, 3));
        EXPECT_EQ(push->m_RelativeTorque, Vector3f(0, 4, 0));
        EXPECT_TRUE(push->GetEnabled());
        EXPECT_EQ(controller->GetHeight(), 3);
        EXPECT_EQ(controller->GetRadius(), 0.4f);
        EXPECT_EQ(controller->GetSlopeLimit(), 60);
        EXPECT_EQ(controller->GetCenter(), Vector3f(0, 1.5f, 0));

        // Awake, they make their kit objects: the joint between the two bodies, the controller at its centre.
        for (Object* object : {static_cast<Object*>(Load<Rigidbody>(manager, 3)), static_cast<Object*>(frameBody),
                               static_cast<Object*>(hinge), static_cast<Object*>(controller)})
            object->AwakeAfterLoad(kDidLoadFromDisk);
        // The bodies stand before the hinge in the list above, so both have been woken by the time
        // the hinge makes its joint.
        ASSERT_NE(hinge->GetKitJoint(), nullptr);
        PhysicsKit::RevoluteJointDesc desc;
        hinge->GetKitJoint()->saveToDesc(desc);
        // Slot 1 of the desc holds the connected body.
        EXPECT_EQ(desc.actor[1], frameBody->GetActor());
        // The limits 45 and -45 reach the kit in order, so the low one is -45 degrees, or -pi/4.
        EXPECT_NEAR(desc.limit.low.value, -float(M_PI) / 4.0f, 1e-6f);
        // The bounce travels with its limit: -45 was the max, so the low end takes maxBounce,
        // 0.25.
        EXPECT_EQ(desc.limit.low.restitution, 0.25f);
        // The door is at the origin, so its anchor is at world (0,1,0). Seen from the frame at y 2
        // that is 1 - 2 = -1.
        EXPECT_NEAR(desc.localAnchor[1].y, -1.0f, 1e-6f) << "the anchor seen from the frame above";
        ASSERT_NE(controller->GetController(), nullptr);
        // The walker stands at y 0 and its centre adds 1.5.
        EXPECT_EQ(controller->GetController()->getPosition().y, 1.5);

        // These are the three game objects: door, frame and walker. Deleting each takes its
        // components along, and it is done while the manager still exists. One that did not load
        // is skipped.
        for (int pathID : {1, 6, 9})
            if (auto* gameObject = Load<Zorva::GameObject>(manager, pathID))
                DeleteGameObjectAndComponents(*gameObject);
        SetCurrentDirectory("");
    }
    DeleteFileOrDirectory(folder);
}
} // namespace
