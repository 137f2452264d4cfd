// A bare network peer that joins a game server the way a player does and then
// either makes calls or listens:
//   zorva-rpc-probe call <port>    calls the scene view 1's "Greet" (7, "hi",
//                                  (1, 2, 3)) and instantiates the asset with
//                                  GUID (0x1234, 0, 0, 0) at (1, 2, 3) with the
//                                  view ID 1 of its own batches, buffered
//   zorva-rpc-probe listen <port>  prints the messages that follow the
//                                  server's welcome (129) for about a second
// Prints every message it receives ("probe received message <number>", or
// "probe received <name>" for an RPC) and "probe done" at the end; exits 1
// when joining fails. Every wait is bounded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Platform/NetworkKit/StringCompressor.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
using Clock = std::chrono::steady_clock;

int MessageNumber(const RakNet::Packet& packet)
{
    if (packet.length == 0)
        return -1;
    if (packet.data[0] == RakNet::kMsgTimestamp && packet.length > RakNet::kTimestampHeaderSize)
        return packet.data[RakNet::kTimestampHeaderSize];
    return packet.data[0];
}

void PrintCall(RakNet::RPCCall* call)
{
    std::printf("probe received %s\n", call->functionName);
    std::fflush(stdout);
}

// Receives for up to the given time, or until a message numbered `until`
// arrives: RPCs are handled (their handlers print their names), other
// messages printed by number once the connection is accepted. Answers whether
// `until` arrived; the sender of the accepted connection lands in server.
bool Pump(RakNet::RakPeerInterface& peer, int milliseconds, int until, RakNet::SystemAddress& server)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end)
    {
        while (RakNet::Packet* packet = peer.ReceiveIgnoreRPC())
        {
            const int number = MessageNumber(*packet);
            if (number == RakNet::kMsgConnectionAccepted)
                server = packet->systemAddress;
            if (number == RakNet::kMsgRPC)
                peer.HandleRPCPacket(packet->data, packet->length, packet->systemAddress);
            else
                std::printf("probe received message %d\n", number);
            std::fflush(stdout);
            peer.DeallocatePacket(packet);
            if (number == until)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void SendCalls(RakNet::RakPeerInterface& peer, const RakNet::SystemAddress& server)
{
    const uint64_t now = RakNet::GetTime();

    // Greet(int, string, Vector3, NetworkMessageInfo) on scene view 1, for the server only.
    RakNet::BitStream greet;
    NetworkViewID::Scene(1).Write(greet);
    greet.WriteBits(0, 3);
    greet.Write(static_cast<SInt32>(7));
    RakNet::StringCompressor::Instance()->EncodeString("hi", 256, &greet);
    for (float value : {1.0f, 2.0f, 3.0f})
        greet.Write(value);
    peer.RPC("Greet", &greet, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, server, false, &now);

    // An instantiation of the crate's asset with one view ID from the batches
    // the server granted at the join (IDs from 1 on).
    RakNet::BitStream instantiate;
    StatePacker packer(instantiate, false);
    SInt32 group = 0, count = 1;
    packer.Serialize(group);
    for (SInt32 word : {0x1234, 0, 0, 0})
        packer.Serialize(word);
    UInt8 index = 255;
    packer.Serialize(index);
    Vector3f position(1, 2, 3);
    Quaternionf rotation = Quaternionf::identity();
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(count);
    NetworkViewID view = NetworkViewID::Allocated(1);
    packer.Serialize(view);
    peer.RPC(kRPCNetworkInstantiate, &instantiate, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, server, false,
             &now);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "call") != 0 && std::strcmp(argv[1], "listen") != 0))
    {
        std::fprintf(stderr, "usage: zorva-rpc-probe call|listen <port>\n");
        return 2;
    }
    const bool calling = std::strcmp(argv[1], "call") == 0;
    const int port = std::atoi(argv[2]);
    if (port <= 0 || port > 65535)
    {
        std::fprintf(stderr, "zorva-rpc-probe: bad port %s\n", argv[2]);
        return 2;
    }

    RakNet::RakPeerInterface* peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    peer->RegisterAsRemoteProcedureCall(kRPCNetworkInstantiate, &PrintCall);
    peer->RegisterAsRemoteProcedureCall(kRPCReceiveViewIDBatch, &PrintCall);
    RakNet::SystemAddress server;
    int status = 1;
    if (!peer->Startup(1, 0, "127.0.0.1") || !peer->Connect("127.0.0.1", static_cast<uint16_t>(port), nullptr, 0))
        std::fprintf(stderr, "zorva-rpc-probe: cannot start or connect\n");
    else if (!Pump(*peer, 10000, RakNet::kMsgConnectionAccepted, server))
        std::fprintf(stderr, "zorva-rpc-probe: the server did not accept the connection\n");
    else
    {
        RakNet::BitStream join;
        join.Write(static_cast<UInt8>(kMsgClientInit));
        join.Write(static_cast<UInt32>(1));
        peer->Send(&join, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, server, false);
        if (!Pump(*peer, 10000, kMsgServerInit, server))
            std::fprintf(stderr, "zorva-rpc-probe: no welcome from the server\n");
        else
        {
            if (calling)
                SendCalls(*peer, server);
            Pump(*peer, 1000, -2, server);
            std::printf("probe done\n");
            status = 0;
        }
    }
    peer->Shutdown(300);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(peer);
    return status;
}
