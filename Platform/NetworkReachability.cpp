/*
 * Turns the machine's network interfaces into reachability flags, the flags into a status for one
 * host, and polls that status so that a change goes out as a notification. Reading the interfaces
 * and judging them are kept apart, so the judging part needs no system call. A running monitor
 * remembers the last status it saw and its timer compares against that, which is why a first
 * status is taken before the timer starts.
 */
#include "Platform/NetworkReachability.h"

#include <cstdlib>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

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
        // IFF_UP only says that the interface is switched on; IFF_RUNNING is asked for too, so
        // that a port without a link does not count.
        if ((state.flags & IFF_LOOPBACK) || !(state.flags & IFF_UP) || !(state.flags & IFF_RUNNING))
            continue;
        if (state.addressFamily != AF_INET && state.addressFamily != AF_INET6)
            continue;
        if (IsCarrierInterface(state.name))
            carrier = true;
        else
            local = true;
    }
    // One local interface outweighs any number of carrier ones: wwan0 beside eth0 gives 1, wwan0
    // alone gives 1 | 4 = 5.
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
    // The names were copied into strings above, so nothing points into the list any more.
    freeifaddrs(list);
    flags = NetworkReachabilityFlagsFromInterfaces(interfaces);
    return true;
}

const char* const kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

namespace
{
bool IsLoopbackHost(const std::string& host)
{
    return host == "localhost" || host == "::1" || host == "[::1]" || host.compare(0, 4, "127.") == 0;
}
} // namespace

std::unique_ptr<ReachabilityMonitor> ReachabilityMonitor::ForHost(const std::string& host)
{
    // Without the cast, the bytes of a UTF-8 name above 127 would be negative where char is signed
    // and be refused as control characters.
    for (char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == 127)
            return nullptr;
    return std::unique_ptr<ReachabilityMonitor>(new ReachabilityMonitor(host));
}

ReachabilityMonitor::~ReachabilityMonitor()
{
    StopNotifier();
}

ReachabilityMonitor::Status ReachabilityMonitor::StatusFor(const std::string& host, bool flagsRead,
                                                           unsigned int flags, const char* override)
{
    // An unset, empty or unknown text falls through to the host and the flags.
    if (override != nullptr && *override != '\0')
    {
        const std::string text = override;
        if (text == "none")
            return kNotReachable;
        if (text == "cell")
            return kReachableViaCell;
        if (text == "wifi")
            return kReachableViaWiFi;
    }
    if (IsLoopbackHost(host))
        return kReachableViaWiFi;
    if (!flagsRead || !(flags & kNetworkReachable) || (flags & kNetworkConnectionRequired))
        return kNotReachable;
    return (flags & kNetworkIsCarrierData) ? kReachableViaCell : kReachableViaWiFi;
}

ReachabilityMonitor::Status ReachabilityMonitor::GetCurrentStatus() const
{
    unsigned int flags = 0;
    const bool read = GetNetworkReachabilityFlags(flags);
    return StatusFor(m_Host, read, flags, getenv("ZORVA_REACHABILITY"));
}

void ReachabilityMonitor::StartNotifier()
{
    if (m_Timer != 0)
        return;
    // Taken before the timer starts, so that the first check posts a change since this call and
    // not the state itself.
    m_LastStatus = GetCurrentStatus();
    m_Timer = ScheduleRepeatingTimer(this, 1.0, [this]() { Check(); });
}

void ReachabilityMonitor::StopNotifier()
{
    if (m_Timer != 0)
        InvalidateTimer(m_Timer);
    m_Timer = 0;
}

void ReachabilityMonitor::Check()
{
    const Status status = GetCurrentStatus();
    if (status == m_LastStatus)
        return;
    m_LastStatus = status;
    PlatformNotification notification;
    notification.name = kReachabilityChangedNotification;
    notification.object = this;
    PostNotification(notification);
}
