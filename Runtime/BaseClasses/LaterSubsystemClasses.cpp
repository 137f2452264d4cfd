#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

IMPLEMENT_CLASS(ParticleAnimator)
IMPLEMENT_CLASS(ParticleEmitter)
IMPLEMENT_CLASS(EllipsoidParticleEmitter)
namespace Zorva
{
IMPLEMENT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
} // namespace Zorva
IMPLEMENT_CLASS(ConstantForce)
IMPLEMENT_CLASS(GUILayer)
IMPLEMENT_CLASS(GUIElement)
IMPLEMENT_CLASS(GUIText)
IMPLEMENT_CLASS(GUITexture)
IMPLEMENT_CLASS(NetworkView)
