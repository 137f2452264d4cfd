#pragma once
// Value records shared by managed and native code that have no other native
// owner. Each is mirrored field for field by a managed struct generated from
// Runtime/Export/InternalCalls.table, which checks both layouts.
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

// A ray-cast hit. While the physics fills the record, m_Collider holds the
// native collider; before the record goes back to a script the binding puts
// the collider's managed wrapper there. A word wide, so 48 bytes on 64-bit.
struct RaycastHit
{
    Vector3f m_Point;
    Vector3f m_Normal;
    SInt32 m_FaceID;
    float m_Distance;
    Vector2f m_UV;
    void* m_Collider;
};
