#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

IMPLEMENT_CLASS(GUILayer)
IMPLEMENT_CLASS(GUIElement)
IMPLEMENT_CLASS(GUIText)
IMPLEMENT_CLASS(GUITexture)
IMPLEMENT_CLASS(NetworkView)
