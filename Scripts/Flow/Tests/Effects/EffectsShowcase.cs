// Stands in for the self-test runner in the end-to-end run: plays the big
// explosion flipbook in the middle of the controller camera's view from its
// fifth update (after the frames of the start-up), for the screenshot.
using ZorvaEngine;

namespace EffectsSelfTest
{
    public class EffectsShowcase : MonoBehaviour
    {
        GameController c;
        int updates;

        void Start()
        {
            GameObject holder = new GameObject("showcase controller");
            holder.active = false;
            c = (GameController)holder.AddComponent(typeof(GameController));
            c.resources = ScreenScaffold.FindLibrary();
            c.rampUpdater = GameObject.Find(GameNames.ControllerObjectName).GetComponent<RampUpdater>();
        }

        void Update()
        {
            if (++updates == 5)
                StartCoroutine(c.Flipbook267(new Vector3(0f, 0f, 100f), false));
        }
    }
}
