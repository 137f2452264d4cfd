#pragma once
// NetworkView: the component that takes a game object into a multiplayer
// game. It carries the object's view ID, observes one component whose state
// it packs into state messages (127 updates, 128 initial states) and applies
// the ones that arrive, and keeps two bits per player slot: whether the player
// has had the initial state and whether the view is in that player's scope.
// Main thread only.
#include <vector>

#include "Platform/NetworkKit/RakNetTypes.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkViewID.h"

namespace RakNet
{
class BitStream;
struct RPCCall;
}

// What a view hands to the script serializer with a state: the sender's time
// in seconds (-1 when the message had none), the sender's player ID (-1 when
// it has no entry) and the view ID.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    SInt32 sender = -1;
    NetworkViewID viewID;
};

class NetworkView : public Behaviour
{
    REGISTER_DERIVED_CLASS(NetworkView, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum StateSynchronization
    {
        kNoStateSynch = 0,
        kReliableDeltaCompressed = 1,
        kUnreliableBruteForce = 2
    };

    NetworkView(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkView() override;

    void AwakeAfterLoad(int mode) override;
    void Reset() override;
    void Update() override {}
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    void SetInitialStateSent(int index, bool sent);
    bool HasInitialStateBeenSent(int index) const;
    void SetScope(int index, bool inScope);
    bool IsInScope(int index);
    size_t GetScopeBitCount() const { return m_Scope.size(); }

    void SetViewID(const NetworkViewID& viewID);
    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Sets the identifier as loading would (no owner look-up).
    void SetViewIDDirectly(const NetworkViewID& viewID) { m_ViewID = viewID; }
    void ClearNetworkState();

    void SendState(const RakNet::SystemAddress& target, bool broadcast);
    void SendToAllButOwner() { SendState(m_OwnerAddress, true); }
    void ReceiveState(RakNet::BitStream& stream, const NetworkMessageInfo& info, int number);
    bool PackState(RakNet::BitStream& stream, std::vector<UInt8>* newState, const UInt8* previous,
                   UInt32 previousSize, int number);

    Zorva::Component* GetObserved() const { return m_Observed.Resolve(); }
    void SetObserved(Zorva::Component* component) { m_Observed = PPtr<Zorva::Component>(component); }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    // Moves the view to the list its new mode belongs to while it is registered.
    void SetStateSynchronization(int mode);
    int GetGroup() const { return m_Group; }
    void SetGroup(int group) { m_Group = group; }
    const RakNet::SystemAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    void SetOwnerAddress(const RakNet::SystemAddress& address) { m_OwnerAddress = address; }
    bool HasReceivedInitialState() const { return m_HasReceivedInitialState; }

    // The kit's handler of every script RPC: the view ID, 3 mode bits (target
    // kind 0 server, 1 others, 2 all, 3 one player; bit 2 buffered), for kind
    // 3 a flag and the target player, then the method's arguments.
    static void ReceiveScriptRPC(RakNet::RPCCall* call);
    // Registers one script RPC name with the manager's peer; names reported
    // before the manager exists are registered when it is made.
    static void RegisterScriptRPCHandler(const char* name);
    static void RegisterKnownScriptRPCs(NetworkManager& manager);
    static void InitializeClass();

private:
    bool LogViewIDUnencodable();

    NetworkViewID m_ViewID;
    PPtr<Zorva::Component> m_Observed;
    RakNet::SystemAddress m_OwnerAddress;
    int m_Group = 0;
    int m_StateSynchronization = kReliableDeltaCompressed;
    std::vector<UInt8> m_LastSentState;
    std::vector<UInt8> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    NetworkViewNode m_SyncNode;
    NetworkViewNode m_AllNode;
    bool m_HasReceivedInitialState = false;
    // The error on an identifier the wire cannot carry is logged once.
    bool m_ReportedUnencodable = false;
};

template <class TransferFunction> void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_ViewID, "m_ViewID", 16);
}
