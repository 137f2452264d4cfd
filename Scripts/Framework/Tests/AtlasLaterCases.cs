// The generated atlas groups 188 to 254 and 266 to 290: every class built with
// each constructor it has, the stated frames bit for bit, and the pixel places
// the rows give against their values.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class AtlasLaterCases
    {
        // Class, frame count, constructors ("both" or "shader") and shape
        // ("array", or "fields" for frame fields without the array).
        static readonly string[] Classes = {
            "SpriteAtlas188 80 both array",  "ButtonAtlas189 41 both array",  "SpriteAtlas191 1 both array",
            "ButtonAtlas192 0 both array",   "SpriteAtlas214 56 both array",  "ButtonAtlas215 13 both array",
            "SpriteAtlas217 2 both array",   "ButtonAtlas218 0 both array",   "SpriteAtlas220 1 both array",
            "ButtonAtlas221 0 both array",   "SpriteAtlas223 27 both array",  "ButtonAtlas224 4 both array",
            "SpriteAtlas226 5 both array",   "ButtonAtlas227 3 both array",   "SpriteAtlas229 5 both array",
            "ButtonAtlas230 0 both array",   "SpriteAtlas232 1 both array",   "ButtonAtlas233 0 both array",
            "SpriteAtlas235 3 shader array", "ButtonAtlas236 0 shader array", "SpriteAtlas238 5 both array",
            "ButtonAtlas239 2 both array",   "SpriteAtlas241 14 shader array", "ButtonAtlas242 3 shader array",
            "SpriteAtlas244 5 both array",   "ButtonAtlas245 0 both array",   "SpriteAtlas247 2 both array",
            "ButtonAtlas248 0 both array",   "SpriteAtlas250 1 both array",   "ButtonAtlas251 0 both array",
            "SpriteAtlas253 4 both array",   "ButtonAtlas254 1 both array",   "SpriteAtlas267 54 shader array",
            "ButtonAtlas268 0 shader array", "SpriteAtlas271 15 both array",  "ButtonAtlas272 5 both array",
            "SpriteAtlas274 1 both array",   "ButtonAtlas275 0 both array",   "SpriteAtlas278 1 both array",
            "ButtonAtlas279 0 both array",   "SpriteAtlas282 1 both array",   "ButtonAtlas283 0 both array",
            "SpriteAtlas286 7 shader array", "ButtonAtlas287 0 shader array", "SpriteAtlas289 9 shader fields",
            "ButtonAtlas290 6 shader fields",
        };

        // Holder and the name of its one method.
        static readonly string[] Holders = {
            "190 Prepare", "213 Prepare", "216 Prepare", "219 Prepare", "222 Prepare", "225 Prepare", "228 Prepare",
            "231 Prepare", "234 Prepare", "237 Prepare", "240 Prepare", "243 Prepare", "246 Prepare", "249 Prepare",
            "252 Prepare", "266 Accept", "269 Accept", "270 Accept", "273 Accept", "277 Accept", "281 Accept",
            "285 Accept", "288 Accept",
        };

        static SpriteFrame Field(SpriteBatch atlas, int k)
        {
            FieldInfo field = atlas.GetType().GetField("frame" + k);
            Check.True(field != null, atlas.GetType().Name + " has the field frame" + k);
            return (SpriteFrame)field.GetValue(atlas);
        }

        static SpriteFrame[] Slots(SpriteBatch atlas)
        {
            FieldInfo field = atlas.GetType().GetField("frames");
            return field == null ? null : (SpriteFrame[])field.GetValue(atlas);
        }

        static SpriteFrame[] FramesOf(SpriteBatch atlas, int n)
        {
            var frames = new SpriteFrame[n];
            for (int k = 0; k < n; ++k)
                frames[k] = Field(atlas, k);
            return frames;
        }

        [Case]
        static void EveryLaterClassIsBuiltByEachOfItsConstructors()
        {
            int sprites = 0, buttons = 0, spriteFrames = 0, buttonFrames = 0, shaderOnly = 0;
            foreach (string row in Classes)
            {
                string[] parts = row.Split(' ');
                string name = parts[0];
                int n = int.Parse(parts[1], CultureInfo.InvariantCulture);
                bool both = parts[2] == "both", array = parts[3] == "array";
                Type type = AtlasCases.Class(name);
                bool button = name.StartsWith("Button", StringComparison.Ordinal);
                Check.True(type.BaseType == (button ? typeof(SpriteButton) : typeof(SpriteBatch)), name + "'s base");
                Check.Equal(both ? 2 : 1, type.GetConstructors().Length, name + ": its constructors and no other");
                if (!both)
                {
                    Check.True(type.GetConstructor(AtlasCases.MaterialArguments) == null,
                               name + " has no material constructor");
                    ++shaderOnly;
                }
                int fields = 0;
                foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Instance |
                                                           BindingFlags.DeclaredOnly))
                    if (field.Name.StartsWith("frame", StringComparison.Ordinal) && field.Name != "frames")
                        ++fields;
                Check.Equal(n, fields, name + ": one frame field per frame");
                foreach (bool withMaterial in both ? new[] { false, true } : new[] { false })
                {
                    string what = name + (withMaterial ? " (material)" : " (shader kind)");
                    SpriteBatch atlas = AtlasCases.Make(name, withMaterial);
                    SpriteFrame[] slots = Slots(atlas);
                    Check.True(array == (slots != null), what + (array ? " has" : " has no") + " frame array");
                    if (array)
                        Check.Equal(n, slots.Length, what + ": one slot per frame");
                    var distinct = new HashSet<SpriteFrame>();
                    for (int k = 0; k < n; ++k)
                    {
                        SpriteFrame frame = Field(atlas, k);
                        Check.True(frame != null, what + ": frame" + k + " is set");
                        Check.True(distinct.Add(frame), what + ": frame" + k + " is an object of its own");
                        if (array)
                            Check.True(ReferenceEquals(frame, slots[k]), what + ": slot " + k + " is frame" + k);
                    }
                    Check.Equal(0, atlas.quads.Count, what + ": Build adds no quads");
                    if (button)
                        Check.True(atlas.gameObject.GetComponent<SpriteButtonLink>() != null, what + ": the button's link");
                    atlas.Destroy();
                }
                if (button)
                {
                    ++buttons;
                    buttonFrames += n;
                }
                else
                {
                    ++sprites;
                    spriteFrames += n;
                }
            }
            Check.Equal(23, sprites, "sprite atlases");
            Check.Equal(300, spriteFrames, "sprite-atlas frames");
            Check.Equal(23, buttons, "button atlases");
            Check.Equal(78, buttonFrames, "button-atlas frames");
            Check.Equal(10, shaderOnly, "classes with the shader-kind constructor only");

            foreach (string row in Holders)
            {
                string[] parts = row.Split(' ');
                Type type = AtlasCases.Class("AtlasHolder" + parts[0]);
                Check.Equal(0, type.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                              BindingFlags.DeclaredOnly).Length, type.Name + " has no fields");
                object holder = Activator.CreateInstance(type);
                MethodInfo[] methods = type.GetMethods(BindingFlags.Public | BindingFlags.Instance |
                                                       BindingFlags.DeclaredOnly);
                Check.Equal(1, methods.Length, type.Name + " has one method");
                Check.Equal(parts[1], methods[0].Name, type.Name + "'s method");
                Check.Equal(1, methods[0].GetParameters().Length, type.Name + "'s method takes one argument");
                methods[0].Invoke(holder, new object[] { null });
            }
        }

        // Rows typed from the tables that give each frame's sheet place:
        // "class k W H w h x y ox,oy u0 v0 u1 v1".
        static readonly string[] PlacedRows = {
            "SpriteAtlas223 0 1024 1024 480 320 0 0 0,0 0 1 0.469 0.68700004", "SpriteAtlas223 1 1024 1024 22 22 11 331 -0.9,-0.89 0.011 0.677 0.032 0.655",
            "SpriteAtlas223 2 1024 1024 480 320 488 1 0,0 0.477 0.999 0.945 0.68700004", "SpriteAtlas223 3 1024 1024 347 20 47 334 0,-0.59 0.046 0.674 0.385 0.65400004",
            "SpriteAtlas223 4 1024 1024 480 320 405 333 0,0 0.396 0.675 0.864 0.362", "SpriteAtlas223 5 1024 1024 116 112 16 375 -0.65,-0.18 0.016 0.634 0.129 0.524",
            "SpriteAtlas223 6 1024 1024 164 46 151 421 -0.6,-0.76 0.147 0.589 0.308 0.544", "SpriteAtlas223 7 1024 1024 168 45 149 366 0.61,-0.76 0.146 0.643 0.31 0.599",
            "SpriteAtlas223 8 1024 1024 346 17 9 495 0,-0.59 0.009 0.51699996 0.347 0.5", "SpriteAtlas223 9 1024 1024 346 17 11 521 0,-0.59 0.011 0.491 0.349 0.47500002",
            "SpriteAtlas223 10 1024 1024 346 17 12 550 0,-0.59 0.012 0.463 0.35 0.44599998", "SpriteAtlas223 11 1024 1024 346 17 12 577 0,-0.59 0.012 0.43699998 0.35 0.42000002",
            "SpriteAtlas223 12 1024 1024 346 17 11 604 0,-0.59 0.011 0.41000003 0.349 0.394", "SpriteAtlas223 13 1024 1024 346 17 14 631 0,-0.59 0.014 0.384 0.352 0.36699998",
            "SpriteAtlas223 14 1024 1024 346 17 16 659 0,-0.59 0.016 0.356 0.354 0.33999997", "SpriteAtlas223 15 1024 1024 346 17 15 684 0,-0.59 0.015 0.33200002 0.353 0.315",
            "SpriteAtlas223 16 1024 1024 346 17 17 991 0,-0.59 0.017 0.032000005 0.354 0.015999973", "SpriteAtlas223 17 1024 1024 346 17 21 709 0,-0.59 0.021 0.30800003 0.358 0.291",
            "SpriteAtlas223 18 1024 1024 346 17 17 737 0,-0.59 0.017 0.27999997 0.354 0.264", "SpriteAtlas223 19 1024 1024 346 17 18 763 0,-0.59 0.018 0.255 0.355 0.23799998",
            "SpriteAtlas223 20 1024 1024 346 17 17 792 0,-0.59 0.017 0.227 0.354 0.20999998", "SpriteAtlas223 21 1024 1024 346 17 18 820 0,-0.59 0.018 0.199 0.355 0.18300003",
            "SpriteAtlas223 22 1024 1024 346 17 24 848 0,-0.59 0.023 0.17199999 0.361 0.15499997", "SpriteAtlas223 23 1024 1024 346 17 21 878 0,-0.59 0.021 0.143 0.358 0.12599999",
            "SpriteAtlas223 24 1024 1024 346 17 14 905 0,-0.59 0.014 0.116 0.352 0.100000024", "SpriteAtlas223 25 1024 1024 346 17 15 932 0,-0.59 0.015 0.089999974 0.353 0.073000014",
            "SpriteAtlas223 26 1024 1024 346 17 16 963 0,-0.59 0.016 0.060000002 0.354 0.042999983", "ButtonAtlas224 0 1024 1024 22 22 11 331 -0.9,-0.89 0.011 0.677 0.032 0.655",
            "ButtonAtlas224 1 1024 1024 116 112 16 375 -0.65,-0.18 0.016 0.634 0.129 0.524", "ButtonAtlas224 2 1024 1024 164 46 151 421 -0.6,-0.76 0.147 0.589 0.308 0.544",
            "ButtonAtlas224 3 1024 1024 168 45 149 366 0.61,-0.76 0.146 0.643 0.31 0.599", "SpriteAtlas226 0 1024 1024 231 36 571 642 0,0 0.558 0.37300003 0.783 0.338",
            "SpriteAtlas226 1 1024 1024 226 88 228 642 0,0 0.223 0.37300003 0.443 0.287", "SpriteAtlas226 2 1024 1024 226 88 0 642 0,0 0 0.37300003 0.221 0.287",
            "SpriteAtlas226 3 1024 1024 960 640 0 0 0,0 0 1 0.938 0.375", "SpriteAtlas226 4 1024 1024 113 45 456 642 0,0 0.445 0.37300003 0.556 0.329",
            "ButtonAtlas227 0 1024 1024 226 88 228 642 0,0 0.223 0.37300003 0.443 0.287", "ButtonAtlas227 1 1024 1024 226 88 0 642 0,0 0 0.37300003 0.221 0.287",
            "ButtonAtlas227 2 1024 1024 113 45 456 642 0,0 0.445 0.37300003 0.556 0.329", "SpriteAtlas229 0 256 256 64 64 0 0 0,0 0 1 0.25 0.75",
            "SpriteAtlas229 1 256 256 64 64 71 7 0,0 0.277 0.973 0.527 0.723", "SpriteAtlas229 2 256 256 64 64 140 5 0,0 0.547 0.98 0.797 0.73",
            "SpriteAtlas229 3 256 256 64 64 9 83 0,0 0.035 0.676 0.285 0.426", "SpriteAtlas229 4 256 256 89 88 85 82 0,0 0.332 0.68 0.68 0.33600003",
            "SpriteAtlas232 0 512 512 480 320 0 0 0,0 0 1 0.938 0.375", "SpriteAtlas235 0 1024 512 480 320 0 0 0,0 0 1 0.469 0.375",
            "SpriteAtlas235 1 1024 512 168 45 5 325 0.54,-0.64 0.005 0.365 0.169 0.277", "SpriteAtlas235 2 1024 512 164 46 177 326 -0.55,-0.63 0.173 0.36299998 0.333 0.273",
            "SpriteAtlas238 0 1024 512 480 320 0 0 0,0 0 1 0.469 0.375", "SpriteAtlas238 1 1024 512 70 40 13 331 0,0 0.013 0.35399997 0.081 0.27499998",
            "SpriteAtlas238 2 1024 512 70 40 89 332 0,0 0.087 0.352 0.155 0.273", "SpriteAtlas238 3 1024 512 480 320 530 7 0,0 0.518 0.986 0.986 0.361",
            "SpriteAtlas238 4 1024 512 212 30 170 328 0.02,0.68 0.166 0.35900003 0.373 0.301", "ButtonAtlas239 0 1024 512 70 40 13 331 0,0 0.013 0.35399997 0.081 0.27499998",
            "ButtonAtlas239 1 1024 512 70 40 89 332 0,0 0.087 0.352 0.155 0.273", "SpriteAtlas241 0 1024 1024 256 65 0 322 0,0.79 0 0.686 0.25 0.622",
            "SpriteAtlas241 1 1024 1024 237 65 0 389 0,0.77 0 0.62 0.231 0.55700004", "SpriteAtlas241 2 1024 1024 341 3 271 342 -0.01,-0.44 0.265 0.666 0.598 0.663",
            "SpriteAtlas241 3 1024 1024 164 46 711 185 -0.62,-0.77 0.694 0.819 0.854 0.774", "SpriteAtlas241 4 1024 1024 156 47 482 280 0.62,-0.79 0.471 0.727 0.623 0.681",
            "SpriteAtlas241 5 1024 1024 227 93 482 185 -0.04,-0.11 0.471 0.819 0.692 0.729", "SpriteAtlas241 6 1024 1024 320 43 651 326 -0.02,0.33 0.636 0.68200004 0.948 0.64",
            "SpriteAtlas241 7 1024 1024 308 42 651 371 -0.04,0.32 0.636 0.638 0.937 0.597", "SpriteAtlas241 8 1024 1024 159 46 269 355 0,0 0.263 0.653 0.418 0.60800004",
            "SpriteAtlas241 9 1024 1024 21 19 441 362 0,0 0.431 0.646 0.451 0.628", "SpriteAtlas241 10 1024 1024 480 320 494 465 0,0 0.482 0.546 0.951 0.23299998",
            "SpriteAtlas241 11 1024 1024 480 320 5 462 0,0 0.005 0.549 0.474 0.236", "SpriteAtlas241 12 1024 1024 212 30 248 413 0,0.69 0.242 0.597 0.449 0.56700003",
            "SpriteAtlas241 13 1024 1024 480 320 0 0 0,0 0 1 0.469 0.68700004", "ButtonAtlas242 0 1024 1024 164 46 711 185 -0.62,-0.77 0.694 0.819 0.854 0.774",
            "ButtonAtlas242 1 1024 1024 156 47 482 280 0.62,-0.79 0.471 0.727 0.623 0.681", "ButtonAtlas242 2 1024 1024 159 46 269 355 0,0 0.263 0.653 0.418 0.60800004",
            "SpriteAtlas244 0 1024 512 206 210 0 0 0,0 0 1 0.201 0.59000003", "SpriteAtlas244 1 1024 512 206 210 208 0 0,0 0.203 1 0.404 0.59000003",
            "SpriteAtlas244 2 1024 512 206 210 416 0 0,0 0.406 1 0.607 0.59000003", "SpriteAtlas244 3 1024 512 206 210 624 0 0,0 0.609 1 0.811 0.59000003",
            "SpriteAtlas244 4 1024 512 206 210 0 212 0,0 0 0.58599997 0.201 0.176", "SpriteAtlas247 0 1024 1024 960 640 0 0 0,0 0 1 0.938 0.375",
            "SpriteAtlas247 1 1024 1024 725 184 9 648 0,0 0.009 0.36699998 0.717 0.18699998", "SpriteAtlas250 0 128 64 89 44 0 0 0,0 0 1 0.695 0.31199998",
            "SpriteAtlas253 0 1024 512 665 441 0 0 0,0 0 1 0.649 0.139", "SpriteAtlas253 1 1024 512 156 162 667 0 0,0 0.651 1 0.804 0.684",
            "SpriteAtlas253 2 1024 512 110 45 832 6 0,0 0.812 0.988 0.92 0.9", "SpriteAtlas253 3 1024 512 344 229 671 199 0,0 0.655 0.611 0.991 0.16399997",
            "ButtonAtlas254 0 1024 512 110 45 832 6 0,0 0.812 0.988 0.92 0.9",
        };

        // Three decimals of n / d; halves go up, or down on the sheets that
        // round them so.
        static float Rounded(int n, int d, bool halfDown)
        {
            long twice = 2000L * n, thousandths = twice / (2L * d);
            long rest = twice - thousandths * 2L * d;
            if (rest > d || (rest == d && !halfDown))
                ++thousandths;
            return float.Parse((thousandths / 1000m).ToString(CultureInfo.InvariantCulture), CultureInfo.InvariantCulture);
        }

        static float[] Rule(int x, int y, int w, int h, int sheetW, int sheetH, bool halfDown)
        {
            return new[] { Rounded(x, sheetW, halfDown), (float)(1f - Rounded(y, sheetH, halfDown)),
                           Rounded(x + w, sheetW, halfDown), (float)(1f - Rounded(y + h, sheetH, halfDown)) };
        }

        static float F(string text)
        {
            return float.Parse(text, CultureInfo.InvariantCulture);
        }

        [Case]
        static void PlacedRowsGiveTheirValuesAndTheFramesHoldThem()
        {
            foreach (string row in PlacedRows)
            {
                string[] p = row.Split(' ');
                string what = p[0] + " frame " + p[1];
                int k = int.Parse(p[1], CultureInfo.InvariantCulture);
                int[] n = new int[6];
                for (int i = 0; i < 6; ++i)
                    n[i] = int.Parse(p[2 + i], CultureInfo.InvariantCulture);
                string[] offset = p[8].Split(',');
                float[] stated = { F(p[9]), F(p[10]), F(p[11]), F(p[12]) };
                // The message box's sheet puts 832 / 1024 = 0.8125 at 0.812.
                bool halfDown = p[0] == "SpriteAtlas253" || p[0] == "ButtonAtlas254";
                float[] rule = Rule(n[4], n[5], n[2], n[3], n[0], n[1], halfDown);
                for (int i = 0; i < 4; ++i)
                    AtlasCases.Same(stated[i], rule[i], what + ": value " + i + " by the rule from its place");
                bool both = p[0] != "SpriteAtlas235" && p[0] != "SpriteAtlas241" && p[0] != "ButtonAtlas242";
                SpriteBatch atlas = AtlasCases.Make(p[0], both);
                SpriteFrame frame = Field(atlas, k);
                AtlasCases.Rectangle(frame, stated[0], stated[1], stated[2], stated[3], what);
                AtlasCases.Same(n[2], frame.size.x, what + ": w");
                AtlasCases.Same(n[3], frame.size.y, what + ": h");
                AtlasCases.Same(F(offset[0]), frame.offset.x, what + ": ox");
                AtlasCases.Same(F(offset[1]), frame.offset.y, what + ": oy");
                AtlasCases.Same(1f, frame.scale.x, what + ": sx");
                AtlasCases.Same(1f, frame.scale.y, what + ": sy");
                atlas.Destroy();
            }
        }

        // The sheet of 188 by kind of frame: "frames | w h | xs | ys | offsets",
        // a single x, y or offset standing for every frame of the row.
        static readonly string[] Layout188 = {
            "18 | 402 269 | 0 | 0 | 0 0",
            "11 10 9 | 128 128 | 404 534 664 | 0 | 0 0",
            "15 14 13 | 64 64 | 794 860 926 | 0 | -0.67 -0.83",
            "70 | 30 30 | 992 | 0 | 0 0",
            "12 | 21 28 | 992 | 32 | 0 0",
            "17 | 40 41 | 794 | 66 | -0.91 0.86",
            "19 | 67 39 | 836 | 66 | 0.03 0.63",
            "16 | 67 37 | 905 | 66 | 0.84 -0.84",
            "28 27 26 25 24 23 | 30 5 | 974 | 66 73 80 87 94 101 | 0 0",
            "22 47 46 45 44 43 42 | 30 5 | 794 826 858 890 922 954 986 | 109 | 0 0",
            "41 40 39 21 38 37 36 | 30 5 | 794 826 858 890 922 954 986 | 116 | 0 0",
            "35 34 33 32 31 30 29 | 30 5 | 794 826 858 890 922 954 986 | 123 | 0 0",
            "8 7 6 5 4 3 2 0 1 | 64 64 | 404 470 536 602 668 734 800 866 932 | 130 | -0.89 -0.5 -0.89 -0.5 -0.89 -0.5 " +
                "-0.67 -0.5 -0.67 -0.5 -0.67 -0.5 -0.07 -0.66 -0.06 -0.65 -0.06 -0.66",
            "68 67 65 64 63 73 72 71 66 | 64 64 | 404 470 536 602 668 734 800 866 932 | 196 | 0 0 0 0 -0.67 -0.5 " +
                "-0.67 -0.5 -0.67 -0.5 -0.89 -0.5 -0.89 -0.5 -0.89 -0.5 0 0",
            "76 75 74 78 77 56 55 54 61 | 64 64 | 404 470 536 602 668 734 800 866 932 | 262 | -0.89 -0.83 -0.89 -0.83 " +
                "-0.89 -0.83 -0.67 -0.83 -0.67 -0.83 -0.89 -0.83 -0.89 -0.83 -0.89 -0.83 0.89 0.53",
            "62 | 128 64 | 0 | 271 | -0.77 0.86",
            "60 59 58 | 64 64 | 130 196 262 | 271 | 0.89 0.53 0.89 0.83 0.89 0.83",
            "20 48 | 30 5 | 328 360 | 271 | 0.01 -0.91 0 0",
            "53 | 306 51 | 404 | 328 | 0 0",
            "57 | 138 38 | 712 | 328 | -0.7 0.86",
            "50 | 230 38 | 130 | 337 | 0 0",
            "49 | 230 38 | 130 | 377 | 0 0",
            "79 | 256 32 | 404 | 381 | 0 0.9",
            "69 | 256 32 | 404 | 415 | 0 0.9",
            "52 | 191 24 | 130 | 417 | 0 0",
            "51 | 226 24 | 404 | 449 | 0 0",
        };

        static string[] Words(string text)
        {
            return text.Trim().Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
        }

        [Case]
        static void EveryFrameOf188FollowsTheRuleFromItsPlace()
        {
            SpriteBatch atlas = AtlasCases.Make("SpriteAtlas188", true);
            SpriteFrame[] frames = Slots(atlas);
            var seen = new HashSet<int>();
            foreach (string row in Layout188)
            {
                string[] columns = row.Split('|');
                string[] ks = Words(columns[0]), size = Words(columns[1]), xs = Words(columns[2]), ys = Words(columns[3]),
                         offsets = Words(columns[4]);
                for (int i = 0; i < ks.Length; ++i)
                {
                    int k = int.Parse(ks[i], CultureInfo.InvariantCulture);
                    Check.True(seen.Add(k), "frame " + k + " has one place");
                    int w = int.Parse(size[0], CultureInfo.InvariantCulture), h = int.Parse(size[1], CultureInfo.InvariantCulture);
                    int x = int.Parse(xs[xs.Length == 1 ? 0 : i], CultureInfo.InvariantCulture);
                    int y = int.Parse(ys[ys.Length == 1 ? 0 : i], CultureInfo.InvariantCulture);
                    int o = offsets.Length == 2 ? 0 : 2 * i;
                    float[] rule = Rule(x, y, w, h, 1024, 512, false);
                    string what = "SpriteAtlas188 frame " + k;
                    AtlasCases.Rectangle(frames[k], rule[0], rule[1], rule[2], rule[3], what);
                    AtlasCases.Same(w, frames[k].size.x, what + ": w");
                    AtlasCases.Same(h, frames[k].size.y, what + ": h");
                    AtlasCases.Same(F(offsets[o]), frames[k].offset.x, what + ": ox");
                    AtlasCases.Same(F(offsets[o + 1]), frames[k].offset.y, what + ": oy");
                    AtlasCases.Same(1f, frames[k].scale.x, what + ": sx");
                }
            }
            Check.Equal(80, seen.Count, "every frame of 188 has a place");
            atlas.Destroy();
        }

        static void Values(SpriteFrame frame, float u0, float v0, float u1, float v1, string what)
        {
            AtlasCases.Rectangle(frame, u0, v0, u1, v1, what);
        }

        static bool NegativeZero(float value)
        {
            return value == 0f && BitConverter.ToInt32(BitConverter.GetBytes(value), 0) == unchecked((int)0x80000000);
        }

        [Case]
        static void StatedLaterFramesBitForBit()
        {
            SpriteBatch a188 = AtlasCases.Make("SpriteAtlas188", false);
            SpriteFrame[] f188 = Slots(a188);
            Values(f188[51], 0.395f, 0.123000026f, 0.615f, 0.075999975f, "SpriteAtlas188 frame 51");
            AtlasCases.Same(0.47500002f, f188[18].uvs[2].y, "SpriteAtlas188 frame 18: v1");
            AtlasCases.Same(0.937f, f188[12].uvs[0].y, "SpriteAtlas188 frame 12: v0");
            SpriteBatch b189 = AtlasCases.Make("ButtonAtlas189", false);
            Values(Field(b189, 32), 0.969f, 1f, 0.998f, 0.941f, "ButtonAtlas189 frame 32");
            // The button's frames repeat these of the sprite atlas, in order.
            int[] repeated = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 17, 49, 50, 51, 52, 53, 54, 55, 56, 58, 59, 60, 61,
                               62, 63, 64, 65, 66, 67, 68, 70, 71, 72, 73, 74, 75, 76, 77, 78 };
            for (int k = 0; k < repeated.Length; ++k)
                AtlasCases.SameFrame(f188[repeated[k]], Field(b189, k),
                                     "ButtonAtlas189 frame " + k + " against SpriteAtlas188 frame " + repeated[k]);
            b189.Destroy();
            a188.Destroy();

            SpriteBatch a214 = AtlasCases.Make("SpriteAtlas214", false);
            SpriteBatch b215 = AtlasCases.Make("ButtonAtlas215", true);
            Values(Field(a214, 4), 0.317f, 0.752f, 0.59f, 0.65400004f, "SpriteAtlas214 frame 4");
            int[] sprite214 = { 0, 20, 21, 22, 23, 25, 45, 49, 50, 51, 52, 53, 54 };
            for (int k = 0; k < sprite214.Length; ++k)
                AtlasCases.SameFrame(Field(a214, sprite214[k]), Field(b215, k),
                                     "ButtonAtlas215 frame " + k + " against SpriteAtlas214 frame " + sprite214[k]);
            Values(Field(b215, 7), 0.012f, 0.43400002f, 0.07f, 0.31599998f, "ButtonAtlas215 frame 7");
            Values(Field(a214, 55), 0.41f, 0.42799997f, 0.442f, 0.351f, "SpriteAtlas214 frame 55");
            AtlasCases.Same(0.71f, Field(a214, 24).offset.x, "SpriteAtlas214 frame 24: ox");
            AtlasCases.Same(-0.79f, Field(a214, 26).offset.y, "SpriteAtlas214 frame 26: oy");
            b215.Destroy();
            a214.Destroy();

            SpriteBatch a217 = AtlasCases.Make("SpriteAtlas217", false);
            Values(Field(a217, 1), 0.078f, 0.594f, 0.578f, 0.09399998f, "SpriteAtlas217 frame 1");
            Values(Field(a217, 0), 0f, 1f, 0.766f, 0.672f, "SpriteAtlas217 frame 0");
            a217.Destroy();

            SpriteBatch a241 = AtlasCases.Make("SpriteAtlas241", false);
            AtlasCases.Same(341f, Field(a241, 2).size.x, "SpriteAtlas241 frame 2: w");
            AtlasCases.Same(3f, Field(a241, 2).size.y, "SpriteAtlas241 frame 2: h");
            a241.Destroy();

            SpriteBatch a253 = AtlasCases.Make("SpriteAtlas253", false);
            SpriteBatch b254 = AtlasCases.Make("ButtonAtlas254", false);
            AtlasCases.SameFrame(Field(a253, 2), Field(b254, 0), "ButtonAtlas254 frame 0 against SpriteAtlas253 frame 2");
            b254.Destroy();
            a253.Destroy();

            SpriteBatch a267 = AtlasCases.Make("SpriteAtlas267", false);
            SpriteFrame[] f267 = Slots(a267);
            Values(f267[0], 0.516f, 0.61300004f, 0.578f, 0.48799998f, "SpriteAtlas267 frame 0");
            Values(f267[8], 0f, 0.61300004f, 0.063f, 0.48799998f, "SpriteAtlas267 frame 8");
            Values(f267[9], 0.902f, 0.742f, 0.965f, 0.617f, "SpriteAtlas267 frame 9");
            Values(f267[23], 0f, 0.742f, 0.063f, 0.617f, "SpriteAtlas267 frame 23");
            Values(f267[39], 0.902f, 1f, 0.965f, 0.875f, "SpriteAtlas267 frame 39");
            Values(f267[53], 0f, 1f, 0.063f, 0.875f, "SpriteAtlas267 frame 53");
            for (int k = 0; k < 54; ++k)
            {
                // Frame k is cell 53 - k of 15 columns on a 66-pixel pitch.
                int cell = 53 - k;
                float[] rule = Rule(66 * (cell % 15), 66 * (cell / 15), 64, 64, 1024, 512, false);
                Values(f267[k], rule[0], rule[1], rule[2], rule[3], "SpriteAtlas267 frame " + k + " by its cell");
            }
            a267.Destroy();

            SpriteBatch a271 = AtlasCases.Make("SpriteAtlas271", true);
            SpriteBatch b272 = AtlasCases.Make("ButtonAtlas272", false);
            Values(Field(a271, 11), 0.008f, 0.33999997f, 0.143f, 0.07099998f, "SpriteAtlas271 frame 11");
            Values(Field(a271, 13), 0.479f, 0.48299998f, 0.757f, 0.39600003f, "SpriteAtlas271 frame 13");
            for (int k = 0; k < 5; ++k)
                AtlasCases.SameFrame(Field(a271, k + 1), Field(b272, k),
                                     "ButtonAtlas272 frame " + k + " against SpriteAtlas271 frame " + (k + 1));
            b272.Destroy();
            a271.Destroy();

            SpriteBatch a289 = AtlasCases.Make("SpriteAtlas289", false);
            SpriteBatch b290 = AtlasCases.Make("ButtonAtlas290", false);
            Values(Field(a289, 8), 0.464f, 0.625f, 0.787f, 0.47000003f, "SpriteAtlas289 frame 8");
            Values(Field(a289, 7), 0.198f, 0.61399996f, 0.446f, 0.448f, "SpriteAtlas289 frame 7");
            int[] sprite289 = { 1, 2, 3, 4, 6, 7 };
            for (int k = 0; k < sprite289.Length; ++k)
                AtlasCases.SameFrame(Field(a289, sprite289[k]), Field(b290, k),
                                     "ButtonAtlas290 frame " + k + " against SpriteAtlas289 frame " + sprite289[k]);
            Check.True(NegativeZero(Field(a289, 6).offset.y), "SpriteAtlas289 frame 6: oy is -0");
            Check.True(NegativeZero(Field(b290, 4).offset.y), "ButtonAtlas290 frame 4: oy is -0");
            b290.Destroy();
            a289.Destroy();

            // The single frames reaching beyond the sheet, as in the first quarter.
            foreach (string name in new[] { "SpriteAtlas191", "SpriteAtlas274", "SpriteAtlas278", "SpriteAtlas282" })
            {
                SpriteBatch atlas = AtlasCases.Make(name, true);
                SpriteFrame frame = Field(atlas, 0);
                Values(frame, 0.5f, 0.5f, 1.5f, -0.5f, name + " frame 0");
                AtlasCases.Same(0.47f, frame.scale.x, name + " frame 0: sx");
                AtlasCases.Same(0.31f, frame.scale.y, name + " frame 0: sy");
                atlas.Destroy();
            }
        }

        // A negative-zero offset places the quad where an offset of 0 does.
        [Case]
        static void NegativeZeroOffsetPlacesAsZero()
        {
            SpriteBatch atlas = AtlasCases.Make("SpriteAtlas286", false);
            SpriteFrame frame = Field(atlas, 5);
            Check.True(NegativeZero(frame.offset.x), "SpriteAtlas286 frame 5: ox is -0");
            Values(frame, 0.033f, 1f, 0.533f, 0.643f, "SpriteAtlas286 frame 5");
            var plain = new SpriteFrame(frame.size, new Vector2(0f, frame.offset.y), frame.scale, frame.colour,
                                        frame.uvs[0].x, frame.uvs[0].y, frame.uvs[2].x, frame.uvs[2].y);
            HUDQuad placed = atlas.AddQuad(frame, 0f), reference = atlas.AddQuad(plain, 0f);
            Check.True(placed.position.x == 0f && placed.position.x == reference.position.x, "the quad's x is 0");
            for (int i = 0; i < 4; ++i)
                Check.True(placed.corners[i].x == reference.corners[i].x && placed.corners[i].y == reference.corners[i].y,
                           "corner " + i + " as with offset 0");
            atlas.Destroy();
        }

        static bool Digits(string text, int from)
        {
            if (from >= text.Length)
                return false;
            for (int i = from; i < text.Length; ++i)
                if (text[i] < '0' || text[i] > '9')
                    return false;
            return true;
        }

        // A class of the generated groups, numbered 96 to 290 (the framework's
        // own stand-ins carry lower numbers).
        static bool Generated(string name, out string kind)
        {
            kind = null;
            foreach (string prefix in new[] { "AtlasHolder", "SpriteAtlas", "ButtonAtlas", "PathSet", "PointSetGroup" })
            {
                if (!name.StartsWith(prefix, StringComparison.Ordinal) || !Digits(name, prefix.Length))
                    continue;
                int number = int.Parse(name.Substring(prefix.Length), CultureInfo.InvariantCulture);
                if (number < 96 || number > 290)
                    return false;
                kind = prefix;
                return true;
            }
            return false;
        }

        // The whole game's generated classes, counted from their types.
        [Case]
        static void TheWholeGameCount()
        {
            var counts = new Dictionary<string, int>();
            int spriteFrames = 0, buttonFrames = 0, spriteBoth = 0, buttonBoth = 0;
            var seen = new HashSet<string>();
            Action<string, string, int, bool> add = (name, kind, frames, both) =>
            {
                if (!seen.Add(name))
                    return;
                counts[kind] = (counts.ContainsKey(kind) ? counts[kind] : 0) + 1;
                if (kind == "SpriteAtlas")
                {
                    spriteFrames += frames;
                    spriteBoth += both ? 1 : 0;
                }
                else if (kind == "ButtonAtlas")
                {
                    buttonFrames += frames;
                    buttonBoth += both ? 1 : 0;
                }
            };
            foreach (Type type in typeof(AtlasLaterCases).Assembly.GetTypes())
            {
                string kind;
                if (type.Namespace != null || !Generated(type.Name, out kind))
                    continue;
                int frames = 0;
                foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Instance |
                                                           BindingFlags.DeclaredOnly))
                    if ((field.Name.StartsWith("frame", StringComparison.Ordinal) ||
                         field.Name.StartsWith("Frame", StringComparison.Ordinal)) && Digits(field.Name, 5))
                        ++frames;
                add(type.Name, kind, frames, type.GetConstructors().Length == 2);
            }
            Check.Equal(61, counts["AtlasHolder"], "holders");
            Check.Equal(60, counts["SpriteAtlas"], "sprite atlases");
            Check.Equal(60, counts["ButtonAtlas"], "button atlases");
            Check.Equal(13, counts["PathSet"], "path sets");
            Check.Equal(1, counts["PointSetGroup"], "point-set groups");
            Check.Equal(52, spriteBoth, "sprite atlases with both constructors");
            Check.Equal(51, buttonBoth, "button atlases with both constructors");
            Check.Equal(794, spriteFrames, "sprite-atlas frames");
            Check.Equal(158, buttonFrames, "button-atlas frames");
        }
    }
}
