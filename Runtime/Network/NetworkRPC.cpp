// The manager's RPC relay and buffer, and the engine's own RPCs: the remote
// destroy and the view-ID batch request and answer. The server is the hub: a
// client's call reaches it, runs there, goes on to the other players and, when
// asked, is kept for players who join later.
#include <cmath>

#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/DestroyDelayed.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
// Relayed, broadcast and buffered calls share one ordered channel, so a player receives them in
// the order they were sent. On separate channels a destroy could overtake the instantiate it
// belongs to.
const int kRPCChannel = 0;

// Hides the two routes to a player. A proxied player is reached by sending to the proxy with the
// player's own address as the last argument; any other player is addressed directly.
bool SendRPCTo(RakNet::RakPeerInterface& peer, const char* name, const RakNet::BitStream& stream, int priority,
               const PlayerTableEntry& entry, const RakNet::SystemAddress& proxy, const UInt64* timestamp)
{
    if (entry.proxied)
        return peer.RPC(name, &stream, priority, RakNet::kReliableOrdered, kRPCChannel, proxy, timestamp,
                        entry.address);
    return peer.RPC(name, &stream, priority, RakNet::kReliableOrdered, kRPCChannel, entry.address, false, timestamp);
}
} // namespace

// Mode holds two things: the low two bits choose the target and bit 4 asks for buffering. Mode 6
// is 4 + 2, so target 2 and buffered; mode 4 has target 0 and is buffered without being broadcast.
// On a peer that is not the server the call ends after the trace.
void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, UInt64 timestamp,
                              const RakNet::SystemAddress& sender, RakNet::BitStream& stream)
{
    const int target = mode & 3;
    if (NetLogEnabled(2))
        LogNetTrace(this, "Relay RPC - name: %s - mode %d - sender %s", name, target, sender.ToString(true).c_str());
    if (m_PeerType != kServer)
        return;
    // The original sender and its timestamp are passed on: the first so that BroadcastRPC leaves
    // out the player who made the call, the second so that receivers see the time of the call and
    // not that of the relay.
    if (target == 1 || target == 2)
        BroadcastRPC(name, stream, RakNet::kPriorityHigh, sender, &timestamp, group);
    if (mode & 4)
        AddRPCToBuffer(name, FindPlayerID(sender), viewID, group, stream);
}

// Sends to the players in the table except the sender, those leaving, and those for whom the group
// is switched off. A failed send is logged and the loop goes on. The return value is the size of
// the table, not the number of players reached.
int NetworkManager::BroadcastRPC(const char* name, const RakNet::BitStream& stream, int priority,
                                 const RakNet::SystemAddress& sender, const UInt64* timestamp, int group)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        const PlayerTableEntry entry = m_Players[i];
        if (entry.address == sender || !IsSendingEnabled(entry.address, group) || entry.disconnecting)
            continue;
        if (!SendRPCTo(*m_Peer, name, stream, priority, entry, m_ProxyAddress, timestamp))
        {
            if (entry.proxied)
                LogNetError(this, "Couldn't send RPC function '%s' through proxy\n", name);
            else
                LogNetError(this, "Couldn't send RPC function '%s'\n", name);
        }
    }
    return static_cast<int>(m_Players.size());
}

// Sends to one player with a fresh timestamp, and nothing is buffered. An unknown player ID is
// logged and the call is dropped.
void NetworkManager::RelayRPCToPlayer(const char* name, const RakNet::BitStream& stream, SInt32 playerID)
{
    const PlayerTableEntry* entry = FindPlayerByID(playerID);
    if (entry == nullptr)
    {
        LogNetError(this, "Couldn't relay RPC call '%s' because the player %d is not connected", name, playerID);
        return;
    }
    const UInt64 timestamp = GetTimestamp();
    if (entry->proxied)
        LogNetTrace(this, "Server sending proxied relay specific target RPC '%s' to %s", name,
                    entry->address.ToString(true).c_str());
    if (!SendRPCTo(*m_Peer, name, stream, RakNet::kPriorityHigh, *entry, m_ProxyAddress, &timestamp))
        LogNetError(this, "Couldn't relay RPC call '%s'", name);
}

