#include "Runtime/BaseClasses/GameObject.h"

#include <iterator>
#include <new>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/ObjectPoolAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

namespace Zorva
{
namespace
{
// Blocks of 16, 32 and 64 bytes: one, two and four entries.
constexpr size_t kPooledListSizes[] = {16, 32, 64};

ObjectPoolAllocator* ComponentListPool(size_t bytes)
{
    static ObjectPoolAllocator* const pools[] = {ObjectPoolAllocator::CreateImmortal(kPooledListSizes[0]),
                                                 ObjectPoolAllocator::CreateImmortal(kPooledListSizes[1]),
                                                 ObjectPoolAllocator::CreateImmortal(kPooledListSizes[2])};
    for (size_t i = 0; i < std::size(kPooledListSizes); ++i)
        if (bytes <= kPooledListSizes[i])
            return pools[i];
    return nullptr;
}
} // namespace

void* AllocateComponentList(size_t bytes)
{
    if (ObjectPoolAllocator* pool = ComponentListPool(bytes))
    {
        if (void* memory = pool->Allocate(bytes))
            return memory;
        throw std::bad_alloc();
    }
    return ::operator new(bytes);
}

void FreeComponentList(void* memory, size_t bytes)
{
    if (ObjectPoolAllocator* pool = ComponentListPool(bytes))
        pool->Deallocate(memory);
    else
        ::operator delete(memory);
}

IMPLEMENT_CLASS(Component)
IMPLEMENT_OBJECT_SERIALIZE(Component)
IMPLEMENT_CLASS(GameObject)
IMPLEMENT_OBJECT_SERIALIZE(GameObject)

Component::Component(BaseAllocator* allocator, ObjectCreationMode mode) : EditorExtension(allocator, mode) {}

Component::~Component()
{
    if (NotificationManager* notifications = GetNotificationManager())
        notifications->PostNotification(kDestroyedComponent, this);
}

const char* Component::GetName() const
{
    if (GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return GetClassName();
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
}

void Component::ResetAfterCopy()
{
    Super::ResetAfterCopy();
    m_GameObject.SetObject(nullptr);
}

bool Component::IsActive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void Component::SendMessage(const MessageIdentifier& message, const MessageData& data)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessageToComponents(message, data);
}

GameObject::GameObject(BaseAllocator* allocator, ObjectCreationMode mode)
    : EditorExtension(allocator, mode), m_Layer(0), m_Tag(0), m_IsActive(false), m_IsDestroying(false),
      m_SupportedMessages(0), m_ActiveGONode(this)
{
}

// The node leaves its active list with it.
GameObject::~GameObject() = default;

void GameObject::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    RefreshSupportedMessages();
    RelinkActiveList();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::ResetAfterCopy()
{
    Super::ResetAfterCopy();
    m_Component.clear();
}

void GameObject::SetFlagBits(int value)
{
    Super::SetFlagBits(value);
    for (ComponentPair& entry : m_Component)
        if (Component* component = entry.component.Resolve())
            component->SetFlagBits(value);
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const SInt32 context = GetInstanceID();
    for (size_t i = 0; i < m_Component.size();)
    {
        const SInt32 instanceID = m_Component[i].component.GetInstanceIDNoResolve();
        if (IsObjectAvailable(instanceID))
        {
            ++i;
            continue;
        }
        ErrorStringObject(
            FormatString("Component %s could not be loaded when loading game object. Cleaning up!",
                         ClassIDToName(m_Component[i].classID).c_str()),
            context);
        m_Component.erase(m_Component.begin() + i);
    }

    for (size_t i = 0; i < m_Component.size(); ++i)
        m_Component[i].component.Resolve();

    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component.Resolve();
        if (component == nullptr)
        {
            ErrorStringObject("Failed to load component (" + ClassIDToName(m_Component[i].classID) +
                                  ")! Removing it!",
                              context);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        GameObject* owner = component->GetGameObject();
        if (owner != nullptr && owner != this)
        {
            ErrorStringObject(std::string("Failed to load component (") + component->GetClassName() +
                                  ")! Removing it!",
                              context);
            component->SetFlagBits(kEngineOwnedFlagBits);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        ++i;
    }

    bool hasTransform = false;
    for (const ComponentPair& entry : m_Component)
        hasTransform = hasTransform || entry.classID == ClassID_Transform;
    if (!hasTransform)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", context);
        ProduceComponent(*this, ClassID_Transform, nullptr, nullptr);
    }
    RefreshSupportedMessages();
}

void GameObject::Activate()
{
    if (m_IsActive)
        return;
    m_IsActive = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Resolve();
        if (component == nullptr)
            continue;
        component->GetGameObjectPtrInternal().SetObject(this);
        component->AwakeAfterLoad(kActivateAwakeFromLoad);
    }
    RelinkActiveList();
}

void GameObject::Deactivate(int mode)
{
    if (!m_IsActive)
        return;
    m_IsActive = false;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Resolve())
            component->Deactivate(mode);
    m_ActiveGONode.RemoveFromList();
}

void GameObject::PrepareForDestruction()
{
    m_IsDestroying = true;
    Deactivate(kDeactivateForDestruction);
    const size_t count = m_Component.size();
    for (size_t i = 0; i < count && i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Resolve())
            component->WillBeDestroyed();
}

