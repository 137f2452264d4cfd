// Value ramps, the frame-rate meter, the sprite animator and the resource
// library, stepped by hand with fixed frame times.
using System;
using System.Collections.Generic;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    // Collects logged messages until disposed.
    public sealed class LogLines : IDisposable
    {
        public readonly List<string> lines = new List<string>();

        public LogLines()
        {
            Application.RegisterLogCallback((text, trace, type) => lines.Add(text));
        }

        public int Count(string fragment)
        {
            int count = 0;
            foreach (string line in lines)
                if (line.Contains(fragment))
                    ++count;
            return count;
        }

        public void Dispose()
        {
            Application.RegisterLogCallback(null);
        }
    }

    public static class ToolkitCases
    {
        static RampUpdater NewUpdater(string name)
        {
            GameObject holder = new GameObject(name);
            return (RampUpdater)holder.AddComponent(typeof(RampUpdater));
        }

        [Case]
        static void RampsMoveAtTheirSpeedAndStopOnTheTarget()
        {
            RampUpdater updater = NewUpdater("ramps");
            ValueRamp up = updater.CreateRamp(0f, 10f, 16f);
            ValueRamp down = updater.CreateRamp(10f, 0f, 16f);
            ValueRamp still = updater.CreateRamp(5f, 5f, 1f);
            Check.Near(-1f, still.Direction, 0f, "equal start and target fall");
            Check.True(still.IsAtTarget(), "at its target at once");
            Check.True(still.IsRunning(), "one more true on arrival");
            Check.True(!still.IsRunning(), "then false");
            float[] ups = { 4f, 8f, 10f }, downs = { 6f, 2f, 0f };
            for (int frame = 0; frame < 3; ++frame)
            {
                updater.Advance(0.25f);
                Check.Near(ups[frame], up.Value, 1e-6f, "rising, frame " + frame);
                Check.Near(downs[frame], down.Value, 1e-6f, "falling, frame " + frame);
                Check.True(up.IsRunning(), "running through the arrival frame " + frame);
            }
            Check.True(!up.IsRunning(), "finished after the arrival was reported");
            updater.Advance(0.25f);
            Check.Near(10f, up.Value, 0f, "stays on the target");
            Check.Near(0f, down.Value, 0f, "stays on the target");

            ValueRamp slow = updater.CreateRamp(0f, 100f, 4f);
            updater.Advance(0f);
            Check.Near(0f, slow.Value, 0f, "a frame without time changes nothing");
            updater.HoldAll();
            updater.HoldAll();
            ValueRamp late = updater.CreateRamp(0f, 100f, 4f);
            updater.ReleaseAll();
            updater.Advance(1f);
            Check.Near(0f, slow.Value, 0f, "still held after one of two releases");
            Check.Near(4f, late.Value, 1e-6f, "a ramp made while the others are held moves");
            updater.ReleaseAll();
            updater.Advance(1f);
            Check.Near(4f, slow.Value, 1e-6f, "moves after the second release");
            using (LogLines log = new LogLines())
            {
                updater.ReleaseAll();
                Check.Equal(updater.Ramps.Count, log.Count(RampUpdater.SurplusReleaseMessage),
                            "a surplus release is logged once for each ramp below zero");
            }
            updater.Advance(1f);
            Check.Near(8f, slow.Value, 1e-6f, "a negative count does not hold");
            updater.Remove(slow);
            updater.Advance(1f);
            Check.Near(8f, slow.Value, 0f, "a removed ramp keeps its value and stops");
            DestroyHolder(updater.gameObject);
        }

        sealed class ToldAt : IRampWaiter
        {
            public int frame = -1;
            public static int now;

            public void RampArrived(ValueRamp ramp)
            {
                frame = now;
            }
        }

        // Ramps that waiters wait on sleep: a frame's advance walks only the
        // others, and each sleeper's value is, frame by frame and to the bit,
        // that of a twin ramp made with it and advanced one by one; a waiter
        // is told in the frame its ramp arrives, through holds, or when its
        // ramp is written; a ramp taken out of the list (through the updater
        // or not) stops as its twin does.
        [Case]
        static void RampsWaitedOnSleepAndMoveAsTheirTwins()
        {
            RampUpdater updater = NewUpdater("sleeping ramps");
            const int count = 120;
            // Rising ramps far from their targets (the last ones).
            const int written = count - 2, leftList = count - 3, removed = count - 4;
            List<ValueRamp> waited = new List<ValueRamp>(), twins = new List<ValueRamp>();
            List<ToldAt> told = new List<ToldAt>();
            for (int i = 0; i < count; ++i)
            {
                bool falls = i % 4 == 3;
                float far = 0.05f + 0.021f * i;
                waited.Add(falls ? updater.CreateRamp(far, 0f, 2f) : updater.CreateRamp(0f, far, 1f));
                twins.Add(falls ? updater.CreateRamp(far, 0f, 2f) : updater.CreateRamp(0f, far, 1f));
            }
            updater.Advance(1f / 30f);
            ToldAt.now = 0;
            for (int i = 0; i < count; ++i)
            {
                told.Add(new ToldAt());
                updater.WaitFor(waited[i], told[i]);
            }
            int[] arrived = new int[count];
            for (int i = 0; i < count; ++i)
                arrived[i] = -1;
            for (int frame = 1; frame <= 90; ++frame)
            {
                ToldAt.now = frame;
                if (frame == 10)
                    updater.HoldAll();
                if (frame == 14)
                    updater.ReleaseAll();
                if (frame == 20)
                {
                    waited[written].Value = 0.01f;
                    twins[written].Value = 0.01f;
                    Check.Equal(20, told[written].frame, "a written ramp's waiter is told at once");
                }
                if (frame == 25)
                {
                    updater.Ramps.Remove(waited[leftList]);
                    updater.Ramps.Remove(twins[leftList]);
                    updater.Remove(waited[removed]);
                    updater.Remove(twins[removed]);
                }
                updater.Advance(frame % 3 == 0 ? 0.021f : 1f / 30f);
                if (frame == 5)
                    Check.True(updater.WalkedInLastAdvance <= count + 10,
                               "the sleepers are not walked: " + updater.WalkedInLastAdvance);
                for (int i = 0; i < count; ++i)
                {
                    Check.True(waited[i].Value == twins[i].Value,
                               "ramp " + i + " as its twin in frame " + frame + ": " + waited[i].Value + " against " +
                                   twins[i].Value);
                    if (arrived[i] < 0 && twins[i].Value == twins[i].Target)
                        arrived[i] = frame;
                }
            }
            Check.True(waited[leftList].Value < waited[leftList].Target &&
                           waited[removed].Value < waited[removed].Target, "the ramps taken out stopped short");
            for (int i = 0; i < count; ++i)
            {
                if (i == written || i == leftList || i == removed)
                    continue;
                Check.True(arrived[i] > 0, "ramp " + i + " arrived");
                Check.Equal(arrived[i], told[i].frame, "ramp " + i + "'s waiter told in the frame it arrived");
            }
            Check.True(updater.WalkedInLastAdvance == updater.Ramps.Count, "all awake once all arrived");
            DestroyHolder(updater.gameObject);
        }

        static void DestroyHolder(GameObject holder)
        {
            ZorvaEngine.Object.Destroy(holder);
        }

        [Case]
        static void TheMeterAveragesRatesOverItsInterval()
        {
            GameObject holder = new GameObject("meter");
            FrameRateMeter meter = (FrameRateMeter)holder.AddComponent(typeof(FrameRateMeter));
            meter.timeLeft = meter.interval;
            for (int frame = 0; frame < 3; ++frame)
                meter.Step(0.125f, 1f);
            Check.Equal("", meter.text, "nothing before the interval ends");
            meter.Step(0f, 1f);
            Check.Equal(3, meter.frameCount, "a frame without time is skipped");
            meter.Step(0.125f, 1f);
            Check.Equal("8.0 fps", meter.text, "eight frames a second on the fourth frame");
            Check.Near(0.5f, meter.timeLeft, 0f, "the next interval starts whole");
            meter.Step(0.6f, 1f);
            Check.Near(0.5f, meter.timeLeft, 0f, "a long frame's overshoot is not carried");
            ZorvaEngine.Object.Destroy(holder);
        }

        static SpriteFrame[] Frames(int count)
        {
            SpriteFrame[] frames = new SpriteFrame[count];
            for (int i = 0; i < count; ++i)
                frames[i] = Fixture.Frame(10f + i, 10f);
            return frames;
        }

        static int Shown(SpriteAnimator animator, SpriteFrame[] frames)
        {
            return Array.IndexOf(frames, animator.ShownQuad.frame);
        }

        [Case]
        static void TheAnimatorFollowsItsClock()
        {
            GameObject clocks = new GameObject(FrameworkNames.UpdaterObjectName);
            RampUpdater updater = (RampUpdater)clocks.AddComponent(typeof(RampUpdater));
            try
            {
                SpriteFrame[] frames = Frames(4);
                SpriteAnimator animator = new SpriteAnimator("animator", Fixture.RedTexture(), 1, 0f, 0f, 0f,
                                                             Fixture.Layer);
                Check.True(animator.Updater == updater, "the shared updater");
                foreach (int mode in new[] { 0, 1 })
                {
                    int handle = animator.AddAnimation(7, frames[0], mode);
                    Check.Equal(0, handle, "AddAnimation answers 0");
                    for (int i = 1; i < 4; ++i)
                        animator.AddFrame(mode, frames[i]);
                }
                Check.Equal(2, animator.quads.Count, "each animation added a quad");

                animator.Play(0, 10f);
                int[] stopping = { 0, 1, 1, 2, 2, 3, 3, 3 };
                for (int step = 0; step < stopping.Length; ++step)
                {
                    updater.Advance(0.05f);
                    animator.Advance();
                    Check.Equal(stopping[step], Shown(animator, frames), "mode 0 after " + (step + 1) + " frames");
                }
                animator.Play(1, 10f);
                int[] cycling = { 0, 1, 1, 2, 2, 0, 0, 1 };
                for (int step = 0; step < cycling.Length; ++step)
                {
                    updater.Advance(0.05f);
                    animator.Advance();
                    Check.Equal(cycling[step], Shown(animator, frames), "mode 1 after " + (step + 1) + " frames");
                }
                ValueRamp first = updater.Ramps[0];
                Check.Equal(2, updater.Ramps.Count, "two clocks after two plays");
                animator.Stop();
                Check.Equal(1, updater.Ramps.Count, "Stop removes the second clock only");
                Check.True(updater.Ramps[0] == first, "the first clock keeps running");

                SpriteAnimator single = new SpriteAnimator("single", Fixture.RedTexture(), 1, 0f, 0f, 0f,
                                                           Fixture.Layer);
                single.AddAnimation(0, frames[2], 1);
                single.Play(0, 10f);
                updater.Advance(0.5f);
                single.Advance();
                Check.True(single.ShownQuad.frame == frames[2], "mode 1 with one frame shows that frame");
                single.Destroy();
                animator.Destroy();
            }
            finally
            {
                ZorvaEngine.Object.Destroy(updater);
                clocks.name = "clocks gone";
            }
            // The clocks object without an updater: Play reports and stays stopped.
            GameObject bare = new GameObject(FrameworkNames.UpdaterObjectName);
            SpriteAnimator idle = new SpriteAnimator("idle", Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer);
            idle.AddAnimation(0, Fixture.Frame(10f, 10f), 0);
            using (LogLines log = new LogLines())
            {
                idle.Play(0, 10f);
                idle.Play(0, 10f);
                Check.Equal(1, log.Count("cannot play"), "reported once");
            }
            Check.True(idle.Current == null, "stays stopped");
            idle.Destroy();
            bare.name = "bare gone";
            ZorvaEngine.Object.Destroy(bare);
            ZorvaEngine.Object.Destroy(clocks);
        }

        // An animator that keeps itself where the base construction calls
        // Build, so a case can look at what a refused one made.
        sealed class KeptAnimator : SpriteAnimator
        {
            public static KeptAnimator Last;

            public KeptAnimator(string name) : base(name, Fixture.RedTexture(), 1, 0f, 0f, 0f, Fixture.Layer)
            {
            }

            public override void Build()
            {
                Last = this;
            }
        }

        // Refused for want of the clocks object, an animator leaves none of
        // what its batch made behind.
        [Case]
        static System.Collections.IEnumerator AnAnimatorWithoutItsClocksIsRefusedWithNothingLeft()
        {
            GameObject clocks = GameObject.Find(FrameworkNames.UpdaterObjectName);
            if (clocks != null)
                clocks.name = "clocks set aside";
            KeptAnimator.Last = null;
            try
            {
                Check.Throws<InvalidOperationException>(() => new KeptAnimator("unclocked"), null, "no clocks object");
            }
            finally
            {
                if (clocks != null)
                    clocks.name = FrameworkNames.UpdaterObjectName;
            }
            KeptAnimator refused = KeptAnimator.Last;
            Check.True(refused != null && refused.mesh != null, "the base construction ran");
            yield return null;
            Check.True(refused.gameObject == null, "the batch's object is gone");
            Check.True(refused.mesh == null, "its mesh is gone");
            Check.True(refused.material == null, "its own material is gone");
        }

        [Case]
        static void TheLibraryIndexesByNameWithTheSuffixes()
        {
            GameObject holder = new GameObject("library test");
            ResourceLibrary library = (ResourceLibrary)holder.AddComponent(typeof(ResourceLibrary));
            Texture red = Fixture.RedTexture();
            Texture white = (Texture)Resources.Load("framework/white", typeof(Texture));
            GameObject prefab = new GameObject("prefab thing");
            string redName = red.name, whiteName = white.name;
            try
            {
                red.name = "same";
                white.name = "same";
                library.TextureList = new Texture[] { red, null, white };
                library.PrefabList = new GameObject[] { prefab, null };
                library.ClipList = new AudioClip[0];
                library.BuildTables();
                Check.True(library.GetTexture("same") == white, "the later of equal names wins");
                Check.True(library.GetTexture("prefab thing") == null, "a prefab's name is no texture");
                Check.True(library.GetPrefab("prefab thing") == prefab, "but a prefab");
                Check.True(library.GetAudioClip("same") == null, "no clips");

                red.name = "icon" + FrameworkNames.FirstTextureSuffix;
                white.name = "badge" + FrameworkNames.SecondTextureSuffix;
                library.Textures.Clear();
                library.TextureList = new Texture[] { red, white };
                library.BuildTables();
                Check.True(library.GetTexture("icon") == red, "found under the first suffix");
                Check.True(library.GetTexture("badge") == white, "found under the second suffix");
                white.name = "icon";
                library.Textures.Clear();
                library.BuildTables();
                Check.True(library.GetTexture("icon") == white, "the plain name beats its suffixed form");
            }
            finally
            {
                red.name = redName;
                white.name = whiteName;
            }
            ZorvaEngine.Object.Destroy(holder);
            ZorvaEngine.Object.Destroy(prefab);
        }

        // A library, on a game object of its own, that holds one texture and nothing else.
        static ResourceLibrary LibraryOf(Texture texture, string holderName)
        {
            GameObject holder = new GameObject(holderName);
            ResourceLibrary library = (ResourceLibrary)holder.AddComponent(typeof(ResourceLibrary));
            library.TextureList = new Texture[] { texture };
            library.PrefabList = new GameObject[0];
            library.ClipList = new AudioClip[0];
            library.BuildTables();
            return library;
        }

        // In the game a gap yields null and nothing is logged, missing or undeclared.
        [Case]
        static void ARequestWithoutAnEntryLogsNothingInTheGame()
        {
            Texture red = Fixture.RedTexture();
            ResourceLibrary library = LibraryOf(red, "quiet library");
            GameObject holder = library.gameObject;
            bool reporting = ResourceLibrary.ReportGaps;
            Dictionary<string, HashSet<string>> before = ResourceLibrary.DeclaredRequests;
            ResourceLibrary.ReportGaps = false;
            ResourceLibrary.DeclaredRequests = new Dictionary<string, HashSet<string>>();
            ResourceLibrary.DeclaredRequests["TextureList"] = new HashSet<string> { "declared sheet" };
            try
            {
                using (LogLines log = new LogLines())
                {
                    Check.True(library.GetTexture("quiet ruins") == null, "a missing texture is null");
                    Check.True(library.GetPrefab("quiet ruins") == null, "a missing prefab is null");
                    Check.True(library.GetAudioClip("quiet") == null, "a missing clip is null");
                    Check.True(library.GetTexture(red.name) == red, "an undeclared name is still answered");
                    Check.Equal(0, log.Count(FrameworkNames.MissingLibraryEntryLogPrefix), "nothing of a missing name");
                    Check.Equal(0, log.Count(FrameworkNames.UndeclaredLibraryRequestLogPrefix),
                                "nothing of an undeclared one");
                }
            }
            finally
            {
                ResourceLibrary.ReportGaps = reporting;
                ResourceLibrary.DeclaredRequests = before;
            }
            ZorvaEngine.Object.Destroy(holder);
        }

        // With the report turned on (the test runs' switch) each gap is logged once a name.
        [Case]
        static void ARequestWithoutAnEntryIsLoggedOnceANameWhenReported()
        {
            ResourceLibrary library = LibraryOf(Fixture.RedTexture(), "library gaps");
            GameObject holder = library.gameObject;
            string prefix = FrameworkNames.MissingLibraryEntryLogPrefix;
            bool reporting = ResourceLibrary.ReportGaps;
            ResourceLibrary.ReportGaps = true;
            using (LogLines log = new LogLines())
            {
                string built = "ru" + "ins";
                library.GetTexture(built);
                library.GetTexture(built);
                library.GetPrefab(built);
                library.GetAudioClip("quiet");
                library.GetTexture(library.TextureList[0].name);
                Check.Equal(1, log.Count(prefix + "TextureList \"ruins\""), "a texture missing, once however often asked");
                Check.Equal(1, log.Count(prefix + "PrefabList \"ruins\""), "the same name in another list apart");
                Check.Equal(1, log.Count(prefix + "ClipList \"quiet\""), "a clip missing");
                Check.Equal(3, log.Count(prefix), "nothing of a name the library holds");
            }
            ResourceLibrary.ReportGaps = reporting;
            ZorvaEngine.Object.Destroy(holder);
        }

        [Case]
        static void ARequestOutsideTheDeclaredNamesIsLoggedOnceWhenReported()
        {
            Texture red = Fixture.RedTexture();
            ResourceLibrary library = LibraryOf(red, "library declared");
            GameObject holder = library.gameObject;
            string prefix = FrameworkNames.UndeclaredLibraryRequestLogPrefix;
            Dictionary<string, HashSet<string>> before = ResourceLibrary.DeclaredRequests;
            bool reporting = ResourceLibrary.ReportGaps;
            ResourceLibrary.ReportGaps = true;
            ResourceLibrary.DeclaredRequests = new Dictionary<string, HashSet<string>>();
            ResourceLibrary.DeclaredRequests["TextureList"] = new HashSet<string> { "declared sheet" };
            try
            {
                using (LogLines log = new LogLines())
                {
                    string built = red.name;
                    Check.True(library.GetTexture(built) == red, "an undeclared name is still answered");
                    library.GetTexture(built);
                    library.GetTexture("declared sheet");
                    library.GetPrefab("any prefab");
                    Check.Equal(1, log.Count(prefix + "TextureList \"" + built + "\""),
                                "an undeclared texture, once however often asked");
                    Check.Equal(1, log.Count(prefix), "nothing of a declared name, nor of a list with nothing declared");
                }
            }
            finally
            {
                ResourceLibrary.ReportGaps = reporting;
                ResourceLibrary.DeclaredRequests = before;
            }
            ZorvaEngine.Object.Destroy(holder);
        }

        [Case]
        static void TheSceneFillsTheLibrary()
        {
            GameObject holder = GameObject.Find(FrameworkNames.LibraryObjectName);
            Check.True(holder != null, "the scene's library object");
            ResourceLibrary library = holder.GetComponent<ResourceLibrary>();
            Check.True(library != null, "its library");

            Check.Equal(2, library.TextureList == null ? -1 : library.TextureList.Length, "the scene's texture list");
            Check.True(library.TextureList[1] == null, "its second entry is empty");
            Check.Equal("redTexture", library.TextureList[0] == null ? "(null)" : library.TextureList[0].name, "its first");
            Check.True(library.GetTexture("redTexture") != null, "a texture listed in the scene data");
            Check.True(library.GetPrefab("GameCore") != null, "a prefab listed in the scene data");
        }
    }
}
