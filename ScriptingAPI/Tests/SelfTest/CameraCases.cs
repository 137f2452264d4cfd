// Cameras through the engine API in the player: projection and rays of a
// camera with its defaults on the 320 x 480 portrait screen, the main camera,
// the render order after a depth change, and the field of view.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    // Records the order in which the cameras of the frame render.
    public class CameraCasesOrder : MonoBehaviour
    {
        public static List<string> rendered = new List<string>();

        void OnPreRender()
        {
            rendered.Add(gameObject.name);
        }
    }

    public static class CameraCases
    {
        [Case]
        static void ADefaultCameraProjectsAndCastsRaysOnThePortraitScreen()
        {
            GameObject holder = new GameObject("CAM origin", typeof(Camera));
            Camera camera = holder.GetComponent<Camera>();
            Ray ray = camera.ScreenPointToRay(new Vector3(160f, 240f, 0f));
            Check.Near(new Vector3(0f, 0f, 0.3f), ray.origin, 1e-4f, "the ray starts on the near plane");
            Check.Near(new Vector3(0f, 0f, 1f), ray.direction, 1e-4f, "and looks along +z");
            Check.Near(new Vector3(243.14f, 323.14f, 5f), camera.WorldToScreenPoint(new Vector3(1f, 1f, 5f)), 0.01f,
                       "WorldToScreenPoint((1, 1, 5))");
            Object.Destroy(holder);
        }

        [Case]
        static void FieldOfViewRoundTrip()
        {
            GameObject holder = new GameObject("CAM fov", typeof(Camera));
            Camera camera = holder.GetComponent<Camera>();
            Check.Equal(60f, camera.fieldOfView, "the default field of view");
            camera.fieldOfView = 35.5f;
            Check.Equal(35.5f, camera.fieldOfView, "the stored field of view");
            // A wider view maps the same point nearer the centre.
            float narrow = camera.WorldToScreenPoint(new Vector3(1f, 1f, 5f)).y;
            camera.fieldOfView = 90f;
            Check.True(camera.WorldToScreenPoint(new Vector3(1f, 1f, 5f)).y < narrow, "the projection follows");
            Object.Destroy(holder);
        }

        [Case]
        static IEnumerator MainCameraAndTheDepthSetterResortsTheRenderOrder()
        {
            GameObject first = new GameObject("CAM first", typeof(Camera));
            first.AddComponent<CameraCasesOrder>();
            first.tag = "MainCamera";
            GameObject second = new GameObject("CAM second", typeof(Camera));
            second.AddComponent<CameraCasesOrder>();
            second.GetComponent<Camera>().depth = 1f;
            Check.True(Camera.main == first.GetComponent<Camera>(), "Camera.main");

            CameraCasesOrder.rendered.Clear();
            yield return null;
            Check.Equal("CAM first,CAM second", string.Join(",", CameraCasesOrder.rendered.ToArray()),
                        "render order by depth");

            first.GetComponent<Camera>().depth = 2f;
            CameraCasesOrder.rendered.Clear();
            yield return null;
            Check.Equal("CAM second,CAM first", string.Join(",", CameraCasesOrder.rendered.ToArray()),
                        "the enabled camera moved at once");
            Object.Destroy(first);
            Object.Destroy(second);
        }
    }
}
