/*
 * Checks how a list of interface states becomes reachability flags, then reads the real interfaces
 * once.
 */
#include <gtest/gtest.h>

#include "Platform/NetworkReachability.h"

#include <net/if.h>
#include <sys/socket.h>

namespace
{
const unsigned int kUpRunning = IFF_UP | IFF_RUNNING;
}

TEST(NetworkReachability, FlagsFromInterfaces)
{
    struct Case
    {
        const char* what;
        std::vector<NetworkInterfaceState> interfaces;
        unsigned int expected;
    };
    // An interface counts when it is up, running, not loopback and has an IPv4 or IPv6 address;
    // AF_PACKET alone is only a link. The carrier flag appears when mobile broadband is the sole
    // way out, so adding wlan0 to wwan0 removes it.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"loopback only", {{"lo", kUpRunning | IFF_LOOPBACK, AF_INET}}, 0},
        {"ethernet",
         {{"lo", kUpRunning | IFF_LOOPBACK, AF_INET}, {"eth0", kUpRunning, AF_INET}},
         kNetworkReachable},
        {"IPv6 only", {{"wlan0", kUpRunning, AF_INET6}}, kNetworkReachable},
        {"up but not running", {{"eth0", IFF_UP, AF_INET}}, 0},
        {"running but down", {{"eth0", IFF_RUNNING, AF_INET}}, 0},
        {"link without an address", {{"eth0", kUpRunning, AF_PACKET}}, 0},
        {"mobile broadband only",
         {{"wwan0", kUpRunning, AF_INET}},
         kNetworkReachable | kNetworkIsCarrierData},
        {"local network preferred",
         {{"wwan0", kUpRunning, AF_INET}, {"wlan0", kUpRunning, AF_INET}},
         kNetworkReachable},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, NetworkReachabilityFlagsFromInterfaces(c.interfaces)) << c.what;
}

TEST(NetworkReachability, ReadsTheSystemInterfaces)
{
    unsigned int flags = 99;
    ASSERT_TRUE(GetNetworkReachabilityFlags(flags));
    // What is connected depends on the machine, so this only requires that no bit besides the two
    // known flags is set.
    EXPECT_EQ(0u, flags & ~unsigned(kNetworkReachable | kNetworkIsCarrierData));
}
