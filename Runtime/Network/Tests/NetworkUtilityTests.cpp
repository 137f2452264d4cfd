// The echo request's checksum, pings to 127.0.0.1 and to a silent local port,
// the ping record's references on every way out, and the address list over
// made-up interface lists.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Network/NetworkUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Adds big-endian 16-bit words and folds the carries back in. Data that includes its own correct
// checksum adds up to 0xFFFF. An odd last byte is left out, so callers pass an even length.
UInt32 OnesComplementSum(const UInt8* bytes, size_t length)
{
    UInt32 sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += (bytes[i] << 8) | bytes[i + 1];
    // A loop, because folding can carry again: 0x1FFFF becomes 0x10000 and then 1.
    while (sum >> 16)
        sum = (sum >> 16) + (sum & 0xFFFF);
    return sum;
}

// Swaps the opener for the length of a scope and puts the previous one back, even when a failed
// ASSERT leaves the test early.
class ScopedOpener
{
public:
    explicit ScopedOpener(PingSocketOpener* opener) : m_Previous(SetPingSocketOpener(opener)) {}
    ~ScopedOpener() { SetPingSocketOpener(m_Previous); }

private:
    PingSocketOpener* m_Previous;
};

// A bound UDP socket on 127.0.0.1 that never answers; pings are sent to it.
UInt16 s_SilentPort = 0;
int OpenUDPToSilentPort(sockaddr_in& address)
{
    // Redirects the request to the silent socket. The port is known only at run time, so it
    // travels through the global.
    address.sin_port = htons(s_SilentPort);
    return socket(AF_INET, SOCK_DGRAM, 0);
}

// The fallback when datagram ICMP sockets are refused; raw sockets need elevated rights.
int OpenRawICMP(sockaddr_in&)
{
    return socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
}

int FailToOpen(sockaddr_in&)
{
    // Fails the way socket() does, with -1 and errno set.
    errno = EACCES;
    return -1;
}

// Values copied out of the ping while the test still holds its reference.
struct PingOutcome
{
    SInt32 time;
    bool done;
    SInt32 referencesLeft;
    double seconds;
};

// Runs the routine on the calling thread, so the elapsed time covers the whole ping. The count
// goes from 2 after Retain to 1 after the routine and to 0 with the final Release. Without the
// extra reference the ping could be gone before its results are read.
PingOutcome RunPing(const std::string& address)
{
    PingTime* ping = new PingTime(address);
    ping->Retain(); // the test's own reference; the routine releases the other
    const auto start = std::chrono::steady_clock::now();
    PingRoutine(ping);
    PingOutcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.time = ping->GetTime();
    outcome.done = ping->GetIsDone();
    outcome.referencesLeft = ping->GetReferenceCount();
    ping->Release();
    return outcome;
}
} // namespace

