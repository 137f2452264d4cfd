#pragma once
// The player's persistent manager: every path name gets the next free file
// index the first time it is entered and keeps it for the life of the process.
// Path names compare without regard to letter case; the first spelling is kept
// and is the one used to open the file.
#include <map>
#include <string>
#include <vector>

#include "Runtime/Serialize/Persistent/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheBlockCount) : PersistentManager(cacheBlockCount) {}

    int InsertPathName(const std::string& pathName, bool create) override;
    int PathNameToFileIndex(const std::string& pathName, bool create) override;
    std::string FileIndexToPathName(int fileIndex) override;
    SerializedFile::FileIdentifier FileIndexToFileIdentifier(int fileIndex) override;

private:
    std::map<std::string, int> m_IndexByName; // lower-case name -> index
    std::vector<std::string> m_Names;
};
