using System;
using System.Collections.Generic;

namespace ZorvaEngine
{
    // Accepted by the message calls; a message that nobody receives is not an error in the player.
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }

    public partial class GameObject
    {
        // Named "New Game Object", with a Transform.
        public GameObject()
        {
            Internal_CreateGameObject(this, null);
        }

        public GameObject(string name)
        {
            Internal_CreateGameObject(this, name);
        }

        // The components are added in the order given.
        public GameObject(string name, params Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type component in components)
                AddComponent(component);
        }

        public GameObject gameObject
        {
            get { return this; }
        }

        public static GameObject FindWithTag(string tag)
        {
            return FindGameObjectWithTag(tag);
        }

        public Component GetComponent(string type)
        {
            return GetComponentByName(type);
        }

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }

        public T[] GetComponents<T>() where T : Component
        {
            return (T[])GetComponentsWithCorrectReturnType(typeof(T));
        }

        // An inactive object's own components are skipped, its children are still searched.
        public Component GetComponentInChildren(Type type)
        {
            if (active)
            {
                Component own = GetComponent(type);
                if (own != null)
                    return own;
            }
            Transform t = transform;
            if (t == null)
                return null;
            int count = t.childCount;
            for (int i = 0; i < count; i++)
            {
                Component found = t.GetChild(i).gameObject.GetComponentInChildren(type);
                if (found != null)
                    return found;
            }
            return null;
        }

        public T GetComponentInChildren<T>() where T : Component
        {
            return GetComponentInChildren(typeof(T)) as T;
        }

        public Component[] GetComponentsInChildren(Type type)
        {
            return GetComponentsInChildren(type, false);
        }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            List<Component> found = new List<Component>();
            CollectComponentsInChildren(type, found, includeInactive);
            return found.ToArray();
        }

        public T[] GetComponentsInChildren<T>() where T : Component
        {
            return GetComponentsInChildren<T>(false);
        }

        public T[] GetComponentsInChildren<T>(bool includeInactive) where T : Component
        {
            List<T> found = new List<T>();
            CollectComponentsInChildren(found, includeInactive);
            return found.ToArray();
        }

        void CollectComponentsInChildren(Type type, List<Component> found, bool includeInactive)
        {
            if (includeInactive || active)
            {
                Component[] own = GetComponents(type);
                if (own != null)
                    found.AddRange(own);
            }
            Transform t = transform;
            if (t == null)
                return;
            int count = t.childCount;
            for (int i = 0; i < count; i++)
                t.GetChild(i).gameObject.CollectComponentsInChildren(type, found, includeInactive);
        }

        void CollectComponentsInChildren<T>(List<T> found, bool includeInactive) where T : Component
        {
            if (includeInactive || active)
                found.AddRange(GetComponents<T>());
            Transform t = transform;
            if (t == null)
                return;
            int count = t.childCount;
            for (int i = 0; i < count; i++)
                t.GetChild(i).gameObject.CollectComponentsInChildren(found, includeInactive);
        }

        // The children first, then this object.
        public void SetActiveRecursively(bool state)
        {
            Transform t = transform;
            if (t != null)
            {
                int count = t.childCount;
                for (int i = 0; i < count; i++)
                    t.GetChild(i).gameObject.SetActiveRecursively(state);
            }
            active = state;
        }

        public void SendMessage(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessage(string methodName, SendMessageOptions options)
        {
            SendMessage(methodName, null, options);
        }

        public void SendMessageUpwards(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwards(string methodName, SendMessageOptions options)
        {
            SendMessageUpwards(methodName, null, options);
        }

        public void BroadcastMessage(string methodName, object value)
        {
            BroadcastMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessage(string methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, null, options);
        }

        public Component AddComponent(Type componentType)
        {
            return Internal_AddComponentWithType(componentType);
        }

        public T AddComponent<T>() where T : Component
        {
            return AddComponent(typeof(T)) as T;
        }
    }
}
