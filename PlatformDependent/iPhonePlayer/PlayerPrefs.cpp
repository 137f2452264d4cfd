/*
 * Checks that keys and texts can become platform strings, then reads or writes the user defaults
 * directly. The getters share Fetch, which answers false for a malformed key just as for one the
 * store does not have, and then test the stored kind before taking the value. The store is reached
 * through Defaults, which is where a load problem gets logged.
 */
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

#include <optional>

#include "Platform/PlatformString.h"
#include "Platform/UserDefaults.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The store, after reporting what went wrong when its file was read.
UserDefaults& Defaults()
{
    UserDefaults& defaults = GetStandardUserDefaults();
    const std::string problem = defaults.TakeLoadProblem();
    if (!problem.empty())
        ErrorString(problem);
    return defaults;
}

// ASCII text without a zero byte is its own platform text, with nothing to copy.
bool IsPlainASCII(const std::string& text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    for (char c : text)
        if (c == 0 || static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The text as the platform sees it: up to its first zero byte, when well-formed.
std::optional<std::string> PlatformText(const std::string& text)
{
    // c_str() ends the text at its first zero byte, so a key of "a", a zero byte and "b" names the
    // same entry as "a".
    std::optional<PlatformString> converted = PlatformString::FromUTF8(text.c_str());
    if (!converted)
        return std::nullopt;
    return std::string(converted->UTF8String());
}

bool Fetch(const std::string& key, UserDefaultsValue& value)
{
    std::optional<std::string> platformKey = PlatformText(key);
    return platformKey && Defaults().Get(*platformKey, value);
}
} // namespace

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    std::optional<std::string> platformKey = PlatformText(key);
    if (!platformKey)
        return false;
    Defaults().SetInteger(*platformKey, value);
    return true;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value)
{
    if (IsPlainASCII(key) && IsPlainASCII(value))
    {
        Defaults().SetText(key, value);
        return true;
    }
    std::optional<std::string> platformKey = PlatformText(key);
    std::optional<std::string> platformValue = PlatformText(value);
    // Both conversions are checked before the store is touched, so a malformed value leaves the
    // old entry in place.
    if (!platformKey || !platformValue)
        return false;
    Defaults().SetText(*platformKey, *platformValue);
    return true;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    UserDefaultsValue value;
    if (!Fetch(key, value) || !value.IsIntegerEncoding())
        return defaultValue;
    return value.IntValue();
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    UserDefaultsValue value;
    // A number stored with an integer encoding is not converted; it gives the default.
    if (!Fetch(key, value) || value.kind != UserDefaultsValue::kNumber ||
        (value.typeEncoding != 'f' && value.typeEncoding != 'd'))
        return defaultValue;
    return value.FloatValue();
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& defaultValue)
{
    UserDefaultsValue value;
    if (!Fetch(key, value) || value.kind != UserDefaultsValue::kText)
        return defaultValue;
    return value.text;
}

bool PlayerPrefs::Sync()
{
    return Defaults().Synchronize();
}
