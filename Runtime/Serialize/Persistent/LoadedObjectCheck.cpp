#include "Runtime/Serialize/Persistent/LoadedObjectCheck.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Utilities/LogAssert.h"

using Zorva::Component;
using Zorva::GameObject;

namespace
{
LoadedTransformLinks gLinks = {};

// Loads nest (an awakening or a check resolves what is not loaded yet); the
// refused objects wait here, out of sight, until the outermost one ends.
thread_local int tLoadDepth = 0;
thread_local std::vector<Object*> tRefused;

// While a game object's component list is checked (one loaded alone, or a
// batch's), the game objects and components the check loads on demand wake
// only once the outermost list check is over: an awakening meets the other
// components through the list, and an entry not yet checked may name an
// object of another class.
struct PutOffItem
{
    SInt32 instanceID;
    int awakeMode;
    std::function<std::string()> fileName;
};
thread_local int tListChecks = 0;
thread_local std::vector<PutOffItem> tPutOff;

std::string ClassText(int classID)
{
    const std::string& name = ClassIDToName(classID);
    return name.empty() ? FormatString("class ID %d", classID) : name;
}

// The one rule of both checks, the batch's and one object's alone, for what
// an object is (a game object, a Transform, a component of a list entry's
// class): the class or one derived from it, by the derivation table. A class
// ID outside the table's rows would be read in the next row; one within them
// that is not registered is derived from by none.
bool IsOfClass(int classID, int kind)
{
    return UInt32(classID) < gClassDerivation.stride && UInt32(kind) < gClassDerivation.stride &&
           IsDerivedFromClassID(classID, kind);
}

SInt32 OwnerID(Component& component)
{
    return component.GetGameObjectPtrInternal().GetInstanceIDNoResolve();
}

// Why an entry of a game object's component list cannot be one of its own
// (empty when it can): one rule for the batch's check and one object's alone.
std::string EntryFault(Object& object, int classID, SInt32 gameObjectID)
{
    auto* component = dynamic_zorva_cast<Component>(&object);
    if (component == nullptr || !IsOfClass(object.GetClassID(), classID))
        return FormatString("names %s for an object of class %s", ClassText(classID).c_str(),
                            ClassText(object.GetClassID()).c_str());
    if (OwnerID(*component) != gameObjectID)
        return FormatString("names a %s that is not its own", component->GetClassName());
    return std::string();
}

// A script's data object is a MonoBehaviour that belongs to no game object:
// its word names none at all (not one that fails to load).
bool IsScriptDataObject(Component& component, int classID)
{
    return OwnerID(component) == 0 && IsOfClass(classID, ClassID_MonoBehaviour);
}

bool HasLinks()
{
    return gLinks.fatherID != nullptr;
}

// The object of an ID outside what is being checked: live, else loaded on
// demand (and checked as it loads); null for none.
Object* ObjectOutside(SInt32 instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* live = InstanceIDToObject(instanceID))
        return live;
    return LoadPersistentObject(instanceID);
}

// Checks nest (a check loads what an object names, and that is checked in
// turn): an object may be refused by an inner one while an outer one holds it.
bool IsHidden(const Object& object)
{
    return std::find(tRefused.begin(), tRefused.end(), &object) != tRefused.end();
}

// Out of sight at once: no look-up finds it, and its file entry counts as
// destroyed, so no load makes it again. Freed when the outermost load ends.
void Hide(Object& object)
{
    if (IsHidden(object))
        return;
    const SInt32 instanceID = object.GetInstanceID();
    if (object.IsPersistent())
        if (PersistentObjectSource* source = GetPersistentObjectSource())
            source->UnregisterPersistentObject(instanceID, 1);
    {
        ObjectRegistryLock lock;
        UnregisterInstanceIDNoLock(instanceID);
    }
    tRefused.push_back(&object);
}

// A refused game object and the components that are its own (listed by it
// and naming it). Components awakened already (loaded on demand by a check)
// are deactivated and told first.
void RefuseGameObject(GameObject& gameObject, const std::vector<Component*>& own)
{
    if (IsHidden(gameObject))
        return;
    const bool wasActive = gameObject.IsActive();
    gameObject.SetIsActiveFlag(false);
    for (Component* component : own)
    {
        if (IsHidden(*component))
            continue;
        if (wasActive)
            component->Deactivate(kDeactivateForDestruction);
        component->WillBeDestroyed();
    }
    gameObject.GetComponentContainerInternal().clear();
    for (Component* component : own)
        Hide(*component);
    Hide(gameObject);
}

