/*
 * Adds components to game objects under the rules of their classes, creates game objects from
 * lists of class names, matches components with managed classes, and sends messages to the active
 * game objects. Adding by name leads to AddComponentToGameObject, which refuses what the rules
 * forbid, adds missing requirements first by way of itself, and then has ProduceComponent make the
 * component. The rules sit in two shared tables, built from class names when first needed.
 * Questions about scripts go to the ComponentScriptHost. Broadcasts work on a list of receivers
 * collected beforehand.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/LogAssert.h"

using Zorva::Component;
using Zorva::GameObject;

namespace
{
// The key of required is a class ID and its value the IDs that class needs, ascending and without
// duplicates; a class that needs nothing has no entry. multipleAllowed holds exact class IDs.
struct RequirementTables
{
    bool built = false;
    std::map<int, std::vector<SInt32>> required;
    std::set<int> multipleAllowed;
};

RequirementTables& GetTables()
{
    static RequirementTables tables;
    return tables;
}

// Class A requires class B, for A and every class derived from it.
const char* const kRequiredClassRows[][2] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Rigidbody", "Transform"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Halo", "Transform"},
};

// Looked up by exact class ID, so a class derived from one of these has to be listed itself.
const char* const kMultipleAllowed[] = {"HingeJoint",  "FixedJoint", "CharacterJoint", "ConfigurableJoint",
                                        "AudioSource", "Skybox",     "MonoBehaviour",  "NetworkView"};

// The classes must be registered before the first call: a row whose name is unknown at that moment
// is skipped, and stays missing until the tables are built again.
RequirementTables& BuiltTables()
{
    RequirementTables& tables = GetTables();
    if (tables.built)
        return tables;
    tables.built = true;
    tables.required.clear();
    tables.multipleAllowed.clear();
    for (const auto& row : kRequiredClassRows)
    {
        const int a = ClassNameToID(row[0]);
        const int b = ClassNameToID(row[1]);
        if (a == -1 || b == -1)
            continue;
        // The rule is spread over the derived classes here, so a later look-up needs a single
        // class ID and no walk up the base classes.
        std::vector<SInt32> derived;
        FindAllDerivedClasses(a, derived, false);
        for (SInt32 classID : derived)
        {
            std::vector<SInt32>& list = tables.required[classID];
            // Keeps the list sorted and free of duplicates: inserting 4 into {2, 8} gives {2, 4,
            // 8}, and a second 4, from another row covering the same class, changes nothing.
            auto at = std::lower_bound(list.begin(), list.end(), b);
            if (at == list.end() || *at != b)
                list.insert(at, b);
        }
    }
    for (const char* name : kMultipleAllowed)
    {
        const int classID = ClassNameToID(name);
        if (classID != -1)
            tables.multipleAllowed.insert(classID);
    }
    return tables;
}

bool IsComponentClass(int classID)
{
    return IsDerivedFromClassID(classID, ClassID_Component);
}

void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

bool HasComponentDerivedFrom(GameObject& gameObject, int classID)
{
    return gameObject.CountComponentsOfClass(classID) != 0;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    // The casts matter because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII text.
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The reason a script cannot be added, or empty when it can.
std::string CheckScript(MonoScript* script)
{
    if (script == nullptr)
        return "Can't add script behaviour because the script couldn't be found.";
    ComponentScriptHost& host = GetComponentScriptHost();
    const std::string name = host.GetScriptName(*script);
    const int state = host.GetScriptState(*script);
    if (state == 4)
        return FormatString(
            "Can't add script behaviour %s. The scripts file name does not match the name of the "
            "class defined in the script!",
            name.c_str());
    // Every state but 0 refuses the script, and the order of the tests picks the message: an
    // editor script is reported as such even when its state is -1 or 5, and the last text serves
    // the states left over.
    if (state != 0)
    {
        if (host.IsEditorScript(*script))
            return FormatString(
                "Can't add script behaviour %s because it is an editor script. To attach a script it "
                "needs to be outside the 'Editor' folder.",
                name.c_str());
        if (state == -1)
            return FormatString(
                "Script %s has not finished compilation yet. Please wait until compilation of the "
                "script has finished and try again.",
                name.c_str());
        if (state == 5)
        {
            ManagedClass* klass = host.GetScriptClass(*script);
            if (klass != nullptr && host.IsInterface(*klass))
                return FormatString("Can't add script behaviour %s. The script can't be an interface!",
                                    name.c_str());
            return FormatString("Can't add script behaviour %s. The script class can't be abstract!",
                                name.c_str());
        }
        return FormatString("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!",
                            name.c_str());
    }
    // State 0 alone is not enough: the script must also have a class, and one that is neither
    // generic nor made from a generic.
    ManagedClass* klass = host.GetScriptClass(*script);
    if (klass == nullptr)
        return FormatString("Can't add script behaviour '%s'. The script needs to derive from MonoBehaviour!",
                            name.c_str());
    if (host.IsGenericOrInflated(*klass))
        return FormatString("Can't add script behaviour '%s'. Generic MonoBehaviours are not supported.",
                            name.c_str());
    return std::string();
}

// A required class or script added first; false (the reason logged) when it could not be.
bool AddRequirement(GameObject& gameObject, int classID, MonoScript* script)
{
    // The reason ends up in the log from here; it is not handed back to the caller.
    std::string error;
    if (CheckRequiredClassConcrete(gameObject, classID, &error) &&
        AddComponentToGameObject(gameObject, classID, script, &error) != nullptr)
        return true;
    ErrorString(error);
    return false;
}

// Failures are logged and do not stop the add.
void AddScriptRequirements(GameObject& gameObject, MonoScript& script)
{
    ComponentScriptHost& host = GetComponentScriptHost();
    ManagedClass* klass = host.GetScriptClass(script);
    std::vector<RequiredComponentType> types;
    if (klass == nullptr || !host.GetRequiredComponents(*klass, types))
        return;
    // Each type is tested against the current components, so one added for an earlier type, or for
    // that type's own requirements, satisfies a later one and is not added twice.
    for (const RequiredComponentType& type : types)
    {
        if (type.klass == nullptr)
            continue;
        bool present = false;
        for (int i = 0; i < gameObject.GetComponentCount() && !present; ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            // A component of a subclass also meets the requirement, and native components are
            // compared through the managed class that stands for them.
            present = component != nullptr && ComponentIsOfManagedClass(*component, type.klass);
        }
        if (present)
            continue;

        int classID = ClassNameToID(type.className);
        MonoScript* requiredScript = nullptr;
        // The namespace decides first: a user's own class called Camera in another namespace must
        // not be taken for the built-in Camera. Such a type, or one without a native component
        // class, is attached as a script behaviour instead, provided the host knows a script for
        // it.
        if (!EqualsIgnoringCase(type.nameSpace, "ZorvaEngine") || classID == -1 || !IsComponentClass(classID))
        {
            requiredScript = host.FindScriptForClass(*type.klass);
            if (requiredScript == nullptr)
                continue;
            classID = ClassID_MonoBehaviour;
        }
        AddRequirement(gameObject, classID, requiredScript);
    }
}
} // namespace

// Gives the requirements listed for the class itself; what those need in turn is found when they
// are added. The reference points into the tables or to a shared empty list, so it must not be
// kept across a rebuild.
const std::vector<SInt32>& GetRequiredClasses(int classID)
{
    static const std::vector<SInt32> kNone;
    const RequirementTables& tables = BuiltTables();
    auto found = tables.required.find(classID);
    return found == tables.required.end() ? kNone : found->second;
}

bool IsMultipleAllowed(int classID)
{
    return BuiltTables().multipleAllowed.count(classID) != 0;
}

// Only lowers the flag; the next look-up empties and refills the tables, which invalidates
// references handed out by GetRequiredClasses.
void ResetComponentRequirementsForTests()
{
    GetTables().built = false;
}

// Checks the class, adds what it requires, checks the script if there is one, and only then makes
// the component. Requirements come through this same function, so theirs are added before them.
// Returns null when the component was not added.
Component* AddComponentToGameObject(GameObject& gameObject, int classID, MonoScript* script,
                                    std::string* error)
{
    const std::string& className = ClassIDToName(classID);
    if (!IsComponentClass(classID))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.",
                                     className.c_str()));
        return nullptr;
    }
    // The test looks one way only: an entry of the same or a derived class blocks the add, while
    // an entry of a base class does not.
    if (HasComponentDerivedFrom(gameObject, classID) && !IsMultipleAllowed(classID))
    {
        SetError(error,
                 FormatString("Can't add component '%s' to %s because such a component is already added to "
                              "the game object!",
                              className.c_str(), gameObject.GetName()));
        return nullptr;
    }
    // A copy: adding a requirement may build the tables the reference points into.
    const std::vector<SInt32> required = GetRequiredClasses(classID);
    // Adding a ConstantForce to a game object with just a Transform finds the Rigidbody missing
    // and adds it first; the Transform the Rigidbody needs is already there. An entry of a derived
    // class satisfies a requirement too.
    for (SInt32 requiredClassID : required)
    {
        if (!HasComponentDerivedFrom(gameObject, requiredClassID) &&
            !AddRequirement(gameObject, requiredClassID, nullptr))
            return nullptr;
    }
    if (classID == ClassID_MonoBehaviour)
    {
        // The script is judged before its requirements are added, so a refused script does not
        // leave them behind on the game object.
        const std::string refusal = CheckScript(script);
        if (!refusal.empty())
        {
            SetError(error, refusal);
            return nullptr;
        }
        AddScriptRequirements(gameObject, *script);
    }
    // A class without a record passes this test and is left to ProduceComponent, which returns
    // null with a reason if it cannot make it.
    const RTTI* record = FindClassRecord(classID);
    if (record != nullptr && record->isAbstract)
    {
        SetError(error,
                 FormatString("Cannot add component of type '%s' because it is abstract. Add component of "
                              "type that is derived from '%s' instead.",
                              className.c_str(), className.c_str()));
        return nullptr;
    }
    return ProduceComponent(gameObject, classID, script, error);
}

// An abstract class cannot be created, and which derived class to use is the user's choice, so the
// message lists the candidates, in the form 'BoxCollider' or 'SphereCollider'. The game object
// only supplies its name for the text. True means the class is not known to be abstract.
bool CheckRequiredClassConcrete(GameObject& gameObject, int classID, std::string* error)
{
    const RTTI* record = FindClassRecord(classID);
    if (record == nullptr || !record->isAbstract)
        return true;
    std::vector<SInt32> concrete;
    FindAllDerivedClasses(classID, concrete, true);
    std::string names;
    for (size_t i = 0; i < concrete.size(); ++i)
    {
        if (i != 0)
            names += " or ";
        names += "'" + ClassIDToName(concrete[i]) + "'";
    }
    SetError(error,
             FormatString("Adding component failed. Add required component of type %s to the game object "
                          "'%s' first.",
                          names.c_str(), gameObject.GetName()));
    return false;
}

// Accepts the name with or without the engine prefix: "ZorvaEngine.Camera" and "Camera" both look
// up Camera. A built-in component class wins over a script class of the same name.
Component* AddComponentByName(GameObject& gameObject, const std::string& fullName, std::string* error)
{
    static const std::string kPrefix = "ZorvaEngine.";
    const std::string name =
        fullName.compare(0, kPrefix.size(), kPrefix) == 0 ? fullName.substr(kPrefix.size()) : fullName;
    const int classID = ClassNameToID(name);
    if (classID != -1 && IsComponentClass(classID))
        return AddComponentToGameObject(gameObject, classID, nullptr, error);
    // Also reached when the name belongs to a native class that is not a component, so a script
    // class may share such a name.
    if (MonoScript* script = GetComponentScriptHost().FindScriptForClassName(name))
        return AddComponentToGameObject(gameObject, ClassID_MonoBehaviour, script, error);
    // Both look-ups failed; the text tells an unknown name from a known class that cannot be a
    // component.
    if (classID == -1)
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", name.c_str()));
    else
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.",
                                     name.c_str()));
    return nullptr;
}

// The array ends at a null pointer or an empty string, and a null array adds nothing. A name that
// fails is logged and the following ones are still tried.
void AddComponentsByName(GameObject& gameObject, const char* const* names)
{
    std::string error;
    for (const char* const* name = names; name != nullptr && *name != nullptr && **name != '\0'; ++name)
        if (AddComponentByName(gameObject, *name, &error) == nullptr)
            ErrorString(error);
}

GameObject* CreateGameObjectWithComponents(const std::string& name, const char* const* names)
{
    GameObject* gameObject = static_cast<GameObject*>(
        CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
    if (gameObject == nullptr)
        return nullptr;
    // The order matters: the name is set before activation, so the game object is filed under its
    // final name at once, and the components come after activation, so they are attached to an
    // active game object.
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    gameObject->Activate();
    AddComponentsByName(*gameObject, names);
    return gameObject;
}

Component* Zorva::GameObject::FindComponentByClassID(int classID, MonoScript* script)
{
    // The script plays no part for other classes; for script behaviours it is needed, and without
    // a script or its class the result is null.
    if (classID != ClassID_MonoBehaviour)
        return FindComponentOfClass(*this, classID);
    if (script == nullptr)
        return nullptr;
    ComponentScriptHost& host = GetComponentScriptHost();
    ManagedClass* klass = host.GetScriptClass(*script);
    if (klass == nullptr)
        return nullptr;
    for (int i = 0; i < GetComponentCount(); ++i)
    {
        if (!IsDerivedFromClassID(GetComponentClassIDAtIndex(i), ClassID_MonoBehaviour))
            continue;
        Component* component = GetComponentAtIndex(i);
        // Script behaviours all carry the same native class, so the managed instance decides. One
        // without an instance is passed over, and an instance of a subclass counts as a match.
        ManagedClass* instanceClass = component ? host.GetInstanceClass(*component) : nullptr;
        if (instanceClass != nullptr && host.IsSubclassOrSame(*instanceClass, *klass))
            return component;
    }
    return nullptr;
}

// Lets script behaviours and native components be tested alike: the first bring the class of their
// script, the others the managed class matching their class ID. A missing class on either side
// gives false.
bool ComponentIsOfManagedClass(Component& component, ManagedClass* klass)
{
    ComponentScriptHost& host = GetComponentScriptHost();
    ManagedClass* own = IsObjectDerivedFrom(&component, ClassID_MonoBehaviour)
                            ? host.GetBehaviourClass(component)
                            : host.ClassForClassID(component.GetClassID());
    if (own == nullptr || klass == nullptr)
        return false;
    return host.IsSubclassOrSame(*own, *klass);
}

namespace
{
typedef std::pair<SInt32, GameObject*> ListedGameObject;

// The active game objects by ascending instance ID. They are kept in two
// lists (tagged and untagged), so finding them costs their number rather
// than a walk over every live object. Objects mostly join a list in
// ascending ID order (a level's objects are activated in that order), so
// each list is sorted only when it is not already, and the two are merged.
void CollectActiveGameObjects(std::vector<ListedGameObject>& listed)
{
    listed.clear();
    const auto byID = [](const ListedGameObject& a, const ListedGameObject& b) { return a.first < b.first; };
    // An index and not an iterator, because appending the second list may move the vector's
    // storage. With tagged IDs 4, 10 and untagged 2, 6 the vector reads 4, 10, 2, 6, the boundary
    // is 2, and the merge yields 2, 4, 6, 10.
    size_t firstListEnd = 0;
    for (List<GameObject>* list : {&GetActiveTaggedGameObjects(), &GetActiveUntaggedGameObjects()})
    {
        const size_t begin = listed.size();
        for (ListNode<GameObject>* node = list->front(); node != list->end(); node = node->GetNext())
            listed.emplace_back(node->GetData()->GetInstanceID(), node->GetData());
        const auto first = listed.begin() + std::ptrdiff_t(begin);
        if (!std::is_sorted(first, listed.end(), byID))
            std::sort(first, listed.end(), byID);
        // Also true for the second list when the first was empty; the boundary then lies at the
        // end, and the merge has nothing left to join to the sorted entries.
        if (begin == 0)
            firstListEnd = listed.size();
    }
    std::inplace_merge(listed.begin(), listed.begin() + std::ptrdiff_t(firstListEnd), listed.end(), byID);
}
} // namespace

// Replaces whatever ids held; the result is a copy that later activations and deactivations do not
// change.
void CollectActiveGameObjectIDs(std::vector<SInt32>& ids)
{
    std::vector<ListedGameObject> listed;
    CollectActiveGameObjects(listed);
    ids.clear();
    ids.reserve(listed.size());
    for (const ListedGameObject& entry : listed)
        ids.push_back(entry.first);
}

void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, const MessageData& data)
{
    // In ascending instance-ID order. The active lists hold the game objects
    // themselves, so while no object has been destroyed since they were read
    // (the registry's erase counter is unchanged) a receiver is reached
    // through its pointer; once a receiver destroyed anything, each later one
    // is looked up again by its ID.
    std::vector<ListedGameObject> receivers;
    // Fixes the set of receivers: a game object activated by one of them during the broadcast is
    // not reached.
    CollectActiveGameObjects(receivers);
    const std::atomic<UInt64>& eraseCounter = GetInstanceIDEraseCounter();
    const UInt64 eraseCount = eraseCounter.load(std::memory_order_acquire);
    for (const auto& [instanceID, listed] : receivers)
    {
        GameObject* gameObject = listed;
        if (eraseCounter.load(std::memory_order_acquire) != eraseCount)
            gameObject = dynamic_zorva_cast<GameObject>(InstanceIDToObject(instanceID));
        // Null means the receiver has been destroyed meanwhile; an inactive one was switched off
        // by an earlier receiver and gets no message.
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageToComponents(message, data);
    }
}
