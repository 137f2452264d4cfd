// The ending and guide screens, the orientation turn, the props, the name
// messenger and the frame limiter, played at 30 frames a second on a scene
// with the central object, the library's sheets, the players and the layer
// cameras that the screens' start-up sizes.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;

namespace ScreensSelfTest
{
    // The ending screen with a finger that the case puts down and lifts.
    public class TouchedEndingScreen : EndingScreen
    {
        public bool Touch;

        public override void UpdatePointer()
        {
            base.UpdatePointer();
            if (Touch)
                pointer.buttonDown = true;
        }
    }

    // Stands in for the controller's answers on the central object.
    public class NoticeRecorder : MonoBehaviour
    {
        public int Landed;
        public List<string> Names = new List<string>();

        public void OnDropInLanded()
        {
            ++Landed;
        }

        public void OnLevelObjectNotice(string objectName)
        {
            Names.Add(objectName);
        }
    }

    public static class ScreensCases
    {
        const int MaxFrames = 400;

        static HashSet<GameObject> Snapshot()
        {
            HashSet<GameObject> objects = new HashSet<GameObject>();
            foreach (Object found in Object.FindObjectsOfType(typeof(GameObject)))
                objects.Add((GameObject)found);
            return objects;
        }

        // Destroys every object made since the snapshot.
        static void DropNewObjects(HashSet<GameObject> before)
        {
            foreach (Object found in Object.FindObjectsOfType(typeof(GameObject)))
                if (!before.Contains((GameObject)found))
                    Object.Destroy(found);
        }

        static PlayerStats NewStats()
        {
            return NewStats(GameNames.PlayerStatsName);
        }

        static PlayerStats NewStats(string name)
        {
            GameObject holder = new GameObject(name);
            PlayerStats stats = (PlayerStats)holder.AddComponent(typeof(PlayerStats));
            stats.LayerCameraPrefab = GameObject.Find(GameNames.LayerCameraPrefix + "11");
            return stats;
        }

        // A screen with its pointer state and ramp updater, and the level's own
        // statistics copy that its start-up drops.
        static T NewScreen<T>(string name) where T : MonoBehaviour
        {
            new GameObject(GameNames.FreshPlayerStatsName).AddComponent(typeof(PlayerStats));
            GameObject holder = new GameObject(name);
            holder.AddComponent(typeof(PointerState));
            holder.AddComponent(typeof(RampUpdater));
            T screen = (T)holder.AddComponent(typeof(T));
            return screen;
        }

        static void SetLives(PlayerStats stats, int stage, int lost)
        {
            stats.SetCounter(EndingScreen.StageCounterName(stage, GameNames.StageLivesSuffix), lost);
        }

        // ---- Ending ----

