using System.Collections;
using ZorvaEngine;

// The guide: illustrated pages with a title and a body text each, paged with
// previous and next buttons (the pictures slide sideways, the texts
// cross-fade); the back button returns to the main menu. Seven pages are
// built; pages 0 to 5 can be reached.
public class GuideScreen : ScaffoldedScreen
{
    public const int LastPage = 5;

    public AudioClip altClip;
    public int page;

    // What the screen built, kept for whoever looks at it afterwards.
    public SpriteBatch[] Pages = new SpriteBatch[7];
    public BitmapText TitleText;
    public BitmapText BodyText;
    public SpriteButton BackButton;
    public SpriteButton PrevButton;
    public SpriteButton NextButton;

    void Start()
    {
        StartScreen(GuideStartRoutine());
    }

    public void PlayAltSound()
    {
        PlaySound(altClip);
    }

    public override Coroutine RunMain()
    {
        return StartCoroutine(GuideMainRoutine());
    }

    IEnumerator GuideStartRoutine()
    {
        return RunMainThenWait();
    }

    static void Scale(BitmapText text, float scale)
    {
        text.GameObject.transform.localScale = new Vector3(scale, scale, scale);
    }

    // Each page's picture: its atlas, sheet (in GuideSheetNames' order), frame and height.
    static SpriteBatch NewPage(int index, Texture[] sheets)
    {
        string name = GameNames.GuidePageNames[index];
        SpriteBatch batch;
        SpriteFrame frame;
        switch (index)
        {
        case 0:
        case 2:
        {
            SpriteAtlas176 a = new SpriteAtlas176(name, sheets[0], 1, 0f, -43.99f, 360f, 9);
            batch = a;
            frame = a.Frames[index == 0 ? 0 : 1];
            break;
        }
        case 1:
        {
            SpriteAtlas185 a = new SpriteAtlas185(name, sheets[1], 1, 0f, -43.99f, 360f, 9);
            batch = a;
            frame = a.Frames[0];
            break;
        }
        case 3:
        case 4:
        {
            float y = index == 3 ? -43.92f : -44.85f;
            SpriteAtlas179 a = new SpriteAtlas179(name, sheets[2], 1, 0f, y, 360f, 9);
            batch = a;
            frame = a.Frames[index - 3];
            break;
        }
        default:
        {
            SpriteAtlas182 a = new SpriteAtlas182(name, sheets[3], 1, 0f, -42.97f, 360f, 9);
            batch = a;
            frame = a.Frames[index - 5];
            break;
        }
        }
        batch.AddQuad(frame, 0f).HalveScale();
        return batch;
    }

    static ButtonAtlas183 NewButton(string name, Texture sheet, int frame, float x, float y)
    {
        ButtonAtlas183 button = new ButtonAtlas183(name, sheet, 1, x, y, 360f, 9);
        button.SetMainQuad(button.Frames[frame], 0f);
        button.ScaleToHalf();
        return button;
    }

