/*
 * Moves the state of a rigidbody, transform, animation or script through a StatePacker. The
 * rigidbody, animation and script functions serve both directions and let the packer's IsReading
 * choose; the transform has one function for each direction. Values are packed without names or
 * tags, so the writing and the reading peer must go through the same fields in the same order. The
 * built-in kinds apply what they read only after the packer reports a good read and the floats
 * prove finite, while a script gets the packer itself through a managed stream object.
 */
#include "Runtime/Network/NetworkStateSerializers.h"

#include <cmath>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"

namespace
{
// One NaN or infinite component is enough to refuse the whole vector.
bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Finite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Whether what a reading packer handed over may be applied.
bool Applicable(const StatePacker& packer)
{
    return packer.IsReadOK();
}
} // namespace

bool SerializeRigidbodyState(Rigidbody& body, StatePacker& packer)
{
    Vector3f position, velocity, angularVelocity;
    Quaternionf rotation;
    if (!packer.IsReading())
    {
        position = body.GetPosition();
        rotation = body.GetRotation();
        velocity = body.GetVelocity();
        angularVelocity = body.GetAngularVelocity();
    }
    // These four calls are the wire layout for both directions, so a reordering must reach every
    // peer at once.
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(velocity, kPositionTolerance);
    packer.Serialize(angularVelocity, kPositionTolerance);
    // The read is all or nothing: a NaN in the velocity also leaves the position and rotation
    // untouched.
    if (packer.IsReading() && Applicable(packer) && Finite(position) && Finite(rotation) && Finite(velocity) &&
        Finite(angularVelocity))
    {
        body.SetPosition(position);
        body.SetRotation(rotation);
        body.SetVelocity(velocity);
        body.SetAngularVelocity(angularVelocity);
    }
    return packer.HasChanged();
}

// For writing only: whatever a reading packer put into these locals would be lost, which is why
// ReceiveState calls DeserializeTransformState instead.
bool SerializeTransformState(Transform& transform, StatePacker& packer)
{
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    return packer.HasChanged();
}

void DeserializeTransformState(Transform& transform, StatePacker& packer)
{
    Vector3f position, scale;
    Quaternionf rotation;
    packer.Serialize(position, kPositionTolerance);
    packer.Serialize(rotation, kRotationTolerance);
    packer.Serialize(scale, kPositionTolerance);
    if (Applicable(packer) && Finite(position) && Finite(rotation) && Finite(scale))
        transform.SetLocalTRS(position, rotation, scale);
}

bool SerializeAnimationState(Animation& animation, StatePacker& packer)
{
    animation.CreateAnimationStates();
    // States are matched by their place in this list, since no name is sent. Both peers need the
    // same states in the same order.
    for (AnimationState* state : animation.GetStates())
    {
        bool enabled = false;
        float weight = 0.0f, time = 0.0f;
        // A null state is still packed, as false, 0 and 0, so that the states after it keep their
        // place in the stream.
        if (!packer.IsReading() && state != nullptr)
        {
            enabled = state->IsEnabled();
            weight = state->GetWeight();
            time = static_cast<float>(state->GetTime());
        }
        packer.Serialize(enabled);
        packer.Serialize(weight, kAnimationTolerance);
        packer.Serialize(time, kAnimationTolerance);
        if (!packer.IsReading() || state == nullptr)
            continue;
        // A sender with fewer states ends the stream: the states beyond it are left.
        if (!Applicable(packer))
            break;
        // Unlike the rigidbody, a bad number skips just this state. Its values have already been
        // consumed, so the next state reads from the right place.
        if (!std::isfinite(weight) || !std::isfinite(time))
            continue;
        state->SetEnabled(enabled);
        state->SetWeight(weight);
        state->SetTime(time);
    }
    return packer.HasChanged();
}

bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfo& info)
{
    Zorva::GameObject* gameObject = behaviour.GetGameObject();
    MonoObject* instance = behaviour.GetInstance();
    MonoMethod* method = behaviour.GetMethod(kMethodSerializeNetView);
    if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || method == nullptr)
        return false;
    MonoClass* bitStreamClass = GetMonoManager().GetCommonClasses().bitStream;
    MonoClassField* pointerField =
        bitStreamClass ? mono_class_get_field_from_name(bitStreamClass, "m_Ptr") : nullptr;
    if (pointerField == nullptr)
        return false;
    MonoObject* stream = mono_object_new(mono_domain_get(), bitStreamClass);
    StatePacker* pointer = &packer;
    // Mono takes the address of the value to store in a pointer field, hence the pointer to a
    // pointer. The managed stream now refers to a packer that the caller owns.
    mono_field_set_value(stream, pointerField, &pointer);

    NetworkMessageInfoValue managedInfo;
    managedInfo.timestamp = info.timestamp;
    managedInfo.sender.index = info.sender;
    managedInfo.viewID = {info.viewID.GetLevelPrefix(), info.viewID.GetIndex(), info.viewID.GetType()};
    // Mono expects a reference type as the object itself and a struct as the address of its data.
    void* arguments[2] = {stream, &managedInfo};
    MonoObject* exception = nullptr;
    // With an exception slot given, a managed exception comes back here instead of unwinding, so
    // the stream is still detached below after a script throws.
    mono_runtime_invoke(method, instance, arguments, &exception);
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), behaviour.GetInstanceID(), "");
    // A script that keeps the stream finds it tied to no packer.
    StatePacker* none = nullptr;
    mono_field_set_value(stream, pointerField, &none);
    return packer.HasChanged();
}
