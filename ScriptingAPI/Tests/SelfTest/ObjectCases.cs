// Cases of Object, Component and GameObject: identity and destruction, search
// by type and by name, tags, layers, activation and messages by name.
using System;
using System.Collections;
using System.Collections.Generic;
using ZorvaEngine;

namespace ZorvaSelfTest
{
    // Records what reaches it, as "<game object>:<what>".
    public class ObjectCasesReceiver : MonoBehaviour
    {
        public static List<string> log = new List<string>();

        public static string Take()
        {
            string text = string.Join(",", log.ToArray());
            log.Clear();
            return text;
        }

        void Ping()
        {
            log.Add(gameObject.name + ":Ping");
        }

        void PingWith(object value)
        {
            log.Add(gameObject.name + ":PingWith " + value);
        }

        void OnDisable()
        {
            log.Add(gameObject.name + ":OnDisable");
        }
    }

    // Never instantiated: searches for it find nothing.
    public class ObjectCasesNeverMade : MonoBehaviour
    {
    }

    // Added by the cases that build game objects from types.
    public class ObjectCasesExtra : MonoBehaviour
    {
    }

    // Made only by the search case, which counts its instances.
    public class ObjectCasesFindable : MonoBehaviour
    {
    }

    public static class ObjectCases
    {
        static readonly List<GameObject> made = new List<GameObject>();

        static GameObject Make(string name, GameObject parent)
        {
            GameObject gameObject = new GameObject(name, typeof(ObjectCasesReceiver));
            if (parent != null)
                gameObject.transform.parent = parent.transform;
            made.Add(gameObject);
            return gameObject;
        }

        static void DestroyMade()
        {
            foreach (GameObject gameObject in made)
                ZorvaEngine.Object.Destroy(gameObject);
            made.Clear();
            ObjectCasesReceiver.log.Clear();
        }

        [Case]
        static void NewGameObjectsAreNamedAndHaveATransform()
        {
            GameObject unnamed = new GameObject();
            GameObject empty = new GameObject("");
            GameObject named = new GameObject("Named");
            GameObject[] objects = { unnamed, empty, named };
            string[] names = { "New Game Object", "", "Named" };
            for (int i = 0; i < objects.Length; i++)
            {
                Check.Equal(names[i], objects[i].name, "name of game object " + i);
                Check.True(objects[i].transform != null, "transform of game object " + i);
                Check.True(objects[i].active, "game object " + i + " starts active");
                Check.True(objects[i].gameObject == objects[i], "gameObject of game object " + i);
                object plain = objects[i];
                Check.Equal(names[i] + " (ZorvaEngine.GameObject)", plain.ToString(), "ToString " + i);
                ZorvaEngine.Object.Destroy(objects[i]);
            }
            named = new GameObject("Parts", typeof(ObjectCasesReceiver), typeof(ObjectCasesExtra));
            Component[] parts = named.GetComponents(typeof(Component));
            Check.Equal(3, parts.Length, "components of a game object made with two types");
            Check.True(parts[1] is ObjectCasesReceiver && parts[2] is ObjectCasesExtra, "components in order");
            named.name = "Renamed";
            Check.Equal("Renamed", named.name, "name after set_name");
            ZorvaEngine.Object.Destroy(named);
        }

        [Case]
        static IEnumerator DestroyedWrappersEqualNull()
        {
            GameObject doomed = new GameObject("Doomed");
            int id = doomed.GetInstanceID();
            ZorvaEngine.Object.Destroy(doomed);
            Check.True(doomed != null, "alive until the delayed call runs");
            Check.Equal("Doomed", doomed.name, "still readable in the frame of Destroy");
            ZorvaEngine.Object.Destroy(doomed); // a second call finds the object gone later
            yield return null;
            Check.True(doomed == null, "equals null once destroyed");
            Check.True(doomed.Equals(null), "Equals(null) once destroyed");
            Check.True(!doomed, "converts to false once destroyed");
            Check.Equal(id, doomed.GetInstanceID(), "instance ID kept");
            Check.Equal("null", doomed.ToString(), "ToString once destroyed");
            Check.Throws<NullReferenceException>(delegate { string n = doomed.name; }, "", "name once destroyed");
            Check.Throws<NullReferenceException>(delegate { int l = doomed.layer; }, "", "layer once destroyed");
            // A destroyed source equals null, so it is refused before the engine is asked.
            Check.Throws<ArgumentException>(
                delegate { ZorvaEngine.Object.Instantiate(doomed, Vector3.zero, Quaternion.GetIdentityRotation()); },
                null, "Instantiate of a destroyed object");
            ZorvaEngine.Object.Destroy(doomed); // ignored
            ZorvaEngine.Object.DontDestroyOnLoad(doomed); // ignored
        }

