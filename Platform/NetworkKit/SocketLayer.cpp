/*
 * Turns a host name into dotted IPv4 text, trying it first as a numeric address and asking the
 * system resolver, which can block the calling thread, only when that fails. The caller's string
 * is written only on success.
 */
#include "Platform/NetworkKit/SocketLayer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace RakNet
{

bool SocketLayer::DomainNameToIP(const char* hostName, std::string& ip)
{
    if (hostName == nullptr || hostName[0] == '\0')
        return false;
    in_addr numeric;
    if (inet_pton(AF_INET, hostName, &numeric) == 1)
    {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &numeric, text, sizeof(text));
        ip = text;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing an address once per protocol.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    char text[INET_ADDRSTRLEN];
    const sockaddr_in* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr;
    freeaddrinfo(found);
    if (ok)
        ip = text;
    return ok;
}

} // namespace RakNet