// Keeps a copy of the arguments for players who join later. Returns false and leaves the buffer
// unchanged when the number of entries or the number of bytes would pass its limit.
bool NetworkManager::AddRPCToBuffer(const char* name, SInt32 playerID, const NetworkViewID& viewID, int group,
                                    const RakNet::BitStream& stream)
{
    const size_t bytes = stream.GetNumberOfBytesUsed();
    // The sizes are unsigned, so a call larger than the whole limit must be caught before the
    // subtraction, which would otherwise wrap to a huge number. With a limit of 1000 and 900 bytes
    // held, 100 more are accepted (900 > 900 is false) and 101 are refused (900 > 899).
    if (m_RPCBuffer.size() >= m_RPCBufferEntryLimit || bytes > m_RPCBufferByteLimit ||
        m_RPCBufferBytes > m_RPCBufferByteLimit - bytes)
    {
        LogNetError(this, "RPC '%s' was not added to the buffer: the buffer is full (%d entries, %d bytes)", name,
                    static_cast<int>(m_RPCBuffer.size()), static_cast<int>(m_RPCBufferBytes));
        return false;
    }
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.playerID = playerID;
    entry.group = group;
    entry.arguments.assign(stream.GetData(), stream.GetData() + bytes);
    // The length is kept in whole bytes: arguments of 13 bits take 2 bytes and are recorded as 16
    // bits.
    entry.argumentBits = static_cast<UInt32>(bytes * 8);
    m_RPCBuffer.push_back(std::move(entry));
    // m_RPCBufferBytes must equal the sum of the argument sizes in the buffer. RemoveRPCs and
    // ClearRPCBuffer keep the same balance, and the limit check above relies on it.
    m_RPCBufferBytes += bytes;
    LogNetInfo(this, "Added RPC '%s' to buffer.", name);
    return true;
}

// Replays the buffer to one player from the oldest entry to the newest, so an instantiate comes
// before later calls that depend on it. The calls share one timestamp, the time of this replay. A
// failed send does not stop the rest.
void NetworkManager::SendBufferedRPCs(const PlayerTableEntry& entry)
{
    const UInt64 timestamp = GetTimestamp();
    for (const BufferedRPC& rpc : m_RPCBuffer)
    {
        RakNet::BitStream arguments(rpc.arguments.data(), static_cast<uint32_t>(rpc.arguments.size()), false);
        if (!SendRPCTo(*m_Peer, rpc.name.c_str(), arguments, RakNet::kPriorityHigh, entry, m_ProxyAddress,
                       &timestamp))
        {
            if (entry.proxied)
                LogNetError(this, "Couldn't send buffered RPCs to proxied client");
            else
                LogNetError(this, "Couldn't send buffered RPCs to client");
        }
    }
}