TEST(NetworkUtility, EchoRequestAndChecksum)
{
    UInt8 packet[64];
    BuildEchoRequest(packet);
    // An ICMP echo request has type 8 and code 0, followed by the checksum and then the zero
    // identifier and sequence number.
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    EXPECT_EQ(packet[2], 0x4E);
    EXPECT_EQ(packet[3], 0xAE);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(packet[i], 0) << i;
    for (int i = 8; i < 63; ++i)
        EXPECT_EQ(packet[i], 'X') << i;
    EXPECT_EQ(packet[63], 0);
    // Worked through: 0x0800 + 0x4EAE + 27 times 0x5858 + 0x5800 is 0x9FFF6, and folding the 9
    // gives 0xFFFF.
    EXPECT_EQ(OnesComplementSum(packet, 64), 0xFFFFu);

    // The worked example of RFC 1071, and an odd length whose last byte counts alone.
    const struct
    {
        std::vector<UInt8> bytes;
        UInt8 first, second; // the checksum as stored
    } cases[] = {
        {{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x22, 0x0D},
        {{0xFF, 0xFF, 0x01}, 0xFE, 0xFF},
        {{}, 0xFF, 0xFF},
    };
    for (const auto& c : cases)
    {
        // For FF FF 01 the odd byte is padded to 0x0100; 0xFFFF + 0x0100 folds to 0x0100, whose
        // complement is stored as FE FF. No bytes sum to 0, which gives FF FF.
        const UInt16 checksum = InternetChecksum(c.bytes.data(), c.bytes.size());
        UInt8 stored[2];
        // Compares the bytes as they lie in memory, so the expected values hold on machines of
        // either byte order.
        std::memcpy(stored, &checksum, 2);
        EXPECT_EQ(stored[0], c.first) << c.bytes.size();
        EXPECT_EQ(stored[1], c.second) << c.bytes.size();
    }
}

TEST(NetworkUtility, PingOfLoopback)
{
    // Tries whether this user may open an ICMP datagram socket. If so the opener stays null;
    // otherwise root gets the raw socket and other users skip the test.
    const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    PingSocketOpener* opener = nullptr;
    if (probe >= 0)
        close(probe);
    else if (geteuid() == 0)
        opener = &OpenRawICMP;
    else
        GTEST_SKIP() << "ICMP datagram sockets are not allowed for this group (net.ipv4.ping_group_range) "
                        "and raw sockets need root";
    ScopedOpener scoped(opener);
    const PingOutcome outcome = RunPing("127.0.0.1");
    EXPECT_TRUE(outcome.done);
    // Zero is a valid time for so short a trip; -1 is what the failing pings report.
    EXPECT_GE(outcome.time, 0);
    EXPECT_LT(outcome.seconds, 1.0);
    EXPECT_EQ(outcome.referencesLeft, 1);
}

TEST(NetworkUtility, PingWaysOut)
{
    // Stays open and unread through all cases, which keeps the port occupied and unanswered.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in bound = {};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
    socklen_t length = sizeof(bound);
    // The socket was bound to port 0, so the port the system chose has to be read back.
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    s_SilentPort = ntohs(bound.sin_port);

    const struct
    {
        const char* name;
        const char* address;
        PingSocketOpener* opener;
        SInt32 time;
        // Tells a timeout from an early refusal: both leave the time at -1, but only the timeout
        // counts as done.
        bool done;
        // The timeout must really wait about a second, while the refusals must return without
        // waiting.
        double minSeconds, maxSeconds;
        bool logsMissingIP;
    } cases[] = {
        {"silent port times out", "127.0.0.1", &OpenUDPToSilentPort, -1, true, 0.9, 2.0, false},
        {"empty address", "", &OpenUDPToSilentPort, -1, false, 0.0, 0.5, true},
        {"socket refused", "127.0.0.1", &FailToOpen, -1, false, 0.0, 0.5, false},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case, so a message logged by one cannot satisfy the next.
        LogCapture log;
        ScopedOpener scoped(c.opener);
        const PingOutcome outcome = RunPing(c.address);
        EXPECT_EQ(outcome.time, c.time) << c.name;
        EXPECT_EQ(outcome.done, c.done) << c.name;
        EXPECT_GE(outcome.seconds, c.minSeconds) << c.name;
        EXPECT_LE(outcome.seconds, c.maxSeconds) << c.name;
        // Whichever way the routine leaves, it must release exactly one reference.
        EXPECT_EQ(outcome.referencesLeft, 1) << c.name;
        EXPECT_EQ(log.Contains("No IP present in PingTime structure."), c.logsMissingIP) << c.name;
    }
    close(silent);
}

namespace
{
// A made-up interface list served through the replaceable source.
struct FakeInterface
{
    const char* name;
    int family; // AF_INET, AF_INET6 or 0 for no address
    const char* address;
    bool up;
};

std::vector<FakeInterface> s_Interfaces;
bool s_FailList = false;
// Deques, because the list links and address pointers refer to elements, and a deque's
// emplace_back does not move the earlier ones.
std::deque<ifaddrs> s_Entries;
std::deque<sockaddr_storage> s_Addresses;
int s_Freed = 0;

// Follows getifaddrs: 0 with a linked list, or -1 without touching the output. Each successful
// call rebuilds the storage, which invalidates the list before it.
int GetFakeList(ifaddrs** list)
{
    if (s_FailList)
        return -1;
    s_Entries.clear();
    s_Addresses.clear();
    ifaddrs* previous = nullptr;
    for (const FakeInterface& fake : s_Interfaces)
    {
        ifaddrs& entry = s_Entries.emplace_back();
        // Zeroing also leaves ifa_next null, which ends the list at the last entry.
        std::memset(&entry, 0, sizeof(entry));
        entry.ifa_name = const_cast<char*>(fake.name);
        entry.ifa_flags = fake.up ? IFF_UP : 0;
        // Family 0 keeps ifa_addr null, the case a caller must check before it reads the family.
        if (fake.family != 0)
        {
            // Large enough for either address family.
            sockaddr_storage& storage = s_Addresses.emplace_back();
            std::memset(&storage, 0, sizeof(storage));
            storage.ss_family = static_cast<sa_family_t>(fake.family);
            if (fake.family == AF_INET)
                inet_pton(AF_INET, fake.address, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr);
            else
                inet_pton(AF_INET6, fake.address, &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr);
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
        }
        if (previous)
            previous->ifa_next = &entry;
        previous = &entry;
    }
    *list = s_Entries.empty() ? nullptr : &s_Entries.front();
    return 0;
}

void FreeFakeList(ifaddrs*)
{
    // Nothing to free, since the deques own the entries; the count shows whether the list was
    // handed back.
    ++s_Freed;
}

const InterfaceListSource kFakeSource = {&GetFakeList, &FreeFakeList};
} // namespace

TEST(NetworkUtility, AddressList)
{
    // One address more than the ten that may be returned.
    std::vector<FakeInterface> eleven;
    static const char* const kEleven[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6",
                                          "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.10", "10.0.0.11"};
    for (const char* address : kEleven)
        eleven.push_back({"eth", AF_INET, address, true});
    std::vector<std::string> firstTen(kEleven, kEleven + 10);

    const struct
    {
        const char* name;
        std::vector<FakeInterface> interfaces;
        bool fail;
        std::vector<std::string> expected;
    } cases[] = {
        {"loopback only", {{"lo", AF_INET, "127.0.0.1", true}}, false, {}},
        {"down, IPv6 and address-less skipped",
         {{"lo", AF_INET, "127.0.0.1", true},
          {"eth0", AF_INET, "192.168.1.20", false},
          {"eth0", AF_INET6, "fe80::1", true},
          {"tun0", 0, "", true},
          {"wlan0", AF_INET, "255.255.255.255", true}},
         false,
         {"255.255.255.255"}},
        {"eleven give ten", eleven, false, firstTen},
        {"list refused", {{"eth0", AF_INET, "10.1.1.1", true}}, true, {}},
    };
    const InterfaceListSource* previous = SetInterfaceListSource(&kFakeSource);
    for (const auto& c : cases)
    {
        s_Interfaces = c.interfaces;
        s_FailList = c.fail;
        s_Freed = 0;
        char buffer[kIPAddressBufferSize];
        // A non-zero fill exposes bytes the function fails to write, in used and unused slots
        // alike.
        std::memset(buffer, 0x55, sizeof(buffer));
        const int count = GetIPAddresses(buffer);
        // An ASSERT, because the count decides below which expected entries are indexed.
        ASSERT_EQ(count, static_cast<int>(c.expected.size())) << c.name;
        // A list that was obtained is freed once; a refused one must not be freed.
        EXPECT_EQ(s_Freed, c.fail ? 0 : 1) << c.name;
        for (int slot = 0; slot < kIPAddressSlotCount; ++slot)
        {
            const char* text = buffer + slot * kIPAddressSlotSize;
            const std::string expected = slot < count ? c.expected[slot] : std::string();
            // The length is bounded by the slot, so text without a terminator cannot run into the
            // next one.
            EXPECT_EQ(std::string(text, strnlen(text, kIPAddressSlotSize)), expected) << c.name << " " << slot;
            for (size_t i = expected.size(); i < kIPAddressSlotSize; ++i)
                EXPECT_EQ(text[i], 0) << c.name << " " << slot << " " << i;
        }
    }
    SetInterfaceListSource(previous);
}
