using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

// The screen after the last stage: the ending music and the credits rolling
// up, then the totals of all 36 stages with slide-in labels and count-up
// numbers, a medal, a rank title and a row of five stars from the grade; a
// touch fades to black and returns to the main menu.
public class EndingScreen : ScaffoldedScreen
{
    public const int StageCount = 36;
    public const int GroupSize = 6;
    public const float CreditsSeconds = 42f;

    public AudioClip musicClip;
    public int musicSwitch = 1;
    public bool creditsOver;

    // What the screen has shown, kept for whoever looks at it afterwards.
    public List<BitmapText> CreditLines = new List<BitmapText>();
    public EndingTotals Totals;
    public BitmapText[] Labels = new BitmapText[4];
    public BitmapText[] Numbers = new BitmapText[4];
    public SpriteAtlas244 MedalBatch;
    public HUDQuad Medal;
    public BitmapText RankText;
    public SpriteAtlas158 StarBatch;
    public HUDQuad[] Stars = new HUDQuad[5];

    // The five sums over all stages and the grade made from the lives lost.
    public struct EndingTotals
    {
        public int Score;
        public int EnemiesDown;
        public int Escapes;
        public int BonusDowns;
        public int Grade;
    }

    // One part of the credits text as the screen lays it out.
    public struct CreditPart
    {
        public bool Heading;
        public string Text;
        public float Y;
    }

    void Start()
    {
        StartScreen(EndingStartRoutine());
    }

    public void PlayMusic(AudioClip clip)
    {
        AudioSource player = GameObject.Find(GameNames.MusicPlayerName).audio;
        if (musicSwitch == 0)
            player.volume = 0f;
        player.clip = clip;
        player.loop = false;
        player.Play();
    }

    public override Coroutine RunMain()
    {
        return StartCoroutine(EndingMainRoutine());
    }

    public IEnumerator ScrollCreditLine(BitmapText text)
    {
        return new CreditLineScroller(this, text);
    }

    IEnumerator EndingStartRoutine()
    {
        return RunMainThenWait();
    }

    // The parts of a credits text split at every "|" (empty parts kept): a
    // part that begins with the marker is a heading without its leading "!"
    // characters, 30 below the line before and taking 60 in all; a body line
    // takes 20. The first line sits at -90.
    public static List<CreditPart> LayOutCredits(string text)
    {
        List<CreditPart> parts = new List<CreditPart>();
        float y = -90f;
        foreach (string part in text.Split('|'))
        {
            CreditPart laid;
            if (part.IndexOf(GameNames.CreditHeadingMarker, System.StringComparison.Ordinal) == 0)
            {
                y -= 30f;
                laid.Heading = true;
                laid.Text = part.TrimStart('!');
                laid.Y = y;
                y -= 30f;
            }
            else
            {
                laid.Heading = false;
                laid.Text = part;
                laid.Y = y;
                y -= 20f;
            }
            parts.Add(laid);
        }
        return parts;
    }

    public static string StageCounterName(int stage, string suffix)
    {
        return GameNames.StageStatPrefix + stage.ToString(CultureInfo.InvariantCulture) + suffix;
    }

    // Sums the per-stage counters. Each group of six stages starts with 30
    // and loses its lives-lost counters; a group left below 5 adds the
    // shortfall to the mark, and the grade is the mark over 6: 0 for a game
    // with no life lost, 5 when every group lost 30 or more.
    public static EndingTotals ComputeTotals(PlayerStats stats)
    {
        EndingTotals totals = new EndingTotals();
        int groupRest = 30, groupMark = 0;
        for (int i = 0; i < StageCount; ++i)
        {
            totals.Score += stats.GetCounter(StageCounterName(i, GameNames.StageScoreSuffix), 0);
            totals.EnemiesDown += stats.GetCounter(StageCounterName(i, GameNames.StageEnemiesDownSuffix), 0);
            totals.Escapes += stats.GetCounter(StageCounterName(i, GameNames.StageEscapesSuffix), 0);
            totals.BonusDowns += stats.GetCounter(StageCounterName(i, GameNames.StageBonusDownSuffix), 0);
            groupRest -= stats.GetCounter(StageCounterName(i, GameNames.StageLivesSuffix), 0);
            if (i % GroupSize == GroupSize - 1)
            {
                groupMark += Mathf.Max(0, 5 - groupRest);
                groupRest = 30;
            }
        }
        totals.Grade = groupMark / 6;
        return totals;
    }

    // The medal atlas and the rank table have five entries, for grades 0 to
    // 4; a higher grade is shown with the grade-4 medal and rank.
    public static int ShownGrade(int grade)
    {
        return Mathf.Min(grade, 4);
    }

