#pragma once
// Cloning: an independent copy of an asset, of a game object with its
// components and Transform subtree, or of a component (which copies its game
// object's subtree). Copies are made by writing each source and reading it
// into a new object; references between copied objects are then remapped to
// the copies, references to anything else keep pointing at the sources.
#include <utility>
#include <vector>

#include "Runtime/MathTypes/Quaternion.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

class Object;
class Transform;

// (source instance ID, copy instance ID), sorted by source once filled.
typedef std::vector<std::pair<SInt32, SInt32>> DuplicateTable;

// Copies, places and awakens: what a script's instantiate does.
Object* DuplicateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// Copies and places; the copies stay asleep until AwakeDuplicates with the same table.
Object* DuplicateAndPlace(Object& source, const Vector3f& position, const Quaternionf& rotation,
                          DuplicateTable& table);
// The copying itself; the copy of the source or null.
Object* DuplicateObjectSet(Object& source, DuplicateTable& table);
// Clears the copies' flag fields and awakens them (mode 4) in class-group order.
void AwakeDuplicates(const DuplicateTable& table);
// Depth first from the Transform: each game object followed by its components.
void CollectHierarchyObjects(Transform& transform, std::vector<Object*>& objects);
