// The Transform tree: parenting, paths, broadcasts and the load repairs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/Persistent/LoadedObjectCheck.h"
#include "Runtime/Utilities/LogAssert.h"

using Zorva::GameObject;

namespace
{
// Nested Find calls beyond this answer null (a path cannot recurse without end).
const int kMaxFindDepth = 2000;
// Counts the Transform::Find calls now on the stack, for all transforms together. Searches that
// pass through GameObject::Find and MatchPath add to the same count, and a plain int is enough on
// the main thread.
int gFindDepth = 0;

struct FindDepthScope
{
    // Tying the count to a scope lowers it again on every return of Find, including the early one
    // at the limit.
    FindDepthScope() { ++gFindDepth; }
    ~FindDepthScope() { --gFindDepth; }
};

// Appends direct children only and does not clear the vector first. Entries that do not resolve,
// or have no game object, are skipped.
void ChildGameObjects(GameObject& gameObject, std::vector<GameObject*>& children)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildCount(); ++i)
        if (Transform* child = transform->GetChild(i))
            if (GameObject* childObject = child->GetGameObject())
                children.push_back(childObject);
}

void DetachFromParent(GameObject& gameObject)
{
    if (Transform* transform = gameObject.QueryComponent<Transform>())
        transform->RemoveFromParent();
}

// Destroying a game object walks its hierarchy through these. Installed when
// this file is linked in, which is whenever Transforms can exist.
struct InstallHierarchy
{
    InstallHierarchy()
    {
        // Runs from the constructor of a namespace-scope object, so both sets of hooks are handed
        // over during static initialization.
        SetGameObjectHierarchy(GameObjectHierarchy{&ChildGameObjects, &DetachFromParent});
        // The load check reads and mends the links of the Transforms it is given.
        SetLoadedTransformLinks(LoadedTransformLinks{
            [](Zorva::Component& transform) { return static_cast<Transform&>(transform).GetFatherIDNoResolve(); },
            [](Zorva::Component& transform) { return size_t(static_cast<Transform&>(transform).GetChildCount()); },
            [](Zorva::Component& transform, size_t index)
            { return static_cast<Transform&>(transform).GetChildIDNoResolve(index); },
            [](Zorva::Component& transform, size_t index) { static_cast<Transform&>(transform).EraseChildAt(index); },
        });
    }
} gInstallHierarchy;

// The Transform that the path asks of this game object, or null when its name does not match.
Transform* MatchPath(GameObject& gameObject, const char* path, bool rootOnly)
{
    const char* name = gameObject.GetName();
    const size_t length = std::strlen(name);
    // The name must be a prefix of the path that ends at a slash or at the path's end. For
    // "Arm/Hand", the name "Arm" matches and leaves "Hand", while "Ar" fails because the next
    // character is 'm'.
    if (std::strncmp(path, name, length) != 0)
        return nullptr;
    const char next = path[length];
    if (next != '/' && next != '\0')
        return nullptr;
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr || (rootOnly && transform->GetParent() != nullptr))
        return nullptr;
    // Activity is asked of this first game object only; the descendants that Transform::Find walks
    // to are not tested for it.
    if (!gameObject.IsActive())
        return nullptr;
    if (next == '\0')
        return transform;
    // A null from here is not final: FindAmongNamed goes on to the next candidate, so a later
    // object of the same name can still supply the rest of the path.
    return transform->Find(path + length + 1);
}

