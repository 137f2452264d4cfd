using System.Collections;
using ZorvaEngine;

// The layouts of the info cards 1 to 27 and their texts.
public static class InfoCardLayouts
{
    // One row a card: title scale (0: none set), subtitle with text (1) or
    // empty (0), body y, note y, the card whose note text shows (0: empty),
    // picture x, picture y, picture frame. Card 1 shows its picture only.
    public static readonly float[,] Rows = {
        /*  1 */ { 0f,    0f, 0f,  0f,      0f,  0f,   -7f,   3f },
        /*  2 */ { 0f,    1f, 24f, -83f,    0f,  153f, 70f,   17f },
        /*  3 */ { 0f,    0f, 48f, -52f,    3f,  146f, 56f,   10f },
        /*  4 */ { 0f,    0f, 57f, -55f,    4f,  152f, 57f,   9f },
        /*  5 */ { 0f,    0f, 57f, -28f,    5f,  154f, 54f,   0f },
        /*  6 */ { 0f,    1f, 13f, -43f,    6f,  67f,  58f,   26f },
        /*  7 */ { 0f,    1f, 13f, -43f,    0f,  67f,  58f,   22f },
        /*  8 */ { 0f,    1f, 18f, -43f,    0f,  67f,  58f,   16f },
        /*  9 */ { 0f,    1f, 18f, -43f,    9f,  117f, 58f,   11f },
        /* 10 */ { 0f,    0f, 52f, -43f,    0f,  142f, 42f,   12f },
        /* 11 */ { 0f,    0f, 52f, -43f,    11f, 117f, 42f,   19f },
        /* 12 */ { 0f,    0f, 52f, -67f,    12f, 146f, 48f,   20f },
        /* 13 */ { 0f,    0f, 52f, -45f,    13f, 115f, 52f,   13f },
        /* 14 */ { 0f,    0f, 52f, -45f,    3f,  130f, 49f,   6f },
        /* 15 */ { 0f,    0f, 52f, -60f,    15f, 135f, 39f,   24f },
        /* 16 */ { 0f,    0f, 52f, -48f,    16f, 139f, 47f,   14f },
        /* 17 */ { 0f,    0f, 52f, -59f,    17f, 138f, 44f,   23f },
        /* 18 */ { 0f,    0f, 52f, -45f,    15f, 130f, 38f,   8f },
        /* 19 */ { 0f,    0f, 52f, -31f,    13f, 123f, 56f,   1f },
        /* 20 */ { 0f,    0f, 52f, -69f,    16f, 128f, 56f,   15f },
        /* 21 */ { 0f,    0f, 52f, -69f,    14f, 136f, 44f,   25f },
        /* 22 */ { 0f,    0f, 52f, -69f,    22f, 142f, 52.9f, 2f },
        /* 23 */ { 0.85f, 0f, 52f, -69f,    17f, 134f, 40f,   5f },
        /* 24 */ { 0.94f, 0f, 53f, -36.42f, 24f, 98f,  47f,   27f },
        /* 25 */ { 0.85f, 0f, 52f, -59f,    0f,  134f, 60f,   28f },
        /* 26 */ { 0.85f, 0f, 52f, -59f,    26f, 134f, 60f,   29f },
        /* 27 */ { 0f,    1f, 24f, -83f,    0f,  159f, 41f,   30f },
        /* 28 */ { 0f,    0f, 52f, -59f,    28f, 134f, 40f,   5f },
    };

    // Texts by card number (index 0 unused); null where a card has none.
    public static readonly string[] Titles = {
        null, null, "FIELD GUIDE", "RIFLEMEN", "RUNNERS", "HEAVY WALKERS", "YOUR GUN", "THE LAUNCHER", "FLAMES",
        "THE BOMB", "GUN UNITS", "SLOW TRAPS", "MORTARS", "RAIDERS", "GRENADIERS", "BOMB ROLLERS", "CARRIERS",
        "SIGNALLERS", "SPLITTERS", "GUNNERS", "PHANTOMS", "SENTRIES", "VILLAGERS", "BONUS CRATES", "UPGRADES",
        "HEAT", "OVERHEATING", "WELL DONE", "BONUS DROPS",
    };

