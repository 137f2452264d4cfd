// Transform, Input, Camera and Light through the engine API in the player.
using System.Collections;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class TransformInputCases
    {
        static Transform NewTransform(string name, Vector3 position)
        {
            Transform t = new GameObject(name).transform;
            t.position = position;
            return t;
        }

        [Case]
        static IEnumerator ParentingKeepsTheWorldPosition()
        {
            Transform parent = NewTransform("TI parent", new Vector3(5f, 0f, 0f));
            Transform child = NewTransform("TI child", new Vector3(1f, 2f, 3f));
            parent.rotation = Quaternion.Euler(0f, 90f, 0f);
            child.parent = parent;
            Check.True(child.parent == parent && child.root == parent, "parent and root");
            Check.Equal(1, parent.childCount, "childCount");
            Check.True(child.IsChildOf(parent) && !parent.IsChildOf(child), "IsChildOf");
            Check.Near(new Vector3(1f, 2f, 3f), child.position, 1e-5f, "world position kept");
            // (1, 2, 3) - (5, 0, 0) seen from a parent turned a quarter about +y.
            Check.Near(new Vector3(-3f, 2f, -4f), child.localPosition, 1e-5f, "local position");
            Check.Near(new Vector3(1f, 2f, 3f), parent.TransformPoint(child.localPosition), 1e-5f, "TransformPoint");

            child.localPosition = new Vector3(0f, 0f, 1f);
            Check.Near(new Vector3(6f, 0f, 0f), child.position, 1e-5f, "local to world");
            child.localRotation = Quaternion.Euler(0f, -90f, 0f);
            Check.Near(Vector3.forward, child.forward, 1e-5f, "rotations compose");
            child.rotation = Quaternion.Euler(0f, 0f, 0f);
            Check.Near(new Vector3(0f, 270f, 0f), child.localEulerAngles, 1e-3f, "world rotation sets the local one");

            parent.DetachChildren();
            Check.True(child.parent == null, "detached");
            Check.Equal(0, parent.childCount, "no children left");
            Check.Near(new Vector3(6f, 0f, 0f), child.position, 1e-5f, "world position kept on detach");
            Object.Destroy(parent.gameObject);
            Object.Destroy(child.gameObject);
            yield return null;
        }

        [Case]
        static IEnumerator GetChildBoundsAndFind()
        {
            Transform root = NewTransform("TI root", Vector3.zero);
            Transform a = NewTransform("a", Vector3.zero);
            Transform b = NewTransform("b", Vector3.zero);
            a.parent = root;
            b.parent = a;
            Check.True(root.GetChild(0) == a && a.GetChild(0) == b, "GetChild(0)");
            foreach (int index in new int[] { -1, 1 })
                Check.Throws<ZorvaException>(() => root.GetChild(index), "Transform child out of bounds",
                                             "GetChild(" + index + ")");
            Check.True(root.Find("a/b") == b, "Find(a/b)");
            Check.True(root.Find("b") == null, "Find only follows the path");
            Check.True(b.Find("..") == a, "Find(..)");
            int count = 0;
            foreach (Transform child in root)
                count += child == a ? 1 : 100;
            Check.Equal(1, count, "the enumerator walks the direct children");
            Object.Destroy(root.gameObject);
            yield return null;
        }

        [Case]
        static IEnumerator MainCameraIsTheTaggedEnabledCamera()
        {
            GameObject untagged = new GameObject("TI plain camera", typeof(Camera));
            Check.True(Camera.main == null, "an untagged camera is not the main one");
            GameObject tagged = new GameObject("TI main camera", typeof(Camera));
            tagged.tag = "MainCamera";
            Check.True(Camera.main == tagged.GetComponent<Camera>(), "the tagged camera");
            Object.Destroy(tagged);
            Object.Destroy(untagged);
            yield return null;
            Check.True(Camera.main == null, "gone with its game object");
        }

        [Case]
        static void KeyCodesOutsideTheTableRaise()
        {
            Check.Equal(false, Input.GetKey(KeyCode.None), "GetKey(None)");
            Check.Equal(false, Input.GetKeyDown(KeyCode.None), "GetKeyDown(None)");
            Check.Equal(false, Input.GetKey(KeyCode.Joystick9Button19), "the last key code is valid");
            foreach (int code in new int[] { 530, -1, int.MinValue })
            {
                KeyCode key = (KeyCode)code;
                Check.Throws<ZorvaException>(() => Input.GetKey(key), "Invalid KeyCode enum.", "GetKey(" + code + ")");
                Check.Throws<ZorvaException>(() => Input.GetKeyDown(key), "Invalid KeyCode enum.",
                                             "GetKeyDown(" + code + ")");
            }
        }

        [Case]
        static void NoTouchesInTheHeadlessPlayer()
        {
            Check.Equal(0, Input.touchCount, "touchCount");
            Check.Equal(0, Input.touches.Length, "touches");
            foreach (int index in new int[] { 0, -1, 1 })
                Check.Throws<ZorvaException>(() => Input.GetTouch(index), "Index out of bounds.", "GetTouch(" + index + ")");
            Check.Equal(false, Input.GetMouseButton(0), "no finger holds mouse button 0");
            Check.Equal(false, Input.GetMouseButtonDown(0), "nor presses it");
        }

        [Case]
        static void DeviceOrientationIsAKnownValue()
        {
            int orientation = (int)Input.deviceOrientation;
            Check.True(orientation >= 0 && orientation <= 6, "orientation " + orientation);
        }

        [Case]
        static void NoMainCameraInASceneWithoutCameras()
        {
            Check.True(Camera.main == null, "Camera.main");
        }
    }
}
