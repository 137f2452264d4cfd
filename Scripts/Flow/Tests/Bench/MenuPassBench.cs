// The main menu's pass against the bare engine calls it makes: the pointer
// update over the menu's five buttons plus the start of two film-scratch
// flickers, against a pass making the same engine calls (touch count, mouse
// button, the tagged objects, their link components, two coroutines that draw
// a random number, the scratch batch's mesh calls) without the game's logic.
// The menu is started as in its level, entered again after a quit to the menu
// (so no intro waits for a touch), and its own loop, which built the buttons
// and the scratch batch, keeps running beside the timed passes.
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
            ScreenLevel level = new ScreenLevel(GameNames.MenuCameraName, 8, false, GameNames.CreditsSheetName,
                                                GameNames.MenuBadgeTextureName, GameNames.ScratchSheetName);
            level.Carried.NamedValuesLoadedA = true;
            MainMenuScreen menu = level.AddScreen<MainMenuScreen>();
            for (int frame = 0; frame < 60 && menu.ScratchBatch == null; ++frame)
                yield return null;
            Check.True(menu.Stats == level.Carried && GameObject.Find(GameNames.FreshPlayerStatsName) == null,
                       "the menu adopted the carried statistics and dropped the level's copy");
            Check.True(menu.Pointer == ScreenScaffold.FindPointer(level.Core.transform) &&
                       menu.MenuCamera == GameObject.Find(GameNames.MenuCameraName), "the menu's pointer and camera");
            Check.True(menu.ScratchBatch != null, "the menu's loop built the menu");
            Check.Equal(5, GameObject.FindGameObjectsWithTag(GameNames.ButtonTag).Length, "the menu's buttons");
            MonoBehaviour bare = level.Core.GetComponent(GameNames.RampUpdaterTypeName) as MonoBehaviour;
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
            Object.Destroy(bareMesh);
            level.Drop(menu);
            ScreenLevel.DestroyButtons(GameNames.MenuPlayName, GameNames.MenuExtraName, GameNames.MenuOptionsName,
                                       GameNames.MenuServiceName, GameNames.MenuTitleName);
            ScreenLevel.DestroyNamed(GameNames.MenuLevelName, GameNames.MenuBadgeBatchName, GameNames.HeadingTextName);
            menu.ScratchBatch.Destroy();
            Object.Destroy(menu.NoticeHolder);
            yield return null;
        }
    }
}
