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

// The network value types as scripts see them: a player number; a view ID
// (level prefix, ID, type); and what a script is told with a received state
// (the sender's time in seconds, the sender, the view ID). 4, 12 and 24 bytes.
struct NetworkPlayerValue
{
    SInt32 index;
};
struct NetworkViewIDValue
{
    UInt32 levelPrefix;
    UInt32 id;
    UInt32 type;
};
struct NetworkMessageInfoValue
{
    double timestamp;
    NetworkPlayerValue sender;
    NetworkViewIDValue viewID;
};
