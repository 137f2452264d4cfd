// Mutated messages from a hostile peer: the engine's own messages (join
// requests and answers, state, RPCs to the engine's handlers) and the kit's
// RPC packets reach a client and a server, and each is taken or dropped
// without taking the process down.
#include "Runtime/Network/Tests/NetworkTestSupport.h"

#include "Platform/NetworkKit/RakNetTypes.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/StatePacker.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Mutation.h"

namespace
{
// A fixed seed makes each run produce the same mutants, so the iteration number in a failure is
// enough to find the message again.
const unsigned kFuzzSeed = 20261219;
// The first address plays the server a client has joined, the second any other sender. Packets are
// handed straight to the manager, so nothing needs to listen on either port.
const RakNet::SystemAddress kFuzzServer = Loopback(40011);
const RakNet::SystemAddress kFuzzStranger = Loopback(40012);

// A well-formed answer to a join: player ID 3 and one batch of 50 view IDs, number 2. It brings
// the manager to the client state and is also a seed for the mutants. The client then owns IDs 100
// to 149, among them the 101 used by the state messages.
std::vector<unsigned char> FuzzServerInit()
{
    RakNet::BitStream out;
    out.Write(static_cast<UInt8>(kMsgServerInit));
    out.Write(static_cast<UInt32>(1));
    out.Write(static_cast<SInt32>(0));
    out.Write(static_cast<SInt32>(3));
    out.Write(static_cast<UInt32>(50));
    out.Write(static_cast<UInt32>(1));
    out.Write(static_cast<UInt32>(2));
    return BytesOf(out);
}

// A whole transform state for view 101, with or without the nine-byte timestamp in front, so that
// both ways to the message number are covered.
std::vector<unsigned char> FuzzState(int number, bool timestamped)
{
    RakNet::BitStream out;
    if (timestamped)
    {
        out.Write(static_cast<UInt8>(RakNet::kMsgTimestamp));
        out.Write(static_cast<UInt64>(2500));
    }
    out.Write(static_cast<UInt8>(number));
    NetworkViewID::Allocated(101).Write(out);
    // Named variables are needed because the packer takes its values by reference: the same calls
    // fill them when it reads.
    Vector3f p(1, 2, 3), s(1, 1, 1);
    Quaternionf q = Quaternionf::identity();
    StatePacker packer(out, false);
    packer.Serialize(p, 0.00001f);
    packer.Serialize(q, 0.0001f);
    packer.Serialize(s, 0.00001f);
    return BytesOf(out);
}

// The kit's RPC packet: 16-bit name length, the name, 32-bit count of argument bits, the arguments.
std::vector<unsigned char> FuzzRPC(const std::string& name, const std::vector<unsigned char>& arguments)
{
    // The name length goes high byte first. "Greet" with the one argument 0x42 becomes the number,
    // 0, 5, the five letters, 0, 0, 0, 8 and 0x42, 13 bytes in all.
    std::vector<unsigned char> bytes = {RakNet::kMsgRPC, static_cast<unsigned char>(name.size() >> 8),
                                        static_cast<unsigned char>(name.size())};
    bytes.insert(bytes.end(), name.begin(), name.end());
    // The count is in bits and here always matches the bytes that follow. Mutation can break that
    // match, or the one between the name and its length.
    const UInt32 bits = UInt32(arguments.size() * 8);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(bits >> shift));
    bytes.insert(bytes.end(), arguments.begin(), arguments.end());
    return bytes;
}

std::vector<std::vector<unsigned char>> FuzzCorpus()
{
    std::vector<unsigned char> batch = {0, 0, 0, 2, 0, 0, 0, 50};
    std::vector<unsigned char> destroy = {0, 0, 0, 101, 0, 0, 0, 0};
    // The seeds start out well formed, so that many mutants get beyond the first checks. The last
    // is a timestamp followed by number 200, which leads the manager to an inner message outside
    // the engine's own set.
    return {
        {RakNet::kMsgConnectionAccepted},
        FuzzServerInit(),
        {kMsgClientInit, 0, 0, 0, 1},
        {kMsgRemoveRPCs, 0, 0, 0, 3},
        FuzzState(kMsgStateInitial, true),
        FuzzState(kMsgStateUpdate, false),
        FuzzRPC(kRPCReceiveViewIDBatch, batch),
        FuzzRPC(kRPCRequestViewIDBatch, {}),
        FuzzRPC(kRPCNetworkDestroy, destroy),
        {RakNet::kMsgDisconnectionNotice},
        {27, 0, 0, 0, 0, 0, 0, 0, 9, 200, 1},
    };
}

