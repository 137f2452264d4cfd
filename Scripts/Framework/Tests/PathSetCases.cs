// The generated path sets, the point-set group 197, and the small atlas
// groups 194 to 212 and 255 to 264.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class PathSetCases
    {
        // Class, sets and points in all, then the points of each set in order.
        static readonly string[] Shapes = {
            "PathSet111 16 98 | 5 7 5 5 8 7 11 6 8 4 7 5 6 5 5 4",
            "PathSet115 20 101 | 3 3 3 3 3 5 5 4 6 6 8 6 6 7 6 4 6 6 5 6",
            "PathSet131 9 60 | 4 8 7 7 5 8 9 6 6",
            "PathSet135 10 76 | 5 7 8 8 8 10 7 6 7 10",
            "PathSet193 7 48 | 7 7 5 8 9 6 6",
            "PathSet201 6 31 | 4 6 7 4 6 4",
            "PathSet205 7 56 | 8 8 10 7 6 7 10",
            "PathSet209 10 73 | 8 9 8 8 7 8 7 6 5 7",
            "PathSet261 12 82 | 4 5 8 9 8 8 7 8 7 6 5 7",
            "PathSet265 14 68 | 2 2 2 2 2 8 11 9 6 5 6 4 5 4",
            "PathSet276 9 58 | 8 11 9 6 5 6 4 5 4",
            "PathSet280 10 61 | 11 6 8 4 7 5 6 5 5 4",
            "PathSet284 12 72 | 6 6 8 6 6 7 6 4 6 6 5 6",
        };

        // The spawner's rectangle.
        const float X0 = -229f, Y0 = 368f, X1 = 199f, Y1 = -57f;

        static PathSetBase Make(string name)
        {
            return (PathSetBase)Activator.CreateInstance(AtlasCases.Class(name));
        }

        static PathSetBase Built(string name, float x0, float y0, float x1, float y1)
        {
            PathSetBase sets = Make(name);
            sets.Build(x0, y0, x1, y1);
            return sets;
        }

        static int Bits(float value)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(value), 0);
        }

        static int Int(string text)
        {
            return int.Parse(text, CultureInfo.InvariantCulture);
        }

        // A built set as the pattern has it: speed scale 0.1, one ground control
        // point per point, z 0, and the step of its count.
        static void CheckFinished(PointSet set, string what)
        {
            Check.Near(0.1f, set.SpeedScale, 0f, what + ": speed scale");
            Check.Equal(set.Points.Count, set.Path.Points.Count, what + ": one control point per point");
            Check.Near(1f / set.Points.Count, set.Path.Step, 0f, what + ": step");
            for (int i = 0; i < set.Points.Count; ++i)
            {
                Vector3 p = set.Points[i], c = set.Path.Points[i].Position;
                Check.True(Bits(p.z) == 0, what + " point " + i + ": z is 0");
                Check.True(Bits(c.x) == Bits(p.x) && Bits(c.y) == Bits(-1.42f) && Bits(c.z) == Bits(p.y),
                           what + " point " + i + ": the control point is (x, -1.42, y)");
            }
        }

        [Case]
        static void EveryPathSetHasItsSetsAndPoints()
        {
            foreach (string row in Shapes)
            {
                string[] halves = row.Split('|');
                string[] head = halves[0].Trim().Split(' ');
                string[] counts = halves[1].Trim().Split(' ');
                string name = head[0];
                Type type = AtlasCases.Class(name);
                Check.True(type.BaseType == typeof(PathSetBase), name + " derives from PathSetBase");
                Check.Equal(0, type.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                              BindingFlags.DeclaredOnly).Length, name + " adds no field");
                PathSetBase sets = Make(name);
                Check.Equal(0, sets.Sets.Count, name + ": nothing before Build");
                sets.Build(X0, Y0, X1, Y1);
                Check.Equal(Int(head[1]), sets.Sets.Count, name + ": sets");
                Check.Equal(counts.Length, sets.Sets.Count, name + ": a count for every set");
                int points = 0;
                var names = new HashSet<string>();
                for (int s = 0; s < sets.Sets.Count; ++s)
                {
                    PointSet set = sets.Sets[s];
                    string what = name + " set " + s;
                    Check.Equal(Int(counts[s]), set.Points.Count, what + ": points");
                    Check.True(!string.IsNullOrEmpty(set.Name) && names.Add(set.Name), what + ": a name of its own");
                    CheckFinished(set, what);
                    points += set.Points.Count;
                }
                Check.Equal(Int(head[2]), points, name + ": points in all");
            }
        }

        // Every point is the float nearest to a fraction of at most three
        // places, and any rectangle maps it as x0 + (x1 - x0) fx worked in
        // double precision: checked over the unit square, the spawner's
        // rectangle and a mirrored one.
        [Case]
        static void EveryPointIsItsFractionsMappedInDoublePrecision()
        {
            foreach (string row in Shapes)
            {
                string name = row.Split(' ')[0];
                PathSetBase unit = Built(name, 0f, 0f, 1f, 1f);
                PathSetBase game = Built(name, X0, Y0, X1, Y1);
                PathSetBase mirrored = Built(name, 1f, 1f, 0f, 0f);
                PathSetBase line = Built(name, 7f, Y0, 7f, Y1);
                for (int s = 0; s < unit.Sets.Count; ++s)
                    for (int i = 0; i < unit.Sets[s].Points.Count; ++i)
                    {
                        string what = name + " set " + s + " point " + i;
                        Vector3 f = unit.Sets[s].Points[i];
                        foreach (float fraction in new[] { f.x, f.y })
                        {
                            float nearest = float.Parse(Math.Round((decimal)fraction, 3).ToString(CultureInfo.InvariantCulture),
                                                        CultureInfo.InvariantCulture);
                            Check.True(Bits(nearest) == Bits(fraction) && fraction >= 0f && fraction <= 0.93f,
                                       what + ": " + fraction.ToString("R") + " is a fraction of three places");
                        }
                        Vector3 p = game.Sets[s].Points[i];
                        AtlasCases.Same((float)(-229.0 + 428.0 * f.x), p.x, what + ": x");
                        AtlasCases.Same((float)(368.0 - 425.0 * f.y), p.y, what + ": y");
                        Vector3 m = mirrored.Sets[s].Points[i];
                        AtlasCases.Same((float)(1.0 - (double)f.x), m.x, what + ": mirrored x");
                        AtlasCases.Same((float)(1.0 - (double)f.y), m.y, what + ": mirrored y");
                        AtlasCases.Same(7f, line.Sets[s].Points[i].x, what + ": x0 = x1 puts it on x0");
                    }
            }
        }

        static void Point(PathSetBase sets, int s, int i, float x, float y, float tolerance, string what)
        {
            Vector3 p = sets.Sets[s].Points[i];
            Check.Near(new Vector3(x, y, 0f), p, tolerance, what);
        }

        [Case]
        static void StatedPointsOfTheSpawnersRectangle()
        {
            PathSetBase s276 = Built("PathSet276", X0, Y0, X1, Y1), s135 = Built("PathSet135", X0, Y0, X1, Y1);
            foreach (PathSetBase sets in new[] { s276, s135 })
            {
                string what = sets.GetType().Name + " first point";
                Vector3 p = sets.Sets[0].Points[0];
                // -156.24 itself: single-precision arithmetic would give 0xC31C3D70.
                Check.Equal(unchecked((int)0xC31C3D71), Bits(p.x), what + ": x is the float -156.24");
                AtlasCases.Same(363.75f, p.y, what + ": y");
                Vector3 c = sets.Sets[0].Path.Points[0].Position;
                AtlasCases.Same(-156.24f, c.x, what + ": ground x");
                AtlasCases.Same(-1.42f, c.y, what + ": ground height");
                AtlasCases.Same(363.75f, c.z, what + ": ground z");
            }
            Point(s135, 8, 6, -15f, 6.75f, 0.005f, "PathSet135 set 8 point 6 to two places");
            for (int s = 3; s <= 5; ++s)
                Point(s135, s, 0, -151.96f, 368f, 1e-4f, "PathSet135 set " + s + " point 0");

            PathSetBase s193 = Built("PathSet193", X0, Y0, X1, Y1);
            AtlasCases.Same(-134.84f, s193.Sets[0].Points[1].x, "PathSet193 List 0 point 1: x");
            AtlasCases.Same(249f, s193.Sets[0].Points[1].y, "PathSet193 List 0 point 1: y");
            AtlasCases.Same(249f, s193.Sets[0].Path.Points[1].Position.z, "PathSet193 List 0 point 1: ground z");
            Check.Equal(0x43290A3E, Bits(s193.Sets[5].Points[0].x), "PathSet193 List 5 starts at x 169.04001");
            AtlasCases.Same(181f, s193.Sets[5].Points[0].y, "PathSet193 List 5 starts at y 181");
            Point(s193, 4, 0, -220.44f, 189.5f, 1e-4f, "PathSet193 List 4 point 0");
            Point(s193, 6, 0, -229f + 428f * 0.698f, 368f - 425f * 0.01f, 1e-4f, "PathSet193 List 6 point 0");

            PathSetBase s111 = Built("PathSet111", X0, Y0, X1, Y1), s115 = Built("PathSet115", X0, Y0, X1, Y1);
            Point(s111, 0, 0, -104.88f, 346.75f, 1e-4f, "PathSet111 set 0 point 0");
            Point(s111, 10, 0, 66.32f, -23f, 1e-4f, "PathSet111 set 10 point 0");
            Point(s115, 0, 0, -49.24f, 363.75f, 1e-4f, "PathSet115 set 0 point 0");
            for (int s = 0; s < 5; ++s)
                Check.Near(1f / 3f, s115.Sets[s].Path.Step, 0f, "PathSet115 set " + s + ": step 1/3");
            PathSetBase s131 = Built("PathSet131", X0, Y0, X1, Y1);
            Point(s131, 0, 0, -151.96f, 363.75f, 1e-4f, "PathSet131 set 0 point 0");
            Point(s131, 1, 0, 49.2f, 368f, 1e-4f, "PathSet131 set 1 point 0");
            Point(s131, 7, 0, 169.04f, 181f, 1e-4f, "PathSet131 set 7 point 0");
            Check.Near(0.2f, s131.Sets[4].Path.Step, 0f, "PathSet131 set 4: step 0.2");
            Check.Near(1f / 9f, s131.Sets[6].Path.Step, 0f, "PathSet131 set 6: step 1/9");

            PathSetBase unit = Built("PathSet265", 0f, 0f, 1f, 1f);
            for (int s = 0; s < 5; ++s)
                Check.Near(new Vector3(0.51f, 0.84f, 0f), unit.Sets[s].Points[1], 0f,
                           "PathSet265 set " + s + " ends on the shared point");
            Check.Near(new Vector3(0.414f, 0.478f, 0f), unit.Sets[0].Points[0], 0f, "PathSet265 set 0 point 0");
            unit = Built("PathSet284", 0f, 0f, 1f, 1f);
            Check.Near(new Vector3(0.482f, 0.561f, 0f), unit.Sets[11].Points[5], 0f, "PathSet284 set 12's last point");
        }

        [Case]
        static void ASecondBuildAppendsACopyAndLeavesTheFirstAlone()
        {
            foreach (string name in new[] { "PathSet111", "PathSet193", "PathSet284" })
            {
                PathSetBase sets = Built(name, X0, Y0, X1, Y1);
                int n = sets.Sets.Count;
                var kept = new List<PointSet>(sets.Sets);
                var firstPoints = new List<Vector3[]>();
                foreach (PointSet set in kept)
                    firstPoints.Add(set.Points.ToArray());
                sets.Build(X0, Y0, X1, Y1);
                Check.Equal(2 * n, sets.Sets.Count, name + ": twice the sets");
                for (int s = 0; s < n; ++s)
                {
                    string what = name + " set " + s;
                    Check.True(ReferenceEquals(kept[s], sets.Sets[s]), what + ": the first copy stays in place");
                    PointSet first = sets.Sets[s], second = sets.Sets[n + s];
                    Check.True(!ReferenceEquals(first, second) && !ReferenceEquals(first.Path, second.Path),
                               what + ": the copy is a set of its own");
                    Check.Equal(first.Name, second.Name, what + ": the copy's name");
                    Check.Equal(firstPoints[s].Length, first.Points.Count, what + ": no points added to the first");
                    CheckFinished(first, what + " (first)");
                    CheckFinished(second, what + " (copy)");
                    for (int i = 0; i < first.Points.Count; ++i)
                    {
                        Check.Near(firstPoints[s][i], first.Points[i], 0f, what + " point " + i + ": unchanged");
                        Check.Near(first.Points[i], second.Points[i], 0f, what + " point " + i + ": the copy's");
                    }
                }
            }
        }

        static string[] Names(string name)
        {
            PathSetBase sets = Make(name);
            sets.Build(0f, 0f, 1f, 1f);
            var names = new string[sets.Sets.Count];
            for (int s = 0; s < names.Length; ++s)
                names[s] = sets.Sets[s].Name;
            return names;
        }

        static void SameNames(string[] a, int fromA, string[] b, int fromB, int count, string what)
        {
            for (int i = 0; i < count; ++i)
                Check.Equal(a[fromA + i], b[fromB + i], what + " (" + (fromA + i) + " and " + (fromB + i) + ")");
        }

        // Where the data says two sets bear one name, they do; where it says
        // two names differ, they do.
        [Case]
        static void SetNamesAreSharedWhereTheDataSharesThem()
        {
            string[] n111 = Names("PathSet111"), n115 = Names("PathSet115"), n131 = Names("PathSet131");
            SameNames(n111, 0, n115, 0, 5, "111 and 115 share their first five names");
            SameNames(n111, 6, n115, 8, 10, "111's names 7 to 16 are 115's");
            Check.True(n111[5] != n115[5], "111 set 5 and 115 set 5 are named differently");
            SameNames(n131, 0, n111, 0, 2, "131's first two names are 111's");
            Check.True(n131[2] != n111[2], "131 set 2 and 111 set 2 are named differently");
            string[] n193 = Names("PathSet193"), n201 = Names("PathSet201");
            SameNames(n131, 2, n193, 0, 7, "131's sets 2 to 8 are named as 193's lists");
            SameNames(n193, 0, n201, 0, 6, "201's lists are named as 193's first six");
            var group = new PointSetGroup197();
            PointSet[] fields = { group.Set1, group.Set2, group.Set3, group.Set4 };
            for (int i = 0; i < 4; ++i)
                Check.Equal(n193[i], fields[i].Name, "PointSetGroup197's field " + (i + 1) + " is named as 193's list " + i);
            string[] n205 = Names("PathSet205"), n209 = Names("PathSet209"), n261 = Names("PathSet261"),
                     n265 = Names("PathSet265");
            SameNames(n205, 0, n209, 0, 7, "205 and 209 share names");
            SameNames(n261, 2, n209, 0, 10, "261's lists 2 to 11 are named as 209's");
            SameNames(n265, 5, n209, 0, 9, "265's lists 5 to 13 are named as 209's first nine");
            SameNames(n261, 0, n265, 0, 2, "261 and 265 share their first two names");
            string[] n276 = Names("PathSet276"), n280 = Names("PathSet280"), n284 = Names("PathSet284");
            SameNames(n276, 0, n280, 0, 9, "276 and 280: set k has one name");
            SameNames(n276, 0, n284, 0, 9, "276 and 284: set k has one name");
            Check.Equal(n280[9], n284[9], "280 and 284: set 10 has one name");
            foreach (string name in new[] { n284[10], n284[11] })
                Check.True(Array.IndexOf(n276, name) < 0 && Array.IndexOf(n280, name) < 0,
                           "284's sets 11 and 12 bear further names");
        }

        [Case]
        static void ThePointSetGroupKeepsFourSetsInFields()
        {
            Type type = typeof(PointSetGroup197);
            Check.True(type.BaseType == typeof(object), "PointSetGroup197 derives from the root object");
            MethodInfo build = type.GetMethod("Build");
            Check.True(build != null && !build.IsVirtual, "its Build is not virtual");
            var group = new PointSetGroup197();
            PointSet[] fields = { group.Set1, group.Set2, group.Set3, group.Set4 };
            int[] counts = { 4, 6, 7, 4 };
            var names = new HashSet<string>();
            for (int i = 0; i < 4; ++i)
            {
                string what = "PointSetGroup197 field " + (i + 1);
                Check.True(fields[i] != null && names.Add(fields[i].Name), what + ": made and named by the constructor");
                Check.Equal(0, fields[i].Points.Count, what + ": no points before Build");
                Check.Equal(0, fields[i].Path.Points.Count, what + ": no path before Build");
                Check.Near(1f, fields[i].SpeedScale, 0f, what + ": speed scale 1 before Build");
            }
            group.Build(X0, Y0, X1, Y1);
            for (int i = 0; i < 4; ++i)
            {
                string what = "PointSetGroup197 field " + (i + 1);
                Check.Equal(counts[i], fields[i].Points.Count, what + ": points");
                CheckFinished(fields[i], what);
            }
            // Field 4 holds the values that 201's List 3 gives to two places.
            var unit = new PointSetGroup197();
            unit.Build(0f, 0f, 1f, 1f);
            Check.Near(new Vector3(0.817f, 0.393f, 0f), unit.Set4.Points[0], 0f, "field 4 point 0");
            Check.Near(new Vector3(0.825f, 0.786f, 0f), unit.Set4.Points[3], 0f, "field 4 point 3");
            PathSetBase s201 = Built("PathSet201", 0f, 0f, 1f, 1f);
            Check.Near(new Vector3(0.82f, 0.39f, 0f), s201.Sets[3].Points[0], 0f, "201 List 3 point 0");
            for (int i = 0; i < 3; ++i)
                for (int p = 0; p < counts[i]; ++p)
                    Check.Near(s201.Sets[i].Points[p], new[] { unit.Set1, unit.Set2, unit.Set3 }[i].Points[p], 0f,
                               "201 List " + i + " point " + p + " equals field " + (i + 1));
        }

        // Class, frame count, constructors ("both" or "shader"), shape ("array",
        // or "fields" for frame fields without the array).
        static readonly string[] SmallAtlases = {
            "SpriteAtlas195 1 shader fields", "ButtonAtlas196 0 shader fields", "SpriteAtlas199 1 both array",
            "ButtonAtlas200 0 both array",    "SpriteAtlas203 1 both array",    "ButtonAtlas204 0 both array",
            "SpriteAtlas207 1 both array",    "ButtonAtlas208 0 both array",    "SpriteAtlas211 2 both array",
            "ButtonAtlas212 0 both array",    "SpriteAtlas256 1 both array",    "ButtonAtlas257 0 both array",
            "SpriteAtlas259 1 both array",    "ButtonAtlas260 0 both array",    "SpriteAtlas263 1 both array",
            "ButtonAtlas264 0 both array",
        };

        static SpriteFrame Frame(SpriteBatch atlas, int k)
        {
            FieldInfo field = atlas.GetType().GetField("frame" + k);
            Check.True(field != null, atlas.GetType().Name + " has the field frame" + k);
            return (SpriteFrame)field.GetValue(atlas);
        }

        [Case]
        static void TheSmallAtlasGroupsHaveTheirShapes()
        {
            foreach (string row in SmallAtlases)
            {
                string[] p = row.Split(' ');
                string name = p[0];
                int n = Int(p[1]);
                bool both = p[2] == "both", array = p[3] == "array";
                Type type = AtlasCases.Class(name);
                bool button = name.StartsWith("Button", StringComparison.Ordinal);
                Check.True(type.BaseType == (button ? typeof(SpriteButton) : typeof(SpriteBatch)), name + "'s base");
                Check.Equal(both ? 2 : 1, type.GetConstructors().Length, name + ": its constructors and no other");
                Check.Equal(n + (array ? 1 : 0),
                            type.GetFields(BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance |
                                           BindingFlags.DeclaredOnly).Length,
                            name + ": the frame fields" + (array ? " and the array" : " alone"));
                foreach (bool withMaterial in both ? new[] { false, true } : new[] { false })
                {
                    string what = name + (withMaterial ? " (material)" : " (shader kind)");
                    SpriteBatch atlas = AtlasCases.Make(name, withMaterial);
                    FieldInfo slotsField = type.GetField("frames");
                    Check.True(array == (slotsField != null), what + (array ? " has" : " has no") + " frame array");
                    SpriteFrame[] slots = array ? (SpriteFrame[])slotsField.GetValue(atlas) : null;
                    if (array)
                        Check.Equal(n, slots.Length, what + ": one slot per frame");
                    for (int k = 0; k < n; ++k)
                    {
                        SpriteFrame frame = Frame(atlas, k);
                        Check.True(frame != null, what + ": frame" + k + " is set");
                        if (array)
                            Check.True(ReferenceEquals(frame, slots[k]), what + ": slot " + k + " is frame" + k);
                    }
                    Check.Equal(0, atlas.quads.Count, what + ": Build adds no quads");
                    atlas.Destroy();
                }
            }
            foreach (int number in new[] { 194, 198, 202, 206, 210, 255, 258, 262 })
            {
                Type type = AtlasCases.Class("AtlasHolder" + number);
                MethodInfo[] methods = type.GetMethods(BindingFlags.Public | BindingFlags.Instance |
                                                       BindingFlags.DeclaredOnly);
                Check.True(methods.Length == 1 && methods[0].Name == "Prepare" &&
                               methods[0].GetParameters().Length == 1,
                           type.Name + ": one method, Prepare, of one argument");
                methods[0].Invoke(Activator.CreateInstance(type), new object[] { null });
            }
        }

        // "class k w h sx sy u0 v0 u1 v1" as the data writes them.
        static readonly string[] SmallFrames = {
            "SpriteAtlas195 0 1024 1010 0.3 0.3 0.5 0.5 1.5 -0.48599994",
            "SpriteAtlas199 0 1024 1010 0.3 0.3 0.5 0.5 1.5 -0.48599994",
            "SpriteAtlas203 0 1024 1024 0.47 0.31 0.5 0.5 1.5 -0.5",
            "SpriteAtlas207 0 1024 1014 0.47 0.31 0.5 0.5 1.5 -0.49",
            "SpriteAtlas211 0 840 460 1 1 0 1 0.82 0.551",
            "SpriteAtlas211 1 480 320 1 1 0.01 0.53999996 0.479 0.22799999",
            "SpriteAtlas256 0 75 119 1 1 0 1 0.586 0.06999999",
            "SpriteAtlas259 0 1024 1014 0.47 0.31 0.5 0.5 1.5 -0.49",
            "SpriteAtlas263 0 1024 1024 0.47 0.31 0.5 0.5 1.5 -0.5",
        };

        [Case]
        static void TheSmallAtlasFramesBitForBit()
        {
            foreach (string row in SmallFrames)
            {
                string[] p = row.Split(' ');
                float[] v = new float[8];
                for (int i = 0; i < 8; ++i)
                    v[i] = float.Parse(p[2 + i], CultureInfo.InvariantCulture);
                string what = p[0] + " frame " + p[1];
                SpriteBatch atlas = AtlasCases.Make(p[0], false);
                SpriteFrame frame = Frame(atlas, Int(p[1]));
                AtlasCases.Same(v[0], frame.size.x, what + ": w");
                AtlasCases.Same(v[1], frame.size.y, what + ": h");
                AtlasCases.Same(0f, frame.offset.x, what + ": ox");
                AtlasCases.Same(0f, frame.offset.y, what + ": oy");
                AtlasCases.Same(v[2], frame.scale.x, what + ": sx");
                AtlasCases.Same(v[3], frame.scale.y, what + ": sy");
                AtlasCases.Rectangle(frame, v[4], v[5], v[6], v[7], what);
                atlas.Destroy();
            }
            // The values that are not the floats nearest to their short decimals.
            SpriteBatch a199 = AtlasCases.Make("SpriteAtlas199", true);
            Check.Equal(Bits(-0.486f) - 2, Bits(Frame(a199, 0).uvs[2].y), "199's v1 lies two steps above -0.486");
            a199.Destroy();
            SpriteBatch a211 = AtlasCases.Make("SpriteAtlas211", true);
            Check.Equal(Bits(0.54f) - 1, Bits(Frame(a211, 1).uvs[0].y), "211's frame 1 v0 lies one step below 0.54");
            Check.Equal(Bits(0.228f) - 1, Bits(Frame(a211, 1).uvs[2].y), "211's frame 1 v1 lies one step below 0.228");
            a211.Destroy();
            SpriteBatch a256 = AtlasCases.Make("SpriteAtlas256", true);
            Check.Equal(Bits(0.07f) - 1, Bits(Frame(a256, 0).uvs[2].y), "256's v1 lies one step below 0.07");
            a256.Destroy();
            SpriteBatch a259 = AtlasCases.Make("SpriteAtlas259", true);
            Check.Equal(Bits(-0.49f), Bits(Frame(a259, 0).uvs[2].y), "259's v1 is -0.49");
            a259.Destroy();
        }
    }
}
