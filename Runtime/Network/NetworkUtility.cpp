/*
 * Measures a ping on a thread of its own, lists the device's IPv4 addresses and sends script
 * messages to active game objects. PingRoutine opens a socket through the current opener, connects
 * it, lets Echo send one packet and time the answer, and stores the outcome in a PingTime that
 * other threads may poll. The record is reference counted and locks its mutex on each access. The
 * socket opener and the interface source sit in atomics, so they can be replaced while another
 * thread loads them.
 */
#include "Runtime/Network/NetworkUtility.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Platform/NetworkKit/GetTime.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/LogAssert.h"

void PingTime::SetTime(SInt32 milliseconds)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Time = milliseconds;
}

SInt32 PingTime::GetTime()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Time;
}

void PingTime::SetIsDone(bool done)
{
    Mutex::AutoLock lock(m_Mutex);
    m_IsDone = done;
}

bool PingTime::GetIsDone()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_IsDone;
}

std::string PingTime::GetIP()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Address;
}

// The caller must already hold a reference; otherwise the record may be deleted before the count
// goes up.
void PingTime::Retain()
{
    Mutex::AutoLock lock(m_Mutex);
    ++m_ReferenceCount;
}

SInt32 PingTime::GetReferenceCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_ReferenceCount;
}

void PingTime::Release()
{
    // The mutex is a member of the record, so it has to be unlocked before the delete. The
    // decision is kept in a local because the count may not be read once the lock is gone.
    m_Mutex.Lock();
    const bool last = --m_ReferenceCount == 0;
    m_Mutex.Unlock();
    if (last)
        delete this;
}

