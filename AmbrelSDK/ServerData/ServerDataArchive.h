#pragma once
// The archives of server data ("FetchManager", "PostManager" in the Documents
// folder): a JSON file holding, per object, its class, its envelope with
// "internal" and its picture bytes. Written to a temporary file and renamed
// over the old one; writes of one writer never overlap.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AmbrelSDK/ServerData/ServerData.h"

// Snapshots are taken on the main thread; the write may run on any thread.
std::vector<ArchivedServerData> SnapshotServerDataArray(const std::vector<ServerDataRef>& array);
bool WriteServerDataArchive(const std::string& path, const std::vector<ArchivedServerData>& objects);
// False when the file is missing (quietly), or cannot be read or is damaged
// (one log line naming why); the result is then empty.
bool ReadServerDataArchive(const std::string& path, std::vector<ServerDataRef>& objects);

// The path of an archive in the Documents folder; empty without one.
std::string ServerDataArchivePath(const std::string& name);

// Runs archive writes on a background thread, one at a time: a write started
// while another runs waits for it.
class ServerDataArchiveWriter
{
public:
    ~ServerDataArchiveWriter() { Wait(); }
    void Start(std::function<void()> write);
    void Wait();
    int GetWriteCount() const { return m_Writes.load(); }

private:
    std::mutex m_Mutex; // guards m_Thread
    std::mutex m_WriteMutex; // held by the running write
    std::thread m_Thread;
    std::atomic<int> m_Writes{0};
};
