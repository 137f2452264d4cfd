/*
 * Keeps the enabled GUI elements as instance IDs and draws them for one camera. Elements add and
 * remove themselves through a pending list, which DrawElements applies before it resolves the IDs
 * to objects, sorts them by local z and draws those the camera's culling mask lets through. The
 * set is shared by the whole process, so the layers of several cameras draw from the same
 * elements.
 */
#include "Runtime/GUI/GUIElement.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"

IMPLEMENT_CLASS(GUIElement)
IMPLEMENT_OBJECT_SERIALIZE(GUIElement)
IMPLEMENT_CLASS(GUILayer)
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

GUIElementSet& GetGUIElementSet()
{
    static GUIElementSet set;
    return set;
}

void GUIElementSet::ApplyPendingChanges()
{
    // Records are applied in the order they came, so the last one for an ID decides; a repeated
    // add or the removal of an absent ID changes nothing.
    for (const Change& change : m_Pending)
    {
        if (change.add)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

void GUIElement::RegisterWithManager()
{
    GetGUIElementSet().Add(GetInstanceID());
}

void GUIElement::UnregisterFromManager()
{
    GetGUIElementSet().Remove(GetInstanceID());
}

namespace
{
float LocalZ(GUIElement* element)
{
    Zorva::GameObject* owner = element->GetGameObject();
    Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}
} // namespace

bool GUILayer::CompareDepth(GUIElement* a, GUIElement* b)
{
    return LocalZ(a) < LocalZ(b);
}

void GUILayer::DrawElements()
{
    GUIElementSet& set = GetGUIElementSet();
    set.ApplyPendingChanges();
    if (set.GetElements().empty())
        return;
    // Kept between draws to spare the allocation.
    static std::vector<GUIElement*> elements;
    elements.clear();
    for (SInt32 id : set.GetElements())
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr)
            object = LoadPersistentObject(id);
        if (GUIElement* element = dynamic_zorva_cast<GUIElement>(object))
            elements.push_back(element);
    }
    // Elements of equal z have no fixed order, since std::sort is not stable.
    std::sort(elements.begin(), elements.end(), &GUILayer::CompareDepth);

    Zorva::GameObject* owner = GetGameObject();
    Camera* camera = owner != nullptr ? owner->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return;
    const UInt32 cullingMask = camera->GetCullingMask();
    const Rectf rect = camera->GetScreenViewportRect();
    for (GUIElement* element : elements)
    {
        Zorva::GameObject* elementOwner = element->GetGameObject();
        const UInt32 layer = elementOwner != nullptr ? elementOwner->GetLayer() : 0;
        // A shift by 32 or more is undefined, so the layer is tested first.
        if (layer < 32 && (cullingMask & (1u << layer)) != 0)
            element->Draw(rect);
    }
    elements.clear();
}
