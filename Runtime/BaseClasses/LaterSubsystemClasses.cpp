#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

namespace Zorva
{
IMPLEMENT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
} // namespace Zorva
IMPLEMENT_CLASS(FlareLayer)
IMPLEMENT_CLASS(ConstantForce)
IMPLEMENT_CLASS(GUILayer)
IMPLEMENT_CLASS(GUIElement)
IMPLEMENT_CLASS(GUIText)
IMPLEMENT_CLASS(GUITexture)
IMPLEMENT_CLASS(NetworkView)
