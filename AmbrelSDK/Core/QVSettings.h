#pragma once
// The SDK's settings file: a JSON object with the game's identity towards the
// SDK server and the server's address. Keys:
//   "appId"             the application id (text)
//   "secretKey"         the game's secret key (text)
//   "signingConstant1", "signingConstant2"   the two fixed texts every signature ends with
//   "theme"             the theme package's name
//   "productIds"        the store's product identifiers (array of texts)
//   "baseURL"           the SDK base URL: "https://", a host, and a path ending in "/"
// Later features keep their own entries in the same object (GetEntries).
//
// Where: ZORVA_AMBREL_SETTINGS, else Library/AmbrelSettings.json under the
// device profile's home folder. The values are secrets: they are never logged.
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVValue.h"

class QVSettings
{
public:
    // False, with the reason (naming the key, never a value), when the file is
    // missing or unreadable, is not a JSON object, lacks "appId", "secretKey",
    // a signing constant or "baseURL", or the base URL is not https or does not end in "/".
    static bool LoadFromFile(const std::string& path, QVSettings& settings, std::string& problem);
    static bool LoadFromJSON(const std::string& text, QVSettings& settings, std::string& problem);
    static std::string DefaultPath();

    // "https://" + host (+ ":" port) + path ending in "/".
    static bool IsValidBaseURL(const std::string& url);

    bool IsLoaded() const { return m_Loaded; }
    const std::string& GetAppId() const { return m_AppId; }
    const std::string& GetSecretKey() const { return m_SecretKey; }
    const std::string& GetSigningConstant1() const { return m_SigningConstant1; }
    const std::string& GetSigningConstant2() const { return m_SigningConstant2; }
    const std::string& GetTheme() const { return m_Theme; }
    const std::vector<std::string>& GetProductIds() const { return m_ProductIds; }
    const std::string& GetBaseURL() const { return m_BaseURL; }
    // The whole object as read (null before a load).
    const QVValue& GetEntries() const { return m_Entries; }
    // A text entry; empty when it is missing or not text.
    std::string GetEntryText(const char* key) const;

    void SetBaseURL(const std::string& url) { m_BaseURL = url; }
    void SetSigningConstants(const std::string& first, const std::string& second)
    {
        m_SigningConstant1 = first;
        m_SigningConstant2 = second;
    }

private:
    bool m_Loaded = false;
    std::string m_AppId;
    std::string m_SecretKey;
    std::string m_SigningConstant1;
    std::string m_SigningConstant2;
    std::string m_Theme;
    std::vector<std::string> m_ProductIds;
    std::string m_BaseURL;
    QVValue m_Entries;
};

// The process's settings: loaded from DefaultPath on first use (one
// "Ambrel Error: " line when that fails; the settings then stay unloaded and
// empty). Main thread.
const QVSettings& GetQVSettings();
// Tests and tools put settings in place; ReloadQVSettings reads the file again.
void SetQVSettings(const QVSettings& settings);
bool ReloadQVSettings();
