#pragma once
// How references are stored in serialized files. In a file a reference is a
// (file ID, path ID) pair: file ID 0 is the file itself, n its n-th external;
// in memory it is an instance ID. The persistent manager, which knows the file
// being read or written, installs the mapping; without one every reference
// stores as (0, 0) and reads back as no object.
#include "Runtime/Utilities/BaseTypes.h"

class PersistentIDMapping
{
public:
    virtual ~PersistentIDMapping() = default;
    virtual SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt32 pathID) = 0;
    virtual void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt32& pathID) = 0;
};

void SetPersistentIDMapping(PersistentIDMapping* mapping);
PersistentIDMapping* GetPersistentIDMapping();

// Path ID 0 always gives instance ID 0.
SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt32 pathID);
// An instance ID without a file mapping gives (0, 0).
void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt32& pathID);
