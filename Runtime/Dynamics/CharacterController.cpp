/*
 * Ties components to capsule controllers that belong to one process-wide kit manager.
 * CreateControllerManager has to run first, because Create returns without doing anything while
 * there is no manager. A component is in gControllers only while it has a live controller, and
 * both the update and the shutdown walk that list. Transform changes flow into the controller
 * through TransformChanged; UpdateAllControllers carries the filtered positions the other way with
 * that message switched off.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/KitTypes.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
class ControllerManagerAllocator : public PhysicsKit::UserAllocator
{
public:
    void* malloc(size_t size) override { return std::malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
};

// Keeps the allocator next to the manager that was given its address, so the allocator must live
// until the manager has been released.
struct ControllerManagerHolder
{
    ControllerManagerAllocator allocator;
    PhysicsKit::ControllerManager* manager = nullptr;
};

class ControllerHitReport : public PhysicsKit::UserControllerHitReport
{
public:
    PhysicsKit::ControllerAction onShapeHit(const PhysicsKit::ControllerShapeHit& hit) override
    {
        // The user data is the component that Create stored in the descriptor.
        auto* controller = hit.controller != nullptr ? static_cast<CharacterController*>(hit.controller->getUserData())
                                                     : nullptr;
        Zorva::GameObject* gameObject = controller != nullptr ? controller->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            return PhysicsKit::kActionNone;
        // Hits are kept only for objects that handle the message, which saves the list from
        // filling with hits of no interest.
        if (gameObject->WillHandleMessage(kOnControllerColliderHit))
            hits.push_back(ControllerHit{hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr,
                                         Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z)),
                                         FromKit(hit.worldNormal), FromKit(hit.dir), hit.length});
        return PhysicsKit::kActionNone;
    }
    PhysicsKit::ControllerAction onControllerHit(const PhysicsKit::ControllersHit&) override
    {
        return PhysicsKit::kActionNone;
    }
    std::vector<ControllerHit> hits;
};

ControllerManagerHolder* gHolder = nullptr;
ControllerHitReport gHitReport;
// A node is linked only after its controller was created and is unlinked when the controller goes,
// so code walking the list may use m_Controller without a null test.
List<CharacterController> gControllers;

PhysicsKit::ExtendedVec3 Extended(const Vector3f& v)
{
    return PhysicsKit::ExtendedVec3{v.x, v.y, v.z};
}
} // namespace

IMPLEMENT_CLASS(CharacterController)
IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

void CreateControllerManager()
{
    if (gHolder != nullptr)
        return;
    gHolder = new ControllerManagerHolder;
    gHolder->manager = PhysicsKit::CreateControllerManager(&gHolder->allocator);
}

void ReleaseControllerManager()
{
    if (gHolder == nullptr)
        return;
    // The kit releases the controllers that are left; their components forget them.
    for (ListNode<CharacterController>* n = gControllers.front(); n != gControllers.end();)
    {
        // Fetched first, because ForgetController unlinks the node and its next pointer can no
        // longer be relied on.
        ListNode<CharacterController>* next = n->GetNext();
        n->GetData()->ForgetController();
        n = next;
    }
    // The manager goes before the holder, since deleting the holder destroys the allocator the
    // manager uses.
    PhysicsKit::ReleaseControllerManager(gHolder->manager);
    delete gHolder;
    gHolder = nullptr;
}

const std::vector<ControllerHit>& GetCollectedControllerHits()
{
    return gHitReport.hits;
}

CharacterController::CharacterController(BaseAllocator* allocator, ObjectCreationMode mode)
    : Collider(allocator, mode), m_Controller(nullptr), m_MinMoveDistance(0.0f), m_SkinWidth(0.08f),
      m_SlopeLimit(45.0f), m_StepOffset(0.3f), m_Height(2.0f), m_Radius(0.3f), m_Center(0, 0, 0),
      m_DetectCollisions(true), m_ControllerNode(this)
{
}

CharacterController::~CharacterController()
{
    // Runs before the base destructor. It clears m_Shape, so Collider::Cleanup finds nothing to
    // release; otherwise it would release an actor that belongs to the kit controller.
    CharacterController::Cleanup();
}

void CharacterController::Reset()
{
    Super::Reset();
    m_MinMoveDistance = 0.0f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_Center = Vector3f(0, 0, 0);
}

void CharacterController::ResetWithContext()
{
    AABB bounds;
    if (GetGameObject() != nullptr && CalculateLocalAABB(*GetGameObject(), bounds))
    {
        // Measured from the object's origin to the far positive corner, not from the centre of the
        // bounds. Centre (0.5, 1, 0) with extent (0.5, 1, 0.25) gives (1, 2, 0.25), so radius 1
        // and height 4.
        const Vector3f v = bounds.m_Center + bounds.m_Extent;
        SetRadius(std::max(v.x, v.z));
        SetHeight(2.0f * v.y);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::GetScaledRadiusAndHeight(float& radius, float& height) const
{
    const Vector3f s = GetTransform().GetWorldScaleLossy();
    const float scaledRadius = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    // Takes both caps off the scaled height. The defaults, radius 0.3 and height 2 at scale 1,
    // give a cylinder of 1.4; a height that the caps use up gives 1e-5.
    height = std::max(std::max(std::fabs(m_Height * s.y), 1e-5f) - 2.0f * scaledRadius, 1e-5f);
    radius = std::max(scaledRadius, 1e-5f);
}

Vector3f CharacterController::GetWorldCenter() const
{
    return GetTransform().TransformPoint(m_Center);
}

// Builds the controller afresh from the current fields, replacing an existing one. The body
// argument is unused, because the controller brings its own actor and is not attached to a rigid
// body.
void CharacterController::Create(const Rigidbody*)
{
    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (scene == nullptr || gHolder == nullptr || gHolder->manager == nullptr || GetGameObject() == nullptr)
        return;
    PhysicsKit::CapsuleControllerDesc desc;
    // The kit takes the limit as a cosine: 60 degrees gives 0.5. Angles past 90 have a negative
    // cosine and are clamped to 0, so 120 counts as 90.
    const float slope = std::cos(m_SlopeLimit / 360.0f * 2.0f * float(M_PI));
    desc.slopeLimit = slope < 0.0f ? 0.0f : slope;
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    GetScaledRadiusAndHeight(desc.radius, desc.height);
    desc.interactionFlag = 2;
    desc.callback = &gHitReport;
    desc.userData = this;
    desc.position = Extended(GetWorldCenter());

    if (m_Controller != nullptr)
        gHolder->manager->releaseController(*m_Controller);
    // Cleared before the new attempt, so a failed creation leaves no pointer to the released
    // controller or its shape.
    m_Controller = nullptr;
    m_Shape = nullptr;
    m_Controller = gHolder->manager->createController(scene, desc);
    if (m_Controller == nullptr)
    {
        if (m_ControllerNode.IsInList())
            m_ControllerNode.RemoveFromList();
        return;
    }
    // The shape stays the property of the kit controller and is only borrowed here. Its user data
    // lets hits and queries find the way back to this collider.
    m_Shape = m_Controller->getActor()->getShapes()[0];
    m_Shape->userData = this;
    m_Shape->setGroup(UInt16(GetGameObject()->GetLayer()));
    m_Controller->setCollision(m_DetectCollisions);
    // Unlinked first so that a rebuild does not link the same node twice; the component moves to
    // the end of the list.
    if (m_ControllerNode.IsInList())
        m_ControllerNode.RemoveFromList();
    gControllers.PushBack(m_ControllerNode);
    OnMessageMaskChanged(GetGameObject()->GetSupportedMessageMask());
}

// Replaces the base version, which would release the shape or its actor directly. Releasing the
// controller takes both along, and without a manager only the pointers are dropped.
void CharacterController::Cleanup()
{
    if (m_Controller == nullptr)
        return;
    if (gHolder != nullptr && gHolder->manager != nullptr)
        gHolder->manager->releaseController(*m_Controller);
    ForgetController();
}

void CharacterController::ForgetController()
{
    m_Controller = nullptr;
    if (m_ControllerNode.IsInList())
        m_ControllerNode.RemoveFromList();
    m_Shape = nullptr;
}

void CharacterController::AwakeAfterLoad(int mode)
{
    // Created before the base call, which then finds a shape and just applies material and trigger
    // state. Rebuilding also brings in loaded values such as slope limit and skin width, which
    // RefitController does not pass on.
    if (IsActive())
        Create(nullptr);
    Collider::AwakeAfterLoad(mode);
}

void CharacterController::RefitController()
{
    if (m_Controller == nullptr)
        return;
    float radius, height;
    GetScaledRadiusAndHeight(radius, height);
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::ScaleChanged()
{
    RefitController();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    RefitController();
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    RefitController();
}

void CharacterController::TransformChanged(int changeMask)
{
    // The base call can rebuild the collider after a change of parent, so m_Controller is tested
    // after it and not before.
    Collider::TransformChanged(changeMask);
    if (m_Controller == nullptr)
        return;
    if ((changeMask & Transform::kScaleChanged) != 0)
        RefitController();
    // Rotation is not looked at, since the capsule stays upright.
    if ((changeMask & Transform::kPositionChanged) != 0)
        m_Controller->setPosition(Extended(GetWorldCenter()));
}

void CharacterController::UpdateAllControllers()
{
    if (gHolder == nullptr || gHolder->manager == nullptr)
        return;
    MessageHandler& handler = GetMessageHandler();
    // Without this, each position written below would come back through TransformChanged and
    // teleport the controller to where it already is.
    handler.SetMessageHandlerEnabled(ClassID_CharacterController, kTransformChanged.messageID, false);
    gHolder->manager->updateControllers();
    for (ListNode<CharacterController>* n = gControllers.front(); n != gControllers.end(); n = n->GetNext())
    {
        CharacterController& controller = *n->GetData();
        const PhysicsKit::ExtendedVec3& f = controller.m_Controller->getFilteredPosition();
        Transform& transform = controller.GetTransform();
        const Vector3f filtered(float(f.x), float(f.y), float(f.z));
        // The kit reports the capsule centre, so the world offset of the centre from the transform
        // is taken off. With centre (0, 1, 0), no rotation and scale 1, a filtered (3, 5, 0) puts
        // the transform at (3, 4, 0).
        transform.SetPosition(filtered - (transform.TransformPoint(controller.m_Center) - transform.GetPosition()));
    }
    handler.SetMessageHandlerEnabled(ClassID_CharacterController, kTransformChanged.messageID, true);
}

int CharacterController::GetControllerCount()
{
    return gControllers.Size();
}
