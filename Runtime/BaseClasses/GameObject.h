#pragma once
// Game objects and components.
//
// A GameObject is the scene entity: an ordered list of components with a name,
// a layer (0 to 31), a tag and an active flag. A Component sits on at most one
// game object and shares its name. A game object owns the components its list
// names; destroying the GameObject object itself frees only its own storage
// (removal and destruction with their checks: GameObjectUtility.h).
//
// Kept invariants: an attached component is listed once and names its game
// object; a game object is linked into one of two process-wide active lists
// (tagged, untagged) exactly while it is active; every attached component's
// 4-bit flag field equals its game object's. The supported-message mask (the
// OR of the components' masks) is computed lazily: 0xFFFFFFFF means stale.
//
// Passes that activate, deactivate or send messages read the component count
// again at every step, so components attached meanwhile are reached; the mask
// passes and WillBeDestroyed must not attach or detach. Main thread only.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/LazyPPtr.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/LinkedList.h"

class Transform;
class MonoScript;
struct ManagedClass; // a class of the script runtime, opaque here
class Behaviour;

// AwakeAfterLoad modes used by game objects and components.
enum AwakeFromLoadMode
{
    kDefaultAwakeFromLoad = 0,
    kDidLoadFromDisk = 1,              // set by the persistent manager on objects it just read
    kCreatedOrCopiedAwakeFromLoad = 4, // made at run time, or a copy
    kActivateAwakeFromLoad = 8,        // activated, or attached to an active game object
};

// Deactivation modes passed to Component::Deactivate.
enum DeactivateOperation
{
    kDeactivateFromScript = 0,
    kDeactivateForLevelLoad = 1,        // survivors of the previous level
    kDeactivateForComponentRemoval = 2, // only the removed component is called
    kDeactivateForDestruction = 3,
};

// Bits of the supported-message mask.
enum SupportedMessageBits
{
    kSupportsCollisionStay = 1,
    kSupportsCollisionEnterExit = 2,
    kSupportsTransformChanged = 8,
    kSupportsWillRenderObject = 16,
    kSupportedMessagesNotComputed = 0xFFFFFFFFu,
};

namespace Zorva
{
class GameObject;

class Component : public EditorExtension
{
    REGISTER_DERIVED_CLASS(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    Component(BaseAllocator* allocator, ObjectCreationMode mode);
    // Posts "OnDestroyedComponent" about this component to the notification manager.
    ~Component() override;

    // The game object's name when attached, else the class name.
    const char* GetName() const override;
    // Renames the game object; nothing when unattached.
    void SetName(const char* name) override;
    void ResetAfterCopy() override;

    // The supported-message bits this component contributes.
    virtual UInt32 GetMessageMask() { return 0; }
    // The game object's combined mask changed.
    virtual void OnMessageMaskChanged(UInt32 mask) {}
    // Last call before the component is destroyed.
    virtual void WillBeDestroyed() {}
    // The game object is deactivated or destroyed, or this component removed (DeactivateOperation).
    virtual void Deactivate(int mode) {}

    GameObject* GetGameObject() const { return m_GameObject.Resolve(); }
    // Has a game object and it is active.
    bool IsActive() const;
    // To every component of the game object; nothing without one.
    void SendMessage(const MessageIdentifier& message, const MessageData& data);

    // The reference word itself, for the game object's bookkeeping and the load check.
    LazyPPtr<GameObject>& GetGameObjectPtrInternal() { return m_GameObject; }

private:
    mutable LazyPPtr<GameObject> m_GameObject;
};

// Memory of game objects' component lists. A level's game objects hold one or
// a few entries each and come and go by the tens of thousands: lists of up to
// four entries take their memory from pools of fixed blocks (shared by the
// loading thread, which makes them, and the main thread, which frees them),
// so that loading and unloading a level do not go through the heap once a
// game object; longer lists use the heap.
void* AllocateComponentList(size_t bytes);
void FreeComponentList(void* memory, size_t bytes);

template <class T> class ComponentListAllocator
{
public:
    typedef T value_type;
    ComponentListAllocator() = default;
    template <class U> ComponentListAllocator(const ComponentListAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(AllocateComponentList(count * sizeof(T))); }
    void deallocate(T* memory, size_t count) { FreeComponentList(memory, count * sizeof(T)); }
    template <class U> bool operator==(const ComponentListAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const ComponentListAllocator<U>&) const { return false; }
};

class GameObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    // One entry of the component list; the class ID is the component's when the entry was made.
    struct ComponentPair
    {
        SInt32 classID = 0;
        LazyPPtr<Component> component;

