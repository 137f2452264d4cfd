#pragma once
// The device's secure credential store, for secrets an application keeps
// between runs (tokens and their secrets). Items are text values under text
// keys, one set per application: a JSON object in "Library/Credentials/items"
// under the application's home folder. The folder is made with mode 0700 and
// the file written with mode 0600, atomically (a complete temporary file
// renamed over the old one), so a crash leaves the old or the new set. Values
// are never logged. A file that reads but is not such an object counts as
// empty; one that cannot be read at all (not a regular file, larger than
// kPersonalFileMaxBytes, not permitted) is named on stderr, reads as empty
// and refuses writes, so that its items are never dropped. Main thread.
#include <string>

class CredentialStore
{
public:
    // The store in the given folder (made on the first write).
    explicit CredentialStore(std::string folder);

    // False when there is no item under the key.
    bool Get(const std::string& key, std::string& value) const;
    bool Set(const std::string& key, const std::string& value);
    bool Remove(const std::string& key);

    const std::string& GetFilePath() const { return m_FilePath; }

private:
    std::string m_Folder;
    std::string m_FilePath;
};

// The application's store under the device profile's home folder; false
// from every call when the profile has no home folder.
bool ReadCredential(const std::string& key, std::string& value);
bool WriteCredential(const std::string& key, const std::string& value);
bool DeleteCredential(const std::string& key);
