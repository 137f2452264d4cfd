// The framework end to end in the player: "stats-save" saves the named value
// a.b = 7, "stats-load" prints what the preferences hold of it; "text" shows "AA" in a one-glyph
// font on the red texture at the centre; "sprite" shows the single-frame
// atlas's quad on the red texture (hidden when hideSprite is set); "button"
// makes the button atlas with a mesh collider, runs a screen's pointer pass
// each frame and prints "demo: fired <name> at frame <n>". After the first
// firing the button's quad moves to (-100, 50). "health" builds the player's
// health bar on the generated heads-up atlas and its placeholder sheet, full
// (or, with hideSprite, after HideAllQuads with key 0 shown). "explosion" plays
// the generated explosion atlas at the centre as the game controller does and
// prints "demo: explosion shows quad <i> at frame <n>" at each step. "benchmark" times rebuilding
// a live 66-quad batch against filling the same five arrays and handing them
// to the mesh in the same order, and prints the ratio.
using System.Collections;
using System.Diagnostics;
using ZorvaEngine;
using Debug = ZorvaEngine.Debug;

// One glyph, 'A': the whole texture, 40 x 40 font pixels on the baseline,
// advancing 60 (26 and 39 mesh units).
public class DemoFont : BitmapText
{
    public DemoFont(Texture texture) : base("demo text", texture, 0f, 0f, 0f, 0)
    {
    }

    public override void BuildGlyphTable()
    {
        GlyphSet main = new GlyphSet();
        main.Glyphs['A'] = new Glyph(40, 40, 0, 40, 60, 0f, 0f, 1f, 1f);
        GlyphSets.Add(main);
    }
}

// Letters a to z with outline images, for the text benchmark.
public class BenchmarkFont : BitmapText
{
    public BenchmarkFont(Texture texture) : base("benchmark text", texture, 0f, 0f, 0f, 0)
    {
    }