        [Case]
        static IEnumerator DestroyDisablesBehavioursAtOnceAndDestroysLater()
        {
            GameObject root = Make("Root", null);
            GameObject child = Make("Child", root);
            GameObject grandchild = Make("Grandchild", child);
            ObjectCasesReceiver.Take();
            ZorvaEngine.Object.Destroy(root);
            Check.Equal("Root:OnDisable,Child:OnDisable", ObjectCasesReceiver.Take(),
                        "the object's and its direct children's behaviours disabled at once");
            Check.True(root != null && child != null && grandchild != null, "nothing destroyed yet");
            yield return null;
            Check.True(root == null && child == null && grandchild == null, "the hierarchy is gone");
            made.Clear();
            ObjectCasesReceiver.log.Clear();
        }

        [Case]
        static IEnumerator DestroyOfAComponentOrWithADelay()
        {
            GameObject holder = Make("Holder", null);
            ObjectCasesReceiver receiver = holder.GetComponent<ObjectCasesReceiver>();
            ObjectCasesReceiver.Take();
            ZorvaEngine.Object.Destroy(receiver);
            Check.Equal("Holder:OnDisable", ObjectCasesReceiver.Take(), "a behaviour is disabled at once");
            yield return null;
            Check.True(receiver == null, "the component is gone");
            Check.True(holder != null, "its game object stays");
            Check.True(holder.GetComponent(typeof(ObjectCasesReceiver)) == null, "no longer found");

            GameObject later = Make("Later", null);
            ObjectCasesReceiver.Take();
            ZorvaEngine.Object.Destroy(later, 0.1f);
            Check.Equal("", ObjectCasesReceiver.Take(), "with a delay nothing is disabled at once");
            yield return null;
            Check.True(later != null, "alive before the delay has passed");
            int frames = 0;
            while (later != null && frames < 20)
            {
                frames++;
                yield return null;
            }
            Check.True(later == null, "gone once the delay has passed");
            DestroyMade();
        }

        [Case]
        static void FindObjectOfType()
        {
            Check.True(ZorvaEngine.Object.FindObjectOfType(typeof(ObjectCasesNeverMade)) == null,
                       "null when nothing matches");
            Check.True(ZorvaEngine.Object.FindObjectOfType(typeof(SelfTestRunner)) != null, "the runner is found");
            Check.True(ZorvaEngine.Object.FindObjectOfType(typeof(string)) == null, "null for a type that is no engine object");
            GameObject hidden = Make("Hidden", null);
            ObjectCasesFindable findable = hidden.AddComponent<ObjectCasesFindable>();
            hidden.active = false;
            ZorvaEngine.Object[] found = ZorvaEngine.Object.FindObjectsOfType(typeof(ObjectCasesFindable));
            Check.Equal(0, found.Length, "behaviours of inactive game objects are not part of the scene");
            hidden.active = true;
            found = ZorvaEngine.Object.FindObjectsOfType(typeof(ObjectCasesFindable));
            Check.Equal(1, found.Length, "found once active");
            Check.True(found[0] == findable, "the script's instance");
            Check.True(found is ObjectCasesFindable[], "an array of the requested type");
            DestroyMade();
        }

        [Case]
        static void Instantiate()
        {
            Check.Throws<ArgumentException>(
                delegate { ZorvaEngine.Object.Instantiate(null, Vector3.zero, Quaternion.GetIdentityRotation()); }, null,
                "Instantiate(null)");
            GameObject original = Make("Original", null);
            Make("Inner", original);
            GameObject copy = (GameObject)ZorvaEngine.Object.Instantiate(original, new Vector3(1, 2, 3),
                                                                          Quaternion.GetIdentityRotation());
            made.Add(copy);
            Check.True(copy != original, "a new object");
            Check.True(copy.GetComponent<ObjectCasesReceiver>() != null, "with its components");
            Check.Equal(1, copy.transform.childCount, "and its children");
            Check.True(copy.transform.GetChild(0).gameObject != original.transform.GetChild(0).gameObject,
                       "the children are copies");
            Check.Near(new Vector3(1, 2, 3), copy.transform.position, 0.0001f, "placed at the position");
            ObjectCasesReceiver receiver = original.GetComponent<ObjectCasesReceiver>();
            Component copied = (Component)ZorvaEngine.Object.Instantiate(receiver, Vector3.zero, Quaternion.GetIdentityRotation());
            made.Add(copied.gameObject);
            Check.True(copied is ObjectCasesReceiver && copied.gameObject != original, "a component copies its game object");
            DestroyMade();
        }

