#pragma once
// The engine's own RPCs, registered by the network manager at construction.
namespace RakNet
{
struct RPCCall;
}

inline constexpr const char* kRPCNetworkInstantiate = "__RPCNetworkInstantiate";
inline constexpr const char* kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
inline constexpr const char* kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";
inline constexpr const char* kRPCNetworkDestroy = "__RPCNetworkDestroy";

// A view ID in the compressed form: destroys the view's game object on this
// peer; a server relays it (never buffers it).
void ReceiveNetworkDestroy(RakNet::RPCCall* call);
// Server: grants the sending player one more batch of view IDs.
void ReceiveViewIDBatchRequest(RakNet::RPCCall* call);
// Client: the server's answer, a 32-bit batch index.
void ReceiveViewIDBatch(RakNet::RPCCall* call);
// Group, asset GUID, component index, position, rotation and view IDs: a
// prefab instance on this peer; a server relays and buffers it.
void ReceiveNetworkInstantiate(RakNet::RPCCall* call);