// The live components that a game object lists and that name it, each once
// (nothing is loaded).
std::vector<Component*> LiveOwnComponents(GameObject& gameObject)
{
    std::vector<Component*> own;
    for (GameObject::ComponentPair& entry : gameObject.GetComponentContainerInternal())
    {
        auto* component = dynamic_zorva_cast<Component>(InstanceIDToObject(entry.component.GetInstanceIDNoResolve()));
        if (component != nullptr && OwnerID(*component) == gameObject.GetInstanceID() &&
            std::find(own.begin(), own.end(), component) == own.end())
            own.push_back(component);
    }
    return own;
}

// What a component is called in the log: its class and the game object it names.
std::string ComponentText(Component& component, Object* owner)
{
    auto* gameObject = dynamic_zorva_cast<GameObject>(owner);
    return gameObject != nullptr ? FormatString("The %s of '%s'", component.GetClassName(), gameObject->GetName())
                                 : FormatString("A %s", component.GetClassName());
}

// Whether a Transform's children list names the child.
bool ListsChild(Component& father, SInt32 childID)
{
    const size_t count = gLinks.childCount(father);
    for (size_t i = 0; i < count; ++i)
        if (gLinks.childID(father, i) == childID)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// A batch: its objects found by their ID without hashing (by position when
// the IDs lie close together, as a whole file's do; else by a search near
// where the last one was found), one pass over the game objects, one over the
// components, two over the Transforms.

class BatchCheck
{
public:
    // objects: not empty, by ascending ID.
    BatchCheck(const LoadedObject* objects, size_t count, const std::function<std::string(SInt32)>& fileOf)
        : m_FileOf(fileOf)
    {
        // By position when the IDs (a whole file's come two apart) leave few gaps.
        const SInt64 first = objects[0].instanceID;
        const SInt64 span = (SInt64(objects[count - 1].instanceID) - first) / 2 + 1;
        bool bySlot = span <= SInt64(4 * count + 64);
        if (bySlot)
            m_Slots.assign(size_t(span), kNone);
        m_Members.reserve(count);
        for (const LoadedObject* object = objects; object != objects + count; ++object)
        {
            Object* live = object->registered != nullptr ? object->registered : InstanceIDToObject(object->instanceID);
            if (live == nullptr)
                continue;
            const SInt64 offset = SInt64(object->instanceID) - first;
            if (bySlot && offset % 2 != 0)
                bySlot = false;
            if (bySlot)
                m_Slots[size_t(offset / 2)] = int(m_Members.size());
            m_Members.push_back({object->instanceID, object->classID, live});
        }
        if (bySlot)
            m_First = SInt32(first);
        else
            m_Slots.clear();
    }

    // Each pass but the first goes over the few members it concerns: the
    // members are many, and each pass over them all would read them from far
    // caches again.
    bool Run()
    {
        for (size_t i = 0; i < m_Members.size(); ++i)
            if (IsOfClass(m_Members[i].classID, ClassID_GameObject))
                CheckList(i);
            else if (m_Members[i].listedBy == 0)
                m_Unlisted.push_back(i); // a game object further on may list it yet
        for (size_t i : m_Unlisted)
            if (m_Members[i].listedBy == 0)
                CheckListed(i);
        if (HasLinks())
        {
            // The links of Transforms no game object of the batch listed (read
            // with the list's check for the others, while the Transform is at hand).
            for (size_t i : m_Unlisted)
                if (IsOfClass(m_Members[i].classID, ClassID_Transform) && !m_Members[i].linksRead)
                    ReadLinks(i);
            for (size_t i : m_WithChildren)
                if (IsTransform(i))
                    CheckChildren(i);
            // Roots need neither: their fathers list nothing, and no cycle passes them.
            for (size_t i : m_WithFather)
                if (IsTransform(i))
                    CheckFather(i);
            for (size_t i : m_WithFather)
                if (IsTransform(i))
                    RefuseCycleFrom(i);
        }
        return Refuse();
    }

private:
    static constexpr int kNone = -1;
    static constexpr int kOutside = -2; // an object of no batch: live, or loaded on demand

    struct Member
    {
        SInt32 instanceID;
        int classID;
        Object* object;
        SInt32 listedBy = 0;   // components: the game object whose list names it
        int transform = kNone; // game objects: their own Transform
        int father = kNone;    // Transforms: the father's member, when it is of the batch
        SInt32 fatherID = 0;   // Transforms: the word as read
        bool refused = false;
        bool linksRead = false;   // Transforms: fatherID and hasChildren are set
        bool hasChildren = false; // Transforms
        bool childListed = false; // Transforms: the father's children list names it
        UInt8 walk = 0;           // the ancestor walk: 1 on the walk under way, 2 done
    };

    // The member of an ID; near: where to look first. kNone when the ID is of no member.
    int Find(SInt32 instanceID, size_t near) const
    {
        if (instanceID == 0 || m_Members.empty())
            return kNone;
        if (!m_Slots.empty())
        {
            const SInt64 offset = SInt64(instanceID) - m_First;
            if (offset < 0 || offset % 2 != 0 || size_t(offset / 2) >= m_Slots.size())
                return kNone;
            return m_Slots[size_t(offset / 2)];
        }
        constexpr size_t kNear = 8;
        for (size_t k = near; k < m_Members.size() && k <= near + kNear; ++k)
            if (m_Members[k].instanceID >= instanceID)
            {
                if (m_Members[k].instanceID == instanceID)
                    return int(k);
                break;
            }
        auto found = std::lower_bound(m_Members.begin(), m_Members.end(), instanceID,
                                      [](const Member& member, SInt32 id) { return member.instanceID < id; });
        return found != m_Members.end() && found->instanceID == instanceID ? int(found - m_Members.begin()) : kNone;
    }

    // A Transform's links as read, so that the later passes do not go back to the object.
    void ReadLinks(size_t i)
    {
        Member& member = m_Members[i];
        Component& transform = ComponentOf(i);
        member.fatherID = gLinks.fatherID(transform);
        member.hasChildren = gLinks.childCount(transform) != 0;
        member.linksRead = true;
        if (member.fatherID != 0)
            m_WithFather.push_back(i);
        if (member.hasChildren)
            m_WithChildren.push_back(i);
    }

    bool IsTransform(size_t i) const { return IsOfClass(m_Members[i].classID, ClassID_Transform) && !m_Members[i].refused; }
    Component& ComponentOf(size_t i) const { return *static_cast<Component*>(m_Members[i].object); }
    std::string FileOf(SInt32 instanceID) const { return m_FileOf ? m_FileOf(instanceID) : std::string(); }

    // A game object's list: entries that do not name its own components once are dropped.
    void CheckList(size_t i)
    {
        Member& member = m_Members[i];
        auto& gameObject = *static_cast<GameObject*>(member.object);
        GameObject::Container& list = gameObject.GetComponentContainerInternal();
        auto drop = [&](size_t k, const std::string& why)
        {
            ErrorStringObject(FormatString("The game object '%s' in '%s': its component list %s; the entry is dropped",
                                           gameObject.GetName(), FileOf(member.instanceID).c_str(), why.c_str()),
                              member.instanceID);
            list.erase(list.begin() + ptrdiff_t(k));
        };
        bool hasTransform = false;
        for (size_t k = 0; k < list.size();)
        {
            const SInt32 componentID = list[k].component.GetInstanceIDNoResolve();
            const int found = Find(componentID, i);
            Object* object = found != kNone ? m_Members[size_t(found)].object : ObjectOutside(componentID);
            // A component loaded on demand is checked as it loads: that may have dropped its entry.
            if (found == kNone && (k >= list.size() || list[k].component.GetInstanceIDNoResolve() != componentID))
                continue;
            // A component that failed to load leaves an entry that resolves to nothing, which users
            // expect; but the game object's Transform is its first Transform entry, never nothing.
            if (object == nullptr)
            {
                if (IsOfClass(list[k].classID, ClassID_Transform))
                    drop(k, "names a Transform that does not load");
                else
                    ++k;
                continue;
            }
            const int classID = list[k].classID;
            const std::string fault = EntryFault(*object, classID, member.instanceID);
            if (!fault.empty())
            {
                drop(k, fault);
                continue;
            }
            auto* component = static_cast<Component*>(object);
            bool twice;
            if (found != kNone)
                twice = m_Members[size_t(found)].listedBy == member.instanceID;
            else
            {
                twice = false;
                for (size_t before = 0; before < k; ++before)
                    twice = twice || list[before].component.GetInstanceIDNoResolve() == componentID;
            }
            if (twice)
            {
                drop(k, FormatString("names its %s twice", component->GetClassName()));
                continue;
            }
            // One Transform a game object: the hierarchy's walks take the first for the game object's.
            const bool isTransform =
                IsOfClass(found != kNone ? m_Members[size_t(found)].classID : object->GetClassID(), ClassID_Transform);
            if (isTransform && hasTransform)
            {
                drop(k, "names a second Transform");
                continue;
            }
            hasTransform = hasTransform || isTransform;
            if (found != kNone)
                m_Members[size_t(found)].listedBy = member.instanceID;
            else
                m_OutsideOwn.emplace_back(i, component);
            // As their first use would store them.
            list[k].component.SetObject(component);
            component->GetGameObjectPtrInternal().SetObject(&gameObject);
            if (IsOfClass(classID, ClassID_Transform) && member.transform == kNone)
                member.transform = found != kNone ? found : kOutside;
            if (found != kNone && IsOfClass(m_Members[size_t(found)].classID, ClassID_Transform) && HasLinks() &&
                !m_Members[size_t(found)].linksRead)
                ReadLinks(size_t(found));
            ++k;
        }
        if (member.transform == kNone)
            RefuseMember(i, "it has no Transform of its own");
    }

    // A component is listed by the game object it names.
    void CheckListed(size_t i)
    {
        Member& member = m_Members[i];
        if (member.listedBy != 0)
            return;
        auto* component = dynamic_zorva_cast<Component>(member.object);
        if (component == nullptr || IsScriptDataObject(*component, member.classID))
            return;
        const SInt32 ownerID = OwnerID(*component);
        const int found = Find(ownerID, i);
        Object* owner = found != kNone ? m_Members[size_t(found)].object : ObjectOutside(ownerID);
        if (found == kNone)
            if (auto* gameObject = dynamic_zorva_cast<GameObject>(owner))
                for (GameObject::ComponentPair& entry : gameObject->GetComponentContainerInternal())
                    if (entry.component.GetInstanceIDNoResolve() == member.instanceID)
                    {
                        member.listedBy = ownerID;
                        return;
                    }
        LogRefusal(i, owner, owner != nullptr ? "the game object it names does not list it"
                                              : "it names no game object that loads");
        member.refused = true;
        m_AnyRefused = true;
    }

    // A Transform's children list: entries that do not name a child of its own once are dropped.
    void CheckChildren(size_t i)
    {
        Component& transform = ComponentOf(i);
        const SInt32 transformID = m_Members[i].instanceID;
        for (size_t k = 0; k < gLinks.childCount(transform);)
        {
            const SInt32 childID = gLinks.childID(transform, k);
            const int found = Find(childID, i);
            // A child of no batch is loaded on demand: the awakening would load it all the same, and
            // keep its address, while its own check sees only whether its father lists it.
            Object* child = found != kNone ? m_Members[size_t(found)].object : ObjectOutside(childID);
            if (found == kNone && (k >= gLinks.childCount(transform) || gLinks.childID(transform, k) != childID))
                continue;
            const int childClassID = found != kNone ? m_Members[size_t(found)].classID
                                     : child != nullptr ? child->GetClassID()
                                                        : 0;
            // An entry of no Transform resolves to nothing, as one that failed to load does.
            if (child == nullptr || !IsOfClass(childClassID, ClassID_Transform))
            {
                ++k;
                continue;
            }
            const SInt32 childFatherID = found != kNone ? m_Members[size_t(found)].fatherID
                                                        : gLinks.fatherID(*static_cast<Component*>(child));
            const char* why = nullptr;
            if (childFatherID != transformID)
                why = "names a Transform whose father is another";
            else if (found != kNone && m_Members[size_t(found)].childListed)
                why = "names a child twice";
            else if (found == kNone)
                for (size_t before = 0; before < k && why == nullptr; ++before)
                    if (gLinks.childID(transform, before) == childID)
                        why = "names a child twice";
            if (why != nullptr)
            {
                ErrorStringObject(FormatString("%s in '%s': its children list %s; the entry is dropped",
                                               ComponentText(transform, OwnerOf(i)).c_str(),
                                               FileOf(transformID).c_str(), why),
                                  transformID);
                gLinks.eraseChild(transform, k);
                continue;
            }
            if (found != kNone)
                m_Members[size_t(found)].childListed = true;
            ++k;
        }
    }

    // A Transform's father lists it.
    void CheckFather(size_t i)
    {
        Member& member = m_Members[i];
        const SInt32 fatherID = member.fatherID;
        const int found = Find(fatherID, i);
        if (found != kNone)
        {
            // A father of another class resolves to nothing, and so does a refused one: a root.
            if (!IsOfClass(m_Members[size_t(found)].classID, ClassID_Transform) || m_Members[size_t(found)].refused)
                return;
            member.father = found;
            if (!member.childListed)
                RefuseMember(i, "its father does not list it as a child");
            return;
        }
        Object* father = ObjectOutside(fatherID);
        if (father != nullptr && IsOfClass(father->GetClassID(), ClassID_Transform) &&
            !ListsChild(*static_cast<Component*>(father), member.instanceID))
            RefuseMember(i, "its father does not list it as a child");
    }

    // Walks up from a Transform through the batch's fathers; a walk that comes
    // back to a Transform on it found a cycle, all of whose Transforms are refused.
    void RefuseCycleFrom(size_t start)
    {
        m_Walk.clear();
        int at = int(start);
        while (at != kNone && m_Members[size_t(at)].walk == 0 && !m_Members[size_t(at)].refused)
        {
            m_Members[size_t(at)].walk = 1;
            m_Walk.push_back(at);
            at = m_Members[size_t(at)].father;
        }
        if (at != kNone && m_Members[size_t(at)].walk == 1)
        {
            const auto cycle = std::find(m_Walk.begin(), m_Walk.end(), at);
            for (auto it = cycle; it != m_Walk.end(); ++it)
                RefuseMember(size_t(*it), "it is its own ancestor");
        }
        for (int walked : m_Walk)
            m_Members[size_t(walked)].walk = 2;
    }

    Object* OwnerOf(size_t i) const
    {
        auto* component = dynamic_zorva_cast<Component>(m_Members[i].object);
        if (component == nullptr)
            return nullptr;
        const int found = Find(OwnerID(*component), i);
        return found != kNone ? m_Members[size_t(found)].object : InstanceIDToObject(OwnerID(*component));
    }

    void LogRefusal(size_t i, Object* owner, const char* why)
    {
        Member& member = m_Members[i];
        const std::string what =
            IsOfClass(member.classID, ClassID_GameObject)
                ? FormatString("The game object '%s'", static_cast<GameObject*>(member.object)->GetName())
                : ComponentText(*static_cast<Component*>(member.object), owner);
        ErrorStringObject(FormatString("%s in '%s' is not loaded: %s", what.c_str(),
                                       FileOf(member.instanceID).c_str(), why),
                          member.instanceID);
    }

    void RefuseMember(size_t i, const char* why)
    {
        if (m_Members[i].refused)
            return;
        LogRefusal(i, OwnerOf(i), why);
        m_Members[i].refused = true;
        m_AnyRefused = true;
    }

    // Game objects whose Transform went follow it; each refused game object
    // takes its own components. Then every refused object goes out of sight,
    // and refused children leave their fathers' lists.
    bool Refuse()
    {
        if (!m_AnyRefused && tRefused.empty())
            return false;
        // Refused by the check of an object loaded on demand: what follows it goes too.
        if (!tRefused.empty())
            for (Member& member : m_Members)
                member.refused = member.refused || IsHidden(*member.object);
        bool any = false;
        for (size_t i = 0; i < m_Members.size(); ++i)
        {
            Member& member = m_Members[i];
            if (IsOfClass(member.classID, ClassID_GameObject) && member.transform >= 0 &&
                m_Members[size_t(member.transform)].refused)
                RefuseMember(i, "its Transform is not loaded");
            any = any || member.refused;
        }
        if (!any)
            return false;
        // Own components: the members each game object listed, and those from outside.
        std::vector<std::vector<Component*>> own(m_Members.size());
        for (size_t i = 0; i < m_Members.size(); ++i)
            if (m_Members[i].listedBy != 0)
            {
                const int owner = Find(m_Members[i].listedBy, i);
                if (owner != kNone && m_Members[size_t(owner)].refused)
                {
                    own[size_t(owner)].push_back(&ComponentOf(i));
                    m_Members[i].refused = true;
                }
            }
        for (const auto& [owner, component] : m_OutsideOwn)
            if (m_Members[owner].refused)
                own[owner].push_back(component);
        if (HasLinks())
            for (size_t i = 0; i < m_Members.size(); ++i)
            {
                const Member& member = m_Members[i];
                if (!IsOfClass(member.classID, ClassID_Transform) || !member.refused)
                    continue;
                const int father = member.father;
                if (father == kNone || m_Members[size_t(father)].refused)
                    continue;
                Component& fatherTransform = ComponentOf(size_t(father));
                for (size_t k = gLinks.childCount(fatherTransform); k-- > 0;)
                    if (gLinks.childID(fatherTransform, k) == member.instanceID)
                        gLinks.eraseChild(fatherTransform, k);
            }
        for (size_t i = 0; i < m_Members.size(); ++i)
            if (IsOfClass(m_Members[i].classID, ClassID_GameObject) && m_Members[i].refused)
                RefuseGameObject(*static_cast<GameObject*>(m_Members[i].object), own[i]);
        for (size_t i = 0; i < m_Members.size(); ++i)
            if (!IsOfClass(m_Members[i].classID, ClassID_GameObject) && m_Members[i].refused &&
                InstanceIDToObject(m_Members[i].instanceID) == m_Members[i].object)
                Hide(*m_Members[i].object);
        return true;
    }

    const std::function<std::string(SInt32)>& m_FileOf;
    std::vector<Member> m_Members;
    std::vector<int> m_Slots; // by (ID - first ID) / 2, when the IDs lie close together
    SInt32 m_First = 0;
    std::vector<int> m_Walk;
    std::vector<size_t> m_Unlisted;                  // components no game object listed in the first pass
    std::vector<size_t> m_WithFather, m_WithChildren; // Transforms
    bool m_AnyRefused = false;
    std::vector<std::pair<size_t, Component*>> m_OutsideOwn; // (game object member, component)
};

// ---------------------------------------------------------------------------
// One object alone: what it names is live or loaded on demand (and checked as it loads).

bool CheckGameObjectListAlone(GameObject& gameObject, const std::function<std::string()>& fileName)
{
    GameObject::Container& list = gameObject.GetComponentContainerInternal();
    const SInt32 gameObjectID = gameObject.GetInstanceID();
    std::vector<Component*> own;
    bool ownTransform = false;
    bool hasTransform = false; // an entry of a Transform was kept (whatever class it names)
    for (size_t k = 0; k < list.size();)
    {
        const SInt32 componentID = list[k].component.GetInstanceIDNoResolve();
        Object* object = ObjectOutside(componentID);
        // The component's own check, loading it, may have refused it (and
        // dropped its entry) or, with its Transform, this game object.
        if (IsHidden(gameObject))
            return false;
        if (k >= list.size() || list[k].component.GetInstanceIDNoResolve() != componentID)
            continue;
        const int classID = list[k].classID;
        if (object == nullptr && !IsOfClass(classID, ClassID_Transform))
        {
            ++k;
            continue;
        }
        std::string why = object == nullptr ? "names a Transform that does not load"
                                            : EntryFault(*object, classID, gameObjectID);
        Component* component = why.empty() ? static_cast<Component*>(object) : nullptr;
        const bool isTransform = component != nullptr && IsOfClass(component->GetClassID(), ClassID_Transform);
        if (component != nullptr && std::find(own.begin(), own.end(), component) != own.end())
            why = FormatString("names its %s twice", component->GetClassName());
        else if (isTransform && hasTransform)
            why = "names a second Transform";
        if (!why.empty())
        {
            ErrorStringObject(FormatString("The game object '%s' in '%s': its component list %s; the entry is dropped",
                                           gameObject.GetName(), fileName().c_str(), why.c_str()),
                              gameObjectID);
            list.erase(list.begin() + ptrdiff_t(k));
            continue;
        }
        own.push_back(component);
        hasTransform = hasTransform || isTransform;
        ownTransform = ownTransform || IsOfClass(classID, ClassID_Transform);
        ++k;
    }
    if (ownTransform)
        return true;
    ErrorStringObject(FormatString("The game object '%s' in '%s' is not loaded: it has no Transform of its own",
                                   gameObject.GetName(), fileName().c_str()),
                      gameObjectID);
    RefuseGameObject(gameObject, own);
    return false;
}

// Whether a Transform's chain of fathers comes back to it (Floyd's walk: no
// memory, and it ends on a cycle further up that does not pass the Transform,
// which that cycle's own checks refuse).
bool IsItsOwnAncestor(Component& transform)
{
    auto fatherOf = [](Component* of) -> Component*
    {
        auto* father = dynamic_zorva_cast<Component>(InstanceIDToObject(gLinks.fatherID(*of)));
        return father != nullptr && IsOfClass(father->GetClassID(), ClassID_Transform) ? father : nullptr;
    };
    Component* slow = &transform;
    Component* fast = &transform;
    while (true)
    {
        for (int step = 0; step < 2; ++step)
        {
            fast = fatherOf(fast);
            if (fast == nullptr)
                return false;
            if (fast == &transform)
                return true;
        }
        slow = fatherOf(slow);
        if (slow == fast)
            return false;
    }
}

// Refuses a component loaded alone. The game object that lists it may be
// live (loaded on demand by its check, or checked already): its entry would
// hand out freed memory, and without its Transform the game object goes too.
void RefuseComponentAlone(Component& component, Object* owner, const char* why,
                          const std::function<std::string()>& fileName)
{
    const SInt32 componentID = component.GetInstanceID();
    ErrorStringObject(FormatString("%s in '%s' is not loaded: %s", ComponentText(component, owner).c_str(),
                                   fileName().c_str(), why),
                      componentID);
    component.WillBeDestroyed();
    Hide(component);
    auto* gameObject = dynamic_zorva_cast<GameObject>(owner);
    if (gameObject == nullptr || IsHidden(*gameObject))
        return;
    GameObject::Container& list = gameObject->GetComponentContainerInternal();
    bool wasTransform = false;
    for (size_t k = list.size(); k-- > 0;)
        if (list[k].component.GetInstanceIDNoResolve() == componentID)
        {
            wasTransform = wasTransform || IsOfClass(component.GetClassID(), ClassID_Transform);
            list.erase(list.begin() + ptrdiff_t(k));
        }
    if (wasTransform)
    {
        ErrorStringObject(FormatString("The game object '%s' in '%s' is not loaded: its Transform is not loaded",
                                       gameObject->GetName(), fileName().c_str()),
                          gameObject->GetInstanceID());
        RefuseGameObject(*gameObject, LiveOwnComponents(*gameObject));
    }
}

bool ListsComponent(GameObject& gameObject, SInt32 componentID)
{
    for (GameObject::ComponentPair& entry : gameObject.GetComponentContainerInternal())
        if (entry.component.GetInstanceIDNoResolve() == componentID)
            return true;
    return false;
}

// A Transform loaded alone: entries of its children list that name a
// Transform whose father is another, or name one twice, are dropped. A child
// is loaded on demand (its awakening would load it all the same, and keep
// its address): a child's own check sees only whether its father lists it.
// False when the Transform was refused meanwhile (by a check of what it named).
bool DropChildrenNotItsOwn(Component& transform, Object* owner, const std::function<std::string()>& fileName)
{
    const SInt32 transformID = transform.GetInstanceID();
    for (size_t k = 0; k < gLinks.childCount(transform);)
    {
        const SInt32 childID = gLinks.childID(transform, k);
        auto* child = dynamic_zorva_cast<Component>(ObjectOutside(childID));
        if (IsHidden(transform))
            return false;
        if (k >= gLinks.childCount(transform) || gLinks.childID(transform, k) != childID)
            continue;
        const char* why = nullptr;
        if (child != nullptr && IsOfClass(child->GetClassID(), ClassID_Transform))
        {
            if (gLinks.fatherID(*child) != transformID)
                why = "names a Transform whose father is another";
            else
                for (size_t before = 0; before < k && why == nullptr; ++before)
                    if (gLinks.childID(transform, before) == childID)
                        why = "names a child twice";
        }
        if (why == nullptr)
        {
            ++k;
            continue;
        }
        ErrorStringObject(FormatString("%s in '%s': its children list %s; the entry is dropped",
                                       ComponentText(transform, owner).c_str(), fileName().c_str(), why),
                          transformID);
        gLinks.eraseChild(transform, k);
    }
    return true;
}

bool CheckComponentAlone(Component& component, const std::function<std::string()>& fileName)
{
    const SInt32 componentID = component.GetInstanceID();
    if (IsScriptDataObject(component, component.GetClassID()))
        return true;
    Object* owner = ObjectOutside(OwnerID(component));
    // Its game object's check, loading it, may have refused it with the game object.
    if (IsHidden(component))
        return false;
    const char* why = nullptr;
    auto* gameObject = dynamic_zorva_cast<GameObject>(owner);
    if (gameObject == nullptr)
        why = "it names no game object that loads";
    else if (!ListsComponent(*gameObject, componentID))
        why = "the game object it names does not list it";
    if (why == nullptr && IsOfClass(component.GetClassID(), ClassID_Transform) && HasLinks())
    {
        Object* father = ObjectOutside(gLinks.fatherID(component));
        if (IsHidden(component))
            return false;
        if (father != nullptr && IsOfClass(father->GetClassID(), ClassID_Transform) &&
            !ListsChild(*static_cast<Component*>(father), componentID))
            why = "its father does not list it as a child";
        else if (IsItsOwnAncestor(component))
            why = "it is its own ancestor";
        else if (!DropChildrenNotItsOwn(component, owner, fileName))
            return false;
    }
    if (why == nullptr)
        return true;
    RefuseComponentAlone(component, owner, why, fileName);
    return false;
}

// Wakes what the list checks put off, in the order it was loaded. A
// component whose game object no longer lists it (a later entry's check
// dropped its entry, or refused the game object) is refused instead.
void AwakePutOff()
{
    std::vector<PutOffItem> due;
    due.swap(tPutOff);
    for (const PutOffItem& item : due)
    {
        Object* object = InstanceIDToObject(item.instanceID);
        if (object == nullptr)
            continue; // refused meanwhile
        auto* component = dynamic_zorva_cast<Component>(object);
        if (component != nullptr && !IsScriptDataObject(*component, component->GetClassID()))
        {
            Object* owner = InstanceIDToObject(OwnerID(*component));
            auto* gameObject = dynamic_zorva_cast<GameObject>(owner);
            if (gameObject == nullptr || !ListsComponent(*gameObject, item.instanceID))
            {
                RefuseComponentAlone(*component, owner,
                                     gameObject != nullptr ? "the game object it names does not list it"
                                                           : "it names no game object that loads",
                                     item.fileName);
                continue;
            }
        }
        object->AwakeAfterLoad(item.awakeMode);
    }
}

// A component list check under way on this thread.
class ListCheck
{
public:
    ListCheck() { ++tListChecks; }
    ~ListCheck()
    {
        if (--tListChecks == 0 && !tPutOff.empty())
            AwakePutOff();
    }
    ListCheck(const ListCheck&) = delete;
    ListCheck& operator=(const ListCheck&) = delete;
};

bool CheckGameObjectAlone(GameObject& gameObject, const std::function<std::string()>& fileName)
{
    ListCheck check;
    return CheckGameObjectListAlone(gameObject, fileName);
}
} // namespace

