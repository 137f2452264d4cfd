#pragma once
// Small network services: the ping record and the ping thread's routine (one
// ICMP echo with a one-second receive time-out), the device's own IPv4
// addresses, the Internet checksum, and script messages to every active game
// object.
//
// The ping socket and the interface list come through replaceable sources so
// that tests can use a silent local UDP socket and made-up interfaces.
#include <string>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BaseTypes.h"

struct ifaddrs;
struct sockaddr_in;
class MessageIdentifier;

// Shared between the main thread and the ping thread; every field is guarded
// by the record's mutex. Made with one reference; freed at the last Release.
class PingTime
{
public:
    explicit PingTime(const std::string& address) : m_Address(address) {}
    PingTime(const PingTime&) = delete;
    PingTime& operator=(const PingTime&) = delete;

    void SetTime(SInt32 milliseconds);
    SInt32 GetTime();
    void SetIsDone(bool done);
    bool GetIsDone();
    std::string GetIP();
    void Retain();
    SInt32 GetReferenceCount();
    // Drops one reference; at the last the record deletes itself.
    void Release();

private:
    ~PingTime() = default;

    SInt32 m_Time = -1;
    bool m_IsDone = false;
    std::string m_Address;
    SInt32 m_ReferenceCount = 1;
    Mutex m_Mutex;
};

// The ping thread's entry (userData: a PingTime whose reference it owns and
// releases on every way out). Answers null.
void* PingRoutine(void* userData);

// Opens the socket a ping sends its echo on; the address (IPv4, port 0) may be
// adjusted. Answers the descriptor, or -1 with errno set.
typedef int PingSocketOpener(sockaddr_in& address);
// Null restores the ICMP datagram socket. Answers the opener before.
PingSocketOpener* SetPingSocketOpener(PingSocketOpener* opener);

// The 64-byte echo request with its checksum in bytes 2-3.
void BuildEchoRequest(UInt8 (&packet)[64]);
// The Internet checksum (RFC 1071) of the bytes, as stored in a packet.
UInt16 InternetChecksum(const void* bytes, size_t length);

enum
{
    kIPAddressSlotSize = 16,
    kIPAddressSlotCount = 10,
    kIPAddressBufferSize = kIPAddressSlotSize * kIPAddressSlotCount
};

// Fills up to ten 16-byte slots with the dotted IPv4 addresses of the
// interfaces that are up, loopback 127.0.0.1 left out; zero beyond the count.
int GetIPAddresses(char (&buffer)[kIPAddressBufferSize]);

struct InterfaceListSource
{
    int (*get)(ifaddrs** list);
    void (*free)(ifaddrs* list);
};
// Null restores getifaddrs/freeifaddrs. Answers the source before.
const InterfaceListSource* SetInterfaceListSource(const InterfaceListSource* source);

// One message of the script-message table to every active game object.
void SendMessageToAllWithInt(const MessageIdentifier& message, SInt32 value);
void SendMessageToAll(const MessageIdentifier& message);
