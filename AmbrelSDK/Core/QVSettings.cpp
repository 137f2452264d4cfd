/*
 * Turns the settings JSON into a QVSettings object and keeps the process's one copy. The path goes
 * from DefaultPath through LoadFromFile to LoadFromJSON, which checks each key and hands over a
 * result only when all checks pass. GetQVSettings triggers that on first use, while SetQVSettings
 * and ReloadQVSettings replace the copy. The shared copy has no lock.
 */
#include "AmbrelSDK/Core/QVSettings.h"

#include "Platform/WholeFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "Platform/DeviceProfile.h"

namespace
{
QVSettings gSettings;
// Tells that a load was tried or settings were put in place, not that they are usable; IsLoaded
// answers that.
bool gSettingsRead = false;

// A missing or null entry is an error only when required; an optional one returns true and leaves
// value untouched. An empty text is refused for a required key but accepted for an optional one.
bool TextEntry(const QVDictionary& object, const char* key, bool required, std::string& value, std::string& problem)
{
    const QVValue* found = object.Find(key);
    if (found == nullptr || found->IsNull())
    {
        if (required)
            problem = std::string("\"") + key + "\" is missing";
        return !required;
    }
    if (!found->IsString() || (required && found->StringValue().empty()))
    {
        problem = std::string("\"") + key + "\" is not a text";
        return false;
    }
    value = found->StringValue();
    return true;
}
} // namespace

bool QVSettings::IsValidBaseURL(const std::string& url)
{
    const std::string scheme = "https://";
    if (url.compare(0, scheme.size(), scheme) != 0 || url.empty() || url.back() != '/')
        return false;
    const size_t hostEnd = url.find('/', scheme.size());
    if (hostEnd == scheme.size())
        return false; // no host
    // A "?" or "#" would make anything appended to the base part of a query or fragment, and "@"
    // can turn the text before it into user information instead of the host.
    for (char c : url)
        if (c <= ' ' || c == '?' || c == '#' || c == '@' || c == '\\' || c == 127)
            return false;
    return true;
}

bool QVSettings::LoadFromJSON(const std::string& text, QVSettings& settings, std::string& problem)
{
    // Everything is gathered in a local object, so a failure at any key leaves the caller's
    // settings as they were.
    QVSettings loaded;
    QVValue root;
    std::string why;
    if (!QVJSONParse(text, root, &why) || !root.IsDictionary())
    {
        problem = "the settings are not a JSON object";
        return false;
    }
    const QVDictionary& object = *root.DictionaryValue();
    // The chain stops at the first failing entry, so problem names that one key.
    if (!TextEntry(object, "appId", true, loaded.m_AppId, problem) ||
        !TextEntry(object, "secretKey", true, loaded.m_SecretKey, problem) ||
        !TextEntry(object, "signingConstant1", true, loaded.m_SigningConstant1, problem) ||
        !TextEntry(object, "signingConstant2", true, loaded.m_SigningConstant2, problem) ||
        !TextEntry(object, "baseURL", true, loaded.m_BaseURL, problem) ||
        !TextEntry(object, "theme", false, loaded.m_Theme, problem))
        return false;
    if (!IsValidBaseURL(loaded.m_BaseURL))
    {
        problem = "\"baseURL\" is not an https URL ending in \"/\"";
        return false;
    }
    // Product ids are optional: missing or null leaves the list empty. A single element that is
    // not a text rejects the whole file.
    if (const QVValue* ids = object.Find("productIds"); ids != nullptr && !ids->IsNull())
    {
        if (!ids->IsArray())
        {
            problem = "\"productIds\" is not an array";
            return false;
        }
        for (const QVValue& id : ids->ArrayValue()->Items())
        {
            if (!id.IsString())
            {
                problem = "\"productIds\" holds something other than texts";
                return false;
            }
            loaded.m_ProductIds.push_back(id.StringValue());
        }
    }
    // The whole object is kept so that GetEntryText can find keys that have no field of their own
    // here.
    loaded.m_Entries = root;
    loaded.m_Loaded = true;
    settings = std::move(loaded);
    return true;
}

bool QVSettings::LoadFromFile(const std::string& path, QVSettings& settings, std::string& problem)
{
    if (path.empty())
    {
        problem = "no settings file (no home folder and ZORVA_AMBREL_SETTINGS unset)";
        return false;
    }
    // Under the home folder as a person's files are, and as small.
    std::string text, reason;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, text, reason, read))
    {
        problem = "cannot read the settings file " + path + ": " + reason;
        return false;
    }
    if (!LoadFromJSON(text, settings, problem))
    {
        problem += " (" + path + ")";
        return false;
    }
    return true;
}

std::string QVSettings::DefaultPath()
{
    const char* path = getenv("ZORVA_AMBREL_SETTINGS");
    // A variable that is set but empty counts as unset. An empty result means there is no place to
    // look, which LoadFromFile reports as an error.
    if (path != nullptr && *path != '\0')
        return path;
    const std::string home = GetDeviceProfile().GetHomeFolder();
    return home.empty() ? std::string() : home + "/Library/AmbrelSettings.json";
}

const QVSettings& GetQVSettings()
{
    // Tests the flag rather than IsLoaded, so a failed load is not tried and logged again on every
    // call.
    if (!gSettingsRead)
        ReloadQVSettings();
    return gSettings;
}

void SetQVSettings(const QVSettings& settings)
{
    gSettings = settings;
    // Without this the first GetQVSettings would load the file over the settings just put in
    // place.
    gSettingsRead = true;
}

bool ReloadQVSettings()
{
    gSettingsRead = true;
    std::string problem;
    QVSettings loaded;
    if (!QVSettings::LoadFromFile(QVSettings::DefaultPath(), loaded, problem))
    {
        // A failed reload drops the earlier settings too, so old values do not stay in use.
        gSettings = QVSettings();
        QVLog("Ambrel Error: SDK settings not loaded - %s", problem.c_str());
        return false;
    }
    gSettings = std::move(loaded);
    return true;
}

std::string QVSettings::GetEntryText(const char* key) const
{
    if (!m_Entries.IsDictionary())
        return std::string();
    const QVValue value = m_Entries.DictionaryValue()->Get(key);
    return value.IsString() ? value.StringValue() : std::string();
}
