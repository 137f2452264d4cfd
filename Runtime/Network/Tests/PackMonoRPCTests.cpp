// Script RPC invocation on the test scripts: arguments by parameter type, the
// attribute check, the search over several scripts and coroutines.
#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/StringCompressor.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/StatePacker.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The log text that tells a refused argument list from a call that went through.
const char* const kMismatch = "Failed to invoke arriving RPC method because the parameters didn't match";

// Calls the RPC entry point directly, without a network: the sender, view ID and timestamp are
// fixed, so they can be expected in the scripts' output.
class PackMonoRPCTest : public ScriptedFrameTest
{
protected:
    void Invoke(Zorva::GameObject& gameObject, const char* name, RakNet::BitStream& arguments)
    {
        InvokeRPCOnGameObject(gameObject, name, arguments, RakNet::kUnassignedSystemAddress,
                              NetworkViewID::Allocated(5), 2500, nullptr);
    }
    // Packs one int as the RPC arguments expect it.
    static void WriteInt(RakNet::BitStream& out, SInt32 value)
    {
        StatePacker packer(out, false);
        packer.Serialize(value);
    }
};
} // namespace

TEST_F(PackMonoRPCTest, ArgumentsArriveByParameterType)
{
    Zorva::GameObject& board = NewGameObject("Board");
    AddBehaviour(board, "RpcReceiver");
    // Taking the log also empties it, so output from adding the script cannot mix with the call's.
    TakeCallLog();

    RakNet::BitStream take;
    {
        StatePacker packer(take, false);
        SInt32 number = 7;
        Vector3f position(1, 2, 3);
        bool flag = true;
        packer.Serialize(number);
        packer.Serialize(position, 0.0f);
        packer.Serialize(flag);
    }
    Invoke(board, "Take", take);
    // The values between the vector and the flag come from the message info, not from the stream:
    // timestamp 2500 shows as 2.5 and the view ID is the one Invoke passes.
    EXPECT_EQ(TakeCallLog(), "Take 7 1 2 3 2.5 -1 AllocatedID: 5 True");

    RakNet::BitStream turns;
    {
        StatePacker packer(turns, false);
        for (int k = 1; k <= 9; ++k)
        {
            // A different w in each rotation shows that none is lost, repeated or swapped.
            Quaternionf turn(0, 0, 0, float(k));
            packer.Serialize(turn, 0.0f);
        }
    }
    Invoke(board, "Turns", turns);
    EXPECT_EQ(TakeCallLog(), "Turns 1 2 3 4 5 6 7 8 9 -1");

    RakNet::BitStream bytes;
    // A byte array travels as an int length followed by the raw bytes.
    WriteInt(bytes, 3);
    const unsigned char data[] = {1, 2, 3};
    bytes.Write(data, 3);
    Invoke(board, "Bytes", bytes);
    EXPECT_EQ(TakeCallLog(), "Bytes 01-02-03");

    // A length past the bytes present, arrays of other elements and doubles are refused.
    RakNet::BitStream tooLong;
    // The length must be checked against what the stream still holds, here 3 bytes.
    WriteInt(tooLong, 1000000);
    tooLong.Write(data, 3);
    // A well-formed array of one int, so only the element type can be the reason for the refusal.
    RakNet::BitStream ints;
    WriteInt(ints, 1);
    WriteInt(ints, 1);
    // Two ints supply the 64 bits of a double, so it is not refused for being short.
    RakNet::BitStream real;
    WriteInt(real, 0);
    WriteInt(real, 0);
    const std::pair<const char*, RakNet::BitStream*> refused[] = {{"Bytes", &tooLong}, {"Ints", &ints}, {"Real", &real}};
    for (const auto& [name, stream] : refused)
    {
        LogCapture log;
        Invoke(board, name, *stream);
        EXPECT_TRUE(log.Contains(kMismatch)) << name;
        // An empty log proves that the method did not run.
        EXPECT_EQ(TakeCallLog(), "") << name;
    }
    // Too few bits for an int: refused as well.
    RakNet::BitStream shortInt;
    // Half of the 32 bits an int needs.
    shortInt.WriteBits(7, 16);
    LogCapture log;
    Invoke(board, "Shared", shortInt);
    EXPECT_TRUE(log.Contains(kMismatch));
    EXPECT_EQ(TakeCallLog(), "");
}

