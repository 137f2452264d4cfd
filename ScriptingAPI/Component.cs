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

    // The base of colliders; ray-cast hits refer to one.
    public partial class Collider : Component
    {
    }
}
