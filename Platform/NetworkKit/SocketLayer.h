#pragma once
// Host-name lookup for the kit (IPv4 only).
#include <string>

namespace RakNet
{

class SocketLayer
{
public:
    // The dotted IPv4 text of a host name (or of a dotted text itself); false
    // when the name gives no IPv4 address.
    static bool DomainNameToIP(const char* hostName, std::string& ip);
};

} // namespace RakNet
