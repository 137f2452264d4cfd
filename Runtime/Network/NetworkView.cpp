/*
 * Sends and receives the state of one observed component and dispatches script RPCs to the view
 * they name. SendState sorts the players into those who need a full initial state and those who
 * get an update, has PackState fill the manager's scratch stream, and sends it directly or through
 * the proxy. ReceiveState unpacks such a message into the observed component. In delta mode each
 * side keeps the last state as the basis for the next, so an initial state must come before any
 * update. Script RPC names are collected in one static set and are registered with a manager now
 * or later.
 */
#include "Runtime/Network/NetworkView.h"

#include <set>
#include <string>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Network/NetworkStateSerializers.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(NetworkView, &NetworkView::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

namespace
{
const char* InOrOut(bool inScope)
{
    return inScope ? "in" : "out of";
}

// Selects the serializer for an observed component. PackState and ReceiveState both switch on it,
// so a new kind needs a case in each.
enum ObservedKind
{
    kObservedNone,
    kObservedRigidbody,
    kObservedTransform,
    kObservedAnimation,
    kObservedScript,
    kObservedUnsupported
};

ObservedKind KindOf(Zorva::Component* component)
{
    // Null gets its own kind, so the unsupported cases can rely on having a component whose class
    // they can name.
    if (component == nullptr)
        return kObservedNone;
    if (dynamic_zorva_cast<Rigidbody>(component))
        return kObservedRigidbody;
    if (dynamic_zorva_cast<Transform>(component))
        return kObservedTransform;
    if (dynamic_zorva_cast<Animation>(component))
        return kObservedAnimation;
    if (dynamic_zorva_cast<MonoBehaviour>(component))
        return kObservedScript;
    return kObservedUnsupported;
}
} // namespace

NetworkView::NetworkView(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode), m_SyncNode(this), m_AllNode(this)
{
    m_OwnerAddress.binaryAddress = 0;
}

NetworkView::~NetworkView()
{
    // Both nodes are members of the view, so a list must not link to them once the view is gone.
    m_SyncNode.RemoveFromList();
    m_AllNode.RemoveFromList();
}

void NetworkView::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    manager->RegisterView(m_AllNode);
    // Only a scene ID takes the manager's current level prefix, and only when bit 0 of the mode is
    // set. Other view IDs stay as loaded.
    if ((mode & 1) != 0 && m_ViewID.IsSceneID())
        m_ViewID.SetLevelPrefix(static_cast<UInt32>(manager->GetLevelPrefix()));
}

void NetworkView::Reset()
{
    Super::Reset();
    Zorva::GameObject* gameObject = GetGameObject();
    // An observed component that still resolves is kept; otherwise the view falls back to the
    // transform of its own game object.
    if (m_Observed.Resolve() == nullptr && gameObject != nullptr)
        m_Observed = PPtr<Zorva::Component>(gameObject->QueryComponent<Transform>());
}

void NetworkView::RegisterWithManager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // The sync node goes to one of two manager lists according to the mode, while m_AllNode is
    // registered separately on awake.
    if (m_StateSynchronization != kNoStateSynch)
        manager->RegisterSyncedView(m_SyncNode);
    else
        manager->RegisterUnsyncedView(m_SyncNode);
}

void NetworkView::UnregisterFromManager()
{
    m_SyncNode.RemoveFromList();
}

void NetworkView::SetStateSynchronization(int mode)
{
    m_StateSynchronization = mode;
    // The list depends on the mode, so a view already with the manager registers again. One that
    // isn't only stores the mode.
    if (IsAddedToManager())
        RegisterWithManager();
}

void NetworkView::SetInitialStateSent(int index, bool sent)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) < m_InitialStateSent.size())
    {
        m_InitialStateSent[index] = sent;
        LogNetInfo(this, "Initial state being sent to index %d", index);
    }
    else if (sent)
    {
        // Slots skipped by the growth count as not sent: from size 2, index 4 gives size 5 with 2
        // and 3 false. Clearing a slot beyond the end needs no growth, since a missing slot
        // already reads as not sent.
        m_InitialStateSent.resize(index + 1, false);
        m_InitialStateSent[index] = true;
    }
}

