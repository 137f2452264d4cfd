// Sprite buttons driven through the shared pointer state: the press state
// machine, the hit test and the pointer's capture.
using System;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class SpriteButtonCases
    {
        static PointerState Pointer()
        {
            PointerState pointer = GameObject.Find(FrameworkNames.CentralObject).GetComponent<PointerState>();
            Check.True(pointer != null, "the central object's pointer state");
            return pointer;
        }

        // A 100 x 40 button at the origin.
        static SpriteButton NewButton(string name)
        {
            SpriteButton button = new SpriteButton(name, Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            HUDQuad quad = button.SetMainQuad(Fixture.Frame(100f, 40f), 0f);
            Check.True(quad == button.mainQuad, "SetMainQuad answers the main quad");
            return button;
        }

        // One frame of the pointer pass: the sample, then the button's update.
        static void Step(SpriteButton button, PointerState pointer, bool hasHit, Vector3 point, bool down)
        {
            pointer.hasHit = hasHit;
            RaycastHit hit = pointer.hit;
            hit.point = point;
            pointer.hit = hit;
            pointer.buttonDown = down;
            button.Update();
        }

        static readonly Vector3 Inside = new Vector3(10f, 5f, 0f);
        static readonly Vector3 Outside = new Vector3(200f, 5f, 0f);

        [Case]
        static void PressAndReleaseInsideFiresOnceAndLeavesTheName()
        {
            PointerState pointer = Pointer();
            pointer.ClearCapture();
            SpriteButton button = NewButton("press release");
            int calls = 0;
            button.AddClickHandler(() => ++calls);

            Step(button, pointer, true, Inside, true);
            Check.Equal(SpriteButton.Pressed, button.pressState, "pressed");
            Check.Near(1.02f, button.mainQuad.scale.x, 1e-6f, "grown while pressed");
            Step(button, pointer, true, Inside, false);
            Check.Equal(SpriteButton.Released, button.pressState, "released over it");
            Check.Equal(1, calls, "one handler call");
            Check.Near(1f, button.mainQuad.scale.x, 1e-6f, "back to its size");
            Check.Equal("press release", pointer.ClearCapture(), "the capture names the button");
            Check.Equal("", pointer.ClearCapture(), "taken once");

            Step(button, pointer, true, Inside, true);
            Check.Near(1.05f, button.mainQuad.scale.x, 1e-6f, "pressed again over a fired button");
            Step(button, pointer, true, Inside, false);
            Check.Equal(2, calls, "and it fires again");
            button.Destroy();
        }

        [Case]
        static void SlidingOutOrMissingPressesNothing()
        {
            PointerState pointer = Pointer();
            pointer.ClearCapture();
            SpriteButton button = NewButton("slide out");
            int calls = 0;
            button.AddClickHandler(() => ++calls);
            Step(button, pointer, true, Inside, true);
            Step(button, pointer, true, Outside, true);
            Check.Equal(SpriteButton.Idle, button.pressState, "idle after sliding out");
            Step(button, pointer, true, Outside, false);
            Check.Equal(0, calls, "no call");
            Check.Equal("", pointer.ClearCapture(), "no name");

            // A missed ray keeps the last point, which lies over the button.
            Step(button, pointer, false, Inside, true);
            Check.Equal(SpriteButton.Idle, button.pressState, "a missed ray presses nothing");
            button.Destroy();
        }

        [Case]
        static void ScalingOffDisablesAndHandlersInOrder()
        {
            PointerState pointer = Pointer();
            SpriteButton button = NewButton("settings");
            button.pressScaling = false;
            string order = "";
            ClickHandler a = () => order += "a";
            button.AddClickHandler(a);
            button.AddClickHandler(() => order += "b");
            button.AddClickHandler(a);
            button.RemoveClickHandler(a);
            Step(button, pointer, true, Inside, true);
            Check.Near(1f, button.mainQuad.scale.x, 1e-6f, "no growth without press scaling");
            button.mainQuad.SetScale(3f, 3f);
            Step(button, pointer, true, Outside, true);
            Check.Near(1f, button.mainQuad.scale.x, 1e-6f, "the reset still happens");
            Step(button, pointer, true, Inside, true);
            Step(button, pointer, true, Inside, false);
            Check.Equal("ab", order, "handlers in the order added, the last registration removed");

            button.CountDisable(true);
            button.CountDisable(true);
            button.CountDisable(false);
            Check.Equal(1, button.disableCount, "two disables, one enable");
            Step(button, pointer, true, Outside, false);
            Check.Equal(SpriteButton.Released, button.pressState, "a disabled button keeps its state");
            button.Destroy();
        }

        [Case]
        static void TheHitTestFollowsTheObjectScaleWithAHalfOpenEdge()
        {
            SpriteButton button = NewButton("hit test");
            button.ScaleToHalf();
            var cases = new[] {
                new { x = 0f, y = 0f, inside = true },
                new { x = 25.2f, y = 0f, inside = true },
                new { x = 25.3f, y = 0f, inside = false },
                new { x = -25.2f, y = 0f, inside = true },
                new { x = -25.3f, y = 0f, inside = false },
                new { x = 0f, y = -10.1f, inside = true },   // bottom edge
                new { x = 0f, y = 10.1f, inside = false },   // top edge
                new { x = 0f, y = 10.05f, inside = true },
            };
            foreach (var c in cases)
                Check.Equal(c.inside, button.ContainsPoint(new Vector3(c.x, c.y, 0f)),
                            "(" + c.x + ", " + c.y + ")");
            button.hitScale = 2f;
            Check.True(button.ContainsPoint(new Vector3(50f, 0f, 0f)), "hitScale widens the test");
            button.SetVisible(false);
            Check.True(!button.ContainsPoint(new Vector3(0f, 0f, 0f)), "a hidden button is never hit");
            button.Destroy();
        }

        [Case]
        static void AButtonNeedsTheCentralObjectAndAMainQuad()
        {
            GameObject central = GameObject.Find(FrameworkNames.CentralObject);
            central.name = "renamed for a moment";
            try
            {
                InvalidOperationException e = Check.Throws<InvalidOperationException>(
                    () => new SpriteButton("orphan", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer), null,
                    "no central object");
                Check.True(e.Message.Contains(FrameworkNames.CentralObject), "names the object: " + e.Message);
            }
            finally
            {
                central.name = FrameworkNames.CentralObject;
            }
            SpriteButton button = new SpriteButton("no quad", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            button.Update(); // logs once and does nothing
            button.Update();
            Check.Equal(SpriteButton.Idle, button.pressState, "still idle");
            Check.True(button.gameObject.CompareTag(FrameworkNames.ButtonTag), "the button object carries the tag");
            SpriteButtonLink link = button.gameObject.GetComponent<SpriteButtonLink>();
            Check.True(link != null && link.button == button, "the link leads back to the button");
            button.Destroy();
        }

        [Case]
        static void TheButtonAtlasBuildsItsFrameBeforeTheButtonAttaches()
        {
            ButtonAtlas42 atlas = new ButtonAtlas42("atlas 42", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            Check.True(atlas.Frame0 != null, "the frame");
            Check.Equal(0, atlas.quads.Count, "no quads yet");
            Check.True(atlas.pointer != null, "the pointer state found");
            atlas.Destroy();
        }
    }
}