void GameObject::AttachComponent(Component& component)
{
    ComponentPair entry;
    entry.classID = component.GetClassID();
    entry.component.SetObject(&component);
    m_Component.push_back(entry);
    component.SetFlagBits(GetFlagBits());
    component.GetGameObjectPtrInternal().SetObject(this);
    component.AwakeAfterLoad(m_IsActive ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
    SendMessageToComponents(kDidAddComponent, MessageData::FromObject(&component, ClassID_Component));
    RefreshSupportedMessages();
}

void GameObject::DetachComponentAt(int index)
{
    Component* component = m_Component[index].component.Resolve();
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->GetGameObjectPtrInternal().SetObject(nullptr);
    RefreshSupportedMessages();
}

int GameObject::IndexOfComponent(const Component& component)
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component.Resolve() == &component)
            return static_cast<int>(i);
    return -1;
}

int GameObject::CountComponentsOfClass(int classID) const
{
    int count = 0;
    for (const ComponentPair& entry : m_Component)
        if (IsDerivedFromClassID(entry.classID, classID))
            ++count;
    return count;
}

void GameObject::SetLayer(UInt32 layer)
{
    if (layer >= 32)
    {
        ErrorString("A game object can only be in one layer. The layer needs to be in the range [0...31]");
        return;
    }
    m_Layer = layer;
    SendMessageToComponents(kLayersChanged, MessageData());
}

void GameObject::SetTag(UInt16 tag)
{
    m_Tag = tag;
    RelinkActiveList();
    SendMessageToComponents(kLayersChanged, MessageData());
}

UInt32 GameObject::UpdateSupportedMessages()
{
    UInt32 mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Resolve())
            mask |= component->GetMessageMask();
    m_SupportedMessages = mask;
    return mask;
}

UInt32 GameObject::GetSupportedMessageMask()
{
    if (m_SupportedMessages == kSupportedMessagesNotComputed)
        return UpdateSupportedMessages();
    return m_SupportedMessages;
}

void GameObject::RefreshSupportedMessages()
{
    const UInt32 previous = m_SupportedMessages;
    m_SupportedMessages = kSupportedMessagesNotComputed;
    if (m_IsDestroying || !m_IsActive)
        return;
    const UInt32 mask = UpdateSupportedMessages();
    if (mask == previous)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Resolve())
            component->OnMessageMaskChanged(mask);
}

void GameObject::RelinkActiveList()
{
    m_ActiveGONode.RemoveFromList();
    if (!m_IsActive)
        return;
    if (m_Tag != 0)
        GetActiveTaggedGameObjects().PushBack(m_ActiveGONode);
    else
        GetActiveUntaggedGameObjects().PushBack(m_ActiveGONode);
}

void GameObject::SendMessageToComponents(const MessageIdentifier& message, const MessageData& data)
{
    MessageHandler& handler = GetMessageHandler();
    const int messageID = message.messageID;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].classID;
        if (!handler.HasMessageCallback(classID, messageID))
            continue;
        if (Component* component = m_Component[i].component.Resolve())
            handler.HandleMessage(component, classID, messageID, data);
    }
}

bool GameObject::AnyComponentHandles(const MessageIdentifier& message)
{
    MessageHandler& handler = GetMessageHandler();
    const int messageID = message.messageID;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].classID;
        if (!handler.HasMessageCallback(classID, messageID))
            continue;
        Component* component = m_Component[i].component.Resolve();
        if (component != nullptr && handler.CanHandleMessage(component, classID, messageID))
            return true;
    }
    return false;
}
} // namespace Zorva

using Zorva::Component;
using Zorva::GameObject;

Component* FindComponentOfClass(GameObject& gameObject, int classID)
{
    GameObject::Container& components = gameObject.GetComponentContainerInternal();
    for (GameObject::ComponentPair& entry : components)
        if (IsDerivedFromClassID(entry.classID, classID))
            return entry.component.Resolve();
    return nullptr;
}

Component* ProduceComponent(GameObject& gameObject, int classID, MonoScript* script, std::string* error)
{
    Object* object = CreateObjectFromClassID(classID, 0, nullptr, kCreateObjectDefault);
    Component* component = dynamic_zorva_cast<Component>(object);
    if (component == nullptr)
    {
        // A class that is not a component cannot be attached either.
        DestroyObject(object);
        if (error != nullptr)
            *error = FormatString("Can't add component because the component '%s' can't be produced.",
                                  ClassIDToName(classID).c_str());
        return nullptr;
    }
    component->Reset();
    gameObject.AttachComponent(*component);
    if (IsDerivedFromClassID(classID, ClassID_MonoBehaviour))
        GetComponentScriptHost().AssignScript(*component, script);
    component->Reset();
    component->ResetWithContext();
    component->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    return component;
}

List<GameObject>& GetActiveTaggedGameObjects()
{
    static List<GameObject> list;
    return list;
}

List<GameObject>& GetActiveUntaggedGameObjects()
{
    static List<GameObject> list;
    return list;
}

GameObject* FindActiveGameObjectWithTag(UInt16 tag)
{
    List<GameObject>& tagged = GetActiveTaggedGameObjects();
    for (ListNode<GameObject>* node = tagged.front(); node != tagged.end(); node = node->GetNext())
        if (node->GetData()->GetTag() == tag)
            return node->GetData();
    return nullptr;
}

void FindActiveGameObjectsWithTag(UInt16 tag, std::vector<GameObject*>& result)
{
    List<GameObject>& tagged = GetActiveTaggedGameObjects();
    for (ListNode<GameObject>* node = tagged.front(); node != tagged.end(); node = node->GetNext())
        if (node->GetData()->GetTag() == tag)
            result.push_back(node->GetData());
}

Behaviour* FindMainCamera()
{
    std::vector<GameObject*> candidates;
    FindActiveGameObjectsWithTag(kMainCameraTag, candidates);
    for (GameObject* gameObject : candidates)
    {
        Behaviour* camera = static_cast<Behaviour*>(FindComponentOfClass(*gameObject, ClassID_Camera));
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}
