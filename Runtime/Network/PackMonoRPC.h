#pragma once
// Script RPCs: finds the method of the call's name on the scripts of a game
// object, checks its "RPC" attribute, reads one value from the arguments for
// each parameter by its type and invokes it through the script host. Main
// thread only.
#include "Platform/NetworkKit/RakNetTypes.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Network/NetworkViewID.h"

namespace RakNet
{
class BitStream;
}
namespace Zorva
{
class GameObject;
}
class MonoBehaviour;
class NetworkView;
class Object;

// Tries the scripts in component order: the first whose method runs without
// an exception ends the search; an error of FindRPCMethod ends it too.
void InvokeRPCOnGameObject(Zorva::GameObject& gameObject, const char* name, RakNet::BitStream& reader,
                           const RakNet::SystemAddress& sender, const NetworkViewID& viewID, UInt64 timestamp,
                           NetworkView* view);
// 1: found with the attribute; 0: not in this script; -1: an error (reported).
int FindRPCMethod(Object* component, const char* name, MonoMethod** method, NetworkView* view);
// True when the method ran without an exception.
bool UnpackAndInvokeRPC(MonoBehaviour& behaviour, MonoMethod* method, RakNet::BitStream& reader,
                        const RakNet::SystemAddress& sender, UInt64 timestamp, const NetworkViewID& viewID,
                        NetworkView* view);
// Strings of RPC arguments: at most this many bytes with the ending zero.
const int kMaximumRPCStringLength = 4096;
// One string in the kit's string codec as a managed string (the empty one when
// its bytes are no valid text). False, and null, when it cannot be decoded.
bool ReadCompressedRPCString(RakNet::BitStream& reader, MonoString** result);
