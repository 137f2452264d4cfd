// The main menu's pass against the bare engine calls it makes: the pointer
// update over the menu's five buttons plus the start of two film-scratch
// flickers, against a pass making the same engine calls (touch count, mouse
// button, the tagged objects, their link components, two coroutines that draw
// a random number, the scratch batch's mesh calls) without the game's logic.
// One pass of each per frame, in turn (each side first on every other frame),
// for 300 frames; the flickers' later steps run outside the timing. The ratio
// is of the two sides' median pass: a collection or another process landing
// on a few passes of one side moves a mean far more than the work does.
using System.Collections;
using System.Diagnostics;
using ZorvaEngine;
using ZorvaSelfTest;

namespace GameBenchmark
{
    public static class MenuPassBench
    {
        const int Frames = 300;

        // The engine calls of one flicker: the random draw and, when it draws
        // something, the mesh calls of the scratch batch with the batch's quad
        // count: a full fill for the added quad, the vertices and colours when
        // live rebuilding comes back on, the vertices again for the move.
        static IEnumerator BareFlicker(SpriteBatch batch, Mesh mesh)
        {
            if (Random.Range(0, 20) < 8)
            {
                int n = batch.quads.Count + 1;
                Vector3[] vertices = new Vector3[4 * n];
                Color[] colours = new Color[4 * n];
                MeshHolder.Fill(mesh, vertices, colours, new Vector3[4 * n], new Vector2[4 * n], new int[6 * n]);
                mesh.vertices = vertices;
                mesh.colors = colours;
                mesh.vertices = vertices;
            }
            yield return new WaitForSeconds(0f);
        }

        static void BarePass(MonoBehaviour owner, SpriteBatch batch, Mesh mesh)
        {
            int touches = Input.touchCount;
            bool down = touches > 0 || Input.GetMouseButton(0);
            foreach (GameObject button in GameObject.FindGameObjectsWithTag(GameNames.ButtonTag))
                button.GetComponent(GameNames.SpriteButtonLinkTypeName);
            owner.StartCoroutine(BareFlicker(batch, mesh));
            owner.StartCoroutine(BareFlicker(batch, mesh));
            if (down)
                Random.Range(0, 1);
        }

        static long TimeBarePass(MonoBehaviour owner, SpriteBatch batch, Mesh mesh)
        {
            Stopwatch watch = Stopwatch.StartNew();
            BarePass(owner, batch, mesh);
            return watch.ElapsedTicks;
        }

        static double MedianMicroseconds(long[] ticks)
        {
            System.Array.Sort(ticks);
            return ticks[ticks.Length / 2] * 1e6 / Stopwatch.Frequency;
        }

        [Case]
        static IEnumerator MenuPassAgainstBareCalls()
        {
            GameObject core = GameObject.Find(GameNames.ControllerObjectName);
            Texture white = ScreenScaffold.FindLibrary().GetTexture("whiteTexture");
            GameObject holder = new GameObject("menu bench");
            holder.active = false;
            MainMenuScreen menu = (MainMenuScreen)holder.AddComponent(typeof(MainMenuScreen));
            holder.active = true;
            yield return null;
            menu.Pointer = ScreenScaffold.FindPointer(core.transform);
            menu.Ramps = ScreenScaffold.FindRamps(core.transform);
            menu.MenuCamera = core;
            menu.ScratchBatch = new SpriteAtlas286(GameNames.ScratchSheetName, white, 3, 0f, 0f, 380f, 9);
            float[] ys = { 58f, 11f, -29f, -75f, -121f };
            for (int i = 0; i < ys.Length; ++i)
            {
                ButtonAtlas162 button = new ButtonAtlas162("bench button " + i, white, 1, -125f, ys[i], 360f, 10);
                button.SetMainQuad(button.Frames[i], 0f);
                button.gameObject.transform.localScale = new Vector3(0.5f, 0.5f, 0.5f);
            }
            MonoBehaviour bare = core.GetComponent(GameNames.RampUpdaterTypeName) as MonoBehaviour;
            Mesh bareMesh = new Mesh();
            long[] menuTicks = new long[Frames], bareTicks = new long[Frames];
            for (int frame = 0; frame < Frames; ++frame)
            {
                // The first pass after a frame runs with cold caches and is a few
                // microseconds slower whatever it does: the sides take turns going first.
                if (frame % 2 == 1)
                    bareTicks[frame] = TimeBarePass(bare, menu.ScratchBatch, bareMesh);
                Stopwatch watch = Stopwatch.StartNew();
                menu.StartCoroutine(menu.ScratchFlicker());
                menu.StartCoroutine(menu.ScratchFlicker());
                menu.UpdatePointer();
                menu.Pointer.ClearCapture();
                menuTicks[frame] = watch.ElapsedTicks;
                if (frame % 2 == 0)
                    bareTicks[frame] = TimeBarePass(bare, menu.ScratchBatch, bareMesh);
                yield return null;
            }
            double menuUs = MedianMicroseconds(menuTicks);
            double bareUs = MedianMicroseconds(bareTicks);
            ZorvaLogWriter.WriteStringToZorvaLog("selftest: note menu pass " + menuUs.ToString("F2") + " us, bare calls " +
                                                 bareUs.ToString("F2") + " us, ratio " +
                                                 (menuUs / bareUs).ToString("F2") + " (medians)\n");
            yield return new WaitForSeconds(0.2f);
        }
    }
}
