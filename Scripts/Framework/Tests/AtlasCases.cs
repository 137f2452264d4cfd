// The generated atlas groups 132 to 187: every class built with each of its
// constructors, and frame values checked against the rows the game's art
// is described by, bit for bit where the values are stated so.
using System;
using System.Globalization;
using System.Reflection;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class AtlasCases
    {
        // Class, frame count and constructors ("both", or "shader" for the
        // shader-kind constructor only).
        static readonly string[] Classes = {
            "SpriteAtlas133 1 both",  "ButtonAtlas134 0 both",   "SpriteAtlas137 4 both",  "ButtonAtlas138 0 both",
            "SpriteAtlas140 2 both",  "ButtonAtlas141 0 both",   "SpriteAtlas143 60 shader", "ButtonAtlas144 0 shader",
            "SpriteAtlas146 66 both", "ButtonAtlas147 34 both",  "SpriteAtlas149 2 both",  "ButtonAtlas150 0 both",
            "SpriteAtlas152 4 both",  "ButtonAtlas153 3 both",   "SpriteAtlas155 15 both", "ButtonAtlas156 12 both",
            "SpriteAtlas158 22 both", "ButtonAtlas159 8 both",   "SpriteAtlas161 10 both", "ButtonAtlas162 8 both",
            "SpriteAtlas164 1 both",  "ButtonAtlas165 0 both",   "SpriteAtlas167 18 both", "ButtonAtlas168 8 both",
            "SpriteAtlas170 3 both",  "ButtonAtlas171 0 both",   "SpriteAtlas173 31 both", "ButtonAtlas174 4 both",
            "SpriteAtlas176 2 both",  "ButtonAtlas177 0 both",   "SpriteAtlas179 2 both",  "ButtonAtlas180 0 both",
            "SpriteAtlas182 5 both",  "ButtonAtlas183 3 both",   "SpriteAtlas185 1 both",  "ButtonAtlas186 0 both",
        };

        static readonly int[] Holders = { 132, 136, 139, 142, 145, 148, 151, 154, 157, 160, 163, 166, 169, 172, 175,
                                          178, 181, 184, 187 };

        // "atlas k w h u0 v0 u1 v1" as the sprite atlases' rows print them (for
        // 143 the rows its layout rule is shown by).
        static readonly string[] PrintedRows = {
            "140 0 480 320 0.000 1.000 0.938 0.375", "140 1 141 74 0.016 0.359 0.291 0.215", "152 0 960 640 0.000 1.000 0.938 0.375", "152 1 613 105 0.017 0.127 0.615 0.024",
            "152 2 436 33 0.023 0.192 0.449 0.160", "152 3 384 51 0.021 0.266 0.396 0.216", "143 0 64 64 0.902 0.613 0.965 0.488", "143 1 64 64 0.838 0.613 0.900 0.488",
            "143 14 64 64 0.000 0.613 0.063 0.488", "143 15 64 64 0.902 0.742 0.965 0.617", "143 30 64 64 0.902 0.871 0.965 0.746", "143 45 64 64 0.902 1.000 0.965 0.875",
            "143 59 64 64 0.000 1.000 0.063 0.875", "146 0 70 72 0.684 0.521 0.752 0.451", "146 1 70 72 0.613 0.521 0.682 0.451", "146 2 104 103 0.621 0.699 0.723 0.599",
            "146 3 104 103 0.518 0.699 0.619 0.599", "146 4 104 103 0.414 0.699 0.516 0.599", "146 5 70 72 0.543 0.521 0.611 0.451", "146 6 70 72 0.901 0.598 0.970 0.527",
            "146 7 104 103 0.311 0.699 0.412 0.599", "146 8 104 103 0.207 0.699 0.309 0.599", "146 9 104 103 0.104 0.699 0.205 0.599", "146 10 104 103 0.000 0.699 0.102 0.599",
            "146 11 104 103 0.828 0.802 0.930 0.701", "146 12 104 103 0.725 0.802 0.826 0.701", "146 13 104 103 0.621 0.802 0.723 0.701", "146 14 104 103 0.518 0.802 0.619 0.701",
            "146 15 104 103 0.414 0.802 0.516 0.701", "146 16 36 201 0.037 1.000 0.072 0.804", "146 17 36 201 0.000 1.000 0.035 0.804", "146 18 104 103 0.311 0.802 0.412 0.701",
            "146 19 104 103 0.207 0.802 0.309 0.701", "146 20 104 103 0.104 0.802 0.205 0.701", "146 21 178 47 0.754 0.521 0.928 0.476", "146 22 104 103 0.000 0.802 0.102 0.701",
            "146 23 104 103 0.799 1.000 0.900 0.899", "146 24 104 103 0.695 1.000 0.797 0.899", "146 25 326 63 0.543 0.449 0.861 0.388", "146 26 75 76 0.543 0.598 0.616 0.523",
            "146 27 288 75 0.618 0.598 0.899 0.524", "146 28 113 97 0.431 0.598 0.541 0.503", "146 29 104 103 0.592 1.000 0.693 0.899", "146 30 104 103 0.488 1.000 0.590 0.899",
            "146 31 104 103 0.385 1.000 0.486 0.899", "146 32 104 103 0.281 1.000 0.383 0.899", "146 33 104 103 0.178 1.000 0.279 0.899", "146 34 104 103 0.074 1.000 0.176 0.899",
            "146 35 113 97 0.318 0.598 0.429 0.503", "146 36 113 97 0.206 0.598 0.316 0.503", "146 37 30 5 0.206 0.487 0.235 0.482", "146 38 30 5 0.493 0.494 0.522 0.489",
            "146 39 30 5 0.493 0.501 0.522 0.496", "146 40 30 5 0.206 0.501 0.235 0.496", "146 41 30 5 0.961 0.508 0.990 0.503", "146 42 30 5 0.930 0.508 0.959 0.503",
            "146 43 30 5 0.961 0.515 0.990 0.510", "146 44 30 5 0.930 0.515 0.959 0.510", "146 45 30 5 0.961 0.521 0.990 0.517", "146 46 30 5 0.930 0.521 0.959 0.517",
            "146 47 30 5 0.381 0.494 0.410 0.489", "146 48 30 5 0.269 0.494 0.298 0.489", "146 49 30 5 0.462 0.494 0.491 0.489", "146 50 30 5 0.350 0.494 0.379 0.489",
            "146 51 30 5 0.237 0.494 0.267 0.489", "146 52 30 5 0.961 0.494 0.990 0.489", "146 53 30 5 0.930 0.494 0.959 0.489", "146 54 30 5 0.431 0.494 0.460 0.489",
            "146 55 30 5 0.318 0.494 0.348 0.489", "146 56 30 5 0.206 0.494 0.235 0.489", "146 57 30 5 0.381 0.501 0.410 0.496", "146 58 30 5 0.269 0.501 0.298 0.496",
            "146 59 30 5 0.462 0.501 0.491 0.496", "146 60 30 5 0.350 0.501 0.379 0.496", "146 61 30 5 0.237 0.501 0.267 0.496", "146 62 30 5 0.961 0.501 0.990 0.496",
            "146 63 30 5 0.930 0.501 0.959 0.496", "146 64 30 5 0.431 0.501 0.460 0.496", "146 65 30 5 0.318 0.501 0.348 0.496", "155 0 960 640 0.000 1.000 0.938 0.375",
            "155 1 118 118 0.484 0.235 0.600 0.120", "155 2 118 118 0.367 0.235 0.482 0.120", "155 3 125 126 0.630 0.373 0.752 0.250", "155 4 125 126 0.506 0.373 0.628 0.250",
            "155 5 116 120 0.000 0.235 0.113 0.118", "155 6 116 120 0.754 0.373 0.867 0.256", "155 7 127 119 0.241 0.235 0.365 0.119", "155 8 127 119 0.115 0.235 0.239 0.119",
            "155 9 128 126 0.379 0.373 0.504 0.250", "155 10 128 126 0.252 0.373 0.377 0.250", "155 11 127 139 0.126 0.373 0.250 0.237", "155 12 127 139 0.000 0.373 0.124 0.237",
            "155 13 256 256 0.608 0.252 0.858 0.002", "155 14 308 41 0.008 0.107 0.309 0.067", "170 0 960 640 0.000 1.000 0.938 0.375", "170 1 725 184 0.005 0.368 0.713 0.188",
            "170 2 564 33 0.016 0.175 0.566 0.143", "161 0 960 640 0.000 1.000 0.938 0.375", "161 1 281 84 0.405 0.289 0.680 0.207", "161 2 309 84 0.405 0.373 0.707 0.291",
            "161 3 308 82 0.328 0.189 0.629 0.109", "161 4 304 83 0.000 0.145 0.297 0.063", "161 5 313 83 0.000 0.228 0.306 0.146", "161 6 413 147 0.000 0.373 0.403 0.229",
            "161 7 76 104 0.724 0.361 0.798 0.260", "161 8 128 112 0.815 0.358 0.940 0.249", "161 9 115 94 0.830 0.229 0.943 0.137", "164 0 513 509 0.000 1.000 0.501 0.006",
            "167 0 960 640 0.000 1.000 0.938 0.375", "167 1 113 45 0.455 0.291 0.565 0.247", "167 2 110 45 0.346 0.291 0.453 0.247", "167 3 69 69 0.451 0.373 0.519 0.306",
            "167 4 68 135 0.077 0.373 0.144 0.241", "167 5 71 67 0.521 0.373 0.590 0.308", "167 6 203 45 0.146 0.291 0.344 0.247", "167 7 73 72 0.378 0.373 0.449 0.303",
            "167 8 257 55 0.077 0.239 0.328 0.186", "167 9 82 77 0.220 0.373 0.300 0.298", "167 10 77 264 0.000 0.373 0.075 0.115", "167 11 76 72 0.302 0.373 0.376 0.303",
            "167 12 287 62 0.592 0.373 0.872 0.312", "167 13 74 82 0.146 0.373 0.218 0.293", "167 14 185 30 0.090 0.175 0.270 0.146", "167 15 32 49 0.340 0.236 0.371 0.188",
            "167 16 33 39 0.393 0.228 0.425 0.190", "167 17 256 256 0.581 0.297 0.831 0.047", "173 0 80 80 0.009 0.099 0.087 0.021", "173 1 138 121 0.853 0.547 0.987 0.429",
            "173 2 89 173 0.909 1.000 0.996 0.831", "173 3 717 446 0.000 1.000 0.700 0.564", "173 4 207 43 0.394 0.153 0.596 0.111", "173 5 157 155 0.095 0.562 0.248 0.411",
            "173 6 130 132 0.556 0.562 0.683 0.434", "173 7 111 45 0.396 0.209 0.504 0.165", "173 8 130 144 0.335 0.562 0.462 0.422", "173 9 80 79 0.301 0.184 0.379 0.106",
            "173 10 79 79 0.212 0.182 0.289 0.104", "173 11 199 74 0.011 0.184 0.205 0.111", "173 12 139 179 0.702 0.724 0.838 0.549", "173 13 152 139 0.702 0.547 0.851 0.411",
            "173 14 92 143 0.464 0.562 0.554 0.423", "173 15 158 131 0.000 0.406 0.154 0.278", "173 16 310 79 0.326 0.302 0.629 0.225", "173 17 74 79 0.702 1.000 0.774 0.923",
            "173 18 112 45 0.473 0.354 0.582 0.310", "173 19 63 93 0.853 0.427 0.914 0.336", "173 20 95 158 0.000 0.562 0.093 0.408", "173 21 110 45 0.475 0.410 0.582 0.366",
            "173 22 310 90 0.156 0.406 0.459 0.318", "173 23 134 191 0.776 1.000 0.907 0.813", "173 24 138 159 0.840 0.724 0.975 0.568", "173 25 85 146 0.250 0.562 0.333 0.420",
            "173 26 315 81 0.004 0.273 0.312 0.194", "173 27 308 128 0.657 0.323 0.958 0.198", "173 28 73 73 0.605 0.415 0.677 0.344", "173 29 62 60 0.697 0.396 0.758 0.337",
            "173 30 29 163 0.707 0.917 0.735 0.758", "158 0 113 45 0.574 0.757 0.685 0.713", "158 1 110 45 0.583 0.692 0.690 0.648", "158 2 379 46 0.014 0.835 0.384 0.790",
            "158 3 342 46 0.400 0.838 0.734 0.793", "158 4 348 103 0.342 1.000 0.682 0.899", "158 5 348 103 0.000 1.000 0.340 0.899", "158 6 512 46 0.022 0.771 0.522 0.727",
            "158 7 412 46 0.021 0.711 0.424 0.666", "158 8 549 46 0.021 0.646 0.557 0.602", "158 9 514 46 0.357 0.892 0.859 0.847", "158 10 207 45 0.020 0.588 0.222 0.544",
            "158 11 264 49 0.684 0.950 0.941 0.902", "158 12 234 45 0.233 0.585 0.462 0.541", "158 13 305 45 0.479 0.587 0.776 0.543", "158 14 264 49 0.684 1.000 0.941 0.952",
            "158 15 40 36 0.713 0.766 0.752 0.730", "158 16 40 36 0.763 0.768 0.802 0.732", "158 17 446 224 0.009 0.494 0.444 0.275", "158 18 449 190 0.453 0.493 0.892 0.308",
            "158 19 26 25 0.715 0.708 0.740 0.684", "158 20 26 25 0.750 0.707 0.775 0.683", "158 21 59 60 0.807 0.718 0.864 0.659", "176 0 960 462 0.000 1.000 0.938 0.549",
            "176 1 960 465 0.000 0.500 0.938 0.046", "179 0 960 461 0.000 1.000 0.938 0.550", "179 1 959 459 0.000 0.500 0.937 0.052", "182 0 960 466 0.000 1.000 0.938 0.545",
            "182 1 685 465 0.000 0.500 0.669 0.046", "182 2 63 94 0.864 0.493 0.926 0.401", "182 3 63 94 0.864 0.391 0.926 0.299", "182 4 113 45 0.853 0.279 0.963 0.235",
            "185 0 959 461 0.000 1.000 0.937 0.100",
        };

        static readonly Type[] ShaderKindArguments = { typeof(string), typeof(Texture), typeof(int), typeof(float),
                                                       typeof(float), typeof(float), typeof(int) };
        static readonly Type[] MaterialArguments = { typeof(string), typeof(Texture), typeof(Material), typeof(float),
                                                     typeof(float), typeof(float), typeof(int) };

        static Type Class(string name)
        {
            Type type = Type.GetType(name);
            Check.True(type != null, "the class " + name);
            return type;
        }

        static SpriteBatch Make(string name, bool withMaterial)
        {
            Type type = Class(name);
            object[] arguments = { name, Fixture.RedTexture(),
                                   withMaterial ? (object)new Material(Shader.Find(FrameworkNames.SpriteShader))
                                                : (object)1,
                                   0f, 0f, 0f, Fixture.Layer };
            ConstructorInfo constructor = type.GetConstructor(withMaterial ? MaterialArguments : ShaderKindArguments);
            Check.True(constructor != null, name + (withMaterial ? " has a material" : " has a shader-kind") +
                                                " constructor");
            return (SpriteBatch)constructor.Invoke(arguments);
        }

        static SpriteFrame[] FramesOf(SpriteBatch atlas)
        {
            return (SpriteFrame[])atlas.GetType().GetField("Frames").GetValue(atlas);
        }

        static SpriteFrame FieldFrame(SpriteBatch atlas, int k)
        {
            FieldInfo field = atlas.GetType().GetField("Frame" + k);
            Check.True(field != null, atlas.GetType().Name + " has the field Frame" + k);
            return (SpriteFrame)field.GetValue(atlas);
        }

        static int FrameFieldCount(Type type)
        {
            int count = 0;
            foreach (FieldInfo field in type.GetFields(BindingFlags.Public | BindingFlags.Instance |
                                                       BindingFlags.DeclaredOnly))
                if (field.Name.StartsWith("Frame", StringComparison.Ordinal) && field.Name != "Frames")
                    ++count;
            return count;
        }

        // The construction as the pattern has it: N frames in Frame<k> and slot k,
        // no quads yet, and a button that is linked to the pointer.
        static void CheckConstructed(SpriteBatch atlas, string name, int n)
        {
            SpriteFrame[] frames = FramesOf(atlas);
            Check.Equal(n, frames.Length, name + ": Frames has one slot per frame");
            Check.Equal(n, FrameFieldCount(atlas.GetType()), name + ": one Frame<k> field per frame");
            for (int k = 0; k < n; ++k)
            {
                Check.True(frames[k] != null, name + ": slot " + k + " is set");
                Check.True(ReferenceEquals(frames[k], FieldFrame(atlas, k)), name + ": slot " + k + " is Frame" + k);
            }
            Check.Equal(0, atlas.quads.Count, name + ": Build adds no quads");
            SpriteButton button = atlas as SpriteButton;
            if (button != null)
            {
                Check.True(button.pointer != null, name + ": the button found the pointer state");
                Check.True(atlas.gameObject.GetComponent<SpriteButtonLink>() != null, name + ": the button's link");
            }
        }

        static int Bits(float value)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(value), 0);
        }

        static void Same(float expected, float actual, string what)
        {
            if (Bits(expected) != Bits(actual))
                throw new CheckFailed(what + ": expected " + expected.ToString("R") + ", got " + actual.ToString("R"));
        }

        static void SameFrame(SpriteFrame expected, SpriteFrame actual, string what)
        {
            Check.True(!ReferenceEquals(expected, actual), what + ": a frame object of its own");
            Same(expected.size.x, actual.size.x, what + ": w");
            Same(expected.size.y, actual.size.y, what + ": h");
            Same(expected.offset.x, actual.offset.x, what + ": ox");
            Same(expected.offset.y, actual.offset.y, what + ": oy");
            Same(expected.scale.x, actual.scale.x, what + ": sx");
            Same(expected.scale.y, actual.scale.y, what + ": sy");
            for (int i = 0; i < 4; ++i)
            {
                Same(expected.uvs[i].x, actual.uvs[i].x, what + ": corner " + i + " u");
                Same(expected.uvs[i].y, actual.uvs[i].y, what + ": corner " + i + " v");
            }
        }

        static void Rectangle(SpriteFrame frame, float u0, float v0, float u1, float v1, string what)
        {
            Same(u0, frame.uvs[0].x, what + ": u0");
            Same(v0, frame.uvs[0].y, what + ": v0");
            Same(u1, frame.uvs[2].x, what + ": u1");
            Same(v1, frame.uvs[2].y, what + ": v1");
        }

        // The float that follows value, away from zero.
        static float NextUp(float value)
        {
            return BitConverter.ToSingle(BitConverter.GetBytes(Bits(value) + 1), 0);
        }

        [Case]
        static void EveryClassOfTheQuarterIsBuiltByEachOfItsConstructors()
        {
            int sprites = 0, buttons = 0, spriteFrames = 0, buttonFrames = 0;
            foreach (string row in Classes)
            {
                string[] parts = row.Split(' ');
                string name = parts[0];
                int n = int.Parse(parts[1], CultureInfo.InvariantCulture);
                bool both = parts[2] == "both";
                Type type = Class(name);
                bool button = name.StartsWith("Button", StringComparison.Ordinal);
                Check.True(type.BaseType == (button ? typeof(SpriteButton) : typeof(SpriteBatch)), name + "'s base");
                Check.Equal(both ? 2 : 1, type.GetConstructors().Length, name + ": its constructors and no other");
                foreach (bool withMaterial in both ? new[] { false, true } : new[] { false })
                {
                    SpriteBatch atlas = Make(name, withMaterial);
                    CheckConstructed(atlas, name + (withMaterial ? " (material)" : " (shader kind)"), n);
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
            Check.Equal(18, sprites, "sprite atlases");
            Check.Equal(249, spriteFrames, "sprite-atlas frames");
            Check.Equal(18, buttons, "button atlases");
            Check.Equal(80, buttonFrames, "button-atlas frames");

            foreach (int number in Holders)
            {
                Type type = Class("AtlasHolder" + number);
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

        [Case]
        static void TheShaderKindOnlyClassesTakeNoMaterial()
        {
            foreach (string name in new[] { "SpriteAtlas143", "ButtonAtlas144" })
            {
                ConstructorInfo[] constructors = Class(name).GetConstructors();
                Check.Equal(1, constructors.Length, name + " has one constructor");
                Check.Equal(typeof(int), constructors[0].GetParameters()[2].ParameterType,
                            name + "'s constructor takes a shader kind");
                Check.True(Class(name).GetConstructor(MaterialArguments) == null, name + " has no material constructor");
            }
        }

        [Case]
        static void TwoConstructionsShareNoFrame()
        {
            SpriteBatch first = Make("SpriteAtlas146", false);
            SpriteBatch second = Make("SpriteAtlas146", true);
            SpriteFrame[] a = FramesOf(first), b = FramesOf(second);
            for (int k = 0; k < a.Length; ++k)
                SameFrame(a[k], b[k], "SpriteAtlas146 frame " + k + " built twice");
            first.Destroy();
            second.Destroy();
        }

        [Case]
        static void FramesStatedBitForBit()
        {
            SpriteBatch atlas143 = Make("SpriteAtlas143", false);
            SpriteFrame[] burst = FramesOf(atlas143);
            Rectangle(burst[0], 0.902f, 0.61300004f, 0.965f, 0.48799998f, "SpriteAtlas143 frame 0");
            Rectangle(burst[59], 0f, 1f, 0.063f, 0.875f, "SpriteAtlas143 frame 59");
            for (int k = 0; k < 60; ++k)
            {
                float v0 = burst[k].uvs[0].y, v1 = burst[k].uvs[2].y;
                // One step of the operands: the v values carry the rounding of 1 - complement.
                Check.Near(0.125f, v0 - v1, NextUp(v0) - v0, "SpriteAtlas143 frame " + k + ": v0 - v1");
                Same(64f, burst[k].size.x, "SpriteAtlas143 frame " + k + ": w");
                Same(64f, burst[k].size.y, "SpriteAtlas143 frame " + k + ": h");
            }
            atlas143.Destroy();

            SpriteBatch atlas146 = Make("SpriteAtlas146", true);
            SpriteFrame[] hud = FramesOf(atlas146);
            Same(104f, hud[20].size.x, "SpriteAtlas146 frame 20: w");
            Same(103f, hud[20].size.y, "SpriteAtlas146 frame 20: h");
            Rectangle(hud[20], 0.104f, 1f - (float)(1m - 0.802m), 0.205f, 1f - (float)(1m - 0.701m),
                      "SpriteAtlas146 frame 20");
            foreach (int k in new[] { 37, 65 })
            {
                Same(30f, hud[k].size.x, "SpriteAtlas146 frame " + k + ": w");
                Same(5f, hud[k].size.y, "SpriteAtlas146 frame " + k + ": h");
            }
            SpriteBatch button147 = Make("ButtonAtlas147", false);
            SpriteFrame[] faces = FramesOf(button147);
            SameFrame(hud[22], faces[21], "ButtonAtlas147 frame 21 against sprite frame 22");
            SameFrame(hud[36], faces[33], "ButtonAtlas147 frame 33 against sprite frame 36");
            button147.Destroy();
            atlas146.Destroy();

            SpriteBatch atlas140 = Make("SpriteAtlas140", false);
            SpriteFrame[] small = FramesOf(atlas140);
            Same(0.02f, small[1].offset.x, "SpriteAtlas140 frame 1: ox");
            Same(-0.65f, small[1].offset.y, "SpriteAtlas140 frame 1: oy");
            Same(0f, small[0].offset.x, "SpriteAtlas140 frame 0: ox");
            Same(0f, small[0].offset.y, "SpriteAtlas140 frame 0: oy");
            atlas140.Destroy();

            SpriteBatch atlas152 = Make("SpriteAtlas152", false);
            SpriteBatch button153 = Make("ButtonAtlas153", false);
            for (int k = 0; k < 3; ++k)
                SameFrame(FramesOf(atlas152)[k + 1], FramesOf(button153)[k],
                          "ButtonAtlas153 frame " + k + " against SpriteAtlas152 frame " + (k + 1));
            button153.Destroy();
            atlas152.Destroy();

            SpriteBatch atlas155 = Make("SpriteAtlas155", false);
            Same(0.938f, FramesOf(atlas155)[0].uvs[2].x, "SpriteAtlas155 frame 0: u1");
            atlas155.Destroy();
        }

        // Every printed row: u is the float of its three decimals, v is 1 minus
        // the float of its three-decimal complement worked in single precision,
        // and each lies within one float step of the printed number (for a v,
        // the step of the larger of it and its complement); size, scale and
        // colour as stated.
        [Case]
        static void EveryPrintedRowMatchesItsFrame()
        {
            string current = null;
            SpriteBatch atlas = null;
            foreach (string row in PrintedRows)
            {
                string[] p = row.Split(' ');
                if (p[0] != current)
                {
                    if (atlas != null)
                        atlas.Destroy();
                    current = p[0];
                    atlas = Make("SpriteAtlas" + current, false);
                }
                int k = int.Parse(p[1], CultureInfo.InvariantCulture);
                SpriteFrame frame = FramesOf(atlas)[k];
                string what = "SpriteAtlas" + current + " frame " + k;
                Same(float.Parse(p[2], CultureInfo.InvariantCulture), frame.size.x, what + ": w");
                Same(float.Parse(p[3], CultureInfo.InvariantCulture), frame.size.y, what + ": h");
                float[] stored = { frame.uvs[0].x, frame.uvs[0].y, frame.uvs[2].x, frame.uvs[2].y };
                for (int i = 0; i < 4; ++i)
                {
                    decimal printed = decimal.Parse(p[4 + i], CultureInfo.InvariantCulture);
                    float expected = i % 2 == 0 ? (float)printed : 1f - (float)(1m - printed);
                    Same(expected, stored[i], what + ": value " + i);
                    // A v is 1 minus its complement: one float step of the larger of the two.
                    float near = (float)printed;
                    float scale = i % 2 == 0 ? Math.Abs(near) : Math.Max(Math.Abs(near), Math.Abs(1f - near));
                    Check.Near(near, stored[i], NextUp(scale) - scale, what + ": value " + i + " against its print");
                }
                Same(1f, frame.scale.x, what + ": sx");
                Same(1f, frame.scale.y, what + ": sy");
                Check.True(frame.colour.r == 1f && frame.colour.g == 1f && frame.colour.b == 1f && frame.colour.a == 1f,
                           what + ": white");
            }
            atlas.Destroy();
        }
    }
}
