#include "Platform/CredentialStore.h"

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/AtomicFile.h"
#include "Platform/BoundedJson.h"
#include "Platform/DeviceProfile.h"
#include "Platform/WholeFile.h"

namespace
{
// False when a file is there that cannot be read (its reason on stderr): it
// is then neither read as empty nor replaced, so a write never drops the
// items it holds. A file that reads but is not such an object (damaged, or
// nested deeper than any store this code writes, which a write would recurse
// through) is moved aside, said on stderr, and the store starts empty; one
// that cannot be moved is kept and counts as unreadable.
bool ReadItems(const std::string& path, nlohmann::json& items)
{
    items = nlohmann::json::object();
    std::string bytes, problem;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, bytes, problem, read))
    {
        if (read.missing)
            return true;
        fprintf(stderr, "The credential store %s could not be read (%s).\n", path.c_str(), problem.c_str());
        return false;
    }
    nlohmann::json parsed;
    if (ParseBoundedJson(bytes, parsed, problem) && parsed.is_object())
    {
        items = std::move(parsed);
        return true;
    }
    if (problem.empty())
        problem = "not an object of items";
    std::string aside, why;
    if (!SetDamagedFileAside(path, aside, why))
    {
        fprintf(stderr,
                "The credential store %s is damaged (%s) and could not be moved aside (%s); it is left as it is.\n",
                path.c_str(), problem.c_str(), why.c_str());
        return false;
    }
    fprintf(stderr,
            "The credential store %s is damaged (%s); its bytes were moved to %s and the store starts empty.\n",
            path.c_str(), problem.c_str(), aside.c_str());
    return true;
}

bool MakePrivateFolder(const std::string& folder)
{
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos)
    {
        at = folder.find('/', at + 1);
        partial = folder.substr(0, at);
        if (partial.empty())
            continue;
        // Only the store's own folder is private; the ones above it keep the usual mode.
        const mode_t mode = at == std::string::npos ? 0700 : 0755;
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    return chmod(folder.c_str(), 0700) == 0;
}

bool WriteItems(const std::string& folder, const std::string& path, const nlohmann::json& items)
{
    std::string text;
    try
    {
        text = items.dump();
    }
    catch (const nlohmann::json::exception& error)
    {
        // A key or value that is not UTF-8 has no JSON form: nothing is written.
        fprintf(stderr, "The credential store %s was not written (%s).\n", path.c_str(), error.what());
        return false;
    }
    return MakePrivateFolder(folder) && WriteFileAtomically(path, text);
}

std::string ApplicationFolder()
{
    const std::string home = GetDeviceProfile().GetHomeFolder();
    return home.empty() ? std::string() : home + "/Library/Credentials";
}
} // namespace

CredentialStore::CredentialStore(std::string folder) : m_Folder(std::move(folder)), m_FilePath(m_Folder + "/items")
{
}

bool CredentialStore::Get(const std::string& key, std::string& value) const
{
    nlohmann::json items;
    ReadItems(m_FilePath, items);
    const auto found = items.find(key);
    if (found == items.end() || !found->is_string())
        return false;
    value = found->get<std::string>();
    return true;
}

bool CredentialStore::Set(const std::string& key, const std::string& value)
{
    nlohmann::json items;
    if (!ReadItems(m_FilePath, items))
        return false;
    items[key] = value;
    return WriteItems(m_Folder, m_FilePath, items);
}

bool CredentialStore::Remove(const std::string& key)
{
    nlohmann::json items;
    if (!ReadItems(m_FilePath, items))
        return false;
    if (items.erase(key) == 0)
        return true;
    return WriteItems(m_Folder, m_FilePath, items);
}

bool ReadCredential(const std::string& key, std::string& value)
{
    const std::string folder = ApplicationFolder();
    return !folder.empty() && CredentialStore(folder).Get(key, value);
}

bool WriteCredential(const std::string& key, const std::string& value)
{
    const std::string folder = ApplicationFolder();
    return !folder.empty() && CredentialStore(folder).Set(key, value);
}

bool DeleteCredential(const std::string& key)
{
    const std::string folder = ApplicationFolder();
    return !folder.empty() && CredentialStore(folder).Remove(key);
}