    public override void BuildGlyphTable()
    {
        GlyphSet main = new GlyphSet(), outlines = new GlyphSet();
        for (char c = 'a'; c <= 'z'; ++c)
        {
            main.Glyphs[c] = new Glyph(10, 12, 1, 12, 11, 0.1f, 0.1f, 0.2f, 0.2f);
            outlines.Glyphs[c] = new Glyph(10, 12, 1, 12, 11, 0.1f, 0.1f, 0.2f, 0.2f, -1f, -1f, 0.3f, 0.3f, 0.25f, 0.25f);
        }
        GlyphSets.Add(main);
        GlyphSets.Add(outlines);
    }
}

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
            StartCoroutine(BenchmarkConstruction(red));
            return;
        }
        if (mode == "stats-save")
        {
            PlayerStats stats = (PlayerStats)gameObject.AddComponent(typeof(PlayerStats));
            stats.SetCounter("a.b", 7);
            stats.SaveNamedValues();
            return;
        }
        if (mode == "stats-load")
        {
            Debug.Log("demo: stored a_b = " + PlayerPrefs.GetString("a_b", "(none)") + ", index " +
                      PlayerPrefs.GetString(FrameworkNames.NamedValueIndexKey, "(none)"));
            return;
        }
        if (mode == "health")
        {
            HealthBar(hideSprite);
            return;
        }
        if (mode == "explosion")
        {
            StartCoroutine(Explosion(new Vector3(0f, 0f, 380f)));
            return;
        }
        if (mode == "label")
        {
            // A red low line of the label font on its drawn sheet: the face over its white backing.
            Texture sheet = (Texture)Resources.Load("framework/glyphs294", typeof(Texture));
            BitmapFontText294 label = new BitmapFontText294("demo label", sheet, 0f, 0f, 0f, 0);
            label.SetColor(new Color(1f, 0f, 0f, 1f));
            label.SetText("_");
            return;
        }
        if (mode == "outlined")
        {
            // Two red low lines of the loading-screen font: the second's outline
            // overlaps the first's fill, which still shows over it.
            Texture sheet = (Texture)Resources.Load("framework/glyphs297", typeof(Texture));
            BitmapFontText297 progress = new BitmapFontText297("demo outlined", sheet, 0f, 0f, 0f, 0);
            progress.SetColor(new Color(1f, 0f, 0f, 1f));
            progress.SetText("__");
            return;
        }
        if (mode == "text")
        {
            new DemoFont(red).SetText("AA");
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

    // As the game controller plays it: all 54 frames as quads with live
    // rebuilding off, then one shown per step of a ramp from 0 towards 53 at 30
    // a second, the batch drifting up by half a unit a step.
    IEnumerator Explosion(Vector3 point)
    {
        Texture sheet = (Texture)Resources.Load("framework/explosion", typeof(Texture));
        SpriteAtlas267 atlas = new SpriteAtlas267("demo explosion", sheet, 2, point.x, point.y, point.z, 19);
        atlas.SetLive(false);
        atlas.gameObject.transform.localScale = new Vector3(2f, 2f, 2f);
        for (int i = 0; i < 54; ++i)
            atlas.AddQuad(atlas.frames[i], 0f);
        atlas.HideAllQuads();
        atlas.SetLive(true);
        RampUpdater ramps = (RampUpdater)gameObject.AddComponent(typeof(RampUpdater));
        ValueRamp ramp = ramps.CreateRamp(0f, 53f, 30f);
        while (ramp.IsRunning())
        {
            atlas.gameObject.transform.Translate(new Vector3(0f, 0.5f, 0f), Space.Self);
            atlas.HideAllQuads();
            int shown = (int)ramp.Value;
            atlas.quads[shown].SetVisible(true);
            Debug.Log("demo: explosion shows quad " + shown + " at frame " + Time.frameCount);
            yield return new WaitForSeconds(0.03f);
        }
        ramps.Remove(ramp);
        atlas.Destroy();
        yield return new WaitForSeconds(1.5f);
    }

    // As the game flow builds it: 28 quads of frames 38 to 65 with live
    // rebuilding off, all at the first quad's place, scale (2, 1), key 27 shown.
    static void HealthBar(bool low)
    {
        Texture hud = (Texture)Resources.Load("framework/hud", typeof(Texture));
        Material shared = new Material(Shader.Find(FrameworkNames.SpriteShader));
        SpriteAtlas146 bar = new SpriteAtlas146("demo health", hud, shared, 0f, -142f, 380f, 9);
        HUDQuad[] keys = new HUDQuad[28];
        bar.SetLive(false);
        for (int i = 0; i < 28; ++i)
        {
            keys[i] = bar.AddQuad(bar.Frames[38 + i], 0f);
            keys[i].SetVisible(false);
            if (i > 0)
                keys[i].SetPosition(keys[0].position.x, keys[0].position.y);
            keys[i].SetScale(2f, 1f);
        }
        keys[27].SetVisible(true);
        bar.SetLive(true);
        if (low)
        {
            bar.HideAllQuads();
            keys[0].SetVisible(true);
        }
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
        BenchmarkText(texture);
        BenchmarkRamps();
        BenchmarkPath();
        Debug.Log("demo: benchmark RebuildMesh of " + BenchmarkQuads + " quads: " +
                  (rebuild / BenchmarkRounds * 1e6).ToString("F1") + " us, bare filling " +
                  (raw / BenchmarkRounds * 1e6).ToString("F1") + " us, ratio " + (rebuild / raw).ToString("F2"));
    }

    // SetText of 100 characters in a two-set font against filling the same
    // five arrays (two quads a character) and handing them to a mesh.
    static void BenchmarkText(Texture texture)
    {
        BenchmarkFont font = new BenchmarkFont(texture);
        string text = "";
        for (int i = 0; i < 100; ++i)
            text += (char)('a' + i % 26);
        Mesh bare = new Mesh();
        const int rounds = 1000;
        double layout = double.MaxValue, raw = double.MaxValue;
        for (int run = 0; run < 5; ++run)
        {
            Stopwatch watch = Stopwatch.StartNew();
            for (int round = 0; round < rounds; ++round)
                font.SetText(text);
            layout = System.Math.Min(layout, watch.Elapsed.TotalSeconds);

            watch = Stopwatch.StartNew();
            for (int round = 0; round < rounds; ++round)
            {
                int n = text.Length;
                Vector3[] vertices = new Vector3[40 * n];
                Vector3[] normals = new Vector3[40 * n];
                Vector2[] uv = new Vector2[40 * n];
                Color[] colours = new Color[40 * n];
                int[] triangles = new int[60 * n];
                for (int q = 0; q < 2 * n; ++q)
                {
                    float x = q * 7.15f;
                    vertices[4 * q] = new Vector3(x, 0f, 0f);
                    vertices[4 * q + 1] = new Vector3(x + 6.5f, 0f, 0f);
                    vertices[4 * q + 2] = new Vector3(x + 6.5f, 7.8f, 0f);
                    vertices[4 * q + 3] = new Vector3(x, 7.8f, 0f);
                    for (int k = 0; k < 4; ++k)
                    {
                        normals[4 * q + k] = new Vector3(0f, 1f, 0f);
                        colours[4 * q + k] = new Color(1f, 1f, 1f, 1f);
                        uv[4 * q + k] = new Vector2(0.1f, 0.9f);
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
        Debug.Log("demo: benchmark SetText of 100 characters in two sets: " + (layout / rounds * 1e6).ToString("F1") +
                  " us, bare filling " + (raw / rounds * 1e6).ToString("F1") + " us, ratio " +
                  (layout / raw).ToString("F2"));
    }

    // Constructions against their plain counterparts: the label font (two sets
    // of 94 glyphs) and the loading-screen font (a plain and an outlined set)
    // against a plain text whose glyph table adds nothing; the largest atlases
    // of their quarters against a plain batch with the same arguments.
    //
    // Each round times a batch of the class and a batch of its plain
    // counterpart, in turns (which goes first alternates), and takes the ratio
    // of the two. Before each batch the heap is collected, so both start from
    // the same heap, and each batch is long enough for the collections its own
    // allocations cause to be counted in it (times are the thread's processor
    // time, so other work on the machine is left out); a frame passes after each batch,
    // so the objects it destroyed are gone before the next starts. A third
    // batch times the objects the class must allocate, made alone, which is
    // the floor of its ratio. Printed: the median ratio with its quartiles and
    // extremes over the rounds, and the median times and collections a batch.
    IEnumerator BenchmarkConstruction(Texture texture)
    {
        Material shared = new Material(Shader.Find(FrameworkNames.SpriteShader));
        System.Func<object> plainText = () => new BitmapText("benchmark font", texture, 0f, 0f, 380f, 9);
        System.Func<object> plainBatch = () => new SpriteBatch("benchmark atlas", texture, shared, 0f, -142f, 380f, 9);
        ConstructionCase[] cases = {
            new ConstructionCase("SpriteAtlas146", () => new SpriteAtlas146("benchmark atlas", texture, shared, 0f,
                                 -142f, 380f, 9), "SpriteBatch", plainBatch, () => AllocateFrames(66)),
            new ConstructionCase("SpriteAtlas188", () => new SpriteAtlas188("benchmark atlas", texture, shared, 0f,
                                 -142f, 380f, 9), "SpriteBatch", plainBatch, () => AllocateFrames(80)),
            new ConstructionCase("BitmapFontText294", () => new BitmapFontText294("benchmark font", texture, 0f, 0f,
                                 380f, 9), "BitmapText", plainText, () => AllocateGlyphSets(2, 94)),
            new ConstructionCase("BitmapFontText297", () => new BitmapFontText297("benchmark font", texture, 0f, 0f,
                                 380f, 9), "BitmapText", plainText, () => AllocateGlyphSets(2, 94)),
        };
        const int rounds = 41, batch = 1000;
        foreach (var c in cases)
        {
            // Compiled and warm before the first timed batch.
            TimeConstructions(c.make, 20);
            TimeConstructions(c.plain, 20);
            TimeAllocations(c.allocate, 20);
            yield return null;
            double[] made = new double[rounds], plain = new double[rounds], alone = new double[rounds];
            double[] ratios = new double[rounds], floors = new double[rounds];
            int[] madeCollections = new int[rounds], plainCollections = new int[rounds];
            for (int round = 0; round < rounds; ++round)
            {
                for (int turn = 0; turn < 3; ++turn)
                {
                    // Turns: made, plain, alone in even rounds; plain, made, alone in odd ones.
                    int which = turn == 2 ? 2 : (turn + round) % 2;
                    System.GC.Collect();
                    int before = System.GC.CollectionCount(0);
                    if (which == 0)
                    {
                        made[round] = TimeConstructions(c.make, batch);
                        madeCollections[round] = System.GC.CollectionCount(0) - before;
                    }
                    else if (which == 1)
                    {
                        plain[round] = TimeConstructions(c.plain, batch);
                        plainCollections[round] = System.GC.CollectionCount(0) - before;
                    }
                    else
                    {
                        alone[round] = TimeAllocations(c.allocate, batch);
                    }
                    yield return null;
                }
                ratios[round] = made[round] / plain[round];
                floors[round] = (plain[round] + alone[round]) / plain[round];
            }
            System.Array.Sort(ratios);
            System.Array.Sort(floors);
            System.Array.Sort(made);
            System.Array.Sort(plain);
            System.Array.Sort(alone);
            System.Array.Sort(madeCollections);
            System.Array.Sort(plainCollections);
            int mid = rounds / 2;
            Debug.Log("demo: benchmark " + c.name + " construction: " + (made[mid] / batch * 1e6).ToString("F2") +
                      " us, plain " + c.plainName + " " + (plain[mid] / batch * 1e6).ToString("F2") + " us, ratio " +
                      ratios[mid].ToString("F2") + " (quartiles " + ratios[rounds / 4].ToString("F2") + " to " +
                      ratios[rounds - 1 - rounds / 4].ToString("F2") + ", extremes " + ratios[0].ToString("F2") +
                      " to " + ratios[rounds - 1].ToString("F2") + ", " + rounds + " rounds of " + batch +
                      "), collections a batch " + madeCollections[mid] + " and " + plainCollections[mid] +
                      ", its required objects alone " + (alone[mid] / batch * 1e6).ToString("F2") +
                      " us, floor ratio " + floors[mid].ToString("F2"));
        }
    }

    // The processor time of the calling thread in seconds: unlike the wall
    // clock it stops while the thread waits for a processor, so other work on
    // the machine does not count in a batch (collections run on the
    // allocating thread and do).
    static class ThreadClock
    {
        struct TimeSpec
        {
            public long seconds, nanoseconds;
        }

        const int ThreadCpuTimeClock = 3;

        [System.Runtime.InteropServices.DllImport("libc")]
        static extern int clock_gettime(int clock, out TimeSpec time);

        public static double Seconds()
        {
            TimeSpec time;
            if (clock_gettime(ThreadCpuTimeClock, out time) != 0)
                throw new System.InvalidOperationException("no thread clock");
            return time.seconds + time.nanoseconds * 1e-9;
        }
    }

    sealed class ConstructionCase
    {
        public readonly string name, plainName;
        public readonly System.Func<object> make, plain, allocate;

        public ConstructionCase(string name, System.Func<object> make, string plainName, System.Func<object> plain,
                                System.Func<object> allocate)
        {
            this.name = name;
            this.make = make;
            this.plainName = plainName;
            this.plain = plain;
            this.allocate = allocate;
        }
    }

    // Thread seconds taken by the given number of constructions, each destroyed at once.
    static double TimeConstructions(System.Func<object> make, int count)
    {
        double start = ThreadClock.Seconds();
        for (int i = 0; i < count; ++i)
        {
            object made = make();
            if (made is BitmapText text)
                text.Destroy();
            else
                ((SpriteBatch)made).Destroy();
        }
        return ThreadClock.Seconds() - start;
    }

    // Thread seconds taken by the given number of calls, each result kept until the next.
    static double TimeAllocations(System.Func<object> allocate, int count)
    {
        object kept = null;
        double start = ThreadClock.Seconds();
        for (int i = 0; i < count; ++i)
            kept = allocate();
        double seconds = ThreadClock.Seconds() - start;
        System.GC.KeepAlive(kept);
        return seconds;
    }

    static readonly float[] FrameNumbers = { 104f, 103f, 0f, 0f, 1f, 1f, 1f, 1f, 1f, 1f, 0.104f, 0.802f, 0.205f, 0.701f };

    // What an atlas of n frames must allocate: its frame array and n frames.
    static object AllocateFrames(int n)
    {
        SpriteFrame[] frames = new SpriteFrame[n];
        for (int k = 0; k < n; ++k)
            frames[k] = new SpriteFrame(FrameNumbers, 0);
        return frames;
    }

    // What a font of the given sets must allocate: the list of sets, and each
    // set with its table presized for its glyphs and the glyphs, not yet entered.
    static object AllocateGlyphSets(int sets, int glyphs)
    {
        System.Collections.Generic.List<GlyphSet> list = new System.Collections.Generic.List<GlyphSet>(sets);
        Glyph last = null;
        for (int s = 0; s < sets; ++s)
        {
            list.Add(new GlyphSet(glyphs));
            for (int k = 0; k < glyphs; ++k)
                last = new Glyph(19, 18, 0, 18, 19, 0.001953125f, 0.0078125f, 0.018554688f, 0.0703125f, 0f, 0f, 0f,
                                    0f, 0f, 0f);
        }
        System.GC.KeepAlive(last);
        return list;
    }

    // RampUpdater's advance of 1000 ramps against the same arithmetic over
    // three float arrays (value, speed times direction, target).
    static void BenchmarkRamps()
    {
        const int count = 1000, rounds = 2000;
        RampUpdater updater = (RampUpdater)new GameObject("benchmark ramps").AddComponent(typeof(RampUpdater));
        float[] values = new float[count], steps = new float[count], targets = new float[count];
        for (int i = 0; i < count; ++i)
        {
            bool up = (i & 1) == 0;
            updater.CreateRamp(up ? 0f : 1e9f, up ? 1e9f : 0f, 1f + i);
            values[i] = up ? 0f : 1e9f;
            targets[i] = up ? 1e9f : 0f;
            steps[i] = (1f + i) * (up ? 1f : -1f);
        }
        double ramps = double.MaxValue, raw = double.MaxValue;
        for (int run = 0; run < 5; ++run)
        {
            Stopwatch watch = Stopwatch.StartNew();
            for (int round = 0; round < rounds; ++round)
                updater.Advance(0.001f);
            ramps = System.Math.Min(ramps, watch.Elapsed.TotalSeconds);
            watch = Stopwatch.StartNew();
            for (int round = 0; round < rounds; ++round)
                for (int i = 0; i < count; ++i)
                {
                    float value = values[i] + steps[i] * 0.001f;
                    values[i] = steps[i] > 0f ? System.Math.Min(targets[i], value) : System.Math.Max(targets[i], value);
                }
            raw = System.Math.Min(raw, watch.Elapsed.TotalSeconds);
        }
        Debug.Log("demo: benchmark RampUpdater advance of 1000 ramps: " + (ramps / rounds * 1e6).ToString("F1") +
                  " us, bare arrays " + (raw / rounds * 1e6).ToString("F1") + " us, ratio " +
                  (ramps / raw).ToString("F2"));
    }

    // A million PointAt calls on a 9-point path against the same blend written
    // inline over a float array, and the bytes PointAt allocates.
    static void BenchmarkPath()
    {
        const int calls = 1000000;
        SplinePath path = new SplinePath();
        float[] xyz = new float[27];
        for (int k = 0; k < 9; ++k)
        {
            Vector3 p = new Vector3(k * 10f, -1.42f, k * k);
            path.AddPoint(p);
            xyz[3 * k] = p.x;
            xyz[3 * k + 1] = p.y;
            xyz[3 * k + 2] = p.z;
        }
        double spline = double.MaxValue, raw = double.MaxValue;
        float sink = 0f;
        long allocated = long.MaxValue;
        for (int run = 0; run < 5; ++run)
        {
            long before = System.GC.GetTotalMemory(false);
            Stopwatch watch = Stopwatch.StartNew();
            for (int c = 0; c < calls; ++c)
                sink += path.PointAt(c * (1f / calls)).x;
            spline = System.Math.Min(spline, watch.Elapsed.TotalSeconds);
            allocated = System.Math.Min(allocated, System.GC.GetTotalMemory(false) - before);

            watch = Stopwatch.StartNew();
            float s = 1f / 9f;
            for (int c = 0; c < calls; ++c)
            {
                float t = c * (1f / calls);
                int i = (int)(t / s);
                int i0 = i - 1 < 0 ? 0 : (i - 1 >= 8 ? 8 : i - 1), i1 = i < 0 ? 0 : (i >= 8 ? 8 : i);
                int i2 = i + 1 < 0 ? 0 : (i + 1 >= 8 ? 8 : i + 1), i3 = i + 2 < 0 ? 0 : (i + 2 >= 8 ? 8 : i + 2);
                float u = (t - s * i) / s, u2 = u * u, u3 = u2 * u;
                float w0 = 0.5f * ((-u3 + 2f * u2) - u), w1 = 0.5f * ((3f * u3 - 5f * u2) + 2f);
                float w2 = 0.5f * ((-3f * u3 + 4f * u2) + u), w3 = 0.5f * (u3 - u2);
                sink += ((xyz[3 * i0] * w0 + xyz[3 * i1] * w1) + xyz[3 * i2] * w2) + xyz[3 * i3] * w3;
                sink += ((xyz[3 * i0 + 1] * w0 + xyz[3 * i1 + 1] * w1) + xyz[3 * i2 + 1] * w2) + xyz[3 * i3 + 1] * w3;
                sink += ((xyz[3 * i0 + 2] * w0 + xyz[3 * i1 + 2] * w1) + xyz[3 * i2 + 2] * w2) + xyz[3 * i3 + 2] * w3;
            }
            raw = System.Math.Min(raw, watch.Elapsed.TotalSeconds);
        }
        Debug.Log("demo: benchmark a million PointAt calls: " + (spline * 1e3).ToString("F1") + " ms, inline blend " +
                  (raw * 1e3).ToString("F1") + " ms, ratio " + (spline / raw).ToString("F2") + ", bytes allocated " +
                  allocated + " (" + (sink != 0f ? "" : "-") + ")");
    }
}
