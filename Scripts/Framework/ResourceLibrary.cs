using System.Collections.Generic;
using ZorvaEngine;

// The textures, prefabs and sounds the scripts ask for by name, listed on one
// scene object and indexed by their names when it awakes. A request it has
// no entry for yields null, and the game logs nothing of it. A run that
// checks the names the game asks for turns ReportGaps on (the environment
// variable FrameworkNames.LibraryGapsVariable set to "1", as the whole-game
// test runs do): then a request without an entry is logged once a name, and
// so is one outside the names the game declares it asks for
// (DeclaredRequests), whatever name the scripts build or pass on; those runs
// refuse such lines, and the declared names are what the data is checked against.
public class ResourceLibrary : MonoBehaviour
{
    public static bool ReportGaps =
        System.Environment.GetEnvironmentVariable(FrameworkNames.LibraryGapsVariable) == "1";

    // The names the game asks for, by list ("TextureList", "PrefabList",
    // "ClipList"); null where nothing is declared (a scene of its own).
    public static Dictionary<string, HashSet<string>> DeclaredRequests;

    public Texture[] TextureList;
    public GameObject[] PrefabList;
    public AudioClip[] ClipList;
    public Dictionary<string, Texture> Textures = new Dictionary<string, Texture>();
    public Dictionary<string, GameObject> Prefabs = new Dictionary<string, GameObject>();
    public Dictionary<string, AudioClip> Clips = new Dictionary<string, AudioClip>();
    // The requests already logged as missing or undeclared, by list and name.
    HashSet<string> reportedMissing = new HashSet<string>();
    static HashSet<string> reportedUndeclared = new HashSet<string>();

    // Awake precedes every Start, where the other behaviours look things up.
    void Awake()
    {
        BuildTables();
    }

    // Missing and destroyed entries are skipped; of two equal names the later wins.
    public void BuildTables()
    {
        Fill(TextureList, Textures);
        Fill(PrefabList, Prefabs);
        Fill(ClipList, Clips);
    }

    static void Fill<T>(T[] list, Dictionary<string, T> table) where T : Object
    {
        if (list == null)
            return;
        foreach (T item in list)
            if (item != null)
                table[item.name] = item;
    }

    // The exact name first, then the name with either suffix.
    public Texture GetTexture(string name)
    {
        CheckDeclared("TextureList", name);
        Texture texture;
        if (Textures.TryGetValue(name, out texture) ||
            Textures.TryGetValue(name + FrameworkNames.FirstTextureSuffix, out texture) ||
            Textures.TryGetValue(name + FrameworkNames.SecondTextureSuffix, out texture))
            return texture;
        return Missing<Texture>("TextureList", name);
    }

    public GameObject GetPrefab(string name)
    {
        CheckDeclared("PrefabList", name);
        GameObject prefab;
        return Prefabs.TryGetValue(name, out prefab) ? prefab : Missing<GameObject>("PrefabList", name);
    }

    public AudioClip GetAudioClip(string name)
    {
        CheckDeclared("ClipList", name);
        AudioClip clip;
        return Clips.TryGetValue(name, out clip) ? clip : Missing<AudioClip>("ClipList", name);
    }

    static void CheckDeclared(string list, string name)
    {
        HashSet<string> declared;
        if (!ReportGaps || DeclaredRequests == null || !DeclaredRequests.TryGetValue(list, out declared) || declared.Contains(name))
            return;
        string request = list + " \"" + name + "\"";
        if (reportedUndeclared.Add(request))
            Debug.Log(FrameworkNames.UndeclaredLibraryRequestLogPrefix + request);
    }

    T Missing<T>(string list, string name) where T : class
    {
        if (!ReportGaps)
            return null;
        string request = list + " \"" + name + "\"";
        if (reportedMissing.Add(request))
            Debug.Log(FrameworkNames.MissingLibraryEntryLogPrefix + request);
        return null;
    }
}
