/*
 * Takes a game object's local bounds straight from its renderer and writes box on both paths, so
 * it is defined even after false.
 */
#include "Runtime/Dynamics/LocalBounds.h"

#include "Runtime/Camera/Renderer.h"

bool CalculateLocalAABB(Zorva::GameObject& gameObject, AABB& box)
{
    Renderer* renderer = gameObject.QueryComponent<Renderer>();
    if (renderer != nullptr && gameObject.IsActive() && renderer->GetVisible())
    {
        renderer->GetLocalAABB(box);
        return true;
    }
    box = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return false;
}
