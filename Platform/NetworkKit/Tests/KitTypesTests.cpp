// Addresses, GUIDs, the kit-raised numbers, name lookup and the replaceable
// wall clock.
#include <gtest/gtest.h>

#include <string>

#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/RakNetTypes.h"
#include "Platform/NetworkKit/SocketLayer.h"

using namespace RakNet;

TEST(KitTypes, AddressTextAndEquality)
{
    const SystemAddress a = SystemAddress::FromHostOrder(0x0A000102, 10746);
    EXPECT_EQ(a.ToString(), "10.0.1.2:10746");
    EXPECT_EQ(a.ToString(false), "10.0.1.2");
    SystemAddress b = a;
    b.systemIndex = 9;
    EXPECT_EQ(a, b);
    b.port = 10747;
    EXPECT_NE(a, b);
    EXPECT_EQ(kUnassignedSystemAddress.ToString(), "255.255.255.255:65535");

    const struct
    {
        const char* text;
        bool ok;
        const char* dotted;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"localhost", true, "127.0.0.1"},
        {"192.168.0.200", true, "192.168.0.200"},
        {"", false, "1.2.3.4"},
        {"300.1.1.1.", false, "1.2.3.4"},
    };
    for (const auto& c : cases)
    {
        SystemAddress address = SystemAddress::FromHostOrder(0x01020304, 5);
        EXPECT_EQ(address.SetBinaryAddress(c.text), c.ok) << c.text;
        EXPECT_EQ(address.ToString(false), c.dotted) << c.text;
        EXPECT_EQ(address.port, 5) << c.text;
        std::string ip = "unchanged";
        EXPECT_EQ(SocketLayer::DomainNameToIP(c.text, ip), c.ok) << c.text;
        EXPECT_EQ(ip, c.ok ? c.dotted : "unchanged") << c.text;
    }

    RakNetGUID guid;
    guid.g = 18446744073709551615ull;
    EXPECT_EQ(guid.ToString(), "18446744073709551615");
}

TEST(KitTypes, KitRaisedNumbers)
{
    std::string raised;
    for (int n = 0; n < 256; ++n)
        if (IsKitRaisedMessage(static_cast<unsigned char>(n)))
            raised += std::to_string(n) + " ";
    EXPECT_EQ(raised, "14 15 16 17 18 19 20 21 22 23 26 28 69 70 71 72 73 74 108 ");
}

namespace
{
int32_t FixedSeconds()
{
    return 1234567;
}
} // namespace

TEST(KitTypes, WallClockCanBeReplaced)
{
    const int32_t before = GetWallClockSeconds();
    EXPECT_GT(before, 1600000000);
    EXPECT_EQ(SetWallClockSource(&FixedSeconds), nullptr);
    EXPECT_EQ(GetWallClockSeconds(), 1234567);
    EXPECT_EQ(SetWallClockSource(nullptr), &FixedSeconds);
    EXPECT_GE(GetWallClockSeconds(), before);
}
