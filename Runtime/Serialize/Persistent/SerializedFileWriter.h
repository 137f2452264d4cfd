#pragma once
// Writes the serialized-file container: header, metadata (object table and
// externals) and object data. The player only reads this format; the data
// build tool and tests make files with it.
//
// Object data is written at offsets that are multiples of 8 from the file's
// first byte, so the 4-byte padding inside an object (counted from the start
// of whatever holds it) is the same in the object's own bytes and in the file.
#include <string>
#include <vector>

#include "Runtime/Serialize/Persistent/SerializedFile.h"

class SerializedFileWriter
{
public:
    struct Options
    {
        UInt32 version = 9;                     // 9, or 5 to 8 (metadata at the end)
        UInt8 byteOrder = 0;                    // 1 writes metadata numbers big-endian
        std::string engineVersion = kSerializedFileEngineVersion;
        SInt32 targetPlatform = kSerializedFileTargetPlatform;
        bool longPathIDs = false;
        std::string userInformation;
    };

    struct Entry
    {
        SInt32 pathID;
        SInt16 classID;
        std::vector<UInt8> data;
        UInt16 isDestroyed = 0;
        SInt32 typeID = 0;
    };

    void AddObject(Entry entry) { m_Entries.push_back(std::move(entry)); }
    void AddExternal(SerializedFile::FileIdentifier external) { m_Externals.push_back(std::move(external)); }

    // The whole file. Entries are written in the order added; the reader
    // requires ascending path IDs, which the caller provides.
    std::vector<UInt8> Write(const Options& options) const;

private:
    std::vector<Entry> m_Entries;
    std::vector<SerializedFile::FileIdentifier> m_Externals;
};
