#pragma once
// The local bounds a collider fits itself to: those of the game object's
// renderer when its game object is active and its visible switch is set.
// Meshes without a renderer are not consulted yet (the mesh filter is still a
// stand-in). False, with the zero box, when nothing gives bounds.
#include "Runtime/MathTypes/AABB.h"

namespace Zorva
{
class GameObject;
}

bool CalculateLocalAABB(Zorva::GameObject& gameObject, AABB& box);