// Only a game object whose name is the path, or the part of the path before
// one of its slashes (a name may hold slashes itself), can match: the search
// asks the lists of those names, in the order of the active list.
Transform* FindAmongNamed(const char* path, bool rootOnly, bool tagged)
{
    std::vector<const List<GameObject>*> lists;
    std::string name;
    // For "a/b/c" the names looked up are "a", "a/b" and "a/b/c". The end test comes after the
    // lookup so that the whole path is tried as a name too.
    for (const char* end = path;; ++end)
    {
        if (*end != '/' && *end != '\0')
            continue;
        name.assign(path, end);
        if (const List<GameObject>* list = ActiveGameObjectsNamed(name, tagged))
            lists.push_back(list);
        if (*end == '\0')
            break;
    }
    // A single list already has the search order, so it is walked in place without copying or
    // sorting.
    if (lists.size() == 1)
    {
        const List<GameObject>& list = *lists[0];
        for (const ListNode<GameObject>* node = list.front(); node != list.end(); node = node->GetNext())
        {
            CountActiveSearchVisit();
            if (Transform* found = MatchPath(*node->GetData(), path, rootOnly))
                return found;
        }
        return nullptr;
    }
    std::vector<GameObject*> candidates;
    for (const List<GameObject>* list : lists)
        for (const ListNode<GameObject>* node = list->front(); node != list->end(); node = node->GetNext())
            candidates.push_back(node->GetData());
    // Joining the lists one after another loses the order across names, and the first match wins,
    // so the candidates are put back into active order before matching.
    std::sort(candidates.begin(), candidates.end(),
              [](const GameObject* a, const GameObject* b) { return a->GetActiveOrder() < b->GetActiveOrder(); });
    for (GameObject* candidate : candidates)
    {
        CountActiveSearchVisit();
        if (Transform* found = MatchPath(*candidate, path, rootOnly))
            return found;
    }
    return nullptr;
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}
} // namespace

Transform* Zorva::GameObject::Find(const char* path)
{
    const bool rootOnly = path[0] == '/';
    // The leading slash is stripped here, since names are matched without it; a path of "/" alone
    // finds nothing.
    if (rootOnly && *++path == '\0')
        return nullptr;
    // The tagged lists are searched to the end first, so a match there wins even over an untagged
    // object that comes earlier in the active order.
    if (Transform* found = FindAmongNamed(path, rootOnly, true))
        return found;
    return FindAmongNamed(path, rootOnly, false);
}

bool Transform::SetParent(Transform* newParent, int options)
{
    // The walk starts at the new parent itself, so it refuses both this transform and its
    // descendants, either of which would close a loop and make the parent walks endless. A null
    // parent skips the test and makes this transform a root.
    for (const Transform* level = newParent; level != nullptr; level = level->GetParent())
        if (level == this)
            return false;

    // The world pose has to be read before any link changes, because it is worked out through the
    // current parent chain.
    Vector3f worldPosition;
    Quaternionf worldRotation;
    GetPositionAndRotation(worldPosition, worldRotation);
    const Matrix3x3f worldRotationAndScale = GetWorldRotationAndScale();

    // The old entry goes before the new one is added, so setting the same parent again moves this
    // transform to the end of the children instead of listing it twice.
    if (Transform* parent = GetParent())
    {
        TransformComList::iterator found = parent->FindChildIndex(this);
        if (found != parent->m_Children.end())
            parent->m_Children.erase(found);
    }
    if (newParent != nullptr)
        newParent->m_Children.push_back(LazyPPtr<Transform>(this));
    m_Father.SetObject(newParent);

    // The setters take world values and turn them into local ones under the parent just stored, so
    // they must follow the change of m_Father. Without the option the local values stay and the
    // world pose moves instead, hence the mask 11 | 32 = 43.
    if (options & kWorldPositionStays)
    {
        SetRotation(worldRotation);
        SetPosition(worldPosition);
        SetWorldRotationAndScale(worldRotationAndScale);
        SendTransformChanged(kParentChanged);
    }
    else
        SendTransformChanged(kTRSChanged | kParentChanged);
    // Matrices cached in this subtree were built through the old parent and would otherwise go on
    // being returned.
    InvalidateMatrixCacheRecursive();
    return true;
}

Transform& Transform::GetRoot()
{
    Transform* root = this;
    while (Transform* parent = root->GetParent())
        root = parent;
    return *root;
}

