// Managed halves of the Transform, Input, Camera and Light binding tests. Each
// method does what a script would and answers text: values with round-trip
// float formatting, or the exception a call raised as "Type:message".
using System;
using System.Collections.Generic;
using System.Globalization;
using ZorvaEngine;

namespace ZorvaTests
{
    public static class TransformInputProbe
    {
        static string F(float f)
        {
            return f.ToString("G9", CultureInfo.InvariantCulture);
        }

        static string V(Vector3 v)
        {
            return F(v.x) + "," + F(v.y) + "," + F(v.z);
        }

        static string Q(Quaternion q)
        {
            return F(q.x) + "," + F(q.y) + "," + F(q.z) + "," + F(q.w);
        }

        static string M(Matrix4x4 m)
        {
            return F(m.m00) + "," + F(m.m10) + "," + F(m.m20) + "," + F(m.m30) + "," + F(m.m01) + "," + F(m.m11) + ","
                + F(m.m21) + "," + F(m.m31) + "," + F(m.m02) + "," + F(m.m12) + "," + F(m.m22) + "," + F(m.m32) + ","
                + F(m.m03) + "," + F(m.m13) + "," + F(m.m23) + "," + F(m.m33);
        }

        static string Name(Transform t)
        {
            return t == null ? "null" : t.GetInstanceID().ToString();
        }