    public static readonly string[] Subtitles = {
        null, null, "Hold the gate", null, null, null, "Tap to shoot", "Tap to launch", "Drag to spray",
        "Tap to throw", null, null, null, null, null, null, null, null, null, null, null, null, null, null, null,
        null, null, "The valley is safe", null,
    };

    public static readonly string[] Bodies = {
        null, null, null, "They shoot from afar.|Keep them away.", "Fast on their feet.|Stop them early.",
        "Slow, with thick hides.|They take many hits.", "Aim with one finger.|It never runs dry.",
        "Charges burst where|they land.", "Short reach, but it|burns through groups.",
        "Throw it high; it hurts|all around where it falls.",
        "Under Units, pick a unit,|then tap a marked spot.|Arms: back to the gun.",
        "Traps slow whoever|comes near.", "Mortars lob shells|over long distances.", "They rush the gate|and strike hard.",
        "They throw charges|from cover.", "Rolling bombs head|straight for you.", "They drop bombs at|the end of the road.",
        "They call for help|when they see you.", "Hit them and they|split in two.", "They fire bursts|when in sight.",
        "They vanish and come|back closer.", "They hold a post and|fire volleys.", "Do not hit the|villagers.",
        "Crates fall in now|and then, each with|a bonus in it.", "Posts grow stronger|with every upgrade.", "Your gun heats up|as it fires.",
        "Let it cool before|it jams.", null,
        "A crate fell in. Shoot|or tap it to collect it:|the wave waits for it.",
    };

    public static readonly string[] Notes = {
        null, null, null, "Tip: strike first.", "Tip: a trap slows them.", "Tip: hold the gun on them.",
        "Tip: short taps aim better.", null, null, "Tip: wait for a crowd.", null, "Tip: pair traps with posts.",
        "Tip: mortars need room.", "Tip: keep posts near the gate.", "Tip: the flame reaches behind walls.",
        "Tip: hit them from afar.", "Tip: watch the road's end.", "Tip: act quickly.", null,
        null, null, null, "Tip: a stray shot costs points.", null, "Tip: upgrade before big waves.", null,
        "Tip: the gauge shows the heat.", null, "Tip: a shot over it counts.",
    };

    public const int Count = 28;
    // The card shown the first time a bonus drop lands.
    public const int DropCard = 28;
}

// The modal card that interrupts play: it pops in over the paused game with
// its picture and texts, waits for its OK button and pops out. A card
// started while another is shown waits for its turn before it pauses.
public class InfoCardSequence : ControllerSequence
{
    public int card, cardArgument;
    public SpriteAtlas152 panel;
    public HUDQuad panelQuad;
    public SplinePath popCurve;
    public float pop;
    public ButtonAtlas174 okButton;
    public BitmapFontText294 title, subtitle, body, note;
    public SpriteAtlas173 picture;
    public bool closed;
    // Whether it waited for another card, and holds the pause.
    public bool waited, shown;

    static string CardText(string[] texts, int index)
    {
        return index > 0 && index < texts.Length && texts[index] != null ? texts[index] : "";
    }

    BitmapFontText294 MakeText(string name, float x, float y, int lineSpacing, string text)
    {
        BitmapFontText294 t = new BitmapFontText294(name, owner.LibraryTexture(GameNames.BodyFontTextureName), x, y,
                                                    360f, 18);
        t.LineSpacing = lineSpacing;
        t.SetText(text);
        return t;
    }

