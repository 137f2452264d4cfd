// The framework end to end in the player: "sprite" shows the single-frame
// atlas's quad on the red texture (hidden when hideSprite is set); "button"
// makes the button atlas with a mesh collider, runs a screen's pointer pass
// each frame and prints "demo: fired <name> at frame <n>". After the first
// firing the button's quad moves to (-100, 50). "benchmark" times rebuilding
// a live 66-quad batch against filling the same five arrays and handing them
// to the mesh in the same order, and prints the ratio.
using System.Diagnostics;
using ZorvaEngine;
using Debug = ZorvaEngine.Debug;

public class FrameworkDemo : MonoBehaviour
{
    public string mode = "sprite";
    public bool hideSprite;

    SpriteButton button;
    PointerState pointer;
    int fired;

    void Start()
    {
        Texture red = (Texture)Resources.Load("framework/red", typeof(Texture));
        if (mode == "benchmark")
        {
            Benchmark(red);
            return;
        }
        if (mode == "sprite")
        {
            SpriteAtlas50 atlas = new SpriteAtlas50("demo sprite", red, 1, 0f, 0f, 0f, 0);
            HUDQuad quad = atlas.AddQuad(atlas.Frame0, 0f);
            if (hideSprite)
                quad.SetVisible(false);
        }
        else
        {
            button = new ButtonAtlas42("demo button", red, 1, 0f, 0f, 0f, 0);
            button.AddMeshCollider();
            button.SetMainQuad(((ButtonAtlas42)button).Frame0, 0f);
            pointer = GameObject.Find(FrameworkNames.CentralObject).GetComponent<PointerState>();
        }
        Debug.Log("demo: screen " + Screen.width + " x " + Screen.height);
    }

    void Update()
    {
        if (button == null)
            return;
        foreach (GameObject tagged in GameObject.FindGameObjectsWithTag(FrameworkNames.ButtonTag))
        {
            SpriteButtonLink link = tagged.GetComponent<SpriteButtonLink>();
            if (link != null && link.button != null)
                link.button.Update();
        }
        string name = pointer.ClearCapture();
        if (string.IsNullOrEmpty(name))
            return;
        Debug.Log("demo: fired " + name + " at frame " + Time.frameCount);
        if (++fired == 1)
            button.mainQuad.SetPosition(-100f, 50f);
    }

    const int BenchmarkQuads = 66;
    const int BenchmarkRounds = 2000;

    static void Benchmark(Texture texture)
    {
        SpriteBatch batch = new SpriteBatch("benchmark", texture, 1, 0f, 0f, 0f, 0);
        SpriteFrame frame = new SpriteFrame(new Vector2(20f, 20f), new Vector2(0f, 0f), new Vector2(1f, 1f),
                                            new Color(1f, 1f, 1f, 1f), 0f, 1f, 1f, 0f);
        batch.SetLive(false);
        for (int i = 0; i < BenchmarkQuads; ++i)
            batch.AddQuad(frame, 0f).SetPosition(i * 3f, i * 2f);
        batch.SetLive(true);
        Mesh bare = new Mesh();
        Vector3[] corners = batch.quads[0].corners;

        // Best of five runs of each, interleaved, so a busy machine hurts both alike.
        double rebuild = double.MaxValue, raw = double.MaxValue;
        for (int run = 0; run < 5; ++run)
        {
            Stopwatch watch = Stopwatch.StartNew();
            for (int round = 0; round < BenchmarkRounds; ++round)
                batch.RebuildMesh();
            rebuild = System.Math.Min(rebuild, watch.Elapsed.TotalSeconds);

            watch = Stopwatch.StartNew();
            for (int round = 0; round < BenchmarkRounds; ++round)
            {
                int n = BenchmarkQuads;
                Vector3[] vertices = new Vector3[4 * n];
                Vector3[] normals = new Vector3[4 * n];
                Vector2[] uv = new Vector2[4 * n];
                Color[] colours = new Color[4 * n];
                int[] triangles = new int[6 * n];
                for (int q = 0; q < n; ++q)
                {
                    for (int k = 0; k < 4; ++k)
                    {
                        vertices[4 * q + k] = corners[k];
                        normals[4 * q + k] = new Vector3(0f, 1f, 0f);
                        colours[4 * q + k] = new Color(1f, 1f, 1f, 1f);
                        uv[4 * q + k] = new Vector2(k & 1, k >> 1);
                    }
                    triangles[6 * q] = 4 * q;
                    triangles[6 * q + 1] = 4 * q + 1;
                    triangles[6 * q + 2] = 4 * q + 2;
                    triangles[6 * q + 3] = 4 * q;
                    triangles[6 * q + 4] = 4 * q + 2;
                    triangles[6 * q + 5] = 4 * q + 3;
                }
                bare.Clear();
                bare.vertices = vertices;
                bare.colors = colours;
                bare.normals = normals;
                bare.uv = uv;
                bare.triangles = triangles;
            }
            raw = System.Math.Min(raw, watch.Elapsed.TotalSeconds);
        }
        Debug.Log("demo: benchmark RebuildMesh of " + BenchmarkQuads + " quads: " +
                  (rebuild / BenchmarkRounds * 1e6).ToString("F1") + " us, bare filling " +
                  (raw / BenchmarkRounds * 1e6).ToString("F1") + " us, ratio " + (rebuild / raw).ToString("F2"));
    }
}
