#pragma once
// CharacterController: an upright capsule controller of the physics kit's
// controller manager. The kit controller owns a kinematic actor with one
// capsule shape, which this component takes over as its collider shape, so
// contacts, triggers and ray casts see it like any collider (without a rigid
// body). Moves of the transform teleport the controller, scale changes refit
// it, and once a frame every controller writes its position back to its
// transform. Nothing here moves a controller through the kit.
#include <vector>

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Utilities/LinkedList.h"

namespace PhysicsKit
{
class Controller;
}

class CharacterController : public Collider
{
    REGISTER_DERIVED_CLASS(CharacterController, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CharacterController(BaseAllocator* allocator, ObjectCreationMode mode);
    ~CharacterController() override;

    void Reset() override;
    void ResetWithContext() override;
    void AwakeAfterLoad(int mode) override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int changeMask) override;

    void SetHeight(float height);
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    float GetRadius() const { return m_Radius; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    // The capsule rule with the lossy scale: (radius, cylinder height), each at least 1e-5.
    void GetScaledRadiusAndHeight(float& radius, float& height) const;
    Vector3f GetWorldCenter() const;
    PhysicsKit::Controller* GetController() const { return m_Controller; }
    // The kit released the controller along with its manager.
    void ForgetController();

    // Once a frame: the kit's controllers brought up to date, their positions written back.
    static void UpdateAllControllers();
    static int GetControllerCount();

private:
    void RefitController();

    PhysicsKit::Controller* m_Controller;
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_DetectCollisions;
    ListNode<CharacterController> m_ControllerNode;
};

// One shape touched by a controller while the kit moved it.
struct ControllerHit
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

// The process-wide controller manager of the kit; made after the kit's SDK
// and scenes, released before them.
void CreateControllerManager();
void ReleaseControllerManager();
// The hits the process-wide hit report collected (nothing reads them yet).
const std::vector<ControllerHit>& GetCollectedControllerHits();

template <class TransferFunction> void CharacterController::Transfer(TransferFunction& transfer)
{
    // No material, trigger or enabled flag: straight from the component part.
    Zorva::Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height", 2048);
    transfer.Transfer(m_Radius, "m_Radius", 2048);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", 2048);
    transfer.Transfer(m_StepOffset, "m_StepOffset", 2048);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", 2048);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
}
