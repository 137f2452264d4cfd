using System.Collections;
using ZorvaEngine;

// The first level's behaviour: decides once per program start whether this
// device gets the high-detail levels and textures, stores the decision, and
// asks the level loader for the main menu.
public class BootLoader : MonoBehaviour
{
    // Before any level asks its library for anything.
    void Awake()
    {
        LibraryRequests.Declare();
    }

    public IEnumerator Start()
    {
        return BootRoutine();
    }

    public void Unused()
    {
    }

    // iPhone 4, first iPad and iPad 2 get high detail; every other model,
    // known or not, gets low detail.
    public static bool IsHighDetail(int generation)
    {
        return generation == 8 || generation == 7 || generation == 10;
    }

    IEnumerator BootRoutine()
    {
        if (IsHighDetail((int)iPhoneSettings.generation))
        {
            Debug.Log(GameNames.HighDetailLogText);
            PlayerPrefs.SetInt(GameNames.HighDetailKey, 1);
        }
        else
        {
            Debug.Log(GameNames.LowDetailSuffix);
            PlayerPrefs.SetInt(GameNames.HighDetailKey, 0);
        }
        ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
        yield return new WaitForSeconds(0f);
    }
}
