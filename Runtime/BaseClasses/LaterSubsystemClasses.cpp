#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

IMPLEMENT_CLASS(ParticleAnimator)
IMPLEMENT_CLASS(ParticleEmitter)
IMPLEMENT_CLASS(EllipsoidParticleEmitter)
namespace Zorva
{
IMPLEMENT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
} // namespace Zorva
IMPLEMENT_CLASS(FlareLayer)
IMPLEMENT_CLASS(ConstantForce)
IMPLEMENT_CLASS(NetworkView)
