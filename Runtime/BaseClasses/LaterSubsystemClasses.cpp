#include "Runtime/BaseClasses/LaterSubsystemClasses.h"

IMPLEMENT_CLASS(NetworkView)
