// Native bodies of ZorvaEngine.Transform: thin checks over the transform
// hierarchy. A wrapper without a live transform raises the empty
// NullReferenceException before anything is touched.
#include <cmath>
#include <string>

#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Turns a managed wrapper into its native transform for the bindings below. The raise has to leave
// the function, because the return dereferences the pointer with no second check.
Transform& Self(MonoObject* self)
{
    Transform* transform = ManagedWrapperToObject<Transform>(self);
    if (transform == nullptr)
        RaiseNullExceptionObject(self);
    return *transform;
}
} // namespace

// Self runs before the assignment, so when it raises, the caller's value keeps what it held. The
// value pointer itself is used unchecked, here and in the other accessors.
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetPosition();
}

void Transform_INTERNAL_set_position(MonoObject* self, Vector3f* value)
{
    Self(self).SetPosition(*value);
}

void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetLocalPosition();
}

void Transform_INTERNAL_set_localPosition(MonoObject* self, Vector3f* value)
{
    Self(self).SetLocalPosition(*value);
}

void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetRotation();
}

// The quaternion goes to the hierarchy as it came; this binding neither checks nor normalises it.
void Transform_INTERNAL_set_rotation(MonoObject* self, Quaternionf* value)
{
    Self(self).SetRotation(*value);
}

void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetLocalRotation();
}

void Transform_INTERNAL_set_localRotation(MonoObject* self, Quaternionf* value)
{
    Self(self).SetLocalRotation(*value);
}

void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetLocalEulerAngles();
}

// Angles cross in both directions without a unit conversion, so managed code has to use the unit
// the hierarchy keeps.
void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, Vector3f* value)
{
    Self(self).SetLocalEulerAngles(*value);
}

void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetLocalScale();
}

void Transform_INTERNAL_set_localScale(MonoObject* self, Vector3f* value)
{
    Self(self).SetLocalScale(*value);
}

// A read-only value: three factors cannot describe the skew that a rotated child gets under a
// non-uniformly scaled parent, so the result is an approximation in that case.
void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetWorldScaleLossy();
}

void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = Self(self).GetLocalToWorldMatrix();
}

void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = Self(self).GetWorldToLocalMatrix();
}

MonoObject* Transform_get_parent(MonoObject* self)
{
    // The parent pointer goes on without a check here, so a transform at the top of the hierarchy
    // is left to the wrapper step.
    return ScriptingWrapperFor(Self(self).GetParent());
}

void Transform_set_parent(MonoObject* self, MonoObject* value)
{
    // Self is resolved first, so a dead wrapper raises even when the new parent is null. The
    // result of SetParent is dropped, so a refused parent raises nothing in managed code.
    Transform& transform = Self(self);
    // A missing or destroyed parent means no parent. A cycle is refused by the hierarchy.
    transform.SetParent(ManagedWrapperToObject<Transform>(value), Transform::kWorldPositionStays);
}

MonoObject* Transform_get_root(MonoObject* self)
{
    // GetRoot yields a reference, so its address is taken for the wrapper step and there is no
    // null case to handle.
    return ScriptingWrapperFor(&Self(self).GetRoot());
}

int Transform_get_childCount(MonoObject* self)
{
    return Self(self).GetChildCount();
}

// Gives the same count as the childCount getter under a second managed name; the two have to stay
// in step.
int Transform_GetChildCount(MonoObject* self)
{
    return Self(self).GetChildCount();
}

MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform& transform = Self(self);
    // Both ends are tested because the index comes straight from managed code: with 3 children, 0
    // to 2 pass while -1 and 3 raise.
    if (index < 0 || index >= transform.GetChildCount())
        RaiseZorvaException("Transform child out of bounds");
    return ScriptingWrapperFor(transform.GetChild(index));
}

void Transform_DetachChildren(MonoObject* self)
{
    Transform& transform = Self(self);
    // Each successful SetParent(nullptr) takes the child out of this list, so the loop keeps
    // asking for entry 0. An index that counted up would skip every second child: after entry 0
    // leaves, the old entry 1 has become entry 0.
    while (transform.GetChildCount() > 0)
    {
        Transform* child = transform.GetChild(0);
        // An entry that does not resolve would never leave the list.
        if (child == nullptr || !child->SetParent(nullptr, Transform::kWorldPositionStays))
            break;
    }
}

ScriptingBool Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform& transform = Self(self);
    Transform* other = ManagedWrapperToObject<Transform>(parent);
    // Unlike set_parent, which accepts null as no parent, this raises, because the test needs a
    // real transform to compare with. The exception is raised for the argument, not for self.
    if (other == nullptr)
        RaiseNullExceptionObject(parent);
    return transform.IsChildOf(*other);
}

MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    Transform& transform = Self(self);
    // The local string owns the characters that c_str points to, so it has to live until Find
    // returns.
    std::string path = MonoStringToStdString(name);
    return ScriptingWrapperFor(transform.Find(path.c_str()));
}

// This group returns the vector by value, where the property getters write through a pointer.
Vector3f Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, Vector3f* position)
{
    return Self(self).TransformPoint(*position);
}

Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, Vector3f* position)
{
    return Self(self).InverseTransformPoint(*position);
}

Vector3f Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, Vector3f* direction)
{
    return Self(self).TransformDirection(*direction);
}

Vector3f Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, Vector3f* direction)
{
    return Self(self).InverseTransformDirection(*direction);
}

// Axis and angle are forwarded untouched: no normalising of the axis and no unit conversion here.
void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, Vector3f* axis, float angle)
{
    Self(self).RotateAround(*axis, angle);
}

void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, Vector3f* axis, float angle)
{
    Self(self).RotateAroundLocal(*axis, angle);
}

// Turns the transform so that its z axis points at worldPosition, with worldUp settling the roll.
// Position is only read; the new world rotation is stored in the last step, so both early returns
// leave the transform unchanged.
void Transform_INTERNAL_CALL_LookAt(MonoObject* self, Vector3f* worldPosition, Vector3f* worldUp)
{
    Vector3f view = *worldPosition - Self(self).GetPosition();
    // A target with no direction (NaN or infinite) would store a NaN rotation.
    if (!std::isfinite(view.x) || !std::isfinite(view.y) || !std::isfinite(view.z))
        return;
    Quaternionf rotation = Quaternionf::identity();
    // LookRotation reports failure when view and up give no usable basis, and the fallback below
    // then builds the rotation from view alone.
    if (!Quaternion::LookRotation(view, *worldUp, rotation))
    {
        // Looking at its own position keeps the rotation; looking along up
        // still points the z axis at the target.
        float length = Magnitude(view);
        // A view of (0, 0, 0) has length 0 and returns here, which also avoids dividing by zero
        // below.
        if (!(length > 0.00001f))
            return;
        // The inputs must be unit vectors, hence the division: a view of (0, 5, 0) has length 5
        // and becomes (0, 1, 0). The roll around z is then whatever this shortest form gives, as
        // up could not decide it.
        rotation = QuaternionFromToUnit(Vector3f(0.0f, 0.0f, 1.0f), view / length);
    }
    Self(self).SetRotation(rotation);
}
