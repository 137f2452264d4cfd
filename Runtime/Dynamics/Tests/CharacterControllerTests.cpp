/*
 * Tests how a character controller is mirrored in the physics kit: where its capsule sits, how
 * scale and slope limit reach it, how it fits a mesh and what it saves. Most tests build the
 * controller through the fixture and then compare the component's view with the kit's. Position
 * travels both ways. A transform move teleports the kit controller at once, while a move made in
 * the kit reaches the transform when the manager's UpdateCharacterControllers runs.
 */
#include <cmath>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"

namespace
{
class CharacterControllerTest : public PhysicsTest
{
protected:
    // The centre is set before Create, so the kit controller is built with it: position (0,0,0)
    // and centre (0,1,0) put the kit at (0,1,0).
    CharacterController& Controller(const char* name, const Vector3f& position, const Vector3f& center)
    {
        Zorva::GameObject& gameObject = NewGameObject(name, position);
        CharacterController& controller = Attach<CharacterController>(gameObject);
        controller.SetCenter(center);
        controller.Create(nullptr);
        return controller;
    }
    // Narrows the kit's extended vector to floats so that it can be compared with a Vector3f. It
    // dereferences GetController(), so the kit controller must exist.
    static Vector3f KitPosition(const CharacterController& controller)
    {
        const PhysicsKit::ExtendedVec3& p = controller.GetController()->getPosition();
        return Vector3f(float(p.x), float(p.y), float(p.z));
    }
};
} // namespace

TEST_F(CharacterControllerTest, TheKitHoldsTheWorldCentreAndTheTransformFollowsTheFilteredPosition)
{
    CharacterController& controller = Controller("walker", Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    ASSERT_NE(controller.GetController(), nullptr);
    EXPECT_EQ(KitPosition(controller), Vector3f(0, 1, 0));
    EXPECT_EQ(controller.GetShape(), controller.GetController()->getActor()->getShapes()[0]);
    EXPECT_EQ(controller.GetShape()->userData, &controller);
    EXPECT_EQ(controller.GetRigidbody(), nullptr);

    controller.GetController()->setPosition(PhysicsKit::ExtendedVec3{5, 1, 0});
    m_Manager->UpdateCharacterControllers();
    // The write-back takes the centre off again: kit (5,1,0) less centre (0,1,0) leaves (5,0,0).
    EXPECT_EQ(TransformOf(controller).GetPosition(), Vector3f(5, 0, 0));

    // Moving the transform teleports the controller; turning it does not.
    TransformOf(controller).SetPosition(Vector3f(-2, 3, 0));
    EXPECT_EQ(KitPosition(controller), Vector3f(-2, 4, 0));
    // The centre lies along y, so a turn about z would swing it sideways if the rotation were
    // applied to it. The unchanged kit position shows that the centre is added unrotated.
    TransformOf(controller).SetRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f));
    EXPECT_EQ(KitPosition(controller), Vector3f(-2, 4, 0));
    // The kit's actor follows too: a ray finds the capsule there.
    RaycastHit hit;
    // The ray runs along z at y 4, the height of the teleported centre. The mask of -1 has every
    // layer bit set.
    EXPECT_TRUE(m_Manager->Raycast(Ray(Vector3f(-2, 4, -5), Vector3f(0, 0, 1)), 10.0f, hit, -1));
    EXPECT_EQ(hit.m_Collider, static_cast<Object*>(&controller));
}

TEST_F(CharacterControllerTest, ScaleRefitsTheCapsule)
{
    struct Case
    {
        Vector3f scale;
        float radius, height;
    };
    // The radius scales with the larger of |x| and |z|, and the kit's height is the cylinder
    // alone: full height times |y|, less two radii. Scale (1,3,-2) gives 0.3 * 2 = 0.6 and 2 * 3 -
    // 1.2 = 4.8. In the last case 0.2 - 0.6 is negative, so a tiny positive height stands in. The
    // repeated unit scale shows that each refit starts from the stored sizes and does not build on
    // the last one.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0.3f, 1.4f},
        {Vector3f(2, 2, 2), 0.6f, 2.8f},
        {Vector3f(1, 3, -2), 0.6f, 4.8f},
        {Vector3f(1, 1, 1), 0.3f, 1.4f},
        {Vector3f(1, 0.1f, 1), 0.3f, 1e-5f},
    };
    CharacterController& controller = Controller("scaled", Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    controller.SetRadius(0.3f);
    controller.SetHeight(2.0f);
    for (const Case& c : cases)
    {
        // Changing the scale is enough to refit the kit controller; no Create call follows.
        TransformOf(controller).SetLocalScale(c.scale);
        EXPECT_NEAR(controller.GetController()->getRadius(), c.radius, 1e-5f) << c.scale.y;
        EXPECT_NEAR(controller.GetController()->getHeight(), c.height, 1e-5f) << c.scale.y;
        EXPECT_NEAR(controller.GetShape()->getRadius(), c.radius, 1e-5f) << c.scale.y;
    }
}

