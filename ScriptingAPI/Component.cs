using System;

namespace ZorvaEngine
{
    // The base of every managed component.
    public partial class Component : Object
    {
        // A component of the game object by engine class name or script class name.
        public Component GetComponent(string type)
        {
            return gameObject.GetComponent(type);
        }

        public T GetComponent<T>() where T : Component
        {
            return GetComponent(typeof(T)) as T;
        }
    }

    // A component that can be enabled.
    public partial class Behaviour : Component
    {
    }

    // The base of colliders; ray-cast hits refer to one.
    public partial class Collider : Component
    {
    }
}