    IEnumerator GuideMainRoutine()
    {
        string[] titles = (string[])GameNames.GuideTitles.Clone();
        string[] texts = (string[])GameNames.GuideTexts.Clone();

        SpriteAtlas155 backdrop = new SpriteAtlas155(GameNames.BackdropBatchName,
                                                     resources.GetTexture(GameNames.PanelSheetName), 1, 0f, 0f, 360f, 8);
        backdrop.AddQuad(backdrop.Frames[0], 0f).HalveScale();
        backdrop.AddMeshCollider();

        TitleText = new BitmapFontText292(GameNames.GuideTitleName, resources.GetTexture(GameNames.HeadingFontTextureName),
                                          -213f, 126f, 380f, 9);
        TitleText.SetText(titles[0]);
        TitleText.SetColor(new Color(0f, 0f, 0f, 0.85f));
        Scale(TitleText, 0.8f);

        BodyText = new BitmapFontText294(GameNames.GuideBodyName, resources.GetTexture(GameNames.BodyFontTextureName),
                                         -214f, 108f, 380f, 9);
        BodyText.LineSpacing = 34;
        BodyText.SetText(texts[0]);
        BodyText.SetColor(new Color(0f, 0f, 0f, 0.85f));
        Scale(BodyText, 0.61f);

        Texture[] sheets = new Texture[GameNames.GuideSheetNames.Length];
        for (int i = 0; i < sheets.Length; ++i)
            sheets[i] = resources.GetTexture(GameNames.GuideSheetNames[i]);
        for (int i = 0; i < Pages.Length; ++i)
        {
            Pages[i] = NewPage(i, sheets);
            if (i > 0)
                Pages[i].GetLastQuad().SetVisible(false);
        }

        BackButton = NewButton(GameNames.BackButtonName, sheets[3], 2, -178f, -135f);
        PrevButton = NewButton(GameNames.GuidePrevButtonName, sheets[3], 0, -194f, -15f);
        PrevButton.SetVisible(false);
        NextButton = NewButton(GameNames.GuideNextButtonName, sheets[3], 1, 194f, -15f);
        yield return null;

        while (true)
        {
            UpdatePointer();
            string name = pointer.ClearCapture();
            if (name == GameNames.GuidePrevButtonName)
            {
                if (page > 0)
                {
                    --page;
                    StartCoroutine(SlideIn(Pages[page], 1f));
                    StartCoroutine(SlideOut(Pages[page + 1], 1f));
                    StartCoroutine(CrossFadeText(TitleText, titles[page]));
                    StartCoroutine(CrossFadeText(BodyText, texts[page]));
                    if (page == 0)
                        PrevButton.SetVisible(false);
                    NextButton.SetVisible(true);
                    PlayClickSound();
                }
            }
            else if (name == GameNames.GuideNextButtonName)
            {
                if (page < LastPage)
                {
                    ++page;
                    StartCoroutine(SlideIn(Pages[page], -1f));
                    StartCoroutine(SlideOut(Pages[page - 1], -1f));
                    StartCoroutine(CrossFadeText(TitleText, titles[page]));
                    StartCoroutine(CrossFadeText(BodyText, texts[page]));
                    if (page == LastPage)
                        NextButton.SetVisible(false);
                    PrevButton.SetVisible(true);
                    PlayClickSound();
                }
            }
            else if (name == GameNames.BackButtonName)
            {
                PlayClickSound();
                stats.NamedValuesLoadedB = true;
                ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
            }
            yield return null;
        }
    }

    // The page's picture comes in from the right (direction -1) or the left
    // (+1) over 0.2 s, fading in.
    public IEnumerator SlideIn(SpriteBatch batch, float direction)
    {
        ValueRamp ramp = ramps.CreateRamp(0f, 1f, 5f);
        HUDQuad quad = batch.GetLastQuad();
        quad.SetVisible(true);
        while (ramp.IsRunning())
        {
            float x = direction < 0f ? Mathf.Lerp(100f, 0f, ramp.Value) : Mathf.Lerp(-100f, 0f, ramp.Value);
            quad.SetPosition(x, 0f);
            quad.SetAlpha(ramp.Value);
            yield return null;
        }
        ramps.Remove(ramp);
        yield return null;
    }

    // The page's picture leaves to the left (direction -1) or the right (+1)
    // over 0.2 s, fading out, and is hidden.
    public IEnumerator SlideOut(SpriteBatch batch, float direction)
    {
        ValueRamp ramp = ramps.CreateRamp(0f, 1f, 5f);
        HUDQuad quad = batch.GetLastQuad();
        while (ramp.IsRunning())
        {
            float x = direction < 0f ? Mathf.Lerp(0f, -100f, ramp.Value) : Mathf.Lerp(0f, 100f, ramp.Value);
            quad.SetPosition(x, 0f);
            quad.SetAlpha(1f - ramp.Value);
            yield return null;
        }
        ramps.Remove(ramp);
        quad.SetVisible(false);
        yield return null;
    }

    // The text fades out over 0.1 s, takes the new text and fades back in.
    public IEnumerator CrossFadeText(BitmapText text, string newText)
    {
        ValueRamp ramp = ramps.CreateRamp(0f, 1f, 10f);
        while (ramp.IsRunning())
        {
            text.SetColor(new Color(0f, 0f, 0f, Mathf.Lerp(0.85f, 0f, ramp.Value)));
            yield return null;
        }
        text.SetText(newText);
        ramp.Value = 0f;
        while (ramp.IsRunning())
        {
            text.SetColor(new Color(0f, 0f, 0f, Mathf.Lerp(0f, 0.85f, ramp.Value)));
            yield return null;
        }
        text.SetColor(new Color(0f, 0f, 0f, 0.85f));
        ramps.Remove(ramp);
        yield return null;
    }
}
