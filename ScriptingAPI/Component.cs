namespace ZorvaEngine
{
    // The base of every managed component.
    public partial class Component : Object
    {
    }

    // A component that can be enabled.
    public partial class Behaviour : Component
    {
    }

    // The base of script behaviours; the engine creates their instances and binds them.
    public partial class MonoBehaviour : Behaviour
    {
    }

    // The base of colliders; ray-cast hits refer to one.
    public partial class Collider : Component
    {
    }
}
