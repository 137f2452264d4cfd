#pragma once
// The state of the components a network view can observe, through an open
// StatePacker in either direction: writing reads the component's values and
// packs them, reading unpacks them and applies them. Each answers the packer's
// "changed" flag. A read that fails, or that brings a value that is not a
// finite number, applies nothing.
class StatePacker;
class Rigidbody;
class Transform;
class Animation;
class MonoBehaviour;
struct NetworkMessageInfo;

bool SerializeRigidbodyState(Rigidbody& body, StatePacker& packer);
bool SerializeTransformState(Transform& transform, StatePacker& packer);
void DeserializeTransformState(Transform& transform, StatePacker& packer);
bool SerializeAnimationState(Animation& animation, StatePacker& packer);
bool SerializeScriptState(MonoBehaviour& behaviour, StatePacker& packer, const NetworkMessageInfo& info);

// Float tolerances of the built-in kinds.
constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kAnimationTolerance = 0.01f;
