// Spline paths and point sets.
using ZorvaEngine;
using ZorvaSelfTest;

namespace FrameworkSelfTest
{
    public static class PathCases
    {
        [Case]
        static void AOnePointPathIsThatPointEverywhere()
        {
            SplinePath path = new SplinePath();
            path.AddPoint(new Vector3(3f, 4f, 5f));
            Check.Near(1f, path.Step, 0f, "one step");
            foreach (float t in new[] { -1f, 0f, 0.3f, 1f, 2f })
                Check.Near(new Vector3(3f, 4f, 5f), path.PointAt(t), 1e-5f, "t = " + t);
        }

        [Case]
        static void ATwoPointSetOnTheGround()
        {
            PointSet set = new PointSet("two points");
            Check.Near(1f, set.SpeedScale, 0f, "speed scale 1 at first");
            set.Points.Add(new Vector3(10f, 20f, 0f));
            set.Points.Add(new Vector3(30f, 40f, 0f));
            set.BuildPath();
            SplinePath path = set.Path;
            Check.Equal(2, path.Points.Count, "two control points");
            Check.Near(new Vector3(10f, -1.42f, 20f), path.Points[0].Position, 0f, "on the ground");
            Check.Near(new Vector3(30f, -1.42f, 40f), path.Points[1].Position, 0f, "on the ground");
            Check.Near(0.5f, path.Step, 0f, "step 1/2");
            Check.Near(new Vector3(10f, -1.42f, 20f), path.PointAt(0f), 0f, "t = 0");
            Check.Near(new Vector3(30f, -1.42f, 40f), path.PointAt(0.5f), 1e-5f, "t = 0.5");
            Check.Near(new Vector3(31.4815f, -1.42f, 41.4815f), path.PointAt(2f / 3f), 1e-3f,
                       "t = 2/3: 2/27 of the distance beyond the second point");
            Check.Near(new Vector3(30f, -1.42f, 40f), path.PointAt(1f), 1e-5f, "t = 1");
            Check.Near(new Vector3(30f, -1.42f, 40f), path.PointAt(1.5f), 0f, "t = 1.5");
            Check.Near(new Vector3(10f, -1.42f, 20f), path.PointAt(-1f), 0f, "t = -1");
            set.BuildPath();
            Check.Equal(4, path.Points.Count, "a second BuildPath appends");
            Check.Near(0.25f, path.Step, 0f, "and quarters the step");
        }

        [Case]
        static void AnEmptyPathCannotBeEvaluated()
        {
            Check.Throws<System.ArgumentOutOfRangeException>(() => new SplinePath().PointAt(0.5f), null,
                                                              "no control points");
            PathSetBase sets = new PathSetBase();
            sets.Build(-229f, 368f, 199f, -57f);
            Check.Equal(0, sets.Sets.Count, "the base builds nothing");
        }
    }
}