bool NetworkView::HasInitialStateBeenSent(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_InitialStateSent.size() && m_InitialStateSent[index];
}

void NetworkView::SetScope(int index, bool inScope)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) < m_Scope.size())
    {
        m_Scope[index] = inScope;
        LogNetInfo(this, "Scope index %d is now %s scope for %s", index, InOrOut(inScope), m_ViewID.ToString().c_str());
    }
    else
    {
        m_Scope.resize(index + 1, false);
        m_Scope[index] = inScope;
        LogNetInfo(this, "New scope index %d is now %s scope for %s", index, InOrOut(inScope),
                   m_ViewID.ToString().c_str());
    }
}

// Asking about a slot beyond the table has a side effect: the slot is added as in scope. A
// negative index also answers true, but SetScope stores nothing for it.
bool NetworkView::IsInScope(int index)
{
    if (index >= 0 && static_cast<size_t>(index) < m_Scope.size())
        return m_Scope[index];
    SetScope(index, true);
    return true;
}

void NetworkView::SetViewID(const NetworkViewID& viewID)
{
    LogNetTrace(this, "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
                viewID.ToString().c_str());
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
        // The owner's address is known for this peer's own IDs and, on a server, looked up for the
        // other players. A client leaves it zero for views that others own.
        const SInt32 owner = manager->FindViewIDOwner(viewID);
        if (owner == manager->GetPlayerID())
            m_OwnerAddress = manager->GetOwnAddress();
        else if (manager->IsServer())
            m_OwnerAddress = manager->FindPlayerAddress(owner);
        else
            m_OwnerAddress.binaryAddress = 0;
        // Only slots added by this resize start in scope; existing entries keep their value.
        m_Scope.resize(manager->GetPlayerSlotCount(), true);
    }
    m_ViewID = viewID;
}

// With the sent flags gone, the next SendState treats each player it selects as new and sends an
// initial state. Clearing alone would keep the vector's memory, hence the shrink.
void NetworkView::ClearNetworkState()
{
    m_InitialStateSent.clear();
    m_InitialStateSent.shrink_to_fit();
    m_OwnerAddress.binaryAddress = 0;
}

// Reports once per view, because SendState would otherwise repeat the error on every attempt.
bool NetworkView::LogViewIDUnencodable()
{
    if (!m_ReportedUnencodable)
        LogNetErrorAlways(this, "View ID %s cannot be sent: it is beyond what the wire can carry. Its state is not sent.",
                          m_ViewID.ToString().c_str());
    m_ReportedUnencodable = true;
    return false;
}