        [Case]
        static void EndingTotalsAndGrades()
        {
            PlayerStats stats = NewStats("stats under test");
            EndingScreen.EndingTotals zero = EndingScreen.ComputeTotals(stats);
            Check.Equal(0, zero.Score + zero.EnemiesDown + zero.Escapes + zero.BonusDowns, "all totals 0");
            Check.Equal(0, zero.Grade, "grade with no counters");
            Check.Equal(4, EndingScreen.MedalFrame(0), "grade 0 medal frame");
            Check.Equal(GameNames.RankNames[0], EndingScreen.RankTitle(0), "grade 0 rank");
            for (int i = 0; i < 5; ++i)
                Check.Equal(19, EndingScreen.StarFrame(i, 0), "grade 0 star " + i);

            // Each region loses 26 lives on its last stage: 30 - 26 leaves 4, one short of 5.
            for (int r = 0; r < 6; ++r)
                SetLives(stats, 6 * r + 5, 26);
            stats.SetCounter(EndingScreen.StageCounterName(0, GameNames.StageScoreSuffix), 1200);
            stats.SetCounter(EndingScreen.StageCounterName(35, GameNames.StageScoreSuffix), 34);
            stats.SetCounter(EndingScreen.StageCounterName(7, GameNames.StageEnemiesDownSuffix), 40);
            stats.SetCounter(EndingScreen.StageCounterName(8, GameNames.StageEscapesSuffix), 3);
            stats.SetCounter(EndingScreen.StageCounterName(35, GameNames.StageBonusDownSuffix), 2);
            EndingScreen.EndingTotals one = EndingScreen.ComputeTotals(stats);
            Check.Equal(1234, one.Score, "score total");
            Check.Equal(40, one.EnemiesDown, "downs total");
            Check.Equal(3, one.Escapes, "escapes total");
            Check.Equal(2, one.BonusDowns, "bonus total");
            Check.Equal(1, one.Grade, "26 lives lost in every region");

            // 30 in every region, split over two stages of each: grade 5.
            for (int r = 0; r < 6; ++r)
            {
                SetLives(stats, 6 * r, 12);
                SetLives(stats, 6 * r + 5, 18);
            }
            int five = EndingScreen.ComputeTotals(stats).Grade;
            Check.Equal(5, five, "30 lives lost in every region");
            Check.Equal(0, EndingScreen.MedalFrame(five), "grade 5 shows the grade-4 medal");
            Check.Equal(GameNames.RankNames[4], EndingScreen.RankTitle(five), "grade 5 shows the last rank");
            for (int i = 0; i < 5; ++i)
                Check.Equal(20, EndingScreen.StarFrame(i, five), "grade 5 star " + i);

            // Lives counted into the wrong group would change the grade: 30
            // in region 0's last stage and none elsewhere is 5 marks, grade 0.
            PlayerStats other = NewStats("other stats under test");
            SetLives(other, 5, 30);
            Check.Equal(0, EndingScreen.ComputeTotals(other).Grade, "one region alone");
            Object.Destroy(stats.gameObject);
            Object.Destroy(other.gameObject);
        }

        [Case]
        static void CreditsLayoutAndCountUp()
        {
            List<EndingScreen.CreditPart> single = EndingScreen.LayOutCredits("Only one line");
            Check.Equal(1, single.Count, "a text without separators is one part");
            Check.True(!single[0].Heading, "and a body line");
            Check.Equal("Only one line", single[0].Text, "its text");
            Check.Equal(-90f, single[0].Y, "at -90");

            List<EndingScreen.CreditPart> parts = EndingScreen.LayOutCredits("!!Heading|a||!!|b");
            Check.Equal(5, parts.Count, "empty parts are kept");
            var expected = new[] {
                new { heading = true, text = "Heading", y = -120f }, new { heading = false, text = "a", y = -150f },
                new { heading = false, text = "", y = -170f }, new { heading = true, text = "", y = -220f },
                new { heading = false, text = "b", y = -250f },
            };
            for (int i = 0; i < expected.Length; ++i)
            {
                Check.Equal(expected[i].heading, parts[i].Heading, "part " + i + " heading");
                Check.Equal(expected[i].text, parts[i].Text, "part " + i + " text");
                Check.Equal(expected[i].y, parts[i].Y, "part " + i + " height");
            }

            var counts = new[] {
                new { t = 0f, text = "0" }, new { t = 0.1f, text = "0" }, new { t = 0.142f, text = "0" },
                new { t = 0.143f, text = "1" }, new { t = 0.5f, text = "3" }, new { t = 1f, text = "7" },
            };
            foreach (var k in counts)
                Check.Equal(k.text, EndingScreen.CountUpText(7, k.t), "a total of 7 at t " + k.t);
        }

