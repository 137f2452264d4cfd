#include "Platform/NetworkReachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace
{
bool IsCarrierInterface(const std::string& name)
{
    return name.compare(0, 4, "wwan") == 0;
}
} // namespace

unsigned int NetworkReachabilityFlagsFromInterfaces(const std::vector<NetworkInterfaceState>& interfaces)
{
    bool local = false;
    bool carrier = false;
    for (const NetworkInterfaceState& state : interfaces)
    {
        if ((state.flags & IFF_LOOPBACK) || !(state.flags & IFF_UP) || !(state.flags & IFF_RUNNING))
            continue;
        if (state.addressFamily != AF_INET && state.addressFamily != AF_INET6)
            continue;
        if (IsCarrierInterface(state.name))
            carrier = true;
        else
            local = true;
    }
    if (local)
        return kNetworkReachable;
    if (carrier)
        return kNetworkReachable | kNetworkIsCarrierData;
    return 0;
}

bool GetNetworkReachabilityFlags(unsigned int& flags)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    std::vector<NetworkInterfaceState> interfaces;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        int family = entry->ifa_addr ? entry->ifa_addr->sa_family : AF_UNSPEC;
        interfaces.push_back({entry->ifa_name ? entry->ifa_name : "", entry->ifa_flags, family});
    }
    freeifaddrs(list);
    flags = NetworkReachabilityFlagsFromInterfaces(interfaces);
    return true;
}
