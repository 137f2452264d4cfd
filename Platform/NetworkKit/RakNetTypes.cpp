/*
 * Converts addresses between network order, host order and text, and tells which message numbers
 * are the kit's own.
 */
#include "Platform/NetworkKit/RakNetTypes.h"

#include <arpa/inet.h>
#include <cstdio>

#include "Platform/NetworkKit/SocketLayer.h"

namespace RakNet
{

const SystemAddress kUnassignedSystemAddress;
const RakNetGUID kUnassignedRakNetGUID;

SystemAddress SystemAddress::FromHostOrder(uint32_t hostOrderAddress, uint16_t port)
{
    SystemAddress address;
    address.binaryAddress = htonl(hostOrderAddress);
    address.port = port;
    return address;
}

uint32_t SystemAddress::GetHostOrderAddress() const
{
    return ntohl(binaryAddress);
}

std::string SystemAddress::ToString(bool writePort) const
{
    // Host order puts the first number in the top byte on any machine: 0x7F000001 prints as
    // 127.0.0.1.
    const uint32_t a = GetHostOrderAddress();
    char text[32];
    if (writePort)
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF,
                      static_cast<unsigned>(port));
    else
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

bool SystemAddress::SetBinaryAddress(const char* text)
{
    std::string ip;
    if (!SocketLayer::DomainNameToIP(text, ip))
        return false;
    in_addr parsed;
    if (inet_pton(AF_INET, ip.c_str(), &parsed) != 1)
        return false;
    // Assigned only after both lookup and parse succeed; the port is not touched.
    binaryAddress = parsed.s_addr;
    return true;
}

std::string RakNetGUID::ToString() const
{
    return std::to_string(g);
}

bool IsKitRaisedMessage(unsigned char number)
{
    // 70 and 72 are covered though no enumerator names them. 27 is left out, so a peer may send
    // timestamped messages.
    return (number >= 14 && number <= 23) || number == 26 || number == 28 || (number >= 69 && number <= 74) ||
           number == 108;
}

} // namespace RakNet
