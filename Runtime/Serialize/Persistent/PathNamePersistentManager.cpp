/*
 * Turns path names into dense file indices: a lower-cased key finds the index, which selects both
 * the spelling kept here and the base class's per-file slots.
 */
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"

#include "Runtime/Utilities/Word.h"

int PathNamePersistentManager::InsertPathName(const std::string& pathName, bool create)
{
    return PathNameToFileIndex(pathName, create);
}

int PathNamePersistentManager::PathNameToFileIndex(const std::string& pathName, bool create)
{
    const std::string key = ToLowerString(pathName);
    auto it = m_IndexByName.find(key);
    if (it != m_IndexByName.end())
        return it->second;
    if (!create)
        return -1;
    const int index = static_cast<int>(m_Names.size());
    m_IndexByName.emplace(key, index);
    m_Names.push_back(pathName);
    // Grows the base class's per-file vectors in step with m_Names; otherwise the new index would
    // lie past their end.
    AddFileSlot();
    return index;
}

std::string PathNamePersistentManager::FileIndexToPathName(int fileIndex)
{
    // An index out of range, such as -1 from a failed look-up, gives an empty name.
    return fileIndex >= 0 && fileIndex < static_cast<int>(m_Names.size()) ? m_Names[fileIndex] : std::string();
}

SerializedFile::FileIdentifier PathNamePersistentManager::FileIndexToFileIdentifier(int fileIndex)
{
    SerializedFile::FileIdentifier identifier;
    identifier.pathName = FileIndexToPathName(fileIndex);
    return identifier;
}