        // The whole screen on grade 5: a touch five seconds into the credits
        // ends them and fades every visible line within half a second; then
        // the rows count up and the medal, rank and stars show the grade-4
        // medal and rank with five second-look stars.
        [Case]
        static IEnumerator EndingScreenEndsCreditsAndShowsTheMendedGrade()
        {
            HashSet<GameObject> before = Snapshot();
            PlayerStats stats = NewStats();
            for (int r = 0; r < 6; ++r)
                SetLives(stats, 6 * r + 2, 30);
            stats.SetCounter(EndingScreen.StageCounterName(3, GameNames.StageEnemiesDownSuffix), 7);
            stats.SetCounter(EndingScreen.StageCounterName(4, GameNames.StageScoreSuffix), 250);
            TouchedEndingScreen screen = NewScreen<TouchedEndingScreen>("ending under test");
            screen.soundSwitch = 0;
            // The first line starts at -120 and fades in above -80, four seconds later.
            for (int i = 0; i < 150; ++i)
                yield return null;
            Check.True(screen.CreditLines.Count > 1, "the credit lines were made");
            Check.True(!screen.creditsOver, "the credits still run after five seconds");
            bool visible = false;
            foreach (BitmapText line in screen.CreditLines)
                visible |= line.TextColor.a > 0f;
            Check.True(visible, "a credit line has faded in");

            screen.Touch = true;
            yield return null;
            yield return null;
            screen.Touch = false;
            Check.True(screen.creditsOver, "the touch ended the credits");
            for (int i = 0; i < 14; ++i)
                yield return null;
            foreach (BitmapText line in screen.CreditLines)
                Check.Equal(0f, line.TextColor.a, "credit line '" + line.Text + "' faded out within 0.5 s");

            for (int i = 0; i < MaxFrames && screen.Stars[4] == null; ++i)
                yield return null;
            Check.True(screen.Stars[4] != null, "the star row was shown");
            Check.True(screen.stats == stats, "the screen uses the surviving statistics object");
            Check.Equal(5, screen.Totals.Grade, "grade");
            Check.Equal("7", screen.Numbers[0].Text, "downs counted up");
            Check.Equal("0", screen.Numbers[1].Text, "escapes");
            Check.Equal("250", screen.Numbers[3].Text, "score counted up");
            Check.Equal(GameNames.EndingRowLabels[3], screen.Labels[3].Text, "fourth label");
            Check.Near(-59f, screen.Labels[3].GameObject.transform.localPosition.y, 1e-3f, "label slid in");
            Check.True(screen.Medal.frame == screen.MedalBatch.frames[0], "the grade-4 medal (frame 0)");
            Check.Equal(GameNames.RankNames[4], screen.RankText.Text, "the grade-4 rank");
            for (int i = 0; i < 5; ++i)
            {
                Check.True(screen.Stars[i].frame == screen.StarBatch.Frames[20], "star " + i + " shows frame 20");
                Check.Near(16f * i, screen.Stars[i].GetPosition().x, 1e-4f, "star " + i + " position");
            }
            DropNewObjects(before);
            yield return null;
        }

        // ---- Guide ----

        static bool Shown(SpriteBatch page)
        {
            return page.GetLastQuad().IsVisible();
        }

        // Frames a press is given to finish its 0.2 s slide and fades.
        const int PressFrames = 9;

