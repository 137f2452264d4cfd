// The controller's effects against the raw operations they wrap: 30 debris
// sequences taking a flight step each against 30 Transform.Translate calls,
// and a flipbook step against the raw write a step needs: the one visible
// quad's four texture corners written into a kept array and handed to a mesh
// of the same size (the frames share their size, so the vertices, normals,
// colours and triangles stay).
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
            bare.HideAllQuads();
            bare.quads[0].SetVisible(true);
            Mesh bareMesh = bare.mesh;
            Vector2[] bareUv = bareMesh.uv;
            SpriteFrame[] bareFrames = bare.Frames;
            bool oneSize = true;
            foreach (SpriteFrame frame in bareFrames)
                oneSize &= frame.size == bareFrames[0].size && frame.offset == bareFrames[0].offset &&
                           frame.scale == bareFrames[0].scale && frame.colour.Equals(bareFrames[0].colour);
            Check.True(oneSize, "the frames differ only in their texture corners, as the bare side assumes");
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
                SpriteFrame shown = bareFrames[frame];
                bareUv[0] = shown.uvs.topLeft;
                bareUv[1] = shown.uvs.topRight;
                bareUv[2] = shown.uvs.bottomRight;
                bareUv[3] = shown.uvs.bottomLeft;
                bareMesh.uv = bareUv;
                bareTicks += watch.ElapsedTicks;
            }
            int last = (rounds - 1) % 51;
            Check.True(book.batch.quads[last].IsVisible(), "the last frame stepped to shows");
            int shownQuads = 0;
            foreach (HUDQuad quad in book.batch.quads)
                if (quad.IsVisible())
                    ++shownQuads;
            Check.Equal(1, shownQuads, "a step leaves one quad shown");
            Check.Equal(book.batch.quads[last].frame.uvs.topLeft, book.batch.mesh.uv[0],
                        "the mesh's first slot holds the shown frame");
            Check.Equal(bareFrames[last].uvs.topLeft, bareMesh.uv[0], "the bare side wrote the same frame");
            Note("flipbook step", gameTicks, bareTicks, rounds);
            book.batch.Destroy();
            bare.Destroy();
            c.resources.Textures.Remove(GameNames.Flipbook100Name);
            Object.Destroy(c.gameObject);
            yield return null;
        }
    }
}
