/*
 * Carries out a script's request to destroy an object by queuing a delayed call. DestroyFromScript
 * checks the play mode, resolves the instance ID and, without a delay, disables the affected
 * behaviours at once. DestroyObjectDelayed then schedules the callback that does the destroying.
 */
#include "Runtime/Misc/DestroyDelayed.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void DestroyWhenDue(Object* object, void*)
{
    DestroyObjectAndComponents(object, false);
}

void DisableBehaviours(Zorva::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The class ID is tested before the component is fetched, which is what makes the
        // static_cast valid. The component count is read again each round because disabling a
        // behaviour can run script code.
        if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), ClassID_Behaviour))
            continue;
        if (Behaviour* behaviour = static_cast<Behaviour*>(gameObject.GetComponentAtIndex(i)))
            behaviour->SetEnabled(false);
    }
}
} // namespace

void DestroyObjectDelayed(Object* object, float delay)
{
    DelayedCallManager* calls = GetDelayedCallManager();
    if (calls == nullptr)
    {
        ErrorString("Destroy needs the delayed-call manager, which does not exist yet");
        return;
    }
    // The object is queued as a PPtr, not as a raw pointer, because it may be destroyed while the
    // call waits.
    calls->ScheduleCall(&DestroyWhenDue, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr,
                        DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate);
}

void DestroyFromScript(SInt32 instanceID, float delay)
{
    if (!IsInPlayMode())
    {
        ErrorString(
            "Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice "
            "if you really want to destroy something in edit mode. Since this will destroy objects "
            "permanently.");
        return;
    }
    // Kept to the end of the function, so the ID can be resolved a second time after script code
    // has run.
    PPtr<Object> reference;
    reference.SetInstanceID(instanceID);
    Object* object = reference.Resolve();
    if (object == nullptr)
        return;

    // With a positive delay, such as 2.5, nothing is disabled and the object keeps working until
    // the call is due.
    if (delay <= 0.0f)
    {
        if (Behaviour* behaviour = dynamic_zorva_cast<Behaviour>(object))
            behaviour->SetEnabled(false);
        if (Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(object))
        {
            DisableBehaviours(*gameObject);
            // One level only: behaviours on grandchildren stay enabled until the destruction
            // itself.
            if (Transform* transform = gameObject->QueryComponent<Transform>())
                for (int i = 0; i < transform->GetChildCount(); ++i)
                    if (Transform* child = transform->GetChild(i))
                        if (Zorva::GameObject* childObject = child->GetGameObject())
                            DisableBehaviours(*childObject);
        }
    }
    // A script disabled above may have destroyed the object in its OnDisable.
    DestroyObjectDelayed(reference.Resolve(), delay);
}
