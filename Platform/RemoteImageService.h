#pragma once
// Stands in for the phone's service that answers the game's picture queries
// through the preferences: whenever a query text is written under the query
// key, it writes its reply under the reply key. The reply comes from the
// device profile's setting ZORVA_IMAGE_QUERY_REPLY; without one it answers
// nothing and a query waits (the game's scripts keep polling).
#include <string>

#include "Platform/UserDefaults.h"

class RemoteImageService
{
public:
    static const char* const kQueryKey;
    static const char* const kReplyKey;

    // Watches defaults until destroyed; an empty reply answers nothing.
    RemoteImageService(UserDefaults& defaults, std::string reply);
    ~RemoteImageService();
    RemoteImageService(const RemoteImageService&) = delete;
    RemoteImageService& operator=(const RemoteImageService&) = delete;

    // Answers the queries of the standard user defaults with the device
    // profile's reply, from the first call until the process ends.
    static void StartForDevice();

private:
    void QueryWritten();

    UserDefaults& m_Defaults;
    std::string m_Reply;
    int m_Observer = 0;
};
