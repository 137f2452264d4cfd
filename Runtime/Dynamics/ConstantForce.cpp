/*
 * Applies four stored vectors to the rigid body on its own game object at each FixedUpdate. Being
 * listed with the fixed behaviour manager through m_FixedNode is what brings those calls.
 */
#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(ConstantForce)
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

namespace
{
// Ahead of scripts with the default order 0.
const int kFixedUpdateOrder = -1;
} // namespace

ConstantForce::ConstantForce(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode), m_Force(0, 0, 0), m_RelativeForce(0, 0, 0), m_Torque(0, 0, 0),
      m_RelativeTorque(0, 0, 0), m_FixedNode(this)
{
}

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = Vector3f(0, 0, 0);
}

void ConstantForce::FixedUpdate()
{
    Zorva::GameObject* gameObject = GetGameObject();
    // Looked up anew at each step, so a body added or removed later needs no notice; without one
    // the step does nothing.
    Rigidbody* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
    if (body == nullptr)
        return;
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

void ConstantForce::RegisterWithManager()
{
    // Without a manager, registering and unregistering do nothing.
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->AddBehaviour(m_FixedNode, kFixedUpdateOrder);
}

void ConstantForce::UnregisterFromManager()
{
    if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
        manager->RemoveBehaviour(m_FixedNode);
}