// On a client this sends a command to the server and leaves the local buffer alone. Elsewhere it
// removes the entries that match on group, view ID and player together, where an empty view ID
// matches any view and player -1 matches any player.
void NetworkManager::RemoveRPCs(SInt32 playerID, const NetworkViewID& viewID, UInt32 groupMask)
{
    if (m_PeerType == kClient)
    {
        m_Stream.Reset();
        // ReceiveRemoveRPCs reads these fields in the same order and sizes, so the two must change
        // together.
        m_Stream.Write(static_cast<UInt8>(kMsgRemoveRPCs));
        m_Stream.Write(playerID);
        viewID.Write(m_Stream);
        m_Stream.Write(groupMask);
        if (m_Peer->Send(&m_Stream, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, m_ServerAddress, false))
            LogNetInfo(this, "Sent remove RPCs player command to server");
        else
            LogNetError(this, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        // Each bit of the mask stands for one group: mask 5 selects groups 0 and 2. The range is
        // tested first because shifting a 32-bit value by 32 or more is undefined, so an entry
        // with a group outside 0 to 31 is never matched here.
        const bool groupMatches = it->group >= 0 && it->group < 32 && ((groupMask >> it->group) & 1u) != 0;
        if (groupMatches && (viewID.IsNone() || it->viewID == viewID) && (playerID == -1 || it->playerID == playerID))
        {
            LogNetInfo(this, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                       it->viewID.ToString().c_str(), it->playerID, it->group);
            // The size is subtracted while the entry still exists; after the erase the old
            // iterator may no longer be used.
            m_RPCBufferBytes -= it->arguments.size();
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    LogNetInfo(this, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::ReceiveRemoveRPCs(RakNet::Packet* packet)
{
    if (m_PeerType != kServer)
    {
        LogNetError(this, "Remove RPCs command from %s ignored: this peer is not a server",
                    packet->systemAddress.ToString().c_str());
        return;
    }
    RakNet::BitStream in(packet->data, packet->length, false);
    UInt8 number = 0;
    SInt32 playerID = 0;
    NetworkViewID viewID;
    UInt32 groupMask = 0;
    if (!in.Read(number) || !in.Read(playerID) || !viewID.Read(in) || !in.Read(groupMask))
    {
        LogShortMessage(packet, kMsgRemoveRPCs);
        return;
    }
    // A player may remove only its own calls: -1 stands for the sender itself.
    const SInt32 sender = FindPlayerID(packet->systemAddress);
    // With sender 3, a request for player 3 or for -1 goes on and one for player 4 is refused. An
    // address without a player ID is refused as well.
    if (sender == -1 || (playerID != -1 && playerID != sender))
    {
        LogNetError(this, "Remove RPCs command from %s refused: player %d may not remove the calls of player %d",
                    packet->systemAddress.ToString().c_str(), sender, playerID);
        return;
    }
    // Passes the sender's own ID and not the one from the message, because RemoveRPCs takes -1 to
    // mean all players.
    RemoveRPCs(sender, viewID, groupMask);
}

void NetworkManager::ClearRPCBuffer()
{
    m_RPCBuffer.clear();
    m_RPCBufferBytes = 0;
}

// The handlers are registered whatever the role of this peer, so each of them checks for itself
// whether it is running on a server or a client.
void NetworkManager::RegisterEngineRPCs()
{
    RegisterRPC(kRPCNetworkInstantiate, &ReceiveNetworkInstantiate);
    RegisterRPC(kRPCReceiveViewIDBatch, &ReceiveViewIDBatch);
    RegisterRPC(kRPCRequestViewIDBatch, &ReceiveViewIDBatchRequest);
    RegisterRPC(kRPCNetworkDestroy, &ReceiveNetworkDestroy);
    NetworkView::RegisterKnownScriptRPCs(*this);
}

// Destroys the object behind a view ID on this peer and, on the server, passes the call on to the
// other players. That happens even if the server no longer finds the view, as the others may still
// have it.
void ReceiveNetworkDestroy(RakNet::RPCCall* call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // The length arrives in bits and is rounded up to whole bytes: 33 bits give 5 bytes.
    RakNet::BitStream in(call->input, (call->numberOfBitsOfData + 7) / 8, false);
    NetworkViewID viewID;
    if (!viewID.Read(in))
    {
        LogNetError(manager, "Network destroy from %s dropped: too short for its view ID",
                    call->sender.ToString(true).c_str());
        return;
    }
    LogNetTrace(manager, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // Only the owner of the view ID may destroy through the server, and a
    // client takes destroys only from the server.
    const bool allowed = manager->IsServer()   ? manager->FindPlayerID(call->sender) != -1 &&
                                                   manager->FindViewIDOwner(viewID) == manager->FindPlayerID(call->sender)
                         : manager->IsClient() ? call->sender == manager->GetServerAddress()
                                               : false;
    if (!allowed)
    {
        LogNetError(manager, "Network destroy of view ID '%s' from %s refused: the sender does not own it",
                    viewID.ToString().c_str(), call->sender.ToString(true).c_str());
        return;
    }
    // The group decides which players get the relayed call. It is taken from the view before the
    // object is deactivated, and stays 0 when there is no view.
    int group = 0;
    if (NetworkView* view = manager->ViewIDToNetworkView(viewID))
    {
        group = view->GetGroup();
        // Out of the game at once; the destruction itself comes later in the frame.
        if (Zorva::GameObject* gameObject = view->GetGameObject())
        {
            gameObject->Deactivate(kDeactivateFromScript);
            DestroyObjectDelayed(gameObject, 0.0f);
        }
    }
    else
        LogNetError(manager,
                    "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                    viewID.ToString().c_str());
    // Reading the view ID moved the read position, so the stream is rewound before the same
    // arguments are sent on.
    in.ResetReadPointer();
    if (manager->IsServer())
        manager->BroadcastRPC(kRPCNetworkDestroy, in, RakNet::kPriorityHigh, call->sender, nullptr, group);
}

// The server's half of the view ID supply: it allocates a batch for the asking player and sends
// the index back to ReceiveViewIDBatch. A refused request is logged here and gets no reply.
void ReceiveViewIDBatchRequest(RakNet::RPCCall* call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (!manager->IsServer())
    {
        LogNetError(manager, "View ID batch request from %s ignored: this peer is not a server",
                    call->sender.ToString(true).c_str());
        return;
    }
    const SInt32 player = manager->FindPlayerID(call->sender);
    if (player == -1)
    {
        LogNetError(manager, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    NetworkViewIDAllocator& allocator = manager->GetAllocator();
    const UInt32 batch = allocator.AllocateBatch(player);
    if (batch == NetworkViewIDAllocator::kInvalidBatch)
    {
        LogNetError(manager, "View ID batch request from player %d refused: no batch left", player);
        return;
    }
    RakNet::BitStream out;
    out.Write(batch);
    if (manager->GetPeer()->RPC(kRPCReceiveViewIDBatch, &out, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0,
                                call->sender, false, nullptr))
        LogNetTrace(manager, "Sent batch %d of size %d to %d\n", static_cast<int>(batch),
                    static_cast<int>(allocator.GetBatchSize()), player);
    else
        LogNetError(manager, "Failed to send RPC batch to client!");
}

void ReceiveViewIDBatch(RakNet::RPCCall* call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    RakNet::BitStream in(call->input, (call->numberOfBitsOfData + 7) / 8, true);
    UInt32 batch = 0;
    // The batch is used only if it was read in full, this peer is a client, and the call came from
    // its server. Anything else ends in the error below.
    if (in.Read(batch) && manager->IsClient() && call->sender == manager->GetServerAddress())
    {
        // Feeding the batch also counts one request in flight as answered.
        manager->GetAllocator().FeedAvailableBatch(batch);
        return;
    }
    LogNetError(manager, "Failed receiving RPC batch index");
}

// Fills both directions of the lookup, which must stay in step. A null prefab is entered under
// instance ID 0.
void NetworkManager::SetAssetPrefab(const GUID& asset, Zorva::GameObject* prefab)
{
    m_AssetToPrefab[asset] = PPtr<Zorva::GameObject>(prefab);
    m_PrefabToAsset[prefab ? prefab->GetInstanceID() : 0] = asset;
}

// One walk with two uses. With assign false it adds the number of network views to remaining and
// does not read ids; with assign true it hands out ids and counts remaining down. An object's own
// views come first in component order, then its children depth first, so both peers must have the
// same hierarchy for the IDs to match.
void NetworkManager::AssignViewIDs(Transform& root, const NetworkViewID* ids, int& remaining, bool assign)
{
    Zorva::GameObject* gameObject = root.GetGameObject();
    if (gameObject != nullptr)
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (gameObject->GetComponentClassIDAtIndex(i) != ClassID_NetworkView)
                continue;
            if (!assign)
            {
                ++remaining;
                continue;
            }
            // More views than IDs: -1 marks the shortage and makes the callers up the recursion
            // stop as well.
            if (remaining <= 0)
            {
                remaining = -1;
                return;
            }
            if (NetworkView* view = static_cast<NetworkView*>(gameObject->GetComponentAtIndex(i)))
                view->SetViewID(*ids);
            ++ids;
            --remaining;
        }
    for (int i = 0; i < root.GetChildCount(); ++i)
    {
        Transform* child = root.GetChild(i);
        if (child == nullptr)
            continue;
        // ids is passed by value, so the child's progress through the array is lost on return. It
        // is recovered from the count: 5 before and 3 after means that the child took 2, and ids
        // moves on by 2.
        const int before = remaining;
        AssignViewIDs(*child, ids, remaining, assign);
        if (remaining < 0)
            return;
        if (assign)
            ids += before - remaining;
    }
}

namespace
{
// Calls OnNetworkInstantiate on the scripts of an object and then on those of its children. A
// behaviour without a script instance is logged and skipped, and one without the method is passed
// over silently.
void CallNetworkInstantiate(Transform& transform, const RakNet::SystemAddress& sender, UInt64 timestamp)
{
    if (Zorva::GameObject* gameObject = transform.GetGameObject())
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            if (gameObject->GetComponentClassIDAtIndex(i) != ClassID_MonoBehaviour)
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject->GetComponentAtIndex(i));
            if (behaviour == nullptr)
                continue;
            if (behaviour->GetInstance() == nullptr)
            {
                LogNetError(gameObject, "Network instantiated object, %s, has a missing script component attached",
                            gameObject->GetName());
                continue;
            }
            if (MonoMethod* method = behaviour->FindMethod("OnNetworkInstantiate"))
            {
                // The method takes nothing from the network, so it is invoked with an empty
                // stream.
                RakNet::BitStream none;
                UnpackAndInvokeRPC(*behaviour, method, none, sender, timestamp, NetworkViewID(), nullptr);
            }
        }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CallNetworkInstantiate(*child, sender, timestamp);
}
} // namespace

// Builds the object described by the call. The fields are read in the same order as in
// AcceptInstantiate, which must have passed the stream first: it limits count, and count sets the
// size of the vector below. Returns null if the asset or the component is not found or no game
// object results.
Zorva::GameObject* NetworkManager::InstantiateFromRPC(RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
                                                      UInt64 timestamp)
{
    StatePacker packer(stream, true);
    SInt32 group = 0, count = 0;
    GUID asset;
    UInt8 index = 0;
    Vector3f position;
    Quaternionf rotation;
    packer.Serialize(group);
    for (UInt32& word : asset.m_Data)
    {
        SInt32 value = 0;
        packer.Serialize(value);
        word = static_cast<UInt32>(value);
    }
    packer.Serialize(index);
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(count);
    std::vector<NetworkViewID> ids(packer.IsReadOK() && count > 0 ? count : 0);
    for (NetworkViewID& id : ids)
        packer.Serialize(id);

    auto found = m_AssetToPrefab.find(asset);
    if (found == m_AssetToPrefab.end())
    {
        LogNetError(this, "Network.Instantiate on the receiving client failed because the asset couldn't be found in "
                          "the project");
        return nullptr;
    }
    Zorva::GameObject* prefab = found->second.Resolve();
    if (prefab == nullptr)
    {
        LogNetError(this, "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    // 255 stands for the prefab itself; any other value is the index of the component to clone.
    if (index != 255)
    {
        if (index >= prefab->GetComponentCount())
        {
            LogNetError(this, "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentAtIndex(index);
    }
    DuplicateTable table;
    Object* clone = source ? DuplicateAndPlace(*source, position, rotation, table) : nullptr;
    Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(clone);
    if (gameObject == nullptr)
        if (Zorva::Component* component = dynamic_zorva_cast<Zorva::Component>(clone))
            gameObject = component->GetGameObject();
    Transform* root = gameObject ? gameObject->QueryComponent<Transform>() : nullptr;
    // Without a transform there is no hierarchy to give IDs to, but the duplicates still have to
    // be awakened.
    if (root == nullptr)
    {
        AwakeDuplicates(table);
        return gameObject;
    }
    int remaining = static_cast<int>(ids.size());
    // Remaining ends at 0 on an exact match. Three IDs for two views leave 1, and three IDs for
    // four views give -1. A mismatch is logged and the object is kept.
    AssignViewIDs(*root, ids.data(), remaining, true);
    if (remaining != 0)
        LogNetError(this, "Network.Instantiate received non-matching number of view id's as contained in prefab");
    // The IDs are assigned before the duplicates awake, so code that runs on awakening already
    // finds them. OnNetworkInstantiate follows last, on objects that are fully awake.
    AwakeDuplicates(table);
    CallNetworkInstantiate(*root, sender, timestamp);
    return gameObject;
}

namespace
{
// Checks the arguments before anything is made: the count fits the bits
// left, a server takes only IDs the sender owns, a client only calls from its
// server, and the position and rotation are finite.
bool AcceptInstantiate(NetworkManager& manager, RakNet::BitStream& stream, const RakNet::SystemAddress& sender)
{
    if (manager.IsClient() && sender != manager.GetServerAddress())
        return false;
    StatePacker packer(stream, true);
    SInt32 group = 0, count = 0, word = 0;
    UInt8 index = 0;
    Vector3f position;
    Quaternionf rotation;
    packer.Serialize(group);
    // Steps over the four words of the asset GUID; whether the asset exists is left to
    // InstantiateFromRPC.
    for (int i = 0; i < 4; ++i)
        packer.Serialize(word);
    packer.Serialize(index);
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(count);
    // Each ID is taken to need at least 16 bits, so 160 unread bits allow a count of at most 10.
    // This bounds the later allocation by the real size of the message.
    if (!packer.IsReadOK() || count < 0 || static_cast<size_t>(count) > stream.GetNumberOfUnreadBits() / 16)
        return false;
    for (float value : {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w})
        if (!std::isfinite(value))
            return false;
    const SInt32 player = manager.FindPlayerID(sender);
    for (SInt32 i = 0; i < count; ++i)
    {
        NetworkViewID id;
        packer.Serialize(id);
        if (!packer.IsReadOK())
            return false;
        // The ownership test applies on the server alone. Scene IDs are refused there, as is a
        // sender without a player ID; a client has already checked that the call comes from its
        // server.
        if (manager.IsServer() && (id.IsSceneID() || player == -1 || manager.FindViewIDOwner(id) != player))
            return false;
    }
    return true;
}
} // namespace

// Checks the call, creates the object here and hands the call to RelayRPC. The stream is read
// several times from the start, hence the rewinds in between. The group is the first field, so a
// disabled group is turned away before the rest is examined, and such a call is not relayed
// either.
void ReceiveNetworkInstantiate(RakNet::RPCCall* call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    RakNet::BitStream in(call->input, (call->numberOfBitsOfData + 7) / 8, false);
    SInt32 group = 0;
    if (!in.Read(group))
    {
        LogNetError(manager, "Network.Instantiate from %s dropped: too short", call->sender.ToString(true).c_str());
        return;
    }
    if (!manager->IsReceivingEnabled(call->sender, group))
    {
        LogNetInfo(manager, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    in.ResetReadPointer();
    if (!AcceptInstantiate(*manager, in, call->sender))
    {
        LogNetError(manager, "Network.Instantiate from %s refused: bad arguments, or view IDs the sender does not own",
                    call->sender.ToString(true).c_str());
        return;
    }
    in.ResetReadPointer();
    manager->InstantiateFromRPC(in, call->sender, call->remoteTimestamp);
    in.ResetReadPointer();
    // Mode 6 sends the call to the other players and buffers it for later ones; on a client
    // RelayRPC does neither. This happens whether or not the object could be created here, since
    // the result above is not looked at.
    manager->RelayRPC(call->functionName, 6, NetworkViewID(), group, call->remoteTimestamp, call->sender, in);
}