        static const char* GetTypeString() { return "pair"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    typedef std::vector<ComponentPair, ComponentListAllocator<ComponentPair>> Container;

    GameObject(BaseAllocator* allocator, ObjectCreationMode mode);
    ~GameObject() override;

    // Refreshes the mask and links into the active list its flag selects; the components are untouched.
    void AwakeAfterLoad(int mode) override;
    // The load check: drops entries that cannot be loaded or belong elsewhere, adds a missing Transform.
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    // An active game object moves to the look-up of its new name.
    void SetName(const char* name) override;
    // Clears the flag field and forgets the component list (the components are untouched).
    void ResetAfterCopy() override;
    // Also sets every component's flag field.
    void SetFlagBits(int value) override;

    void Activate();
    void Deactivate(int mode);
    bool IsActive() const { return m_IsActive; }
    // The stored flag only, for a copy that is activated when it is awakened.
    void SetIsActiveFlag(bool active) { m_IsActive = active; }
    // Marks the game object as being destroyed, deactivates it (mode 3) and calls WillBeDestroyed.
    void PrepareForDestruction();
    bool IsDestroying() const { return m_IsDestroying; }

    // Appends without any check, awakes the component and announces it ("OnDidAddComponent").
    void AttachComponent(Component& component);
    // Erases the entry; the component object stays alive without a game object.
    void DetachComponentAt(int index);
    int IndexOfComponent(const Component& component);
    // Entries whose class derives from the class ID.
    int CountComponentsOfClass(int classID) const;
    int GetComponentCount() const { return static_cast<int>(m_Component.size()); }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[index].classID; }
    // The resolved component (null when it cannot be resolved).
    Component* GetComponentAtIndex(int index) { return m_Component[index].component.Resolve(); }
    // The first component of the class; for script behaviours (114) the first whose
    // managed instance is of the script's class.
    Component* FindComponentByClassID(int classID, MonoScript* script);
    template <class T> T* QueryComponent();

    // 32 or more is refused with an error.
    void SetLayer(UInt32 layer);
    UInt32 GetLayer() const { return m_Layer; }
    void SetTag(UInt16 tag);
    UInt16 GetTag() const { return m_Tag; }

    UInt32 UpdateSupportedMessages();
    UInt32 GetSupportedMessageMask();
    void RefreshSupportedMessages();
    void RelinkActiveList();

    // To every component whose class handles the message, in list order.
    void SendMessageToComponents(const MessageIdentifier& message, const MessageData& data);
    // Some component would handle it (a script behaviour only when its script has the method).
    bool AnyComponentHandles(const MessageIdentifier& message);
    // The same question, as the controllers' hit report asks it.
    bool WillHandleMessage(const MessageIdentifier& message) { return AnyComponentHandles(message); }

    // The Transform of the first active game object matching the slash-separated
    // path ("/" first: a root). Defined with the Transform hierarchy (ZorvaGraphics).
    static Transform* Find(const char* path);

    Container& GetComponentContainerInternal() { return m_Component; }
    ListNode<GameObject>& GetActiveListNodeInternal() { return m_ActiveGONode; }
    // Rises each time a game object joins an active list: the order of the two lists.
    UInt64 GetActiveOrder() const { return m_ActiveOrder; }

private:
    Container m_Component;
    UInt32 m_Layer;
    UInt16 m_Tag;
    bool m_IsActive;
    bool m_IsDestroying;
    UInt32 m_SupportedMessages;
    std::string m_Name;
    ListNode<GameObject> m_ActiveGONode;
    // While active: the list of the active game objects of its tag (when not 0)
    // and that of its name, each in the order of the active lists.
    ListNode<GameObject> m_TagNode;
    ListNode<GameObject> m_NameNode;
    UInt64 m_ActiveOrder;

    // Where its name's lists are while it is in one of them.
    struct NamedActiveLists* m_NameLists;

    void LinkIndexes();
    void UnlinkIndexes();
    void LinkName();
    void UnlinkName();

public:
    // The look-up by name is made at the first search by name and kept from
    // then on: a level switch that never searches by name pays nothing for it.
    static void MakeNameIndex();
};
} // namespace Zorva

// The first entry, in list order, whose class derives from the class ID (only that one is resolved).
Zorva::Component* FindComponentOfClass(Zorva::GameObject& gameObject, int classID);
// Creates a component and attaches it without any requirement check; null, with
// the reason in error (when given), when the class cannot be produced.
Zorva::Component* ProduceComponent(Zorva::GameObject& gameObject, int classID, MonoScript* script,
                                   std::string* error);

// The active game objects with a non-zero tag, and those without, in linking order.
List<Zorva::GameObject>& GetActiveTaggedGameObjects();
List<Zorva::GameObject>& GetActiveUntaggedGameObjects();
// The active game objects named exactly so, tagged or untagged ones, in the
// order of their active list; null when there are none.
const List<Zorva::GameObject>* ActiveGameObjectsNamed(const std::string& name, bool tagged);
// Game objects that the searches over active game objects have looked at
// since start-up: what a search costs, counted.
UInt64 ActiveSearchVisits();
// Whether a search by name has made the look-up by name yet.
bool IsActiveNameIndexMade();
void CountActiveSearchVisit();
// The first active game object with the tag; tag 0 finds nothing.
Zorva::GameObject* FindActiveGameObjectWithTag(UInt16 tag);
void FindActiveGameObjectsWithTag(UInt16 tag, std::vector<Zorva::GameObject*>& result);
// The first enabled camera on an active game object tagged "MainCamera".
Behaviour* FindMainCamera();

template <class T> T* Zorva::GameObject::QueryComponent()
{
    return static_cast<T*>(FindComponentOfClass(*this, T::kClassID));
}

template <class TransferFunction> void Zorva::Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_GameObject, "m_GameObject", 0x10061);
}

template <class TransferFunction> void Zorva::GameObject::ComponentPair::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(classID, "first", "SInt32");
    transfer.Transfer(component, "second");
}

template <class TransferFunction> void Zorva::GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Component, "m_Component", 0x10061);
    transfer.TransferWithTypeString(m_Layer, "m_Layer", "UInt32");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.TransferWithTypeString(m_IsActive, "m_IsActive", "UInt8", 1);
}