void SetLoadedTransformLinks(const LoadedTransformLinks& links)
{
    gLinks = links;
}

LoadUnderWay::LoadUnderWay()
{
    ++tLoadDepth;
}

LoadUnderWay::~LoadUnderWay()
{
    if (--tLoadDepth != 0)
        return;
    // Freeing runs no load: nothing joins the list meanwhile.
    std::vector<Object*> refused;
    refused.swap(tRefused);
    for (Object* object : refused)
        DestroyObject(object);
}

bool CheckLoadedBatch(const LoadedObject* objects, size_t count,
                      const std::function<std::string(SInt32 instanceID)>& fileOf)
{
    if (count == 0)
        return false;
    LoadUnderWay load;
    ListCheck check;
    return BatchCheck(objects, count, fileOf).Run();
}

bool CheckLoadedObject(Object& object, const std::function<std::string()>& fileName)
{
    LoadUnderWay load;
    if (auto* gameObject = dynamic_zorva_cast<GameObject>(&object))
        return CheckGameObjectAlone(*gameObject, fileName);
    if (auto* component = dynamic_zorva_cast<Component>(&object))
        return CheckComponentAlone(*component, fileName);
    return true;
}

bool PutOffAwakening(Object& object, int awakeMode, const std::function<std::string()>& fileName)
{
    // Assets wake at once: what is read next may need them awake (a script
    // behaviour's fields are read through its script's class).
    if (tListChecks == 0 ||
        (dynamic_zorva_cast<Component>(&object) == nullptr && dynamic_zorva_cast<GameObject>(&object) == nullptr))
        return false;
    tPutOff.push_back({object.GetInstanceID(), awakeMode, fileName});
    return true;
}
