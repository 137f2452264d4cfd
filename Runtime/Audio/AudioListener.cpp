/*
 * Turns the movement of a game object's Transform into the position, velocity and axes of the
 * kit's listener. Update and FixedUpdate share m_VelocityUpdateMode, so just one of them does the
 * work: 1 selects the fixed step, 2 the frame. Registering must come before the first update, as
 * it sets the position that velocity is measured from.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(AudioListener)
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // Very short vectors become zero rather than being divided by almost nothing; (0, 0, 2)
    // becomes (0, 0, 1).
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

Transform* TransformOf(const Zorva::Component& component)
{
    Zorva::GameObject* owner = component.GetGameObject();
    return owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
}
} // namespace

AudioListener::~AudioListener()
{
    // The manager may already be gone at shutdown, but while it exists it must not keep a
    // destroyed listener.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
    m_Node.RemoveFromList();
}

void AudioListener::RegisterWithManager()
{
    // Without this the first velocity would be measured from the old position, for a new listener
    // the origin.
    if (Transform* transform = TransformOf(*this))
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioListener(*this);
}

void AudioListener::UnregisterFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
}

void AudioListener::Update()
{
    // Mode 0 means undecided. A non-zero answer is kept and not asked for again; without a game
    // object it stays 0 and no update happens.
    if (m_VelocityUpdateMode == 0)
        if (Zorva::GameObject* owner = GetGameObject())
            m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(*owner);
    if (m_VelocityUpdateMode == 2)
        UpdateListener();
}

void AudioListener::FixedUpdate()
{
    // Resolved here too, since either step may come first.
    if (m_VelocityUpdateMode == 0)
        if (Zorva::GameObject* owner = GetGameObject())
            m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(*owner);
    if (m_VelocityUpdateMode == 1)
        UpdateListener();
}

void AudioListener::UpdateListener()
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    TimeManager* time = GetTimeManager();
    // Moving 0.5 units in a 0.02 second step gives 0.5 * 50 = 25 units per second. Without a time
    // manager the velocity is zero.
    const Vector3f velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    const Vector3f up = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 1, 0)));
    const Vector3f forward = NormalizedOrZero(transform->TransformDirection(Vector3f(0, 0, 1)));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Set3DListenerAttributes({position.x, position.y, position.z}, {velocity.x, velocity.y, velocity.z},
                                         {up.x, up.y, up.z}, {forward.x, forward.y, forward.z});
    // Stored after the velocity is computed, or the difference would be zero.
    m_LastPosition = position;
}
