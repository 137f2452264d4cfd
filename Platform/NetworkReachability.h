#pragma once
// Whether the internet can be reached, judged from the network interfaces:
// reachable when some interface other than loopback is up, running and has an
// IPv4 or IPv6 address. The route counts as the carrier's data network only
// when every such interface is a mobile-broadband one ("wwan" names), as a
// phone prefers a local network whenever it has one. No interface on Linux
// dials on demand, so a connection is never "required".
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum NetworkReachabilityFlags
{
    kNetworkReachable = 1,
    kNetworkConnectionRequired = 2,
    kNetworkIsCarrierData = 4,
};

struct NetworkInterfaceState
{
    std::string name;
    unsigned int flags; // the interface flags (IFF_UP, IFF_RUNNING, IFF_LOOPBACK ...)
    int addressFamily;  // of the interface's address; AF_UNSPEC when it has none
};

// Pure: the reachability flags that a list of interfaces gives.
unsigned int NetworkReachabilityFlagsFromInterfaces(const std::vector<NetworkInterfaceState>& interfaces);

// False when the interfaces cannot be read.
bool GetNetworkReachabilityFlags(unsigned int& flags);

// Watches whether a host can be reached and how: 0 not reachable, 1 through
// the carrier's data network, 2 through Wi-Fi (any other local network).
// A loopback host ("localhost", "127.x.x.x", "::1") counts as Wi-Fi. The
// environment variable ZORVA_REACHABILITY (none, cell or wifi), read at every
// query, overrides what the interfaces say. While the notifier runs, the
// status is checked every second on the main run loop and a change posts
// kReachabilityChangedNotification with the monitor as object. Main thread.
class ReachabilityMonitor
{
public:
    enum Status
    {
        kNotReachable = 0,
        kReachableViaCell = 1,
        kReachableViaWiFi = 2,
    };

    // Null for a host name with spaces or control characters. An empty name
    // watches the internet in general.
    static std::unique_ptr<ReachabilityMonitor> ForHost(const std::string& host);
    ~ReachabilityMonitor();
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    const std::string& GetHost() const { return m_Host; }
    Status GetCurrentStatus() const;
    void StartNotifier();
    void StopNotifier();

    // Pure: the status for a host from the interfaces' flags and the override text (may be null).
    static Status StatusFor(const std::string& host, bool flagsRead, unsigned int flags, const char* override);

private:
    explicit ReachabilityMonitor(std::string host) : m_Host(std::move(host)) {}
    void Check();

    std::string m_Host;
    int m_Timer = 0;
    Status m_LastStatus = kNotReachable;
};

extern const char* const kReachabilityChangedNotification;
