using System.Collections.Generic;
using ZorvaEngine;

// One control point of a path.
public class SplinePoint
{
    public Vector3 Position;

    public SplinePoint(Vector3 position)
    {
        Position = position;
    }

    public SplinePoint(float x, float y, float z)
    {
        Position = new Vector3(x, y, z);
    }
}

// Control points evaluated by a uniform Catmull-Rom blend of four neighbours.
// The whole list spans t from 0 to 1 in as many steps as it has points, so the
// last step starts and ends on the last point.
public class SplinePath
{
    public List<SplinePoint> Points = new List<SplinePoint>();
    public float Step;

    public void AddPoint(Vector3 p)
    {
        Points.Add(new SplinePoint(p));
        Step = 1f / Points.Count;
    }

    // Allocates nothing: followers call it many times a frame.
    public Vector3 PointAt(float t)
    {
        float s = Step;
        int i = (int)(t / s);
        List<SplinePoint> points = Points;
        int last = points.Count - 1;
        int i0 = i - 1, i1 = i, i2 = i + 1, i3 = i + 2;
        i0 = i0 < 0 ? 0 : (i0 >= last ? last : i0);
        i1 = i1 < 0 ? 0 : (i1 >= last ? last : i1);
        i2 = i2 < 0 ? 0 : (i2 >= last ? last : i2);
        i3 = i3 < 0 ? 0 : (i3 >= last ? last : i3);
        return Blend((t - s * i) / s, points[i0].Position, points[i1].Position, points[i2].Position,
                     points[i3].Position);
    }

    // ((p0 w0 + p1 w1) + p2 w2) + p3 w3, component by component.
    public Vector3 Blend(float u, Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3)
    {
        float u2 = u * u;
        float u3 = u2 * u;
        float w0 = 0.5f * ((-u3 + 2f * u2) - u);
        float w1 = 0.5f * ((3f * u3 - 5f * u2) + 2f);
        float w2 = 0.5f * ((-3f * u3 + 4f * u2) + u);
        float w3 = 0.5f * (u3 - u2);
        return new Vector3(((p0.x * w0 + p1.x * w1) + p2.x * w2) + p3.x * w3,
                           ((p0.y * w0 + p1.y * w1) + p2.y * w2) + p3.y * w3,
                           ((p0.z * w0 + p1.z * w1) + p2.z * w2) + p3.z * w3);
    }
}

// A named list of 2D points turned into a path on the ground.
public class PointSet
{
    // The ground's height in the game's scenes.
    const float GroundHeight = -1.42f;

    public string Name;
    // Only x and y are used.
    public List<Vector3> Points = new List<Vector3>();
    public SplinePath Path = new SplinePath();
    // Followers multiply their speed by it.
    public float SpeedScale = 1f;

    public PointSet(string name)
    {
        Name = name;
    }

    // Appends (x, -1.42, y) for every point, after any already in the path.
    public void BuildPath()
    {
        foreach (Vector3 v in Points)
            Path.AddPoint(new Vector3(v.x, GroundHeight, v.y));
    }
}

// The base of the generated path sets: Build fills Sets with named point sets
// placed in the rectangle from (x0, y0) to (x1, y1).
public class PathSetBase
{
    public List<PointSet> Sets = new List<PointSet>();

    public virtual void Build(float x0, float y0, float x1, float y1)
    {
    }
}