TEST_F(PackMonoRPCTest, StringsArriveThroughTheKitCodec)
{
    Zorva::GameObject& board = NewGameObject("Board");
    AddBehaviour(board, "RpcReceiver");
    TakeCallLog();
    RakNet::StringCompressor& codec = *RakNet::StringCompressor::Instance();

    RakNet::BitStream text;
    codec.EncodeString("hello", kMaximumRPCStringLength, &text);
    // The int behind the string arrives intact only if decoding stops at the string's exact last
    // bit.
    WriteInt(text, 7);
    Invoke(board, "Say", text);
    EXPECT_EQ(TakeCallLog(), "Say [hello] 7");

    // Bytes that are no valid text give the empty string; the next parameter still follows.
    RakNet::BitStream invalid;
    // Written by hand in the codec's layout, a 16-bit count and then the bytes; 0xFF and 0xFE
    // never occur in UTF-8.
    invalid.Write(static_cast<UInt16>(2));
    const unsigned char bad[] = {0xFF, 0xFE};
    invalid.Write(bad, 2);
    WriteInt(invalid, 9);
    Invoke(board, "Say", invalid);
    EXPECT_EQ(TakeCallLog(), "Say [] 9");

    // A count past the bytes present cannot be decoded: the method gets null, and no mismatch is reported.
    RakNet::BitStream cut;
    // Claims 1000 bytes while 3 follow.
    cut.Write(static_cast<UInt16>(1000));
    cut.Write("abc", 3);
    LogCapture log;
    Invoke(board, "Note", cut);
    EXPECT_EQ(TakeCallLog(), "Note null");
    EXPECT_FALSE(log.Contains(kMismatch));
}

TEST_F(PackMonoRPCTest, TheFirstScriptWithTheMethodRunsUnlessItFails)
{
    Zorva::GameObject& board = NewGameObject("Board");
    // The order in which the scripts are added is the order in which they are searched.
    AddBehaviour(board, "RpcReceiver");
    AddBehaviour(board, "RpcSecondReceiver");
    TakeCallLog();
    struct Case
    {
        const char* name;
        // Calls in the order they ran, joined by commas.
        const char* log;
        const char* error;
    };
    // In the Fails row the second script also receives 7, so the arguments must be read again from
    // the start after the first one failed. A method without the attribute is reported and nothing
    // runs.
    const Case cases[] = {
        {"Shared", "first 7", nullptr},
        {"Fails", "first fails 7,second 7", "refused"},
        {"Plain", "",
         "RPC call failed because the function 'Plain' in 'RpcReceiver' does not have the RPC attribute."},
        {"Greet", "", "RPC call failed because the function 'Greet' does not exist in any script attached to'Board'"},
    };
    for (const Case& c : cases)
    {
        // A new stream for each case, since reading moves its position.
        RakNet::BitStream arguments;
        WriteInt(arguments, 7);
        LogRecorder log;
        Invoke(board, c.name, arguments);
        EXPECT_EQ(TakeCallLog(), c.log) << c.name;
        if (c.error)
            EXPECT_NE(log.Find(c.error), nullptr) << c.name;
        else
            EXPECT_TRUE(log.entries.empty()) << c.name;
    }
}

TEST_F(PackMonoRPCTest, AnEnumeratorRunsAsACoroutine)
{
    Zorva::GameObject& board = NewGameObject("Board");
    AddBehaviour(board, "RpcReceiver");
    // Lets a frame pass first, so anything the script logs at its start is dropped with the next
    // line.
    Frame();
    TakeCallLog();
    RakNet::BitStream arguments;
    WriteInt(arguments, 4);
    Invoke(board, "Later", arguments);
    // The body runs up to its first yield within the call itself; the rest waits for the next
    // frame.
    EXPECT_EQ(TakeCallLog(), "Later 4");
    Frame();
    EXPECT_EQ(TakeCallLog(), "Later resumed");
}