        [Case]
        static IEnumerator GuidePagesThroughSixPagesAndGoesBack()
        {
            HashSet<GameObject> before = Snapshot();
            PlayerStats stats = NewStats();
            GuideScreen screen = NewScreen<GuideScreen>("guide under test");
            screen.soundSwitch = 0;
            for (int i = 0; i < 10 && screen.NextButton == null; ++i)
                yield return null;
            Check.True(screen.NextButton != null, "the guide was built");
            Check.True(!screen.PrevButton.mainQuad.IsVisible(), "previous hidden at start");
            Check.True(screen.NextButton.mainQuad.IsVisible(), "next shown at start");
            Check.Equal(GameNames.GuideTitles[0], screen.TitleText.Text, "title 0");
            Check.Equal(GameNames.GuideTexts[0], screen.BodyText.Text, "body 0");
            for (int i = 0; i < 7; ++i)
                Check.Equal(i == 0, Shown(screen.Pages[i]), "page " + i + " at start");

            // Forward: the new picture comes in from the right while the old leaves to the left.
            screen.pointer.SetCapture(GameNames.GuideNextButtonName);
            yield return null;
            yield return null;
            yield return null;
            float x = screen.Pages[1].GetLastQuad().GetPosition().x;
            Check.True(x > 0f && x < 100f, "page 1 slides in from the right, at " + x);
            for (int i = 0; i < 6; ++i)
                yield return null;
            for (int p = 1; p <= 5; ++p)
            {
                if (p > 1)
                {
                    screen.pointer.SetCapture(GameNames.GuideNextButtonName);
                    for (int i = 0; i < PressFrames; ++i)
                        yield return null;
                }
                Check.Equal(p, screen.page, "page after " + p + " presses of next");
                Check.True(Shown(screen.Pages[p]), "page " + p + " shown");
                Check.True(!Shown(screen.Pages[p - 1]), "page " + (p - 1) + " hidden");
                Check.Equal(0f, screen.Pages[p].GetLastQuad().GetPosition().x, "page " + p + " in place");
                Check.Equal(GameNames.GuideTitles[p], screen.TitleText.Text, "title " + p);
                Check.Equal(GameNames.GuideTexts[p], screen.BodyText.Text, "body " + p);
                Check.Near(0.85f, screen.TitleText.TextColor.a, 1e-6f, "title faded back in on page " + p);
                Check.True(screen.PrevButton.mainQuad.IsVisible(), "previous shown on page " + p);
                Check.Equal(p < 5, screen.NextButton.mainQuad.IsVisible(), "next on page " + p);
            }
            screen.pointer.SetCapture(GameNames.GuideNextButtonName);
            for (int i = 0; i < PressFrames; ++i)
                yield return null;
            Check.Equal(5, screen.page, "no page after 5");
            Check.True(!Shown(screen.Pages[6]), "the seventh page is never shown");

            for (int p = 4; p >= 0; --p)
            {
                screen.pointer.SetCapture(GameNames.GuidePrevButtonName);
                for (int i = 0; i < PressFrames; ++i)
                    yield return null;
                Check.Equal(p, screen.page, "page after previous");
                Check.True(Shown(screen.Pages[p]) && !Shown(screen.Pages[p + 1]), "page " + p + " alone shown");
                Check.Equal(p > 0, screen.PrevButton.mainQuad.IsVisible(), "previous on page " + p);
                Check.True(screen.NextButton.mainQuad.IsVisible(), "next on page " + p);
            }
            Check.Equal(GameNames.GuideTitles[0], screen.TitleText.Text, "back to title 0");

            // Back: the menu-entry flag is set and the menu requested.
            GameObject loaderHolder = new GameObject(GameNames.LevelLoaderName);
            LevelLoader loader = (LevelLoader)loaderHolder.AddComponent(typeof(LevelLoader));
            loader.cameraPrefab = stats.LayerCameraPrefab;
            loader.overlayTexture = ScreenScaffold.FindLibrary().GetTexture("whiteTexture");
            loader.fontTexture = loader.overlayTexture;
            stats.NamedValuesLoadedB = false;
            screen.pointer.SetCapture(GameNames.BackButtonName);
            yield return null;
            yield return null;
            Check.True(screen.stats == stats, "the guide uses the surviving statistics object");
            Check.True(stats.NamedValuesLoadedB, "back set the menu-entry flag");
            Check.True(loader.IsLoading(), "back asked the loader for a level");
            DropNewObjects(before);
            yield return null;
        }

        // ---- Orientation ----

        static bool ScreenIsLandscape()
        {
            return Screen.orientation == ScreenOrientation.LandscapeLeft && Screen.width == 480;
        }

