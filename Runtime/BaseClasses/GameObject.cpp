/*
 * Ties components to their game object and keeps active game objects findable by tag and by name.
 * Activation, deactivation and tag changes go through the active lists: RelinkActiveList gives the
 * object a fresh order number, appends it to the tagged or untagged list and updates the indexes,
 * which repeat that order. The name index is built by the first search for a name and kept up from
 * then on. Changes to the component list end in RefreshSupportedMessages, which recomputes the
 * combined message mask while the object is active.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include <iterator>
#include <new>
#include <unordered_map>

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
// The active game objects that share one name, split the same way as the two active lists.
struct NamedActiveLists
{
    List<GameObject> tagged;
    List<GameObject> untagged;
};
} // namespace Zorva

namespace
{
typedef Zorva::NamedActiveLists NameLists;
// An unordered_map does not move its elements when it rehashes, so m_NameLists may point at an
// entry until that entry is erased.
typedef std::unordered_map<std::string, NameLists> NameIndex;
typedef std::unordered_map<UInt16, List<Zorva::GameObject>> TagIndex;

// Both live from first use to exit, as the active lists do.
NameIndex& ActiveNameLists()
{
    static NameIndex index;
    return index;
}

TagIndex& ActiveTagLists()
{
    static TagIndex index;
    return index;
}

// While this is false, LinkName does nothing, so names cost no upkeep until someone searches by
// name.
bool gNameIndexMade = false;
// Grows by one with each relinking, so a higher number means a later place in the active lists.
UInt64 gActiveOrder = 0;
UInt64 gActiveSearchVisits = 0;
} // namespace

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
    // The smallest block that fits wins: 24 bytes come from the 32-byte pool. Above 64 bytes the
    // result is null and the callers use the heap.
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

// The byte count must lead to the same pool as at allocation, because it alone decides where the
// memory is returned.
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
    // The derived parts are already destroyed here, so receivers may treat the pointer only as a
    // plain Component. At shutdown the notification manager can already be gone.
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
    // A copy must not go on naming the source's game object; AttachComponent sets the new owner.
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
      m_SupportedMessages(0), m_ActiveGONode(this), m_TagNode(this), m_NameNode(this), m_ActiveOrder(0),
      m_NameLists(nullptr)
{
}

// The nodes leave their lists with it.
GameObject::~GameObject()
{
    // Has to happen while m_Name still exists, since UnlinkName uses it to erase an emptied index
    // entry.
    UnlinkIndexes();
}

void GameObject::SetName(const char* name)
{
    // Not in the name index, either because it is inactive or because the index is not made yet:
    // there is nothing to move.
    if (!m_NameNode.IsInList())
    {
        m_Name = name;
        return;
    }
    // Unlink under the old name first. UnlinkName erases by m_Name, so changing the name earlier
    // would leave the emptied entry behind.
    UnlinkName();
    m_Name = name;
    LinkName();
}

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
    // The copied entries refer to the source's components; the copy starts with none and gets its
    // own attached.
    m_Component.clear();
}

void GameObject::SetFlagBits(int value)
{
    Super::SetFlagBits(value);
    for (ComponentPair& entry : m_Component)
        if (Component* component = entry.component.Resolve())
            component->SetFlagBits(value);
}

// Repairs the component list in passes: entries whose object is unavailable go first, then those
// that fail to resolve or belong to another game object, and finally a missing Transform is added.
// The index advances only past entries that stay, because an erase moves the next entry into the
// same place.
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
        // A component without an owner is accepted, as Activate sets the owner later. One owned by
        // another game object is dropped from this list but not destroyed.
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
        // Adds its entry through AttachComponent; the null script is fine because a Transform is
        // no MonoBehaviour.
        ProduceComponent(*this, ClassID_Transform, nullptr, nullptr);
    }
    RefreshSupportedMessages();
}

void GameObject::Activate()
{
    if (m_IsActive)
        return;
    // Set before the components awake, so that what they run already sees an active game object.
    m_IsActive = true;
    // Indexes and rereads the size instead of holding iterators, because an awakening component
    // may add others.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        Component* component = m_Component[i].component.Resolve();
        if (component == nullptr)
            continue;
        component->GetGameObjectPtrInternal().SetObject(this);
        component->AwakeAfterLoad(kActivateAwakeFromLoad);
    }
    // Comes last, so the object enters the lists after its components awoke. If one of them
    // deactivated it meanwhile, RelinkActiveList sees the flag and leaves it out.
    RelinkActiveList();
}

void GameObject::Deactivate(int mode)
{
    if (!m_IsActive)
        return;
    // Cleared first, so a nested call returns at once. The object leaves the lists only after its
    // components were told.
    m_IsActive = false;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Resolve())
            component->Deactivate(mode);
    m_ActiveGONode.RemoveFromList();
    UnlinkIndexes();
}

void GameObject::PrepareForDestruction()
{
    // Set before Deactivate, so that RefreshSupportedMessages no longer computes masks or tells
    // components about them.
    m_IsDestroying = true;
    Deactivate(kDeactivateForDestruction);
    // Components added during the loop are not told, since the count is fixed; the second bound
    // covers a list that shrinks.
    const size_t count = m_Component.size();
    for (size_t i = 0; i < count && i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component.Resolve())
            component->WillBeDestroyed();
}

// Joins the list and sets the owner before awakening the component, which can therefore reach its
// game object. The new component is already listed when kDidAddComponent goes out, so it can
// receive that message too. The mask is refreshed last to include it.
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

// The index must be valid. The component is only released, not destroyed; its owner is cleared so
// that it no longer reaches this game object.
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

// Works on the stored class IDs without resolving components; derived classes count as well.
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
    // Moves the object to the list that fits the new tag. It goes to the end there with a new
    // order number, even if the tag is unchanged.
    RelinkActiveList();
    SendMessageToComponents(kLayersChanged, MessageData());
}

UInt32 GameObject::UpdateSupportedMessages()
{
    UInt32 mask = 0;
    // Combines the components' masks with OR: masks 1 and 4 give 5.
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
    // An inactive or dying object stops at this mark, and GetSupportedMessageMask computes the
    // mask when someone asks. Components hear of a new mask only if it differs from the previous
    // value.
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

// Leaves all lists before joining again, since the tag may have changed and a node can be in one
// list only. For an inactive object it is therefore a plain removal.
void GameObject::RelinkActiveList()
{
    m_ActiveGONode.RemoveFromList();
    UnlinkIndexes();
    if (!m_IsActive)
        return;
    m_ActiveOrder = ++gActiveOrder;
    if (m_Tag != 0)
        GetActiveTaggedGameObjects().PushBack(m_ActiveGONode);
    else
        GetActiveUntaggedGameObjects().PushBack(m_ActiveGONode);
    LinkIndexes();
}

void GameObject::LinkIndexes()
{
    if (m_Tag != 0)
        ActiveTagLists()[m_Tag].PushBack(m_TagNode);
    LinkName();
}

void GameObject::UnlinkIndexes()
{
    m_TagNode.RemoveFromList();
    UnlinkName();
}

// In the place its active order gives it: a renamed game object keeps its
// place in the active lists, so its name's list must agree.
void GameObject::LinkName()
{
    if (!gNameIndexMade)
        return;
    NameLists& lists = ActiveNameLists()[m_Name];
    m_NameLists = &lists;
    List<GameObject>& list = m_Tag != 0 ? lists.tagged : lists.untagged;
    ListNode<GameObject>* before = list.end();
    // Walks back from the end past later orders. With 3 and 8 in the list, an object of order 5
    // goes before 8. A freshly activated object has the highest order and stays at the end.
    while (before->GetPrev() != list.end() && before->GetPrev()->GetData()->m_ActiveOrder > m_ActiveOrder)
        before = before->GetPrev();
    m_NameNode.InsertBefore(*before);
}

// A name's lists go once they are empty: names come and go with the objects.
void GameObject::UnlinkName()
{
    if (!m_NameNode.IsInList())
        return;
    m_NameNode.RemoveFromList();
    NameLists* lists = m_NameLists;
    // The pointer is dropped before the entry it names can be erased.
    m_NameLists = nullptr;
    if (lists->tagged.empty() && lists->untagged.empty())
        ActiveNameLists().erase(m_Name);
}

// In the order of the active lists, as LinkName keeps it after.
void GameObject::MakeNameIndex()
{
    if (gNameIndexMade)
        return;
    gNameIndexMade = true;
    NameIndex& index = ActiveNameLists();
    // Both active lists are already in ascending order, because RelinkActiveList numbers and
    // appends together, so appending here gives sorted name lists.
    for (List<GameObject>* active : {&GetActiveTaggedGameObjects(), &GetActiveUntaggedGameObjects()})
        for (ListNode<GameObject>* node = active->front(); node != active->end(); node = node->GetNext())
        {
            GameObject& gameObject = *node->GetData();
            NameLists& lists = index[gameObject.m_Name];
            gameObject.m_NameLists = &lists;
            (gameObject.m_Tag != 0 ? lists.tagged : lists.untagged).PushBack(gameObject.m_NameNode);
        }
}

void GameObject::SendMessageToComponents(const MessageIdentifier& message, const MessageData& data)
{
    MessageHandler& handler = GetMessageHandler();
    const int messageID = message.messageID;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].classID;
        // Asks by class ID first, so components whose class has no callback for the message are
        // not resolved. The index loop tolerates handlers that add components.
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
        // Needs more than a registered callback: the component itself must also agree to handle
        // the message.
        if (component != nullptr && handler.CanHandleMessage(component, classID, messageID))
            return true;
    }
    return false;
}
} // namespace Zorva

using Zorva::Component;
using Zorva::GameObject;

// Takes the first entry, in list order, whose class is the given one or derives from it.
Component* FindComponentOfClass(GameObject& gameObject, int classID)
{
    GameObject::Container& components = gameObject.GetComponentContainerInternal();
    for (GameObject::ComponentPair& entry : components)
        if (IsDerivedFromClassID(entry.classID, classID))
            return entry.component.Resolve();
    return nullptr;
}

// Creates the object, resets it, attaches it, assigns the script for a MonoBehaviour, then resets
// and awakens it again, now with owner and script in place. AttachComponent has thus already
// awoken it once with another mode. On failure it returns null and fills the error text if the
// caller passed one.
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

const List<GameObject>* ActiveGameObjectsNamed(const std::string& name, bool tagged)
{
    // The first call pays for indexing the active game objects. The returned list belongs to the
    // index and is gone once the name's last active object leaves. It can be empty when the name
    // exists only in the other half.
    GameObject::MakeNameIndex();
    NameIndex& index = ActiveNameLists();
    NameIndex::const_iterator entry = index.find(name);
    if (entry == index.end())
        return nullptr;
    return tagged ? &entry->second.tagged : &entry->second.untagged;
}

bool IsActiveNameIndexMade()
{
    return gNameIndexMade;
}

UInt64 ActiveSearchVisits()
{
    return gActiveSearchVisits;
}

void CountActiveSearchVisit()
{
    ++gActiveSearchVisits;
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

// A tag's list holds the tagged list's game objects of that tag in the
// tagged list's order, so a search walks only what it finds.
GameObject* FindActiveGameObjectWithTag(UInt16 tag)
{
    if (tag == 0)
        return nullptr;
    TagIndex& index = ActiveTagLists();
    TagIndex::iterator entry = index.find(tag);
    // Tag entries stay in the index when their list empties, unlike name entries, so an entry that
    // is found may hold nothing.
    if (entry == index.end() || entry->second.empty())
        return nullptr;
    ++gActiveSearchVisits;
    return entry->second.front()->GetData();
}

// Appends to the result without clearing it, in the order of the tagged list.
void FindActiveGameObjectsWithTag(UInt16 tag, std::vector<GameObject*>& result)
{
    if (tag == 0)
        return;
    TagIndex& index = ActiveTagLists();
    TagIndex::iterator entry = index.find(tag);
    if (entry == index.end())
        return;
    List<GameObject>& list = entry->second;
    for (ListNode<GameObject>* node = list.front(); node != list.end(); node = node->GetNext())
    {
        ++gActiveSearchVisits;
        result.push_back(node->GetData());
    }
}

// The first enabled camera among the active objects with the main camera tag, in active order;
// objects with no camera or a disabled one are passed over. The cast relies on the camera class
// deriving from Behaviour.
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
