using System.Collections.Generic;
using System.Reflection;
using ZorvaEngine;

// The names the game's scripts ask the resource library for, by the list
// that must hold each: the names table's request lists, each entry the name
// of one of its constants (a text, or a list whose texts are all asked for).
// Data/Game/Tests/GameDataTests.cpp checks the data against the same lists,
// and the library logs a request outside them, so a call the lists miss shows
// in the run that makes it.
public static class LibraryRequests
{
    public static void Declare()
    {
        Dictionary<string, HashSet<string>> declared = new Dictionary<string, HashSet<string>>();
        declared["TextureList"] = Texts(GameNames.LibraryTextureRequests);
        declared["PrefabList"] = Texts(GameNames.LibraryPrefabRequests);
        declared["ClipList"] = Texts(GameNames.LibraryClipRequests);
        ResourceLibrary.DeclaredRequests = declared;
    }

    // An empty entry of a list is a slot without a name (a kind with no model of its own).
    static HashSet<string> Texts(string[] constants)
    {
        HashSet<string> texts = new HashSet<string>();
        foreach (string constant in constants)
        {
            FieldInfo field = typeof(GameNames).GetField(constant, BindingFlags.Public | BindingFlags.Static);
            object value = field != null ? field.GetValue(null) : null;
            string one = value as string;
            string[] many = value as string[];
            if (one != null)
                texts.Add(one);
            else if (many != null)
            {
                foreach (string text in many)
                    if (text.Length > 0)
                        texts.Add(text);
            }
            else
                Debug.LogError("The library's request lists name no constant " + constant);
        }
        return texts;
    }
}
