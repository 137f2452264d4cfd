#pragma once
// The kit's punch-through and NAT-type plug-ins. Their exchanges are the
// kit's own format (numbers big-endian, addresses in the bit stream's 48-bit
// form):
//
//   60 peer -> facilitator   u64 target GUID: please bring us together
//   61 facilitator -> peer   u64 other GUID, other address, u8 1 when this
//                            peer initiated the attempt (0 for the target)
//   62 facilitator -> peer   u64 target GUID: not connected to the facilitator
//   63 facilitator -> peer   u64 target GUID: the target left during the attempt
//   64 peer -> test endpoint (nothing more): what kind of translation is this?
//   65 test endpoint -> peer u8 type (1 to 4; anything else is passed on as is)
//
// On 61 the plug-in sends unconnected pings to the other peer from its own
// socket, which opens the way through its address translation, and the first
// pong from there ends the attempt. The outcomes are raised on the peer as
// the kit's packets: 69 and 71 (u64 GUID, from the facilitator), 73 (one bit:
// this peer initiated; from the other peer) and 74 (byte 1: this peer
// initiated; from the other peer). Only the facilitator (or test endpoint)
// the plug-in was given is heard.
#include <cstdint>
#include <vector>

#include "Platform/NetworkKit/RakNetTypes.h"
#include "Platform/NetworkKit/RakPeerInterface.h"

namespace RakNet
{

class NatPunchthroughClient : public KitPlugin
{
public:
    // Pings sent to the other peer before the attempt fails, and their spacing.
    static constexpr int kPunchPings = 8;
    static constexpr uint64_t kPunchPingIntervalMS = 250;

    // The facilitator whose exchanges are taken (also set by OpenNAT).
    void SetFacilitator(const SystemAddress& facilitator) { m_Facilitator = facilitator; }
    const SystemAddress& GetFacilitator() const { return m_Facilitator; }
    // Asks the facilitator (which this peer must be connected to) to bring the
    // target here. False when not attached or the request cannot be sent.
    bool OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator);

    void OnDetach(RakPeerInterface* peer) override;
    void Update() override;
    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    struct Attempt
    {
        RakNetGUID guid;
        SystemAddress address;
        bool initiator = false;
        int pingsLeft = 0;
        uint64_t nextPing = 0;
    };
    void Raise(const SystemAddress& from, const RakNetGUID& guid, const unsigned char* data, uint32_t length);
    void RaiseGUIDEvent(unsigned char number, const RakNetGUID& guid);

    SystemAddress m_Facilitator;
    std::vector<Attempt> m_Attempts;
};

class NatTypeDetectionClient : public KitPlugin
{
public:
    // Sends the request to the endpoint (connected to this peer); its answer is
    // raised as 108 with the type in byte 1. False when it cannot be sent.
    bool DetectNATType(const SystemAddress& endpoint);
    PluginReceiveResult OnReceive(Packet* packet) override;

private:
    SystemAddress m_Endpoint;
};

} // namespace RakNet
