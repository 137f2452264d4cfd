#pragma once
// The engine's preferences store for scripts and a few engine settings, a
// thin layer over the application's user defaults (Platform/UserDefaults.h):
// every call goes straight to the store; nothing is cached here.
//
// Integers and texts are written, integers, floats and texts read, with no
// conversion between kinds: a missing key or a value of another kind gives
// the caller's default. Keys and texts are UTF-8; a key or text that is not
// well-formed UTF-8 cannot become a platform string, so a read gives the
// default and a write stores nothing and answers false.
// A corrupt store file found when the store is first used is reported
// through the log. Called on the main thread.
#include <string>

class PlayerPrefs
{
public:
    static bool SetInt(const std::string& key, int value);
    static bool SetString(const std::string& key, const std::string& value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
    // Writes the store to disk.
    static bool Sync();
};
