// The generated atlas groups 96 to 131: every class built with each of its
// constructors, the stated frames bit for bit, and every frame against the
// pixel-rectangle rule applied to its place on the sheet.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class AtlasQuarterCases
    {
        // Class, frame count and constructors ("both", or "shader" for the
        // shader-kind constructor only).
        static readonly string[] Classes = {
            "SpriteAtlas97 29 both",  "ButtonAtlas98 0 both",    "SpriteAtlas100 52 both", "ButtonAtlas101 0 both",
            "SpriteAtlas103 87 both", "ButtonAtlas104 0 shader", "SpriteAtlas106 1 both",  "ButtonAtlas107 0 both",
            "SpriteAtlas109 1 both",  "ButtonAtlas110 0 both",   "SpriteAtlas113 1 both",  "ButtonAtlas114 0 both",
            "SpriteAtlas117 22 both", "ButtonAtlas118 0 both",   "SpriteAtlas120 1 both",  "ButtonAtlas121 0 both",
            "SpriteAtlas123 1 both",  "ButtonAtlas124 0 both",   "SpriteAtlas126 40 shader", "ButtonAtlas127 0 shader",
            "SpriteAtlas129 1 both",  "ButtonAtlas130 0 both",
        };

        static readonly int[] Holders = { 96, 99, 102, 105, 108, 112, 116, 119, 122, 125, 128 };

        [Case]
        static void EveryClassOfTheFirstQuarterIsBuiltByEachOfItsConstructors()
        {
            int sprites = 0, buttons = 0, spriteFrames = 0, shaderOnly = 0;
            foreach (string row in Classes)
            {
                string[] parts = row.Split(' ');
                string name = parts[0];
                int n = int.Parse(parts[1], CultureInfo.InvariantCulture);
                bool both = parts[2] == "both";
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
                foreach (bool withMaterial in both ? new[] { false, true } : new[] { false })
                {
                    SpriteBatch atlas = AtlasCases.Make(name, withMaterial);
                    AtlasCases.CheckConstructed(atlas, name + (withMaterial ? " (material)" : " (shader kind)"), n);
                    atlas.Destroy();
                }
                if (button)
                    ++buttons;
                else
                {
                    ++sprites;
                    spriteFrames += n;
                }
            }
            Check.Equal(11, sprites, "sprite atlases");
            Check.Equal(11, buttons, "button atlases");
            Check.Equal(236, spriteFrames, "sprite-atlas frames");
            Check.Equal(3, shaderOnly, "classes with the shader-kind constructor only");

            foreach (int number in Holders)
            {
                Type type = AtlasCases.Class("AtlasHolder" + number);
                Check.Equal(0, type.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                              BindingFlags.DeclaredOnly).Length, type.Name + " has no fields");
                object holder = Activator.CreateInstance(type);
                MethodInfo[] methods = type.GetMethods(BindingFlags.Public | BindingFlags.Instance |
                                                       BindingFlags.DeclaredOnly);
                Check.Equal(1, methods.Length, type.Name + " has one method");
                Check.Equal(1, methods[0].GetParameters().Length, type.Name + "'s method takes one argument");
                methods[0].Invoke(holder, new object[] { null });
            }
        }

        // "atlas k u0 v0 u1 v1" as the game's rows state them, v already worked
        // in single precision.
        static readonly string[] StatedRows = {
            "97 0 0.15 0.398 0.428 0.21899998",      "97 1 0.075 0.398 0.148 0.10500002",
            "97 3 0.902 0.699 0.976 0.40600002",     "97 28 0 1 0.073 0.707",
            "100 0 0.387 0.61300004 0.449 0.48799998", "100 7 0.902 0.742 0.965 0.617",
            "100 51 0 1 0.063 0.875",                "103 0 0.709 0.35500002 0.771 0.23000002",
            "103 1 0 0.35500002 0.063 0.23000002",   "103 9 0.645 0.35500002 0.707 0.23000002",
            "103 29 0.838 0.871 0.9 0.746",          "103 37 0 1 0.063 0.875",
            "103 86 0.387 0.742 0.449 0.617",        "106 0 0 1 0.938 0.375",
            "109 0 0.5 0.5 1.5 -0.5",                "113 0 0.5 0.5 1.5 -0.5",
            "117 0 0 0.61899996 0.125 0.49400002",   "117 1 0.762 0.746 0.887 0.621",
            "117 8 0.762 0.873 0.887 0.748",         "117 21 0 1 0.125 0.875",
            "120 0 0 1 0.938 0.375",                 "123 0 0 1 0.938 0.375",
            "126 0 0.58 0.48400003 0.643 0.23400003", "126 9 0 0.48400003 0.063 0.23400003",
            "126 10 0.902 0.742 0.965 0.49199998",   "126 24 0 0.742 0.063 0.49199998",
            "126 25 0.902 1 0.965 0.75",             "126 39 0 1 0.063 0.75",
            "129 0 0.5 0.5 1.5 -0.5",
        };

        [Case]
        static void StatedFramesBitForBit()
        {
            foreach (string row in StatedRows)
            {
                string[] p = row.Split(' ');
                SpriteBatch atlas = AtlasCases.Make("SpriteAtlas" + p[0], false);
                int k = int.Parse(p[1], CultureInfo.InvariantCulture);
                float[] v = new float[4];
                for (int i = 0; i < 4; ++i)
                    v[i] = float.Parse(p[2 + i], CultureInfo.InvariantCulture);
                AtlasCases.Rectangle(AtlasCases.FramesOf(atlas)[k], v[0], v[1], v[2], v[3],
                                     "SpriteAtlas" + p[0] + " frame " + k);
                atlas.Destroy();
            }

            // The single frames: sizes, the scale of the three that reach beyond
            // the sheet, and equal values in separate objects.
            SpriteBatch a120 = AtlasCases.Make("SpriteAtlas120", false);
            SpriteBatch b120 = AtlasCases.Make("SpriteAtlas120", true);
            SpriteBatch a123 = AtlasCases.Make("SpriteAtlas123", false);
            SpriteBatch a106 = AtlasCases.Make("SpriteAtlas106", false);
            SpriteFrame screen = AtlasCases.FramesOf(a120)[0];
            AtlasCases.Same(960f, screen.size.x, "SpriteAtlas120 frame 0: w");
            AtlasCases.Same(640f, screen.size.y, "SpriteAtlas120 frame 0: h");
            AtlasCases.SameFrame(screen, AtlasCases.FramesOf(b120)[0], "SpriteAtlas120 built twice");
            AtlasCases.SameFrame(screen, AtlasCases.FramesOf(a123)[0], "SpriteAtlas123 against SpriteAtlas120");
            AtlasCases.SameFrame(screen, AtlasCases.FramesOf(a106)[0], "SpriteAtlas106 against SpriteAtlas120");
            a120.Destroy();
            b120.Destroy();
            a123.Destroy();
            a106.Destroy();

            SpriteBatch a109 = AtlasCases.Make("SpriteAtlas109", false);
            SpriteFrame beyond = AtlasCases.FramesOf(a109)[0];
            AtlasCases.Same(0.47f, beyond.scale.x, "SpriteAtlas109 frame 0: sx");
            AtlasCases.Same(0.31f, beyond.scale.y, "SpriteAtlas109 frame 0: sy");
            AtlasCases.Same(1024f, beyond.size.x, "SpriteAtlas109 frame 0: w");
            Check.True(beyond.uvs[1].x == 1.5f && beyond.uvs[1].y == 0.5f && beyond.uvs[3].x == 0.5f &&
                           beyond.uvs[3].y == -0.5f, "SpriteAtlas109 frame 0: the other two corners");
            foreach (string other in new[] { "SpriteAtlas113", "SpriteAtlas129" })
            {
                SpriteBatch atlas = AtlasCases.Make(other, true);
                AtlasCases.SameFrame(beyond, AtlasCases.FramesOf(atlas)[0], other + " against SpriteAtlas109");
                atlas.Destroy();
            }
            a109.Destroy();
        }

        // The places the frames are laid out at: [x, y, w, h] of frame k on a
        // sheet of W x H pixels.
        static int[] GridPlace(int cell, int columns, int pitch, int size)
        {
            return new[] { pitch * (cell % columns), pitch * (cell / columns), size, size };
        }

        static int[] Place(int atlas, int k)
        {
            switch (atlas)
            {
                case 97:
                    return k == 0 ? new[] { 154, 154, 284, 46 } : GridPlace(28 - k, 13, 77, 75);
                case 100:
                    return GridPlace(51 - k, 15, 66, 64);
                case 103:
                {
                    // Each run of 29 takes its cells backwards in the order of the
                    // numbers 1 to 29 sorted as text.
                    var numbers = new List<string>();
                    for (int i = 1; i <= 29; ++i)
                        numbers.Add(i.ToString(CultureInfo.InvariantCulture));
                    numbers.Sort(StringComparer.Ordinal);
                    int position = numbers.IndexOf((k % 29 + 1).ToString(CultureInfo.InvariantCulture));
                    int start = new[] { 86, 28, 57 }[k / 29];
                    return GridPlace(start - position, 15, 66, 64);
                }
                case 106:
                case 120:
                case 123:
                    return new[] { 0, 0, 960, 640 };
                case 109:
                case 113:
                case 129:
                    return new[] { 512, 512, 1024, 1024 };
                case 117:
                    return GridPlace(21 - k, 7, 130, 128);
                case 126:
                    return GridPlace(39 - k, 15, 66, 64);
            }
            throw new CheckFailed("no place for SpriteAtlas" + atlas);
        }

        // Three decimals of n / d, halves away from zero (n, d >= 0), as the
        // float nearest to them.
        static float Rounded(int n, int d)
        {
            long thousandths = (2000L * n + d) / (2L * d);
            return float.Parse((thousandths / 1000m).ToString(CultureInfo.InvariantCulture), CultureInfo.InvariantCulture);
        }

        static float OneMinus(float fraction)
        {
            return (float)(1f - fraction);
        }

        [Case]
        static void EveryFrameFollowsTheRuleFromItsPlace()
        {
            int[][] atlases = {
                new[] { 97, 29, 1024, 256 },    new[] { 100, 52, 1024, 512 },   new[] { 103, 87, 1024, 512 },
                new[] { 106, 1, 1024, 1024 },   new[] { 109, 1, 1024, 1024 },   new[] { 113, 1, 1024, 1024 },
                new[] { 117, 22, 1024, 1024 },  new[] { 120, 1, 1024, 1024 },   new[] { 123, 1, 1024, 1024 },
                new[] { 126, 40, 1024, 256 },   new[] { 129, 1, 1024, 1024 },
            };
            foreach (int[] a in atlases)
            {
                SpriteBatch atlas = AtlasCases.Make("SpriteAtlas" + a[0], false);
                SpriteFrame[] frames = AtlasCases.FramesOf(atlas);
                Check.Equal(a[1], frames.Length, "SpriteAtlas" + a[0] + " frames");
                var used = new HashSet<string>();
                for (int k = 0; k < a[1]; ++k)
                {
                    int[] r = Place(a[0], k);
                    string what = "SpriteAtlas" + a[0] + " frame " + k;
                    Check.True(used.Add(r[0] + "," + r[1]), what + ": a place no other frame takes");
                    AtlasCases.Same(r[2], frames[k].size.x, what + ": w");
                    AtlasCases.Same(r[3], frames[k].size.y, what + ": h");
                    AtlasCases.Rectangle(frames[k], Rounded(r[0], a[2]), OneMinus(Rounded(r[1], a[3])),
                                         Rounded(r[0] + r[2], a[2]), OneMinus(Rounded(r[1] + r[3], a[3])), what);
                    AtlasCases.Same(0f, frames[k].offset.x, what + ": ox");
                    AtlasCases.Same(0f, frames[k].offset.y, what + ": oy");
                    bool scaled = a[0] == 109 || a[0] == 113 || a[0] == 129;
                    AtlasCases.Same(scaled ? 0.47f : 1f, frames[k].scale.x, what + ": sx");
                    AtlasCases.Same(scaled ? 0.31f : 1f, frames[k].scale.y, what + ": sy");
                }
                atlas.Destroy();
            }
        }
    }
}
