/*
 * Keeps one process-wide mapping pointer and sends reference conversions through it; zero IDs are
 * answered without asking it.
 */
#include "Runtime/Serialize/PersistentIDMapping.h"

#include <atomic>

static std::atomic<PersistentIDMapping*> gMapping{nullptr};

void SetPersistentIDMapping(PersistentIDMapping* mapping)
{
    gMapping.store(mapping);
}

PersistentIDMapping* GetPersistentIDMapping()
{
    return gMapping.load();
}

SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt32 pathID)
{
    if (pathID == 0)
        return 0;
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it.
    PersistentIDMapping* mapping = gMapping.load();
    return mapping ? mapping->FileAndPathIDToInstanceID(fileID, pathID) : 0;
}

void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt32& pathID)
{
    fileID = 0;
    pathID = 0;
    if (instanceID == 0)
        return;
    if (PersistentIDMapping* mapping = gMapping.load())
        mapping->InstanceIDToFileAndPathID(instanceID, fileID, pathID);
}