        // The device is held in portrait on the 480 x 320 landscape screen: a
        // new manager turns to it over 0.4 s.
        static IEnumerator TurnToPortrait(bool animateFov)
        {
            for (int i = 0; i < 60 && !ScreenIsLandscape(); ++i)
                yield return null;
            Check.True(ScreenIsLandscape(), "the screen is landscape");
            HashSet<GameObject> before = Snapshot();
            OrientationManager manager = new GameObject("orientation under test").AddComponent<OrientationManager>();
            manager.AnimateFov = animateFov;
            Camera camera = new GameObject("orientation camera").AddComponent<Camera>();
            camera.fieldOfView = 40f;
            manager.Cameras = new Camera[] { camera };
            manager.LandscapeFov = new float[] { 40f };
            manager.PortraitFov = new float[] { 22f };
            int steps = 0;
            bool sawHalfWay = false;
            for (int i = 0; i < 60 && !(manager.CurrentOrientation == 1 && !manager.Rotating); ++i)
            {
                if (manager.Rotating)
                {
                    ++steps;
                    sawHalfWay |= camera.fieldOfView > 23f && camera.fieldOfView < 39f;
                }
                yield return null;
            }
            Check.Equal(1, manager.CurrentOrientation, "turned to portrait");
            Check.True(steps >= 11 && steps <= 14, "about twelve steps, took " + steps);
            Check.Equal(-90f, manager.GuiAngle, "the exact angle");
            Check.Equal(320, manager.GuiWidth, "view width");
            Check.Equal(480, manager.GuiHeight, "view height");
            if (animateFov)
            {
                Check.True(sawHalfWay, "the field of view eased between the tables");
                Check.Equal(22f, camera.fieldOfView, "the portrait field of view, exactly");
            }
            else
                Check.Equal(40f, camera.fieldOfView, "with a camera flag off the field of view stays");

            // A size applied with no delay lands in the frame it starts.
            manager.GuiWidth = 0;
            IEnumerator apply = manager.ApplyGuiSize(0f, 1);
            apply.MoveNext();
            Check.Equal(320, manager.GuiWidth, "the size applied at once");
            DropNewObjects(before);
            yield return null;
        }

        [Case]
        static IEnumerator OrientationTurnAnimatesViewAndFieldOfView()
        {
            return TurnToPortrait(true);
        }

        [Case]
        static IEnumerator OrientationTurnWithOneCameraFlagOffKeepsTheFieldOfView()
        {
            return TurnToPortrait(false);
        }

        // ---- Props, messenger, limiter ----

        [Case]
        static IEnumerator DropInPropLandsBouncesAndReportsItsRemoval()
        {
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            NoticeRecorder recorder = (NoticeRecorder)core.AddComponent(typeof(NoticeRecorder));
            GameObject holder = new GameObject("drop-in under test");
            holder.transform.localPosition = new Vector3(3f, 20f, 0f);
            DropInProp prop = (DropInProp)holder.AddComponent(typeof(DropInProp));
            List<float> heights = new List<float>();
            for (int i = 0; i < 40 && heights.Count < 8; ++i)
            {
                yield return null;
                float h = holder.transform.localPosition.y - 20f;
                if (heights.Count == 0 || heights[heights.Count - 1] != h)
                    heights.Add(h);
            }
            float[] expected = { 95f, 85f, 70f, 50f, 25f, 0f, 10f, 15f };
            Check.Equal(expected.Length, heights.Count, "steps seen");
            for (int i = 0; i < expected.Length; ++i)
                Check.Near(expected[i], heights[i], 1e-3f, "height after step " + (i + 1));

            prop.Stop();
            Vector3 stopped = holder.transform.localPosition;
            for (int i = 0; i < 10 && holder != null; ++i)
            {
                Check.Near(stopped, holder.transform.localPosition, 0f, "a stopped prop does not move");
                yield return null;
            }
            Check.True(holder == null, "the stopped prop removed itself");
            Check.Equal(1, recorder.Landed, "the controller object heard of it once");
            Object.Destroy(recorder);
            yield return null;
        }

