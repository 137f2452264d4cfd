/*
 * Runs two exchanges as plug-ins: opening a way to another peer with a facilitator's help, and
 * asking an endpoint for the translation type. OpenNAT only sends a request; the attempt itself
 * begins in OnReceive, when the facilitator answers with the other peer's address. Update then
 * pings that address until a pong arrives, the pings run out or the facilitator reports the target
 * lost. Each of these endings is pushed back on the peer as a packet, and the messages that drove
 * it are consumed.
 */
#include "Platform/NetworkKit/NatPunchthroughClient.h"

#include <algorithm>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/GetTime.h"

namespace RakNet
{

bool NatPunchthroughClient::OpenNAT(const RakNetGUID& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    // Stored before sending, because OnReceive drops exchanges from any other address. A later
    // call with another facilitator therefore shuts out answers still due from the first.
    m_Facilitator = facilitator;
    BitStream request;
    request.Write(static_cast<uint8_t>(kMsgNatPunchthroughRequest));
    request.Write(static_cast<uint64_t>(target.g));
    return m_Peer->Send(&request, kPriorityHigh, kReliableOrdered, 0, facilitator, false);
}

void NatPunchthroughClient::OnDetach(RakPeerInterface* peer)
{
    // Attempts under way end silently here: no failure is raised for them.
    m_Attempts.clear();
    KitPlugin::OnDetach(peer);
}

void NatPunchthroughClient::Raise(const SystemAddress& from, const RakNetGUID& guid, const unsigned char* data,
                                  uint32_t length)
{
    m_Peer->PushBackPacket(from, guid, data, length, false);
}

void NatPunchthroughClient::RaiseGUIDEvent(unsigned char number, const RakNetGUID& guid)
{
    BitStream event;
    event.Write(static_cast<uint8_t>(number));
    event.Write(static_cast<uint64_t>(guid.g));
    Raise(m_Facilitator, guid, event.GetData(), static_cast<uint32_t>(event.GetNumberOfBytesUsed()));
}

void NatPunchthroughClient::Update()
{
    if (m_Peer == nullptr || m_Attempts.empty())
        return;
    const uint64_t now = GetTime();
    for (auto it = m_Attempts.begin(); it != m_Attempts.end();)
    {
        if (now < it->nextPing)
        {
            ++it;
            continue;
        }
        // Tested only once the wait has passed, so the last ping also gets its full interval.
        // Pings go out at about 0, 250 and so on to 1750 ms, and failure follows at 2000 ms at the
        // earliest.
        if (it->pingsLeft <= 0)
        {
            // No pong came back: the way could not be opened.
            BitStream event;
            event.Write(static_cast<uint8_t>(kMsgNatPunchthroughFailed));
            event.Write(it->initiator);
            // Must come before the erase, which destroys the attempt whose address and GUID are
            // read here.
            Raise(it->address, it->guid, event.GetData(), static_cast<uint32_t>(event.GetNumberOfBytesUsed()));
            // erase answers the following element, so the iterator must not be advanced again.
            it = m_Attempts.erase(it);
            continue;
        }
        m_Peer->Ping(it->address.ToString(false).c_str(), it->address.port, false);
        --it->pingsLeft;
        it->nextPing = now + kPunchPingIntervalMS;
        ++it;
    }
}

PluginReceiveResult NatPunchthroughClient::OnReceive(Packet* packet)
{
    if (packet->length == 0)
        return kPluginContinue;
    const unsigned char number = packet->data[0];
    if (number == kMsgPong)
    {
        const auto found = std::find_if(m_Attempts.begin(), m_Attempts.end(), [&](const Attempt& attempt)
                                        { return attempt.address == packet->systemAddress; });
        // A pong that fits no attempt may answer an ordinary ping, so it is left for others to
        // see.
        if (found == m_Attempts.end())
            return kPluginContinue;
        const unsigned char event[] = {kMsgNatPunchthroughSucceeded, static_cast<unsigned char>(found->initiator)};
        Raise(found->address, found->guid, event, sizeof(event));
        m_Attempts.erase(found);
        return kPluginDeallocate;
    }
    // Relies on the numbers 61 to 63 being consecutive; an enumerator placed between them would be
    // taken as a connect message below.
    if (number < kMsgNatConnectTo || number > kMsgNatTargetLost)
        return kPluginContinue;
    // The exchange is heard from the facilitator alone; the same numbers from
    // anyone else are dropped.
    if (packet->systemAddress != m_Facilitator)
        return kPluginDeallocate;
    BitStream in(packet->data, packet->length, false);
    uint8_t ignored = 0;
    RakNetGUID guid;
    uint64_t value = 0;
    in.Read(ignored);
    // All three messages begin with the number and a 64-bit GUID, so both are read once here; a
    // message cut short is dropped.
    if (!in.Read(value))
        return kPluginDeallocate;
    guid.g = value;
    if (number == kMsgNatTargetNotFound)
    {
        RaiseGUIDEvent(kMsgNatTargetNotConnected, guid);
        return kPluginDeallocate;
    }
    if (number == kMsgNatTargetLost)
    {
        // Removes each attempt for this GUID, so a late pong cannot raise success after the loss.
        // The event is raised even when no attempt matched.
        m_Attempts.erase(std::remove_if(m_Attempts.begin(), m_Attempts.end(),
                                        [&](const Attempt& attempt) { return attempt.guid == guid; }),
                         m_Attempts.end());
        RaiseGUIDEvent(kMsgNatTargetConnectionLost, guid);
        return kPluginDeallocate;
    }
    Attempt attempt;
    uint8_t initiator = 0;
    if (!in.Read(attempt.address) || !in.Read(initiator))
        return kPluginDeallocate;
    attempt.guid = guid;
    attempt.initiator = initiator != 0;
    attempt.pingsLeft = kPunchPings;
    // Zero is already due, so the first ping goes out on the next Update.
    attempt.nextPing = 0;
    m_Attempts.push_back(attempt);
    return kPluginDeallocate;
}

bool NatTypeDetectionClient::DetectNATType(const SystemAddress& endpoint)
{
    if (m_Peer == nullptr)
        return false;
    m_Endpoint = endpoint;
    const char request = static_cast<char>(kMsgNatTypeRequest);
    return m_Peer->Send(&request, 1, kPriorityHigh, kReliableOrdered, 0, endpoint, false);
}

PluginReceiveResult NatTypeDetectionClient::OnReceive(Packet* packet)
{
    if (packet->length == 0 || packet->data[0] != kMsgNatTypeAnswer)
        return kPluginContinue;
    // An answer from another address, or one without its type byte, raises nothing but is still
    // consumed.
    if (packet->systemAddress == m_Endpoint && packet->length >= 2)
    {
        const unsigned char event[] = {kMsgNatTypeDetectionResult, packet->data[1]};
        m_Peer->PushBackPacket(packet->systemAddress, packet->guid, event, sizeof(event), false);
    }
    return kPluginDeallocate;
}

} // namespace RakNet