TEST_F(CharacterControllerTest, TheSlopeLimitReachesTheKitAsACosine)
{
    // The cosine of 120 degrees is -0.5, yet 0 is expected, so limits beyond 90 degrees act like
    // 90.
    const struct
    {
        float degrees, cosine;
    } cases[] = {{45, 0.70710677f}, {0, 1.0f}, {90, 0.0f}, {120, 0.0f}};
    for (const auto& c : cases)
    {
        CharacterController& controller = Controller("slope", Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        controller.SetSlopeLimit(c.degrees);
        // Create runs again on a controller that already has its kit object, so that the new limit
        // is picked up.
        controller.Create(nullptr);
        EXPECT_NEAR(controller.GetController()->getSlopeLimit(), c.cosine, 1e-6f) << c.degrees;
        // Deactivating releases the kit controller. Each pass has to do so, or the count after the
        // loop would not be back at zero.
        controller.GetGameObject()->Deactivate(kDeactivateFromScript);
        EXPECT_EQ(controller.GetController(), nullptr);
    }
    EXPECT_EQ(CharacterController::GetControllerCount(), 0);
}

TEST_F(CharacterControllerTest, ResetWithContextFitsTheRenderedBounds)
{
    Zorva::GameObject& gameObject = NewGameObject("fitted");
    auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
    mesh->SetBounds(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.4f)));
    Attach<MeshFilter>(gameObject).SetSharedMesh(PPtr<Mesh>(mesh));
    CharacterController& controller = Attach<CharacterController>(gameObject);
    controller.SetCenter(Vector3f(0, 7, 0));
    controller.ResetWithContext();
    // The radius equals the wider horizontal extent, 0.5 against 0.4. The centre keeps the value
    // set above and does not move to the middle of the bounds at y 1.
    EXPECT_EQ(controller.GetRadius(), 0.5f);
    EXPECT_EQ(controller.GetHeight(), 4.0f);
    EXPECT_EQ(controller.GetCenter(), Vector3f(0, 7, 0));

    Zorva::GameObject& bare = NewGameObject("bare");
    CharacterController& plain = Attach<CharacterController>(bare);
    // With no mesh to measure, the radius ends at 0.5 and the height at 2.
    plain.ResetWithContext();
    EXPECT_EQ(plain.GetRadius(), 0.5f);
    EXPECT_EQ(plain.GetHeight(), 2.0f);
    // The object with the mesh filter goes first, so nothing still refers to the mesh when it is
    // destroyed.
    DestroyObjectAndComponents(&gameObject, true);
    DestroyObject(mesh);
}

TEST_F(CharacterControllerTest, TheWriteBackSkipsOnlyTheControllersOwnHandler)
{
    CharacterController& controller = Controller("walker", Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    Zorva::GameObject& gameObject = *controller.GetGameObject();
    Attach<ReportRecorder>(gameObject).recordTransformChanges = true;
    Zorva::GameObject& child = NewGameObject("hat", Vector3f(0, 2, 0), &TransformOf(controller));
    BoxCollider& hat = Attach<BoxCollider>(child);
    // The recorder's flag was set after it was attached, so the object's supported messages are
    // gathered again before anything moves.
    gameObject.RefreshSupportedMessages();

    controller.GetController()->setPosition(PhysicsKit::ExtendedVec3{3, 1, 0});
    m_Manager->UpdateCharacterControllers();
    ASSERT_EQ(ReportRecorder::log.size(), 1u);
    EXPECT_EQ(ReportRecorder::log[0].message, "OnTransformChanged");
    EXPECT_EQ(ReportRecorder::log[0].value, 0.0f) << "the controller's own handler is off during the write-back";
    // The handler must be back on after the write-back, or later transform moves would no longer
    // teleport the controller.
    EXPECT_TRUE(GetMessageHandler().HasMessageCallback(ClassID_CharacterController, kTransformChanged.messageID));
    // The child's collider still followed (its pose reaches the kit when next read).
    EXPECT_TRUE(hat.IsPoseDeferred());
    EXPECT_NEAR(hat.GetBounds().m_Center.x, 3.0f, 1e-4f);
    EXPECT_EQ(KitPosition(controller), Vector3f(3, 1, 0));
}

TEST_F(CharacterControllerTest, TheControllerRoundTripsItsOwnFieldsOnly)
{
    CharacterController& controller = Controller("saved", Vector3f(0, 0, 0), Vector3f(0, 0.5f, 0));
    controller.SetHeight(3.0f);
    controller.SetRadius(0.25f);
    controller.SetSlopeLimit(30.0f);
    TypeTree tree;
    GenerateTypeTree(controller, tree, 0, sizeof(CharacterController));
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    // The names are compared as an ordered list, so a field added, dropped or moved in the saved
    // layout fails here.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Height", "m_Radius", "m_SlopeLimit", "m_StepOffset",
                                               "m_SkinWidth", "m_MinMoveDistance", "m_Center"}));
    std::vector<UInt8> bytes;
    WriteObjectToVector(controller, bytes, 0);
    // The copy belongs to no game object; only its fields are compared, and the test destroys it
    // itself.
    auto* copy = static_cast<CharacterController*>(
        CreateObjectFromClassID(ClassID_CharacterController, 0, nullptr, kCreateObjectDefault));
    ReadObjectFromVector(*copy, bytes, 0);
    EXPECT_EQ(copy->GetHeight(), 3.0f);
    EXPECT_EQ(copy->GetRadius(), 0.25f);
    EXPECT_EQ(copy->GetSlopeLimit(), 30.0f);
    EXPECT_EQ(copy->GetCenter(), Vector3f(0, 0.5f, 0));
    DestroyObject(copy);
}