    public static int MedalFrame(int grade)
    {
        return 4 - ShownGrade(grade);
    }

    public static string RankTitle(int grade)
    {
        return GameNames.RankNames[ShownGrade(grade)];
    }

    // The first 5 - grade stars show frame 19, the rest frame 20; from grade
    // 5 on every star shows frame 20.
    public static int StarFrame(int i, int grade)
    {
        return i < 5 - grade ? 19 : 20;
    }

    // A number counting up to its total as t runs from 0 to 1, truncated.
    public static string CountUpText(int total, float t)
    {
        return ((int)Mathf.Lerp(0f, total, t)).ToString(CultureInfo.InvariantCulture);
    }

    static void Scale(BitmapText text, float scale)
    {
        text.GameObject.transform.localScale = new Vector3(scale, scale, scale);
    }

    static readonly float[] LabelX = { -2f, -2f, 0f, -78f };
    static readonly float[] LabelY = { 101f, 50f, -1.4f, -59f };
    static readonly float[] NumberY = { 76f, 25f, -26f, -83f };

    IEnumerator EndingMainRoutine()
    {
        PlayMusic(musicClip);
        Texture backdropSheet = resources.GetTexture(GameNames.EndingBackdropTextureName);
        SpriteAtlas123 backdrop = new SpriteAtlas123(GameNames.BackdropBatchName, backdropSheet, 1, 0f, 0f, 360f, 8);
        backdrop.AddQuad(backdrop.Frames[0], 0f).HalveScale();
        backdrop.AddMeshCollider();

        Texture headingFont = resources.GetTexture(GameNames.HeadingFontTextureName);
        Texture bodyFont = resources.GetTexture(GameNames.BodyFontTextureName);
        foreach (CreditPart part in LayOutCredits(GameNames.CreditsText))
        {
            BitmapText line;
            if (part.Heading)
            {
                line = new BitmapFontText292(GameNames.HeadingTextName, headingFont, 0f, part.Y, 380f, 9);
                line.SetText(part.Text);
                line.HorizontalAlignment = 1;
                line.SetColor(new Color(0f, 0f, 0f, 0f));
                Scale(line, 0.8f);
            }
            else
            {
                line = new BitmapFontText294(GameNames.BodyTextName, bodyFont, 50f, part.Y, 380f, 9);
                line.SetText(part.Text);
                line.HorizontalAlignment = 1;
                line.SetColor(new Color(0f, 0f, 0f, 0f));
                Scale(line, 0.61f);
            }
            CreditLines.Add(line);
            StartCoroutine(ScrollCreditLine(line));
        }

        ValueRamp clock = ramps.CreateRamp(0f, CreditsSeconds, 1f);
        while (clock.IsRunning())
        {
            yield return null;
            UpdatePointer();
            if (pointer.buttonDown)
            {
                PlayClickSound();
                break;
            }
        }
        ramps.Remove(clock);
        creditsOver = true;

        Totals = ComputeTotals(stats);
        int[] shown = { Totals.EnemiesDown, Totals.Escapes, Totals.BonusDowns, Totals.Score };
        for (int row = 0; row < 4; ++row)
        {
            BitmapText label = new BitmapFontText292(GameNames.EndingLabelName, headingFont, LabelX[row], LabelY[row],
                                                     380f, 9);
            label.HorizontalAlignment = 1;
            label.SetText(GameNames.EndingRowLabels[row]);
            label.SetColor(new Color(0f, 0f, 0f, 0.8f));
            Labels[row] = label;
            ValueRamp slide = ramps.CreateRamp(0f, 1f, 2f);
            while (slide.IsRunning())
            {
                label.GameObject.transform.localPosition =
                    new Vector3(LabelX[row], Mathf.Lerp(-200f, LabelY[row], slide.Value), 380f);
                yield return null;
            }
            ramps.Remove(slide);

            BitmapText number = new BitmapFontText294(GameNames.EndingNumberName, bodyFont, -5f, NumberY[row], 380f, 9);
            number.HorizontalAlignment = 1;
            number.SetText("");
            number.SetColor(new Color(0f, 0f, 0f, 0.7f));
            Numbers[row] = number;
            ValueRamp count = ramps.CreateRamp(0f, 1f, 1f);
            while (count.IsRunning())
            {
                number.SetText(CountUpText(shown[row], count.Value));
                yield return null;
            }
            ramps.Remove(count);
        }

        int grade = Totals.Grade;
        MedalBatch = new SpriteAtlas244(GameNames.EndingMedalName, resources.GetTexture(GameNames.MedalTextureName), 1,
                                        156f, 35f, 400f, 9);
        Medal = MedalBatch.AddQuad(MedalBatch.frames[MedalFrame(grade)], 0f);
        SplinePath pop = new SplinePath();
        pop.AddPoint(new Vector3(0.2f, 0f, 0f));
        pop.AddPoint(new Vector3(0.6f, 0f, 0f));
        pop.AddPoint(new Vector3(0.5f, 0f, 0f));
        ValueRamp popRamp = ramps.CreateRamp(0f, 1f, 5f);
        while (popRamp.IsRunning())
        {
            float s = pop.PointAt(popRamp.Value).x;
            Medal.SetScale(s, s);
            yield return null;
        }
        ramps.Remove(popRamp);

        RankText = new BitmapFontText292(GameNames.EndingRankName, headingFont, 155f, -32f, 380f, 9);
        RankText.HorizontalAlignment = 1;
        RankText.SetText(RankTitle(grade));
        RankText.SetColor(new Color(0f, 0f, 0f, 0.85f));
        Scale(RankText, 0.76f);

        StarBatch = new SpriteAtlas158(GameNames.EndingStarsName, resources.GetTexture(GameNames.StarTextureName), 1,
                                       121f, -43f, 360f, 9);
        for (int i = 0; i < 5; ++i)
        {
            HUDQuad star = StarBatch.AddQuad(StarBatch.Frames[StarFrame(i, grade)], 0f);
            star.SetPosition(16f * i, 0f);
            star.HalveScale();
            Stars[i] = star;
        }

        while (true)
        {
            UpdatePointer();
            if (pointer.buttonDown)
                break;
            yield return null;
        }
        PlayClickSound();
        SpriteAtlas123 fade = new SpriteAtlas123(GameNames.FadeBatchName, backdropSheet, 1, 0f, 0f, 360f, 10);
        HUDQuad black = fade.AddQuad(fade.Frames[0], 0f);
        black.SetColor(0f, 0f, 0f, 0f);
        ValueRamp fadeRamp = ramps.CreateRamp(0f, 1f, 1f);
        while (fadeRamp.IsRunning())
        {
            black.SetAlpha(fadeRamp.Value);
            yield return null;
        }
        stats.NamedValuesLoadedB = true;
        ScreenScaffold.FindLoader().LoadLevel(GameNames.MenuLevelName);
    }
}

