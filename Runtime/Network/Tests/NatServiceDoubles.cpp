#include "Runtime/Network/Tests/NatServiceDoubles.h"

namespace
{
void SendBytes(RakNet::RakPeerInterface& peer, const RakNet::BitStream& stream, const RakNet::SystemAddress& to)
{
    peer.Send(&stream, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, to, false);
}
} // namespace

FacilitatorDouble::FacilitatorDouble() : m_Peer(StartBarePeer(8)), m_Endpoint(StartBarePeer(8))
{
}

void FacilitatorDouble::Pump()
{
    while (RakNet::Packet* packet = m_Peer->ReceiveIgnoreRPC())
    {
        const int number = packet->length > 0 ? packet->data[0] : -1;
        RakNet::BitStream in(packet->data, packet->length, false);
        in.IgnoreBits(8);
        if (number == RakNet::kMsgNewIncomingConnection)
            m_Known[packet->guid.g] = packet->systemAddress;
        else if (number == RakNet::kMsgDisconnectionNotice || number == RakNet::kMsgConnectionLost)
            m_Known.erase(packet->guid.g);
        else if (number == RakNet::kMsgNatPunchthroughRequest)
        {
            ++punchRequests;
            UInt64 target = 0;
            in.Read(target);
            RakNet::BitStream answer;
            const auto found = m_Known.find(target);
            if (found == m_Known.end())
            {
                answer.Write(static_cast<UInt8>(RakNet::kMsgNatTargetNotFound));
                answer.Write(target);
                SendBytes(*m_Peer, answer, packet->systemAddress);
            }
            else
            {
                answer.Write(static_cast<UInt8>(RakNet::kMsgNatConnectTo));
                answer.Write(target);
                answer.Write(found->second);
                answer.Write(static_cast<UInt8>(1));
                SendBytes(*m_Peer, answer, packet->systemAddress);
                RakNet::BitStream other;
                other.Write(static_cast<UInt8>(RakNet::kMsgNatConnectTo));
                other.Write(static_cast<UInt64>(packet->guid.g));
                other.Write(packet->systemAddress);
                other.Write(static_cast<UInt8>(0));
                SendBytes(*m_Peer, other, found->second);
            }
        }
        m_Peer->DeallocatePacket(packet);
    }
    while (RakNet::Packet* packet = m_Endpoint->ReceiveIgnoreRPC())
    {
        const int number = packet->length > 0 ? packet->data[0] : -1;
        if (number == RakNet::kMsgNatTypeRequest)
        {
            RakNet::BitStream answer;
            answer.Write(static_cast<UInt8>(RakNet::kMsgNatTypeAnswer));
            answer.Write(natType);
            SendBytes(*m_Endpoint, answer, packet->systemAddress);
        }
        else if (number == 253)
        {
            RakNet::BitStream in(packet->data, packet->length, false);
            in.IgnoreBits(8);
            UInt32 port = 0;
            if (in.Read(port))
            {
                requestedPorts.push_back(port);
                if (connectBack)
                    m_Endpoint->Connect(packet->systemAddress.ToString(false).c_str(), static_cast<UInt16>(port),
                                        nullptr, 0);
                if (answerConnectBack)
                {
                    const char answer = static_cast<char>(254);
                    m_Endpoint->Send(&answer, 1, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0,
                                     packet->systemAddress, false);
                }
            }
        }
        m_Endpoint->DeallocatePacket(packet);
    }
}

ProxyDouble::ProxyDouble(UInt32 proxyVersion, UInt16 port) : version(proxyVersion), relayPort(port), m_Peer(StartBarePeer(8))
{
}

void ProxyDouble::ToServer(const RakNet::SystemAddress& client, const unsigned char* inner, size_t length)
{
    RakNet::BitStream out;
    out.Write(static_cast<UInt8>(kMsgProxyServerRelay));
    out.Write(client);
    out.Write(inner, static_cast<UInt32>(length));
    SendBytes(*m_Peer, out, m_Server);
}

void ProxyDouble::Pump()
{
    while (RakNet::Packet* packet = m_Peer->ReceiveIgnoreRPC())
    {
        const std::vector<unsigned char> bytes(packet->data, packet->data + packet->length);
        const RakNet::SystemAddress sender = packet->systemAddress;
        m_Peer->DeallocatePacket(packet);
        if (bytes.empty())
            continue;
        const int number = bytes[0] == RakNet::kMsgTimestamp && bytes.size() > RakNet::kTimestampHeaderSize
                               ? bytes[RakNet::kTimestampHeaderSize]
                               : bytes[0];
        if (bytes[0] == kMsgProxyInfo)
        {
            m_Server = sender;
            RakNet::BitStream answer;
            answer.Write(static_cast<UInt8>(kMsgProxyInfo));
            answer.Write(version);
            answer.Write(relayPort);
            SendBytes(*m_Peer, answer, sender);
        }
        else if (bytes[0] == kMsgProxyClientInit)
        {
            joins.push_back(bytes);
            const unsigned char join[] = {kMsgClientInit, 0, 0, 0, 1, 0, 0, 0, 1};
            ToServer(sender, join, sizeof(join));
        }
        else if (bytes[0] == kMsgProxyClientState)
        {
            clientStates.push_back(bytes);
            ToServer(sender, bytes.data() + 1, bytes.size() - 1);
        }
        else if (number == RakNet::kMsgRPC && sender != m_Server)
            ToServer(sender, bytes.data(), bytes.size());
        else if ((number == RakNet::kMsgDisconnectionNotice || number == RakNet::kMsgConnectionLost) &&
                 sender != m_Server)
        {
            const unsigned char gone[] = {RakNet::kMsgDisconnectionNotice};
            ToServer(sender, gone, sizeof(gone));
        }
        else if (bytes[0] == kMsgProxyServerMessage && bytes.size() > 7)
        {
            wrapped.push_back(bytes);
            RakNet::BitStream in(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
            in.IgnoreBits(8);
            RakNet::SystemAddress destination;
            in.Read(destination);
            m_Peer->Send(reinterpret_cast<const char*>(bytes.data() + 7), static_cast<uint32_t>(bytes.size() - 7),
                         RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, destination, false);
        }
    }
}
