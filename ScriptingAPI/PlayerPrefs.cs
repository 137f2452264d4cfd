using System;

namespace ZorvaEngine
{
    // What the preference setters throw when the store refuses a value.
    public sealed class PlayerPrefsException : Exception
    {
        public PlayerPrefsException(string error) : base(error)
        {
        }
    }

    // The preferences store: integers, floats and texts kept between runs. A
    // value read as another kind than it was stored gives the default.
    public sealed partial class PlayerPrefs
    {
        const string RefusedMessage = "Could not store preference value";

        public static void SetInt(string key, int value)
        {
            if (!TrySetInt(key, value))
                throw new PlayerPrefsException(RefusedMessage);
        }

        public static void SetString(string key, string value)
        {
            if (!TrySetSetString(key, value))
                throw new PlayerPrefsException(RefusedMessage);
        }

        public static string GetString(string key)
        {
            return GetString(key, "");
        }

        public static float GetFloat(string key)
        {
            return GetFloat(key, 0.0f);
        }
    }
}
