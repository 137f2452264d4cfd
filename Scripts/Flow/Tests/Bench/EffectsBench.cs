// The controller's effects against the raw operations they wrap: 30 debris
// sequences taking a flight step each against 30 Transform.Translate calls,
// and a flipbook step against HideAllQuads and one SetVisible on a batch of
// the same frames.
using System.Collections;
using System.Collections.Generic;
using System.Diagnostics;
using ZorvaEngine;
using ZorvaSelfTest;

namespace GameBenchmark
{
    public static class EffectsBench
    {
        static void Note(string what, long gameTicks, long bareTicks, int rounds)
        {
            double gameUs = gameTicks * 1e6 / Stopwatch.Frequency / rounds;
            double bareUs = bareTicks * 1e6 / Stopwatch.Frequency / rounds;
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note " + what + " " + gameUs.ToString("F3") + " us, bare " +
                                                 bareUs.ToString("F3") + " us, ratio " +
                                                 (gameUs / bareUs).ToString("F2") + "\n");
        }

        static GameController NewController()
        {
            GameObject holder = new GameObject("effects bench");
            holder.active = false;
            GameController c = (GameController)holder.AddComponent(typeof(GameController));
            c.resources = ScreenScaffold.FindLibrary();
            c.rampUpdater = (RampUpdater)holder.AddComponent(typeof(RampUpdater));
            return c;
        }

        [Case]
        static IEnumerator DebrisStepsAgainstTranslate()
        {
            GameController c = NewController();
            GameObject piece = new GameObject("bench debris");
            c.resources.Prefabs[GameNames.DebrisPrefabName] = piece;
            GameObject[] bare = new GameObject[30];
            for (int i = 0; i < bare.Length; ++i)
                bare[i] = new GameObject("bench bare piece " + i);
            Vector3 velocity = new Vector3(0.3f, 0.2f, 0.1f);
            const int rounds = 100, steps = 14;
            long gameTicks = 0, bareTicks = 0;
            for (int round = 0; round < rounds; ++round)
            {
                List<DebrisSequence> flights = new List<DebrisSequence>();
                for (int i = 0; i < 30; ++i)
                {
                    DebrisSequence s = (DebrisSequence)c.Debris(new Vector3(i, 0f, 0f));
                    s.MoveNext();
                    flights.Add(s);
                }
                for (int step = 0; step < steps; ++step)
                {
                    Stopwatch watch = Stopwatch.StartNew();
                    for (int i = 0; i < flights.Count; ++i)
                        flights[i].MoveNext();
                    gameTicks += watch.ElapsedTicks;
                    watch = Stopwatch.StartNew();
                    for (int i = 0; i < bare.Length; ++i)
                        bare[i].transform.Translate(velocity);
                    bareTicks += watch.ElapsedTicks;
                }
                foreach (DebrisSequence s in flights)
                    Object.Destroy(s.effect);
                yield return null;
            }
            Note("30 debris steps", gameTicks, bareTicks, rounds * steps);
            c.resources.Prefabs.Remove(GameNames.DebrisPrefabName);
            Object.Destroy(piece);
            foreach (GameObject o in bare)
                Object.Destroy(o);
            Object.Destroy(c.gameObject);
            yield return null;
        }

        [Case]
        static IEnumerator FlipbookStepAgainstHideAndShow()
        {
            GameController c = NewController();
            Texture white = c.resources.GetTexture("whiteTexture");
            c.resources.Textures[GameNames.Flipbook100Name] = white;
            Flipbook100Sequence book = (Flipbook100Sequence)c.Flipbook100(new Vector3(0f, 0f, 500f), 3f);
            book.MoveNext();
            SpriteAtlas100 bare = new SpriteAtlas100("bench bare flipbook", white, 1, 0f, 0f, 500f, 19);
            bare.SetLive(false);
            foreach (SpriteFrame frame in bare.Frames)
                bare.AddQuad(frame, 0f);
            bare.SetLive(true);
            const int rounds = 2000;
            long gameTicks = 0, bareTicks = 0;
            for (int round = 0; round < rounds; ++round)
            {
                int frame = round % 51;
                book.ramp.Value = frame;
                Stopwatch watch = Stopwatch.StartNew();
                book.MoveNext();
                gameTicks += watch.ElapsedTicks;
                watch = Stopwatch.StartNew();
                bare.HideAllQuads();
                bare.quads[frame].SetVisible(true);
                bareTicks += watch.ElapsedTicks;
            }
            Check.True(book.batch.quads[(rounds - 1) % 51].IsVisible(), "the last frame stepped to shows");
            Note("flipbook step", gameTicks, bareTicks, rounds);
            book.batch.Destroy();
            bare.Destroy();
            c.resources.Textures.Remove(GameNames.Flipbook100Name);
            Object.Destroy(c.gameObject);
            yield return null;
        }
    }
}