        [Case]
        static void Tags()
        {
            GameObject tagged = Make("Tagged", null);
            Check.Equal("Untagged", tagged.tag, "the default tag");
            tagged.tag = "Player";
            Check.Equal("Player", tagged.tag, "tag after set_tag");
            Check.True(tagged.CompareTag("Player") && !tagged.CompareTag("Finish"), "CompareTag");
            Check.True(GameObject.FindWithTag("Player") == tagged, "FindWithTag");
            GameObject[] all = GameObject.FindGameObjectsWithTag("Player");
            Check.True(all.Length == 1 && all[0] == tagged, "FindGameObjectsWithTag");
            GameObject[] none = GameObject.FindGameObjectsWithTag("Finish");
            Check.True(none != null && none.Length == 0, "an empty array when nobody carries the tag");
            tagged.active = false;
            Check.True(GameObject.FindWithTag("Player") == null, "inactive objects are not found");

            Action[] undefined = {
                delegate { tagged.tag = "Nonexistent"; },
                delegate { tagged.CompareTag("Nonexistent"); },
                delegate { GameObject.FindWithTag("Nonexistent"); },
                delegate { GameObject.FindGameObjectsWithTag("Nonexistent"); },
            };
            for (int i = 0; i < undefined.Length; i++)
                Check.Throws<ZorvaException>(undefined[i], "Tag: Nonexistent is not defined!", "undefined tag, call " + i);
            Check.Equal("Player", tagged.tag, "an undefined tag leaves the tag");
            DestroyMade();
        }

        [Case]
        static void LayersAndActivation()
        {
            GameObject layered = Make("Layered", null);
            int[] requests = { 8, 31, 32, -1, 0 };
            int[] results = { 8, 31, 31, 31, 0 };
            for (int i = 0; i < requests.Length; i++)
            {
                layered.layer = requests[i];
                Check.Equal(results[i], layered.layer, "layer after setting " + requests[i]);
            }
            Check.True(!layered.isStatic, "isStatic is false in the player");
            layered.isStatic = true;
            Check.True(!layered.isStatic, "isStatic is not kept");

            GameObject child = Make("Child", layered);
            ObjectCasesReceiver.Take();
            layered.SetActiveRecursively(false);
            Check.True(!layered.active && !child.active, "SetActiveRecursively(false)");
            Check.Equal("Child:OnDisable,Layered:OnDisable", ObjectCasesReceiver.Take(), "children first");
            layered.SetActiveRecursively(true);
            Check.True(layered.active && child.active, "SetActiveRecursively(true)");
            DestroyMade();
        }

