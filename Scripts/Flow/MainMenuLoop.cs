using System.Collections;
using ZorvaEngine;

// The main menu itself: background, badge, heading, five buttons and the
// film-scratch batch, then one pass every 1/30 s (flickers, a pending
// message, the award queue about once a second, the background's slow shrink,
// and the button the player released).
public partial class MainMenuScreen
{
    public const float StartLives = 5;

    public IEnumerator MainLoop()
    {
        if (IsFirstVisit())
            yield return RunIntro();
        NoticeHolder = new GameObject(GameNames.NoticeHolderName);
        Texture menuSheet = Sheet(GameNames.CreditsSheetName);
        SpriteAtlas161 background = new SpriteAtlas161(GameNames.MenuLevelName, menuSheet, 1, 0f, 0f, 360f, 8);
        HUDQuad backgroundQuad = background.AddQuad(background.Frames[0], 0f);
        float backgroundScale = 0.75f;
        backgroundQuad.SetScale(backgroundScale, backgroundScale);
        background.AddMeshCollider();
        SpriteAtlas164 badge = new SpriteAtlas164(GameNames.MenuBadgeBatchName, Sheet(GameNames.MenuBadgeTextureName), 1,
                                                  95.06849f, -30.75745f, 360f, 9);
        badge.AddQuad(badge.Frames[0], 0f).SetScale(0.5f, 0.5f);
        SpriteAtlas161 heading = new SpriteAtlas161(GameNames.HeadingTextName, menuSheet, 1, 0f, 128f, 360f, 10);
        heading.AddQuad(heading.Frames[6], 0f).SetScale(0.5f, 0.5f);
        MenuButton(GameNames.MenuPlayName, menuSheet, -125f, 58f, 4);
        MenuButton(GameNames.MenuExtraName, menuSheet, -121f, 11f, 2);
        MenuButton(GameNames.MenuOptionsName, menuSheet, -141f, -29f, 3);
        MenuButton(GameNames.MenuServiceName, menuSheet, -119f, -75f, 1);
        MenuButton(GameNames.MenuTitleName, menuSheet, -139f, -121f, 0);
        ScratchBatch = new SpriteAtlas286(GameNames.ScratchSheetName, Sheet(GameNames.ScratchSheetName), 3,
                                          ScratchPosition.x, ScratchPosition.y, ScratchPosition.z, 9);
        if (FadeQuad != null)
        {
            ValueRamp fade = Ramps.CreateRamp(1f, 0f, 1f);
            while (fade.IsRunning())
            {
                FadeQuad.SetColor(0f, 0f, 0f, fade.Value);
                yield return new WaitForSeconds(1f / 30f);
            }
            Ramps.Remove(fade);
            FadeQuad.SetVisible(false);
        }
        ValueRamp awardTimer = Ramps.CreateRamp(0f, 1f, 1f);
        Stats.DebugLog(GameNames.MenuLoopLogText);
        while (true)
        {
            StartCoroutine(ScratchFlicker());
            StartCoroutine(ScratchFlicker());
            if (Stats.FlowText != "")
            {
                yield return ShowMessage(Stats.FlowText);
                Stats.FlowText = "";
            }
            if (awardTimer.Value == awardTimer.Target)
            {
                ProcessAwardQueue();
                awardTimer.Value = 0f;
            }
            backgroundScale = backgroundScale > 0.5f ? backgroundScale - 0.0005f : 0.5f;
            backgroundQuad.SetScale(backgroundScale, backgroundScale);
            yield return new WaitForSeconds(1f / 30f);
            UpdatePointer();
            string name = Pointer.ClearCapture();
            if (name == GameNames.MenuPlayName)
            {
                PlayClick();
                yield return new WaitForSeconds(0.5f);
                StopAllCoroutines();
                StartGame();
                StartCoroutine(LoadLevelWithFade(GameNames.ResultsLevelName));
            }
            else if (name == GameNames.MenuExtraName)
            {
                PlayClick();
                StopAllCoroutines();
                StartCoroutine(LoadLevelWithFade(GameNames.ExtraLevelName));
            }
            else if (name == GameNames.MenuOptionsName)
            {
                PlayClick();
                yield return RunOptionsPage();
            }
            else if (name == GameNames.MenuServiceName)
            {
                PlayClick();
                SendServiceCommand();
            }
            else if (name == GameNames.MenuTitleName)
            {
                PlayClick();
                StopAllCoroutines();
                StartCoroutine(LoadLevelWithFade(GameNames.TitleTextureName));
            }
        }
    }

    // Opens the publisher's interface through the SDK bridge's command channel.
    public void SendServiceCommand()
    {
        AmbrelBridge.EnsureInstance().ActivateUi();
    }

    // The statistics a new game starts from.
    public void StartGame()
    {
        Stats.ShowCreditsOnMap = false;
        Stats.Flag1 = true;
        Stats.Level = 0;
        Stats.Counter3 = (int)StartLives;
        Stats.Score = 0;
    }

    ButtonAtlas162 MenuButton(string name, Texture sheet, float x, float y, int frame)
    {
        ButtonAtlas162 button = new ButtonAtlas162(name, sheet, 1, x, y, 360f, 10);
        button.SetMainQuad(button.Frames[frame], 0f);
        button.gameObject.transform.localScale = new Vector3(0.5f, 0.5f, 0.5f);
        return button;
    }
}
