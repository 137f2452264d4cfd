#pragma once
// Whether the internet can be reached, judged from the network interfaces:
// reachable when some interface other than loopback is up, running and has an
// IPv4 or IPv6 address. The route counts as the carrier's data network only
// when every such interface is a mobile-broadband one ("wwan" names), as a
// phone prefers a local network whenever it has one. No interface on Linux
// dials on demand, so a connection is never "required".
#include <string>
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
