#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

namespace Zorva
{
IMPLEMENT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
} // namespace Zorva
IMPLEMENT_CLASS(FlareLayer)
IMPLEMENT_CLASS(ConstantForce)
IMPLEMENT_CLASS(NetworkView)
