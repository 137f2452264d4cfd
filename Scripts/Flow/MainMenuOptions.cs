using System.Collections;
using ZorvaEngine;

// The options page over the menu: music, sound effects and hints, each a
// pair of on/off buttons of which one shows, and a back button. A press flips
// the setting at once in the preferences and in the screen's field.
public partial class MainMenuScreen
{
    public const float MusicOnVolume = 0.7f;

    public IEnumerator OptionsPage()
    {
        Texture sheet = Sheet(GameNames.OptionsSheetName);
        SpriteAtlas226 page = new SpriteAtlas226(GameNames.OptionsBatchName, sheet, 1, 0f, 0f, 360f, 11);
        page.AddQuad(page.frames[3], 0f).HalveScale();
        page.AddMeshCollider();
        HUDQuad top = page.AddQuad(page.frames[0], 0f);
        top.HalveScale();
        top.SetPosition(0f, 124f);

        Texture font = Sheet(GameNames.BodyFontTextureName);
        BitmapText[] labels = {
            OptionsLabel(GameNames.OptionsLabelName1, font, 58f, GameNames.MusicLabelText),
            OptionsLabel(GameNames.OptionsLabelName2, font, 14f, GameNames.SoundLabelText),
            OptionsLabel(GameNames.OptionsLabelName3, font, -33f, GameNames.HintsLabelText) };

        ButtonAtlas227 musicOn = SwitchButton(GameNames.MusicOnButtonName, sheet, 63f, 1);
        ButtonAtlas227 musicOff = SwitchButton(GameNames.MusicOffButtonName, sheet, 63f, 0);
        ButtonAtlas227 soundOn = SwitchButton(GameNames.SoundOnButtonName, sheet, 20f, 1);
        ButtonAtlas227 soundOff = SwitchButton(GameNames.SoundOffButtonName, sheet, 20f, 0);
        ButtonAtlas227 hintsOn = SwitchButton(GameNames.HintsOnButtonName, sheet, -28f, 1);
        ButtonAtlas227 hintsOff = SwitchButton(GameNames.HintsOffButtonName, sheet, -28f, 0);
        musicOn.SetVisible(MusicOn > 0);
        musicOff.SetVisible(MusicOn <= 0);
        soundOn.SetVisible(SoundOn > 0);
        soundOff.SetVisible(SoundOn <= 0);
        hintsOn.SetVisible(HintsOn > 0);
        hintsOff.SetVisible(HintsOn <= 0);
        ButtonAtlas227 back = new ButtonAtlas227(GameNames.OptionsBackName, sheet, 1, -165f, -116f, 360f, 12);
        back.SetMainQuad(back.frames[2], 0f);
        back.ScaleToHalf();

        bool done = false;
        while (!done)
        {
            yield return new WaitForSeconds(1f / 30f);
            UpdatePointer();
            string name = Pointer.ClearCapture();
            if (name == GameNames.OptionsBackName)
            {
                PlayClick();
                done = true;
            }
            else
            {
                ApplyOption(name, musicOn, musicOff, soundOn, soundOff, hintsOn, hintsOff);
            }
        }
        page.Destroy();
        foreach (BitmapText label in labels)
            label.Destroy();
        musicOn.Destroy();
        musicOff.Destroy();
        soundOn.Destroy();
        soundOff.Destroy();
        hintsOn.Destroy();
        hintsOff.Destroy();
        back.Destroy();
        yield return null;
    }

    // One press of a switch button; the click plays before the setting
    // changes, so switching sound off is heard and switching it on is not.
    public void ApplyOption(string name, SpriteButton musicOn, SpriteButton musicOff, SpriteButton soundOn,
                            SpriteButton soundOff, SpriteButton hintsOn, SpriteButton hintsOff)
    {
        if (name == GameNames.MusicOnButtonName || name == GameNames.MusicOffButtonName)
        {
            PlayClick();
            int on = name == GameNames.MusicOffButtonName ? 1 : 0;
            Flip(musicOn, musicOff, on);
            PlayerPrefs.SetInt(GameNames.MusicOnKey, on);
            GameObject.Find(GameNames.MusicPlayerName).audio.volume = MusicVolumeOf(on);
            MusicOn = on;
        }
        else if (name == GameNames.SoundOnButtonName || name == GameNames.SoundOffButtonName)
        {
            PlayClick();
            int on = name == GameNames.SoundOffButtonName ? 1 : 0;
            Flip(soundOn, soundOff, on);
            PlayerPrefs.SetInt(GameNames.SoundOnKey, on);
            SoundOn = on;
        }
        else if (name == GameNames.HintsOnButtonName || name == GameNames.HintsOffButtonName)
        {
            PlayClick();
            int on = name == GameNames.HintsOffButtonName ? 1 : 0;
            Flip(hintsOn, hintsOff, on);
            PlayerPrefs.SetInt(GameNames.HintsOnKey, on);
            HintsOn = on;
        }
    }

    // Music switched on plays at 0.7, not at the 1.0 of the menu's start.
    public static float MusicVolumeOf(int on)
    {
        return on == 1 ? MusicOnVolume : 0f;
    }

    static void Flip(SpriteButton onButton, SpriteButton offButton, int on)
    {
        if (onButton == null || offButton == null)
            return;
        if (on == 1)
        {
            offButton.SetVisible(false);
            onButton.SetVisible(true);
        }
        else
        {
            offButton.SetVisible(true);
            onButton.SetVisible(false);
        }
    }

    BitmapText OptionsLabel(string name, Texture font, float y, string text)
    {
        BitmapFontText294 label = new BitmapFontText294(name, font, -181f, y, 380f, 12);
        label.SetText(text);
        return label;
    }

    ButtonAtlas227 SwitchButton(string name, Texture sheet, float rowHeight, int frame)
    {
        ButtonAtlas227 button = new ButtonAtlas227(name, sheet, 1, 3f, rowHeight, 360f, 12);
        button.SetMainQuad(button.frames[frame], 0f);
        button.ScaleToHalf();
        button.pressScaling = false;
        return button;
    }
}