bool NetworkView::PackState(RakNet::BitStream& stream, std::vector<UInt8>* newState, const UInt8* previous,
                            UInt32 previousSize, int number)
{
    Zorva::Component* observed = GetObserved();
    const ObservedKind kind = KindOf(observed);
    NetworkManager& manager = GetNetworkManager();
    // The scratch stream is shared, so what an earlier message left in it must go first. The
    // message is then an optional proxy byte, the timestamp marker and time, the message number,
    // the view ID and the component's state.
    stream.Reset();
    if (manager.GetUseProxy() && manager.IsClient())
        stream.Write(static_cast<UInt8>(kMsgProxyClientState));
    stream.Write(static_cast<UInt8>(RakNet::kMsgTimestamp));
    stream.Write(static_cast<UInt64>(manager.GetTimestamp()));
    stream.Write(static_cast<UInt8>(number));
    m_ViewID.Write(stream);
    // With a null newState and previous, the packer has no delta basis. The last argument, false,
    // opens it for writing.
    StatePacker packer(stream, newState, previous, previousSize, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    switch (kind)
    {
    case kObservedRigidbody:
        return SerializeRigidbodyState(*static_cast<Rigidbody*>(observed), packer);
    case kObservedTransform:
        return SerializeTransformState(*static_cast<Transform*>(observed), packer);
    case kObservedAnimation:
        return SerializeAnimationState(*static_cast<Animation*>(observed), packer);
    case kObservedScript:
        return SerializeScriptState(*static_cast<MonoBehaviour*>(observed), packer, info);
    case kObservedNone:
        return false;
    default:
        LogNetError(this, "Network View synchronization error. The observed class %s is not supported as a "
                          "synchronization type",
                    observed->GetClassName());
        return false;
    }
}

void NetworkView::SendState(const RakNet::SystemAddress& target, bool broadcast)
{
    // Checked before any player is marked as having the initial state, so a refused view leaves
    // those flags alone.
    if (!m_ViewID.IsEncodable())
    {
        LogViewIDUnencodable();
        return;
    }
    NetworkManager& manager = GetNetworkManager();
    std::vector<PlayerTableEntry> updates, initials;
    for (const PlayerTableEntry& entry : manager.GetPlayers())
    {
        // In a broadcast the target is the one player left out: with A, B and C and target B, A
        // and C are addressed. Otherwise only the target is. A client selects every entry in its
        // table, whatever the target or group.
        const bool addressed = broadcast ? entry.address != target : entry.address == target;
        bool selected = (addressed && manager.IsSendingEnabled(entry.address, m_Group)) || manager.IsClient();
        // The scope is queried only for selected players, which matters because IsInScope may add
        // the slot to the table.
        if (!selected || !IsInScope(entry.slotIndex))
            continue;
        if (HasInitialStateBeenSent(entry.slotIndex))
            updates.push_back(entry);
        else
        {
            initials.push_back(entry);
            SetInitialStateSent(entry.slotIndex, true);
        }
    }

    RakNet::BitStream& stream = manager.GetScratchStream();
    // Sends what the scratch stream holds at the moment of the call, so PackState must have run
    // before it.
    auto sendTo = [&](const PlayerTableEntry& entry, int reliability, bool initial)
    {
        RakNet::RakPeerInterface* peer = manager.GetPeer();
        if (entry.proxied)
        {
            // The proxy takes 134, the destination in the wire form of an
            // address, then the whole message.
            RakNet::BitStream wrapped;
            wrapped.Write(static_cast<UInt8>(kMsgProxyServerMessage));
            wrapped.Write(entry.address);
            wrapped.Write(stream.GetData(), static_cast<UInt32>(stream.GetNumberOfBytesUsed()));
            if (peer->Send(&wrapped, RakNet::kPriorityHigh, reliability, 0, manager.GetProxyAddress(), false))
            {
                if (NetLogEnabled(2))
                    LogNetTrace(this,
                            initial ? "Sending initial state relay message through proxy, destination is %s"
                                    : "Sending state update relay message through proxy, destination is %s",
                                entry.address.ToString().c_str());
            }
            else
                LogNetError(this, initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
            return;
        }
        if (!peer->Send(&stream, RakNet::kPriorityHigh, reliability, 0, entry.address, false))
            LogNetError(this, initial ? "Failed to send initial update" : "Failed to send state update");
    };

    // Updates are packed and sent before the initial state, because both use the same scratch
    // stream and PackState resets it.
    if (!updates.empty())
    {
        std::vector<UInt8> fresh;
        const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
        if (delta)
            fresh.reserve(m_LastSentState.capacity());
        // A false result means nothing changed or nothing could be packed. Then no update goes out
        // and the basis stays the state last sent.
        if (PackState(stream, delta ? &fresh : nullptr, delta ? m_LastSentState.data() : nullptr,
                      delta ? static_cast<UInt32>(m_LastSentState.size()) : 0, kMsgStateUpdate))
        {
            // A delta builds on the one before, so it has to arrive and in order. A full update
            // stands alone, so a lost one is simply replaced by the next.
            const int reliability = delta ? RakNet::kReliableOrdered : RakNet::kUnreliableSequenced;
            for (const PlayerTableEntry& entry : updates)
                sendTo(entry, reliability, false);
            if (NetLogEnabled(2))
                LogNetTrace(this, "Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                        m_ViewID.ToString().c_str());
            // The new state becomes the basis for the next delta. Without delta mode fresh is
            // empty, so the swap just clears the old basis.
            m_LastSentState.swap(fresh);
        }
    }
    if (!initials.empty())
    {
        std::vector<UInt8> fresh;
        const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
        if (delta)
            fresh.reserve(m_LastSentState.capacity());
        // The result is ignored: these players get the message whether or not a change is
        // reported. It is packed against no earlier state because they hold none.
        PackState(stream, delta ? &fresh : nullptr, nullptr, 0, kMsgStateInitial);
        for (const PlayerTableEntry& entry : initials)
            sendTo(entry, RakNet::kReliableOrdered, true);
        if (NetLogEnabled(2))
            LogNetTrace(this, "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                    broadcast ? "on" : "off", m_ViewID.ToString().c_str());
        m_LastSentState.swap(fresh);
    }
}

void NetworkView::ReceiveState(RakNet::BitStream& stream, const NetworkMessageInfo& info, int number)
{
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    // A delta is meaningless without the state it was taken against. Updates outside delta mode
    // carry full values and pass even if no initial state came.
    if (number == kMsgStateUpdate && delta && !m_HasReceivedInitialState)
    {
        LogNetError(this, "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                    m_ViewID.ToString().c_str());
        return;
    }
    // An initial state is read against nothing; an update against the last one received.
    const bool initial = number == kMsgStateInitial;
    std::vector<UInt8> fresh;
    if (delta && !initial)
        fresh.reserve(m_LastReceivedState.size());
    const UInt8* previous = delta && !initial ? m_LastReceivedState.data() : nullptr;
    const UInt32 previousSize = delta && !initial ? static_cast<UInt32>(m_LastReceivedState.size()) : 0;
    // The last argument, true, opens the packer for reading, so the serializers below write into
    // the component.
    StatePacker packer(stream, delta ? &fresh : nullptr, previous, previousSize, true);

    Zorva::Component* observed = GetObserved();
    switch (KindOf(observed))
    {
    case kObservedRigidbody:
        SerializeRigidbodyState(*static_cast<Rigidbody*>(observed), packer);
        break;
    case kObservedTransform:
        DeserializeTransformState(*static_cast<Transform*>(observed), packer);
        break;
    case kObservedAnimation:
        SerializeAnimationState(*static_cast<Animation*>(observed), packer);
        break;
    case kObservedScript:
        SerializeScriptState(*static_cast<MonoBehaviour*>(observed), packer, info);
        break;
    case kObservedNone:
        LogMessageString("Receiving state for an object whose network view exists but the observed object no longer "
                         "exists",
                         0, "Runtime/Network/NetworkManager", 0, kLog, GetInstanceID(), 0);
        break;
    default:
        LogMessageString("Network View synchronization error. Received packet but the observed class is not "
                         "supported as a synchronization type",
                         0, "Runtime/Network/NetworkManager", 0, kError, GetInstanceID(), 0);
        break;
    }
    // This check must stay ahead of the swap, or a truncated message would replace the basis and
    // spoil later deltas.
    if (!packer.IsReadOK())
    {
        // Nothing was applied; the basis of the next delta stays as it was.
        LogNetError(this, "State message %d for view ID %s is too short and was dropped", number,
                    m_ViewID.ToString().c_str());
        return;
    }
    if (initial)
        m_HasReceivedInitialState = true;
    if (NetLogEnabled(2))
        LogNetTrace(this, "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    m_LastReceivedState.swap(fresh);
}

namespace
{
// Every script RPC name the script host has reported, in the order of names.
std::set<std::string>& ScriptRPCNames()
{
    // Being local, the set is built on first use, so a name may be reported before any other
    // static of this code is ready.
    static std::set<std::string> names;
    return names;
}
} // namespace

void NetworkView::InitializeClass()
{
    SetRPCNameHook(&NetworkView::RegisterScriptRPCHandler);
}

void NetworkView::RegisterScriptRPCHandler(const char* name)
{
    // A name seen before stops here, so one reported twice is registered once. The name is stored
    // before the manager is looked up, so without a manager it still waits for
    // RegisterKnownScriptRPCs.
    if (!ScriptRPCNames().insert(name).second)
        return;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPC(name, &NetworkView::ReceiveScriptRPC);
}

void NetworkView::RegisterKnownScriptRPCs(NetworkManager& manager)
{
    for (const std::string& name : ScriptRPCNames())
        manager.RegisterRPC(name.c_str(), &NetworkView::ReceiveScriptRPC);
}

void NetworkView::ReceiveScriptRPC(RakNet::RPCCall* call)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // The length arrives in bits and is rounded up to whole bytes: 9 bits need 2 bytes, 16 bits
    // also 2.
    RakNet::BitStream in(call->input, (call->numberOfBitsOfData + 7) / 8, false);
    NetworkViewID viewID;
    UInt32 mode = 0;
    if (!viewID.Read(in) || !in.ReadBits(mode, 3))
    {
        LogNetError(manager, "RPC '%s' from %s dropped: too short for its view ID and mode", call->functionName,
                    call->sender.ToString(true).c_str());
        return;
    }
    // The low two bits choose the target and the third is a separate flag: mode 6 gives target 2
    // with the flag set. The full three bits are still passed on when relaying.
    const int target = static_cast<int>(mode & 3);
    if (NetLogEnabled(2))
        LogNetTrace(manager, "Received RPC '%s'- mode %d - sender %s", call->functionName, target,
                    call->sender.ToString(true).c_str());
    // Only target 3 carries extra fields: one bit that says whether a player number follows, then
    // the number itself.
    if (target == 3)
    {
        bool hasTarget = false;
        if (!in.Read(hasTarget))
        {
            LogNetError(manager, "RPC '%s' from %s dropped: too short for its target", call->functionName,
                        call->sender.ToString(true).c_str());
            return;
        }
        if (hasTarget)
        {
            SInt32 player = 0;
            if (!in.Read(player))
            {
                LogNetError(manager, "RPC '%s' from %s dropped: too short for its target", call->functionName,
                            call->sender.ToString(true).c_str());
                return;
            }
            // The header is rebuilt with the target bit at 0, so the player who receives it takes
            // the local path below instead of relaying again.
            RakNet::BitStream relay;
            viewID.Write(relay);
            relay.WriteBits(mode, 3);
            relay.Write0();
            const UInt32 rest = static_cast<UInt32>(in.GetNumberOfUnreadBits());
            // The remaining arguments are copied as raw bits: 13 bits take 2 bytes. Reading and
            // writing use the same alignment flag, so a partial last byte keeps its layout.
            std::vector<unsigned char> bits((rest + 7) / 8);
            in.ReadBits(bits.data(), rest, false);
            relay.WriteBits(bits.data(), rest, false);
            manager->RelayRPCToPlayer(call->functionName, relay, player);
            return;
        }
    }
    NetworkView* view = manager->ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        LogNetError(manager, "Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                    call->functionName, viewID.ToString().c_str());
        return;
    }
    // Checked before the relay, so a call for a disabled group is neither passed on nor invoked
    // here.
    if (!manager->IsReceivingEnabled(call->sender, view->GetGroup()))
    {
        LogNetInfo(manager, "RPC %s is ignored since the group of the network view is disabled.", call->functionName);
        return;
    }
    // The relay sends the whole payload on; the local call reads its arguments from here on.
    const size_t arguments = in.GetReadOffset();
    in.ResetReadPointer();
    manager->RelayRPC(call->functionName, static_cast<int>(mode), viewID, view->GetGroup(), call->remoteTimestamp,
                      call->sender, in);
    // The relay was handed the stream from its start, so the position after the header is restored
    // before the arguments are read.
    in.SetReadOffset(arguments);
    // A view without a game object has nothing to invoke the call on, but the relay above has
    // already taken place.
    if (Zorva::GameObject* gameObject = view->GetGameObject())
        InvokeRPCOnGameObject(*gameObject, call->functionName, in, call->sender, viewID, call->remoteTimestamp, view);
}
