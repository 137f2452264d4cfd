// Managed halves of the rotation and matrix tests: results rounded to three
// decimals (signed zero folded) so the native side compares text.
using System;
using System.Collections.Generic;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class RotationProbe
    {
        static string N(float f)
        {
            double rounded = Math.Round((double)f, 3) + 0.0;
            return rounded.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v) { return N(v.x) + "," + N(v.y) + "," + N(v.z); }
        static string Q(Quaternion q) { return N(q.x) + "," + N(q.y) + "," + N(q.z) + "," + N(q.w); }
        static string B(bool b) { return b ? "T" : "F"; }

        public static string EulerRoundTrips()
        {
            List<string> r = new List<string>();
            r.Add(V(Quaternion.Euler(0f, 0f, -90f).eulerAngles));
            r.Add(V(Quaternion.Euler(30f, 45f, 60f).eulerAngles));
            Quaternion q = Quaternion.GetIdentityRotation();
            q.eulerAngles = new Vector3(0f, 90f, 0f);
            r.Add(V(q * new Vector3(0f, 0f, 1f)));
            // z is applied first (x onto y), then x (y onto z).
            r.Add(V(Quaternion.Euler(90f, 0f, 90f) * new Vector3(1f, 0f, 0f)));
            return String.Join(" ", r.ToArray());
        }

        public static string SlerpCases()
        {
            Quaternion a = Quaternion.AngleAxis(10f, new Vector3(0f, 1f, 0f));
            Quaternion b = Quaternion.AngleAxis(100f, new Vector3(0f, 1f, 0f));
            Quaternion negA = new Quaternion(-a.x, -a.y, -a.z, -a.w);
            List<string> r = new List<string>();
            r.Add(B(Quaternion.Slerp(a, b, 1.5f).Equals(Quaternion.Slerp(a, b, 1f))));
            r.Add(B(Quaternion.Slerp(a, b, -3f).Equals(Quaternion.Slerp(a, b, 0f))));
            r.Add(Q(Quaternion.Slerp(a, negA, 0.5f)) + "=" + Q(a));
            r.Add(V(Quaternion.Slerp(a, b, 0.5f).eulerAngles));
            return String.Join(" ", r.ToArray());
        }

        public static string Constructions()
        {
            List<string> r = new List<string>();
            r.Add(Q(Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 2f))) + "=" + Q(Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 1f))));
            r.Add(Q(Quaternion.AngleAxis(90f, Vector3.zero)));
            Quaternion inverse = Quaternion.Inverse(new Quaternion(1f, 2f, 3f, 4f));
            r.Add(Q(inverse));
            r.Add(V(Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 1f)) * new Vector3(1f, 0f, 0f)));
            Quaternion yTwice = Quaternion.AngleAxis(90f, Vector3.up) * Quaternion.AngleAxis(90f, Vector3.up);
            r.Add(V(yTwice * new Vector3(1f, 0f, 0f)));
            r.Add(V(Quaternion.FromToRotation(new Vector3(1f, 0f, 0f), new Vector3(0f, 5f, 0f)) * new Vector3(2f, 0f, 0f)));
            r.Add(Q(Quaternion.FromToRotation(Vector3.zero, Vector3.up)));
            // A non-unit quaternion scales while rotating.
            r.Add(V(new Quaternion(0f, 0f, 1f, 1f) * new Vector3(1f, 0f, 0f)));
            return String.Join(" ", r.ToArray());
        }

        public static string LookRotations()
        {
            List<string> r = new List<string>();
            r.Add(V(Quaternion.LookRotation(new Vector3(1f, 0f, 0f)) * Vector3.forward));
            r.Add(V(Quaternion.LookRotation(new Vector3(0f, 3f, 0f)) * Vector3.forward));
            r.Add(V(Quaternion.LookRotation(new Vector3(0f, -1f, 0f)) * Vector3.forward));
            Quaternion zero = Quaternion.LookRotation(Vector3.zero);
            r.Add(B(zero.Equals(Quaternion.GetIdentityRotation())));
            return String.Join(" ", r.ToArray());
        }

        public static string Matrices()
        {
            List<string> r = new List<string>();
            Matrix4x4 m = Matrix4x4.identity;
            m.m10 = 7f;
            m.m03 = 9f;
            r.Add(N(m[1, 0]) + "," + N(m[1]) + "," + N(m[12]) + "," + N(m[0, 3]));
            string raised = "";
            foreach (int index in new int[] { 16, -1 })
            {
                try
                {
                    float unused = m[index];
                    raised += unused.ToString();
                }
                catch (IndexOutOfRangeException)
                {
                    raised += "I";
                }
            }
            try
            {
                float unused = m[0, 4];
                raised += unused.ToString();
            }
            catch (IndexOutOfRangeException)
            {
                raised += "I";
            }
            r.Add(raised);
            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(90f, Vector3.up), new Vector3(2f, 2f, 2f));
            r.Add(V(trs.MultiplyPoint(new Vector3(1f, 0f, 0f))));
            r.Add(V(trs.TransformPointAffine(new Vector3(1f, 0f, 0f))));
            r.Add(V(trs.inverse.MultiplyPoint(new Vector3(1f, 2f, 1f))));
            Matrix4x4 product = trs * Matrix4x4.Inverse(trs);
            r.Add(B(Math.Abs(product.m00 - 1f) < 1e-5f && Math.Abs(product.m11 - 1f) < 1e-5f && Math.Abs(product.m03) < 1e-5f));
            Matrix4x4 singular = Matrix4x4.identity;
            singular.m11 = 0f;
            r.Add(B(singular.inverse.Equals(new Matrix4x4())));
            r.Add(B(trs.Equals(trs)) + B(trs.Equals(Matrix4x4.identity)) + B(trs.Equals(trs.GetColumn(0))));
            r.Add(V(Matrix4x4.identity.MultiplyPoint(Vector3.one)));
            return String.Join(" ", r.ToArray());
        }
    }
}