    void BuildContent()
    {
        title = subtitle = body = note = null;
        picture = null;
        if (card < 1 || card > InfoCardLayouts.Count)
            return;
        float[,] rows = InfoCardLayouts.Rows;
        int r = card - 1;
        bool wide = card == 25 || card == 26;
        if (card != 1)
        {
            title = MakeText(GameNames.InfoCardTitleName, -165f, 91f, wide ? 33 : 30,
                             CardText(InfoCardLayouts.Titles, card));
            if (rows[r, 0] > 0f)
                title.SetScale(rows[r, 0], rows[r, 0]);

            float subtitleY = card <= 5 || card == 27 ? 61f : 62f;
            int subtitleSpacing = card == 2 || card == 27 ? 35 : (wide ? 33 : 30);
            subtitle = MakeText(GameNames.InfoCardSubtitleName, -160f, subtitleY, subtitleSpacing,
                                rows[r, 1] > 0f ? CardText(InfoCardLayouts.Subtitles, card) : "");
            subtitle.SetScale(0.57f, 0.57f);

            bool plain = card == 2 || card == 27;
            body = MakeText(GameNames.InfoCardBodyName, -160f, rows[r, 2], wide ? 33 : 32,
                            plain ? "" : CardText(InfoCardLayouts.Bodies, card));
            body.SetScale(plain ? 0.58f : 0.6f, plain ? 0.58f : 0.6f);

            int noteSpacing = card == 2 || card == 3 || card == 27 ? 32 : (wide ? 33 : 30);
            note = MakeText(GameNames.InfoCardNoteName, -160f, rows[r, 3], noteSpacing,
                            CardText(InfoCardLayouts.Notes, (int)rows[r, 4]));
            note.SetScale(0.6f, 0.6f);
        }
        picture = new SpriteAtlas173(GameNames.InfoCardPictureName, owner.LibraryTexture(GameNames.CardTextureName),
                                     1, rows[r, 5], rows[r, 6], 340f, 18);
        picture.AddQuad(picture.Frames[(int)rows[r, 7]], 0f).HalveScale();
    }

    // The pause: ramps held, the game flow stopped, the enemies' animations
    // paused and the overlay cameras on.
    void HoldGame()
    {
        owner.rampUpdater.HoldAll();
        owner.holdFlag = true;
        foreach (EntityBase entity in owner.liveEntities)
            entity.PauseAnimations();
        owner.SetClipRange(GameNames.OverlayCameraAName, 50f, 450f);
        owner.SetClipRange(GameNames.OverlayCameraBName, 50f, 450f);
    }

    void ReleaseGame()
    {
        foreach (EntityBase entity in owner.liveEntities)
            entity.ResumeAnimations();
        owner.SetClipRange(GameNames.OverlayCameraAName, 0f, 0.01f);
        owner.SetClipRange(GameNames.OverlayCameraBName, 0f, 0.01f);
        owner.rampUpdater.ReleaseAll();
        owner.holdFlag = false;
    }

    protected override IEnumerator Run()
    {
        owner.stats.DebugLog(GameNames.InfoCardLogText + card.ToString(System.Globalization.CultureInfo.InvariantCulture));
        // Cards show one at a time, in the order they were started; a card
        // that follows another takes over its pause.
        if (owner.shownCard != null || owner.waitingCards.Count > 0)
        {
            waited = true;
            owner.waitingCards.Add(this);
            while (owner.shownCard != null || owner.waitingCards[0] != this)
                yield return Wait(0.03f);
            owner.waitingCards.RemoveAt(0);
        }
        owner.shownCard = this;
        shown = true;
        if (!waited || !owner.holdFlag)
            HoldGame();

        panel = new SpriteAtlas152(GameNames.InfoCardPanelName, owner.LibraryTexture(GameNames.PauseTextureName), 1,
                                   0f, 0f, 340f, 17);
        panelQuad = panel.AddQuad(panel.Frames[0], 0f);
        panelQuad.HalveScale();
        popCurve = new SplinePath();
        popCurve.AddPoint(new Vector3(0.1f, 0f, 0f));
        popCurve.AddPoint(new Vector3(0.6f, 0f, 0f));
        popCurve.AddPoint(new Vector3(0.5f, 0f, 0f));
        for (pop = 0f; pop < 1f; pop += 0.1f)
        {
            float s = popCurve.PointAt(pop).x;
            panelQuad.SetScale(s, s);
            panelQuad.SetAlpha(pop);
            yield return Wait(0.03f);
        }

        okButton = new ButtonAtlas174(GameNames.CardButtonName, owner.LibraryTexture(GameNames.CardTextureName), 1,
                                      134f, -112f, 340f, 18);
        okButton.SetMainQuad(okButton.Frames[0], 0f);
        okButton.ScaleToHalf();
        BuildContent();

        closed = false;
        while (!closed)
        {
            yield return Wait(0.03f);
            owner.UpdateHudButtons();
            string name = owner.pointerState.ClearCapture();
            if (name != null && name == GameNames.CardButtonName)
            {
                closed = true;
                owner.PlayNamedSound();
            }
        }

        BitmapFontText294[] texts = { title, subtitle, body, note };
        foreach (BitmapFontText294 text in texts)
            if (text != null)
                text.Destroy();
        if (picture != null)
            picture.Destroy();
        okButton.Destroy();

        for (pop = 0.5f; pop > 0f; pop -= 0.1f)
        {
            panelQuad.SetScale(pop, pop);
            panelQuad.SetAlpha(2f * pop);
            yield return Wait(0.03f);
        }
        panel.Destroy();

        owner.shownCard = null;
        shown = false;
        // The next card keeps the game paused without a gap.
        if (owner.waitingCards.Count == 0)
            ReleaseGame();
        yield return Wait(0f);
    }
}

