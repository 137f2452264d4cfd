/*
 * Supplies the registration and serialization definitions that NetworkManager's class macros
 * declare.
 */
#include "Runtime/Misc/LaterSubsystemManagers.h"

#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(NetworkManager)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)