        static string Raised(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        public static string Read(Transform t, string property)
        {
            switch (property)
            {
                case "position": return V(t.position);
                case "localPosition": return V(t.localPosition);
                case "rotation": return Q(t.rotation);
                case "localRotation": return Q(t.localRotation);
                case "localEulerAngles": return V(t.localEulerAngles);
                case "localScale": return V(t.localScale);
                case "lossyScale": return V(t.lossyScale);
                case "localToWorldMatrix": return M(t.localToWorldMatrix);
                case "worldToLocalMatrix": return M(t.worldToLocalMatrix);
                case "TransformPoint": return V(t.TransformPoint(1f, 2f, 3f));
                case "InverseTransformPoint": return V(t.InverseTransformPoint(new Vector3(1f, 2f, 3f)));
                case "TransformDirection": return V(t.TransformDirection(1f, 2f, 3f));
                case "InverseTransformDirection": return V(t.InverseTransformDirection(new Vector3(1f, 2f, 3f)));
                default: return "unknown " + property;
            }
        }

        public static string Write(Transform t, string property, float x, float y, float z, float w)
        {
            switch (property)
            {
                case "position": t.position = new Vector3(x, y, z); break;
                case "localPosition": t.localPosition = new Vector3(x, y, z); break;
                case "rotation": t.rotation = new Quaternion(x, y, z, w); break;
                case "localRotation": t.localRotation = new Quaternion(x, y, z, w); break;
                case "localEulerAngles": t.localEulerAngles = new Vector3(x, y, z); break;
                case "localScale": t.localScale = new Vector3(x, y, z); break;
                default: return "unknown " + property;
            }
            return "done";
        }

        // Every instance call on the transform, and what each raised.
        public static string CallsOnDead(Transform t)
        {
            List<string> r = new List<string>();
            r.Add(Raised(() => { Vector3 p = t.position; }));
            r.Add(Raised(() => t.localScale = Vector3.one));
            r.Add(Raised(() => { int c = t.childCount; }));
            r.Add(Raised(() => t.Find("a")));
            r.Add(Raised(() => t.LookAt(Vector3.one)));
            return String.Join(" ", r.ToArray());
        }

        public static string GetChildAt(Transform t, int index)
        {
            string name = "";
            string raised = Raised(() => name = Name(t.GetChild(index)));
            return raised == "none" ? name : raised;
        }

        public static string Parenting(Transform child, Transform parent)
        {
            List<string> r = new List<string>();
            child.parent = parent;
            r.Add(Name(child.parent) + "/" + Name(child.root) + "/" + parent.childCount + "/" + parent.GetChildCount());
            r.Add((child.IsChildOf(parent) ? "T" : "F") + (child.IsChildOf(child) ? "T" : "F")
                  + (parent.IsChildOf(child) ? "T" : "F"));
            r.Add(Raised(() => child.IsChildOf(null)));
            // A cycle is refused and changes nothing.
            parent.parent = child;
            r.Add(Name(parent.parent));
            child.parent = null;
            r.Add(Name(child.parent) + "/" + parent.childCount);
            return String.Join(" ", r.ToArray());
        }

        public static string Find(Transform t, string path)
        {
            return Name(t.Find(path)) + "/" + Name(t.FindChild(path));
        }

        public static string Detach(Transform t)
        {
            t.DetachChildren();
            return t.childCount.ToString();
        }

        // The children's names by the enumerator; the walk removes the first child on its first step.
        public static string Enumerate(Transform t, bool detachFirstWhileWalking)
        {
            List<string> names = new List<string>();
            foreach (Transform child in t)
            {
                names.Add(Name(child));
                if (detachFirstWhileWalking && names.Count == 1)
                    child.parent = null;
            }
            return String.Join(",", names.ToArray());
        }

        public static string LookAt(Transform t, float x, float y, float z)
        {
            t.LookAt(new Vector3(x, y, z));
            return V(t.forward);
        }

        // Rotations that must agree for a root transform with the identity rotation.
        public static string RotateBothSpaces(Transform a, Transform b)
        {
            a.Rotate(new Vector3(10f, 20f, 30f), Space.World);
            b.Rotate(10f, 20f, 30f, Space.Self);
            return Q(a.rotation) + " " + Q(b.rotation);
        }

        public static string RotateAround(Transform t)
        {
            t.position = new Vector3(1f, 0f, 0f);
            t.RotateAround(Vector3.zero, Vector3.up, 90f);
            return V(t.position) + " " + V(t.forward);
        }

        public static string Translate(Transform t, Transform relativeTo)
        {
            t.Translate(0f, 0f, 1f);
            string self = V(t.position);
            t.Translate(new Vector3(0f, 0f, 1f), Space.World);
            string world = V(t.position);
            t.Translate(new Vector3(0f, 0f, 1f), relativeTo);
            return self + " " + world + " " + V(t.position);
        }

        public static string Keys(int code)
        {
            string held = "", down = "";
            string raised = Raised(() => held = Input.GetKey((KeyCode)code) ? "T" : "F");
            Raised(() => down = Input.GetKeyDown((KeyCode)code) ? "T" : "F");
            return raised == "none" ? held + down : raised;
        }

        public static string MouseButtons()
        {
            string r = "";
            foreach (int b in new int[] { -1, 0, 1, 2, 3, int.MaxValue, int.MinValue })
                r += (Input.GetMouseButton(b) ? "H" : "-") + (Input.GetMouseButtonDown(b) ? "D" : "-")
                    + (Input.GetMouseButtonUp(b) ? "U" : "-") + " ";
            return r + V(Input.mousePosition);
        }

        public static string Touches()
        {
            List<string> r = new List<string>();
            r.Add(Input.touchCount.ToString());
            foreach (Touch touch in Input.touches)
                r.Add(touch.fingerId + ":" + F(touch.position.x) + "," + F(touch.position.y) + ":" + touch.phase);
            r.Add(Raised(() => Input.GetTouch(Input.touchCount)));
            r.Add(Raised(() => Input.GetTouch(-1)));
            return String.Join(" ", r.ToArray());
        }

        public static int Orientation()
        {
            return (int)Input.deviceOrientation;
        }

        public static string MainCameraName()
        {
            Camera main = Camera.main;
            return main == null ? "null" : main.GetInstanceID().ToString();
        }

        public static string CameraCalls(Camera camera)
        {
            List<string> r = new List<string>();
            r.Add(Raised(() => camera.fieldOfView = 45f));
            r.Add(F(camera.fieldOfView));
            r.Add(Raised(() => camera.nearClipPlane = 0.5f));
            r.Add(Raised(() => camera.farClipPlane = 500f));
            r.Add(Raised(() => camera.orthographicSize = 7f));
            r.Add(Raised(() => camera.depth = 3f));
            r.Add(Raised(() => camera.cullingMask = -2));
            Ray ray = camera.ScreenPointToRay(new Vector3(10f, 20f, 99f));
            r.Add(V(ray.origin) + "/" + V(ray.direction));
            r.Add(V(camera.WorldToScreenPoint(new Vector3(1f, 2f, 3f))));
            return String.Join(" ", r.ToArray());
        }

        public static string SetDepth(Camera camera, float depth)
        {
            return Raised(() => camera.depth = depth);
        }

        public static string LightCalls(Light light, float range, float intensity)
        {
            List<string> r = new List<string>();
            r.Add(Raised(() => light.range = range));
            r.Add(Raised(() => light.intensity = intensity));
            r.Add(Raised(() => light.color = new Color(0.25f, 0.5f, 0.75f, 1f)));
            return String.Join(" ", r.ToArray());
        }
    }
}