int Transform::GetDepth() const
{
    // A root has depth 0 and its direct child depth 1; the value is counted anew on each call.
    int depth = 0;
    for (const Transform* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
        ++depth;
    return depth;
}

bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* level = this; level != nullptr; level = level->GetParent())
        if (level == &other)
            return true;
    return false;
}

Transform::TransformComList::iterator Transform::FindChildIndex(const Transform* child)
{
    // The end iterator means not found, and a result is good only until the list changes. A null
    // argument would match the first entry that does not resolve.
    for (TransformComList::iterator it = m_Children.begin(); it != m_Children.end(); ++it)
        if (it->Resolve() == child)
            return it;
    return m_Children.end();
}

void Transform::RemoveFromParent()
{
    Transform* parent = GetParent();
    if (parent == nullptr)
        return;
    TransformComList& siblings = parent->m_Children;
    // Taking the last child needs no search, so removing children from the back stays cheap even
    // in a long list.
    if (!siblings.empty() && siblings.back().Resolve() == this)
    {
        siblings.pop_back();
        return;
    }
    TransformComList::iterator found = parent->FindChildIndex(this);
    if (found != siblings.end())
        siblings.erase(found);
}

Transform* Transform::Find(const char* path)
{
    FindDepthScope depth;
    // The scope above has already counted this call, so 2000 nested calls run and the next one
    // returns null.
    if (gFindDepth > kMaxFindDepth)
        return nullptr;
    if (path[0] == '/')
        return GameObject::Find(path);
    // Only a whole ".." segment means the parent: "../x" goes on with "x" three characters later,
    // while "..x" falls through to the search by name. On a root both parent forms give null.
    if (path[0] == '.' && path[1] == '.')
    {
        if (path[2] == '/')
        {
            Transform* parent = GetParent();
            return parent ? parent->Find(path + 3) : nullptr;
        }
        if (path[2] == '\0')
            return GetParent();
    }

    // The segment ends at the first slash, so a child whose own name holds a slash cannot be found
    // here, unlike the first object in MatchPath.
    const char* slash = std::strchr(path, '/');
    const size_t length = slash ? static_cast<size_t>(slash - path) : std::strlen(path);
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i].Resolve();
        if (child == nullptr)
            continue;
        const char* name = child->GetName();
        if (std::strlen(name) != length || std::memcmp(name, path, length) != 0)
            continue;
        // The first child with the name decides the result. If two children are called "Arm" and
        // only the second has a "Hand", "Arm/Hand" gives null.
        return slash ? child->Find(slash + 1) : child;
    }
    return nullptr;
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, const MessageData& data)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessageToComponents(message, data);
    // The size is read again on each turn and entries are reached by index, because a message
    // handler may change the children list while it is being walked.
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (Transform* child = m_Children[i].Resolve())
            child->BroadcastMessageAny(message, data);
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();
    float* values[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    // NaN and infinity become 0 before the rotation is normalized, since one such component would
    // spread to the other three through the length.
    for (float* value : values)
        if (!IsFinite(*value))
            *value = 0.0f;
    m_LocalRotation = NormalizeSafe(m_LocalRotation);

    // The parent reference is the side that is believed: when the parent's list lacks this
    // transform, it is appended there.
    Transform* parent = GetParent();
    if (parent != nullptr && parent->FindChildIndex(this) == parent->m_Children.end())
        parent->m_Children.push_back(LazyPPtr<Transform>(this));

    // The index moves on only past an entry that is kept, because an erase shifts the next one
    // into the same slot: dropping index 1 of three puts the third at 1.
    for (size_t i = 0; i < m_Children.size();)
    {
        Transform* child = m_Children[i].Resolve();
        if (child == nullptr)
        {
            ErrorStringObject("CheckConsistency: Transform child can't be loaded", GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        // The child names another parent, so only the entry here is dropped; the child's own check
        // adds it to the list of the parent it names.
        if (child->GetParent() != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ErrorStringObject("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            continue;
        }
        ++i;
    }
}