// Moves one credit line up 10 units a second on its own clock, fading it in
// over 0.8 s once it rises above -80 and out again above 88; when the credits
// end it fades whatever is still visible to nothing within half a second.
public class CreditLineScroller : IEnumerator
{
    readonly EndingScreen owner;
    readonly BitmapText text;
    ValueRamp clock;
    ValueRamp fadeOut;
    float previous;
    public float Alpha;
    float delta;
    int state;

    public CreditLineScroller(EndingScreen owner, BitmapText text)
    {
        this.owner = owner;
        this.text = text;
    }

    public object Current
    {
        get { return null; }
    }

    public void Reset()
    {
        throw new System.NotSupportedException();
    }

    public bool MoveNext()
    {
        switch (state)
        {
        case 0:
            clock = owner.ramps.CreateRamp(0f, 1000f, 1f);
            text.SetColor(new Color(0f, 0f, 0f, 0f));
            Alpha = 0f;
            previous = clock.Value;
            state = 1;
            goto case 1;
        case 1:
            if (clock.IsRunning() && !owner.creditsOver)
            {
                delta = clock.Value - previous;
                previous = clock.Value;
                Transform t = text.GameObject.transform;
                t.Translate(new Vector3(0f, delta * 10f, 0f));
                float y = t.position.y;
                if (y > 88f)
                {
                    Alpha = Mathf.Max(0f, Alpha - delta);
                    text.SetColor(new Color(0f, 0f, 0f, Alpha));
                }
                else if (y > -80f)
                {
                    Alpha = Mathf.Min(0.8f, Alpha + delta);
                    text.SetColor(new Color(0f, 0f, 0f, Alpha));
                }
                return true;
            }
            owner.ramps.Remove(clock);
            if (!owner.creditsOver || Alpha <= 0f)
                return false;
            fadeOut = owner.ramps.CreateRamp(Alpha, 0f, 2f);
            state = 2;
            goto case 2;
        case 2:
            if (fadeOut.IsRunning())
            {
                text.SetColor(new Color(0f, 0f, 0f, fadeOut.Value));
                return true;
            }
            owner.ramps.Remove(fadeOut);
            state = 3;
            return false;
        }
        return false;
    }
}