// A text on a panel with an OK button; the game goes on while it is open.
public class MessagePopupSequence : ControllerSequence
{
    public string message, messageArgument;
    public SpriteAtlas253 batch;
    public HUDQuad backdropQuad, panelQuad;
    public SplinePath popCurve;
    public float pop, popScale;
    public BitmapFontText294 text;
    public ButtonAtlas254 okButton;
    public bool closed;

    protected override IEnumerator Run()
    {
        Texture sheet = owner.LibraryTexture(GameNames.PopupTextureName);
        batch = new SpriteAtlas253(GameNames.BackdropBatchName, sheet, 1, 0f, 0f, 360f, 11);
        backdropQuad = batch.AddQuad(batch.frames[3], 0f);
        backdropQuad.SetScale(1.5f, 1.5f);
        batch.AddMeshCollider();
        panelQuad = batch.AddQuad(batch.frames[0], 0f);
        popCurve = new SplinePath();
        popCurve.AddPoint(new Vector3(0.1f, 0f, 0f));
        popCurve.AddPoint(new Vector3(0.6f, 0f, 0f));
        popCurve.AddPoint(new Vector3(0.5f, 0f, 0f));
        for (pop = 0f; pop < 1f; pop += 0.1f)
        {
            popScale = popCurve.PointAt(pop).x;
            panelQuad.SetScale(popScale, popScale);
            panelQuad.SetAlpha(pop);
            yield return Wait(0.03f);
        }

        text = new BitmapFontText294(GameNames.PopupTextName, owner.LibraryTexture(GameNames.BodyFontTextureName), 0f,
                                     62f, 380f, 12);
        text.HorizontalAlignment = 1;
        text.LineSpacing = 40;
        text.SetText(message);
        text.GameObject.transform.localScale = new Vector3(0.76f, 0.76f, 0.76f);

        okButton = new ButtonAtlas254(GameNames.PopupButtonName, sheet, 1, 0f, -78f, 360f, 12);
        okButton.SetMainQuad(okButton.frames[0], 0f);
        okButton.ScaleToHalf();

        closed = false;
        while (!closed)
        {
            yield return Wait(0.0333333f);
            owner.UpdateHudButtons();
            string name = owner.pointerState.ClearCapture();
            if (name != null && name == GameNames.PopupButtonName)
            {
                owner.PlayNamedSound();
                closed = true;
            }
        }
        batch.Destroy();
        text.Destroy();
        okButton.Destroy();
        yield return Wait(0f);
    }
}

// Nothing in the game starts it: a text panel that slides along a
// three-point path, from above the view down to (first, second), stays two
// seconds and goes.
public class PanelEffectSequence : ControllerSequence
{
    public float first, firstArgument, second, secondArgument;
    public string message = "";
    public BitmapFontText294 text;
    public SplinePath path;
    public ValueRamp ramp;

    protected override IEnumerator Run()
    {
        text = new BitmapFontText294(GameNames.PanelEffectTextName, owner.LibraryTexture(GameNames.BodyFontTextureName),
                                     first, 200f, 380f, 12);
        text.SetText(message);
        path = new SplinePath();
        path.AddPoint(new Vector3(first, 200f, 380f));
        path.AddPoint(new Vector3(first, second, 380f));
        path.AddPoint(new Vector3(first, second, 380f));
        ramp = owner.rampUpdater.CreateRamp(0f, 1f, 1f);
        while (ramp.IsRunning())
        {
            text.GameObject.transform.localPosition = path.PointAt(ramp.Value);
            yield return Wait(0.03f);
        }
        owner.rampUpdater.Remove(ramp);
        yield return Wait(2f);
        text.Destroy();
    }
}