        [Case]
        static IEnumerator DebrisWaitsWhilePausedThenShrinksAway()
        {
            GameObject controllerHolder = new GameObject("controller under test");
            controllerHolder.active = false;
            GameController controller = (GameController)controllerHolder.AddComponent(typeof(GameController));
            GameObject holder = new GameObject("debris under test");
            holder.active = false;
            holder.transform.position = new Vector3(0f, 5f, 0f);
            BouncingDebris debris = (BouncingDebris)holder.AddComponent(typeof(BouncingDebris));
            debris.Start();
            debris.controller = controller;
            const float dt = 1f / 30f;

            controller.holdFlag = true;
            for (int i = 0; i < 30; ++i)
                debris.Step(dt);
            Check.Near(new Vector3(0f, 5f, 0f), holder.transform.position, 0f, "no move while paused");
            Check.Equal(0f, debris.elapsed, "no ageing while paused");
            Check.Equal(0f, holder.transform.eulerAngles.y, "no turn while paused");

            controller.holdFlag = false;
            float lowest = float.MaxValue;
            for (int i = 0; i < 299; ++i)
            {
                debris.Step(dt);
                lowest = Mathf.Min(lowest, holder.transform.position.y);
            }
            Check.Equal(5f, lowest, "it bounces on its start height");
            Check.Equal(100f, debris.size, "no shrinking before 10 s");
            int shrinkSteps = 0;
            for (int i = 0; i < 60 && debris.size >= 0f; ++i)
            {
                debris.Step(dt);
                if (debris.size < 100f)
                    ++shrinkSteps;
            }
            Check.True(debris.size < 0f, "shrunk away");
            Check.True(shrinkSteps >= 30 && shrinkSteps <= 33, "in a second, took " + shrinkSteps + " steps");
            yield return null;
            Check.True(holder == null, "destroyed itself");
            Object.Destroy(controllerHolder);
            yield return null;
        }

        [Case]
        static void NameMessengersDeliverTheirNames()
        {
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            NoticeRecorder recorder = (NoticeRecorder)core.AddComponent(typeof(NoticeRecorder));
            GameObject a = new GameObject("Gate lever");
            GameObject b = new GameObject("Bell rope");
            NameMessenger first = (NameMessenger)a.AddComponent(typeof(NameMessenger));
            NameMessenger second = (NameMessenger)b.AddComponent(typeof(NameMessenger));
            first.Notify();
            second.Notify();
            a.name = "Gate lever, renamed";
            first.Notify();
            Check.Equal(3, recorder.Names.Count, "one notice a call");
            Check.Equal("Gate lever", recorder.Names[0], "first name");
            Check.Equal("Bell rope", recorder.Names[1], "second name");
            Check.Equal("Gate lever, renamed", recorder.Names[2], "the name at the call");
            // The controller's answers carry the messages' names.
            Check.True(typeof(GameController).GetMethod(GameNames.DropInDoneMessage, new System.Type[0]) != null,
                       "the controller answers the drop-in message");
            Check.True(typeof(GameController).GetMethod(GameNames.NotifyMessageName, new[] { typeof(string) }) != null,
                       "the controller answers the notice message");
            Object.Destroy(recorder);
            Object.Destroy(a);
            Object.Destroy(b);
        }

        [Case]
        static void FrameLimiterSleepsTheRestOfTheSlice()
        {
            GameObject holder = new GameObject("limiter under test");
            holder.active = false;
            FrameLimiter limiter = (FrameLimiter)holder.AddComponent(typeof(FrameLimiter));
            limiter.Start();
            Check.Equal(0.1f, limiter.Interval, "rate 10 gives a 0.1 s slice");
            var cases = new[] {
                new { elapsed = 0.04f, ms = 60 }, new { elapsed = 0.1f, ms = 0 }, new { elapsed = 0.25f, ms = 0 },
                new { elapsed = 0.0995f, ms = 0 }, new { elapsed = 0f, ms = 100 },
            };
            foreach (var k in cases)
                Check.Equal(k.ms, FrameLimiter.SleepMilliseconds(limiter.Interval, k.elapsed), "after " + k.elapsed + " s");

            // Rates of 0 or less leave the frame rate alone.
            foreach (int rate in new[] { 0, -5 })
            {
                limiter.TargetRate = rate;
                limiter.Start();
                Check.Equal(0f, limiter.Interval, "no slice at rate " + rate);
                System.Diagnostics.Stopwatch watch = System.Diagnostics.Stopwatch.StartNew();
                limiter.Update();
                Check.True(watch.ElapsedMilliseconds < 50, "no sleep at rate " + rate);
            }
            Object.Destroy(holder);
        }
    }
}
