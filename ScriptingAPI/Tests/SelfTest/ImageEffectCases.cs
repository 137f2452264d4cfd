// Image effects in the player: two "OnRenderImage" scripts on one camera run
// in component order (the order of enabling is the native tests'), the first reads
// the scene's texture, the last writes to the screen (null), and a destroyed
// one stops from the next frame.
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public class ImageEffectCasesFilter : MonoBehaviour
    {
        public struct Call
        {
            public string name;
            public RenderTexture source;
            public RenderTexture destination;
        }

        public static List<Call> calls = new List<Call>();
        public string label;

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Call call;
            call.name = label;
            call.source = source;
            call.destination = destination;
            calls.Add(call);
        }
    }

    public static class ImageEffectCases
    {
        static string Names()
        {
            List<string> names = new List<string>();
            foreach (ImageEffectCasesFilter.Call call in ImageEffectCasesFilter.calls)
                names.Add(call.name);
            return string.Join(",", names.ToArray());
        }

        [Case]
        static IEnumerator TwoImageEffectsRunInComponentOrder()
        {
            GameObject holder = new GameObject("FX camera", typeof(Camera));
            ImageEffectCasesFilter first = holder.AddComponent<ImageEffectCasesFilter>();
            first.label = "first";
            ImageEffectCasesFilter second = holder.AddComponent<ImageEffectCasesFilter>();
            second.label = "second";
            // Registered again by the activation, in component order.
            holder.active = false;
            holder.active = true;

            yield return null;
            ImageEffectCasesFilter.calls.Clear();
            yield return null;
            Check.True(ImageEffectCasesFilter.calls.Count >= 2, "both ran");
            ImageEffectCasesFilter.Call a = ImageEffectCasesFilter.calls[0];
            ImageEffectCasesFilter.Call b = ImageEffectCasesFilter.calls[1];
            Check.Equal("first,second", a.name + "," + b.name, "component order");
            Check.True(a.source != null && a.source.width > 0, "the first reads a live texture");
            Check.True(a.destination != null, "into a texture of the pool");
            Check.True(b.source == a.destination, "the second reads what the first wrote");
            Check.True(b.destination == null, "the last writes to the screen");

            Object.Destroy(second);
            yield return null;
            ImageEffectCasesFilter.calls.Clear();
            yield return null;
            Check.True(ImageEffectCasesFilter.calls.Count >= 1, "the remaining one runs");
            Check.True(!Names().Contains("second"), "the destroyed one no longer runs: " + Names());
            Check.True(ImageEffectCasesFilter.calls[0].destination == null, "the remaining one writes to the screen");
            Object.Destroy(holder);
        }
    }
}