        [Case]
        static void ComponentSearch()
        {
            GameObject holder = Make("Holder", null);
            ObjectCasesReceiver receiver = holder.GetComponent<ObjectCasesReceiver>();
            Transform transform = holder.transform;
            Check.True(receiver != null, "generic GetComponent of a script class");
            Check.True(holder.GetComponent(typeof(ObjectCasesReceiver)) == receiver, "GetComponent(Type) of a script class");
            Check.True(holder.GetComponent(typeof(MonoBehaviour)) == receiver, "a script class derives from MonoBehaviour");
            Check.True(holder.GetComponent("ObjectCasesReceiver") == receiver, "GetComponent by script class name");
            Check.True(holder.GetComponent(typeof(Transform)) == transform, "GetComponent(Type) of an engine class");
            Check.True(holder.GetComponent("Transform") == transform, "GetComponent by engine class name");
            Check.True(holder.GetComponent<Transform>() == transform, "generic GetComponent of an engine class");
            Check.True(holder.GetComponent(typeof(Camera)) == null && holder.GetComponent("Camera") == null,
                       "a missing class gives null");
            Check.True(holder.GetComponent("NoSuchClass") == null, "an unknown name gives null");
            Check.True(holder.camera == null && holder.rigidbody == null && holder.collider == null,
                       "missing accessor components give null");

            Check.Equal(2, holder.GetComponents(typeof(Component)).Length, "GetComponents(Component)");
            ObjectCasesReceiver[] typed = holder.GetComponents<ObjectCasesReceiver>();
            Check.True(typed.Length == 1 && typed[0] == receiver, "generic GetComponents");

            Check.True(receiver.gameObject == holder, "a component's game object");
            Check.Equal("Holder (ZorvaSelfTest.ObjectCasesReceiver)", receiver.ToString(), "a script's ToString");
            Check.Equal("Holder (ZorvaEngine.Transform)", transform.ToString(), "an engine component's ToString");
            Check.True(receiver.transform == transform, "a component's transform");
            Check.True(receiver.GetComponent<Transform>() == transform, "a component's generic GetComponent");
            Check.True(receiver.GetComponent("ObjectCasesReceiver") == receiver, "a component's GetComponent by name");
            Check.True(receiver.camera == null && receiver.renderer == null && receiver.animation == null,
                       "a component's missing siblings");

            GameObject child = Make("Child", holder);
            ObjectCasesReceiver childReceiver = child.GetComponent<ObjectCasesReceiver>();
            Check.Equal(2, holder.GetComponentsInChildren<ObjectCasesReceiver>().Length, "GetComponentsInChildren");
            holder.active = false;
            Check.True(holder.GetComponentInChildren(typeof(ObjectCasesReceiver)) == childReceiver,
                       "an inactive object's own components are skipped, its children searched");
            Check.Equal(1, holder.GetComponentsInChildren(typeof(ObjectCasesReceiver)).Length,
                        "GetComponentsInChildren skips the inactive object");
            Check.Equal(2, holder.GetComponentsInChildren(typeof(ObjectCasesReceiver), true).Length,
                        "GetComponentsInChildren with inactive ones");
            DestroyMade();
        }

        [Case]
        static void AddComponent()
        {
            GameObject holder = Make("Holder", null);
            Check.True(holder.AddComponent("NoSuchClass") == null, "an unknown class name gives null");
            Check.True(holder.AddComponent("Transform") == null, "a second Transform is refused with null");
            Check.True(holder.AddComponent(typeof(Transform)) == null, "also by type");
            ObjectCasesExtra added = holder.AddComponent<ObjectCasesExtra>();
            Check.True(added != null && holder.GetComponent<ObjectCasesExtra>() == added, "a script class by type");
            Component light = holder.AddComponent("Light");
            Check.True(light is Light && holder.light == light, "an engine class by name");
            DestroyMade();
        }

        [Case]
        static void MessagesByName()
        {
            GameObject root = Make("Root", null);
            GameObject a = Make("A", root);
            GameObject a1 = Make("A1", a);
            GameObject b = Make("B", root);
            Make("B1", b);
            ObjectCasesReceiver.Take();

            root.BroadcastMessage("Ping");
            Check.Equal("Root:Ping,A:Ping,A1:Ping,B:Ping,B1:Ping", ObjectCasesReceiver.Take(), "BroadcastMessage depth first");
            a1.SendMessageUpwards("PingWith", 7);
            Check.Equal("A1:PingWith 7,A:PingWith 7,Root:PingWith 7", ObjectCasesReceiver.Take(), "SendMessageUpwards");
            a.SendMessage("PingWith", "x", SendMessageOptions.DontRequireReceiver);
            Check.Equal("A:PingWith x", ObjectCasesReceiver.Take(), "SendMessage reaches only the object");
            a.SendMessage("NobodyHasThis");
            Check.Equal("", ObjectCasesReceiver.Take(), "no receiver is no error");

            b.active = false;
            ObjectCasesReceiver.Take();
            root.BroadcastMessage("Ping");
            Check.Equal("Root:Ping,A:Ping,A1:Ping,B1:Ping", ObjectCasesReceiver.Take(),
                        "an inactive child is skipped, its children are not");
            b.SendMessage("Ping");
            Check.Equal("", ObjectCasesReceiver.Take(), "an inactive object receives nothing");
            DestroyMade();
        }
    }
}