namespace
{
int OpenICMPDatagramSocket(sockaddr_in&)
{
    return socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
}

std::atomic<PingSocketOpener*> s_PingSocketOpener{&OpenICMPDatagramSocket};

const InterfaceListSource s_SystemInterfaces = {&getifaddrs, &freeifaddrs};
std::atomic<const InterfaceListSource*> s_InterfaceListSource{&s_SystemInterfaces};

// Sends the echo and waits for any answer; -1 when the ping ends without a
// result, else the round trip in ms (-1 too after a failed receive, which
// still counts as a result).
bool Echo(int socketHandle, SInt32& time)
{
    // One second and no microseconds: this bounds how long recv below can hold the ping thread.
    timeval timeout = {1, 0};
    if (setsockopt(socketHandle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0)
    {
        perror("Ping: Error setting socket options");
        return false;
    }
    UInt8 packet[64];
    BuildEchoRequest(packet);
    // The clock starts after the packet is built, so only the send and the wait are measured.
    const UInt64 start = RakNet::GetTime();
    if (send(socketHandle, packet, sizeof(packet), 0) < static_cast<ssize_t>(sizeof(packet)))
    {
        perror("Ping: Error sending ICMP packet");
        return false;
    }
    UInt8 answer[64];
    const ssize_t received = recv(socketHandle, answer, sizeof(answer), 0);
    if (received < 0)
    {
        perror("Ping: Error receiving ICMP packet response. Possibly a timeout.");
        time = -1;
        return true;
    }
    if (received == 0)
    {
        ConsolePrintf("Ping: Nothing to receive\n");
        return false;
    }
    time = static_cast<SInt32>(RakNet::GetTime() - start);
    return true;
}
} // namespace

PingSocketOpener* SetPingSocketOpener(PingSocketOpener* opener)
{
    return s_PingSocketOpener.exchange(opener ? opener : &OpenICMPDatagramSocket);
}

void* PingRoutine(void* userData)
{
    PingTime* ping = static_cast<PingTime*>(userData);
    // A record used before loses its old result here, so a poller doesn't take it for the new one.
    ping->SetTime(-1);
    ping->SetIsDone(false);
    const std::string address = ping->GetIP();
    if (address.empty())
    {
        ErrorString("No IP present in PingTime structure.");
        ping->Release();
        return nullptr;
    }

    sockaddr_in target;
    std::memset(&target, 0, sizeof(target));
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = inet_addr(address.c_str());

    // The opener may change the target, so it has to run before connect uses the address.
    const int socketHandle = s_PingSocketOpener.load()(target);
    if (socketHandle < 0)
    {
        perror("Ping: Error creating socket");
        ping->Release();
        return nullptr;
    }
    SInt32 time = -1;
    bool haveResult = false;
    // Connecting fixes the peer, which lets Echo use plain send and recv. A failed connect still
    // goes on to the close below.
    if (connect(socketHandle, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) != 0)
        perror("Ping: Error during connect");
    else
        haveResult = Echo(socketHandle, time);
    if (close(socketHandle) != 0)
        perror("Ping: Error closing socket");
    if (haveResult)
    {
        // The time is stored before the done flag, each under its own lock, so a thread that sees
        // done also finds the final time.
        ping->SetTime(time);
        ping->SetIsDone(true);
    }
    ping->Release();
    return nullptr;
}

UInt16 InternetChecksum(const void* bytes, size_t length)
{
    const UInt8* data = static_cast<const UInt8*>(bytes);
    UInt32 sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2)
    {
        UInt16 word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    // An odd last byte counts as the low half of a word, which on a little-endian machine is the
    // same as padding with a zero. There the bytes 12 34 56 (hex) give 3412 + 0056 = 3468, and the
    // result is CB97.
    if (i < length)
        sum += data[i];
    // The first fold can carry again, so a second one follows: 1FFFF becomes 10000, then 10001,
    // whose low 16 bits inverted are FFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<UInt16>(~sum);
}

void BuildEchoRequest(UInt8 (&packet)[64])
{
    std::memset(packet, 0, sizeof(packet));
    packet[0] = 8;
    std::memset(packet + 8, 'X', 55);
    // The sum must be taken while bytes 2 and 3 are still zero. The payload fills bytes 8 to 62,
    // and byte 63 stays zero.
    const UInt16 checksum = InternetChecksum(packet, sizeof(packet));
    std::memcpy(packet + 2, &checksum, 2);
}

// Only the pointer is kept, so the source must outlive its use here.
const InterfaceListSource* SetInterfaceListSource(const InterfaceListSource* source)
{
    return s_InterfaceListSource.exchange(source ? source : &s_SystemInterfaces);
}

int GetIPAddresses(char (&buffer)[kIPAddressBufferSize])
{
    std::memset(buffer, 0, sizeof(buffer));
    // Loaded once, so the list is freed by the same source that made it even if the source is
    // replaced meanwhile.
    const InterfaceListSource* source = s_InterfaceListSource.load();
    ifaddrs* list = nullptr;
    if (source->get(&list) != 0)
    {
        perror("Error getting interface addresses");
        return 0;
    }
    int count = 0;
    for (ifaddrs* entry = list; entry != nullptr && count < kIPAddressSlotCount; entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || entry->ifa_addr->sa_family != AF_INET)
            continue;
        // The slot follows from the addresses accepted so far: the third starts at byte 32.
        // Sixteen bytes hold the longest dotted form, 15 characters, and its terminator.
        char* slot = buffer + count * kIPAddressSlotSize;
        const in_addr& address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if (inet_ntop(AF_INET, &address, slot, kIPAddressSlotSize) == nullptr)
        {
            ConsolePrintf("%s: inet_ntop failed!\n", entry->ifa_name);
            std::memset(slot, 0, kIPAddressSlotSize);
            continue;
        }
        if (std::strcmp(slot, "127.0.0.1") == 0)
        {
            // The count does not advance, so the next address reuses this slot. Clearing it keeps
            // the unused slots zero if no other address follows.
            std::memset(slot, 0, kIPAddressSlotSize);
            continue;
        }
        ++count;
    }
    source->free(list);
    return count;
}

void SendMessageToAllWithInt(const MessageIdentifier& message, SInt32 value)
{
    SendMessageToEveryActiveGameObject(message, MessageData::FromInt(value));
}

void SendMessageToAll(const MessageIdentifier& message)
{
    SendMessageToEveryActiveGameObject(message, MessageData());
}