class NetworkMessageFuzz : public NetworkTest
{
};

TEST_F(NetworkMessageFuzz, MutatedMessagesToAClientAndAServerAreTakenOrDropped)
{
    const std::vector<std::vector<unsigned char>> corpus = FuzzCorpus();
    // Byte sequences for the mutator to work in. The run of zeros needs its explicit length, as a
    // string made from a plain literal would end at the first zero.
    const std::vector<std::string> dictionary = {std::string(1, char(kMsgServerInit)), kRPCNetworkDestroy,
                                                 std::string(1, char(RakNet::kMsgTimestamp)),
                                                 std::string("\0\0\0\0\0\0\0\0", 8)};
    std::mt19937 random(kFuzzSeed);
    LogCapture log; // the refusals are logged; keep them off the console
    for (int round = 0; round < 2; ++round)
    {
        // The client round comes first, and the server round starts on the same manager, in
        // whatever state the mutants have left it.
        const bool server = round == 1;
        if (server)
            ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
        else
        {
            // Two plain packets stand in for a join: the kit's acceptance, then the server's
            // answer. Both must come from the same address for it to count as the server's.
            FakePacket(std::vector<unsigned char>{RakNet::kMsgConnectionAccepted}, kFuzzServer).HandleWith(*m_Manager);
            FakePacket(FuzzServerInit(), kFuzzServer).HandleWith(*m_Manager);
            ASSERT_TRUE(m_Manager->IsClient());
        }
        for (int i = 0; i < 200; ++i)
        {
            const std::vector<unsigned char>& original = corpus[random() % corpus.size()];
            std::vector<unsigned char> bytes = mutation::Mutate(original, random, dictionary);
            // A message has at least its number byte, so a mutant cut down to nothing gets the
            // original's back.
            if (bytes.empty())
                bytes.push_back(original[0]);
            // The condition groups as (server || random() % 4 == 0). A server hears only the
            // stranger; a client hears it about one time in four, and otherwise its own server.
            FakePacket(bytes, server || random() % 4 == 0 ? kFuzzStranger : kFuzzServer).HandleWith(*m_Manager);
            // Join requests among the mutants must not make the player table grow without limit.
            ASSERT_LE(m_Manager->GetPlayerCount(), 9u) << "iteration " << i;
            log.Clear();
        }
        // The manager still answers after the storm.
        EXPECT_EQ(m_Manager->IsServer(), server);
    }
}
} // namespace

namespace
{
int s_FuzzRPCCalls = 0;
unsigned s_FuzzRPCSum = 0;
// The kit takes a plain function pointer, so the results go to globals. The bit count is rounded
// up to bytes: 9 bits read 2.
void CountFuzzRPC(RakNet::RPCCall* call)
{
    // Every argument byte the packet claims is read: a count past its bytes shows under the sanitizers.
    for (unsigned i = 0; i < (call->numberOfBitsOfData + 7) / 8; ++i)
        s_FuzzRPCSum += call->input[i];
    ++s_FuzzRPCCalls;
}
} // namespace

TEST(NetworkKitFuzz, MutatedRPCPacketsGetAnErrorOrOneCall)
{
    // The peer is never started: the packets go directly to its RPC handler.
    PeerPtr peer(RakNet::RakNetworkFactory::GetRakPeerInterface());
    peer->RegisterAsRemoteProcedureCall("Greet", &CountFuzzRPC);
    const std::vector<std::vector<unsigned char>> corpus = {
        FuzzRPC("Greet", {0x42}),
        FuzzRPC("Greet", {}),
        FuzzRPC("Greet", std::vector<unsigned char>(40, 7)),
    };
    std::mt19937 random(kFuzzSeed + 1);
    int errors = 0;
    for (int i = 0; i < 300; ++i)
    {
        const std::vector<unsigned char> bytes =
            mutation::Mutate(corpus[random() % corpus.size()], random, {"Greet", std::string(1, char(RakNet::kMsgTimestamp))});
        // A copy of exactly the mutant's bytes, so that a read past them shows.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        // The counter runs on across iterations, so only its change tells whether this packet led
        // to a call.
        const int before = s_FuzzRPCCalls;
        const char* error = peer->HandleRPCPacket(exact.get(), uint32_t(bytes.size()), RakNet::kUnassignedSystemAddress);
        ASSERT_EQ(s_FuzzRPCCalls - before, error == nullptr ? 1 : 0) << "iteration " << i;
        errors += error != nullptr;
    }
    // Both outcomes must occur among the 300, or the mutants would have tried only the refusals or
    // only the calls.
    EXPECT_GT(errors, 0);
    EXPECT_LT(errors, 300);
}
