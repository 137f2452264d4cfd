/*
 * Keeps the process-wide list of message identifiers, builds registries sorted by name from it,
 * and defines the engine's own messages. Each definition at the end runs the registering
 * constructor during static initialisation, which appends the object's address; copies stay out of
 * the list. BuildMessageRegistry filters the list by the notification option and stores one copy
 * per name, reporting definitions that disagree. Cleanup frees the list and resets the pointer, so
 * identifiers destroyed later find no list and leave at once.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <algorithm>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Created on first use: identifiers of other translation units may be
// constructed before this file's statics.
std::vector<MessageIdentifier*>*& RegisteredList()
{
    // A plain pointer has no destructor to run at exit, so identifiers destroyed late can still
    // read it. It is returned by reference so that the constructor can create the list and the
    // cleanup can null it.
    static std::vector<MessageIdentifier*>* list = nullptr;
    return list;
}

bool SameText(const char* a, const char* b)
{
    // strcmp must not be given null, so null equals only null: a definition without a script
    // parameter type conflicts with one that names a type.
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

// Only reports and changes neither definition. Each difference is logged separately, so
// definitions that differ in parameter class, script type and options give three errors.
void CheckConflicts(const MessageIdentifier& stored, const MessageIdentifier& other)
{
    const std::string name = stored.messageName;
    if (stored.parameterClassID != other.parameterClassID)
        ErrorString(
            "There are conflicting definitions of the message: " + name +
            ". The parameter of one message has to be the same across all definitions of that message.");
    // Compared by text, because equal literals in different translation units may have different
    // addresses.
    if (!SameText(stored.scriptParameterName, other.scriptParameterName))
        ErrorString(
            "There are conflicting definitions of the message: " + name +
            ". The parameter of one message has to be the same across all definitions of that message.");
    if (stored.options != other.options)
        ErrorString("There are conflicting options of the message: " + name);
}
} // namespace

// Both strings are kept as pointers and not copied, so they must outlive the identifier, as string
// literals do.
MessageIdentifier::MessageIdentifier(const char* name, int inOptions, int parameter,
                                     const char* scriptParameter)
    : messageName(name), scriptParameterName(scriptParameter), messageID(-1), parameterClassID(parameter),
      options(inOptions), notificationID(-1)
{
    std::vector<MessageIdentifier*>*& list = RegisteredList();
    if (list == nullptr)
        list = new std::vector<MessageIdentifier*>();
    // The list holds this object's address, which stays valid because the destructor takes it out
    // again.
    list->push_back(this);
}

// Registering copies would break BuildMessageRegistry, which copies identifiers while it iterates
// over the registered list: an append there could reallocate the vector under the loop.
MessageIdentifier::MessageIdentifier(const MessageIdentifier& other)
    : messageName(other.messageName), scriptParameterName(other.scriptParameterName),
      messageID(other.messageID), parameterClassID(other.parameterClassID), options(other.options),
      notificationID(other.notificationID)
{
}

// List membership belongs to the object and is not assigned: a registered target stays registered,
// now with the other's name and numbers.
MessageIdentifier& MessageIdentifier::operator=(const MessageIdentifier& other)
{
    messageName = other.messageName;
    scriptParameterName = other.scriptParameterName;
    messageID = other.messageID;
    parameterClassID = other.parameterClassID;
    options = other.options;
    notificationID = other.notificationID;
    return *this;
}

MessageIdentifier::~MessageIdentifier()
{
    std::vector<MessageIdentifier*>* list = RegisteredList();
    // After CleanupRegisteredMessageIdentifiers there is no list, and static identifiers destroyed
    // at exit have nothing to leave.
    if (list == nullptr)
        return;
    // Copies run this destructor too; the search does not find their address, and the list stays
    // as it is.
    auto it = std::find(list->begin(), list->end(), this);
    if (it != list->end())
        list->erase(it);
}

const std::vector<MessageIdentifier*>& GetRegisteredMessageIdentifiers()
{
    // Gives callers a valid empty vector to refer to while no list exists, before the first
    // identifier or after the cleanup.
    static const std::vector<MessageIdentifier*> kNone;
    const std::vector<MessageIdentifier*>* list = RegisteredList();
    return list ? *list : kNone;
}

void CleanupRegisteredMessageIdentifiers()
{
    delete RegisteredList();
    // Without the reset, later destructors would search freed memory. It also makes a second call
    // harmless, since deleting null does nothing, and lets a new identifier start a fresh list.
    RegisteredList() = nullptr;
}

MessageRegistry BuildMessageRegistry(const std::vector<MessageIdentifier*>& identifiers,
                                     bool notificationFilter)
{
    MessageRegistry registry;
    for (MessageIdentifier* identifier : identifiers)
    {
        // Both sides are bool, so the filter selects exactly one group: OnDestroyedComponent, with
        // option 2, appears only when the filter is true.
        if (identifier->HasOption(MessageIdentifier::kUseNotificationManager) != notificationFilter)
            continue;
        auto found = registry.find(identifier->messageName);
        // The first definition in list order is copied in and stays; later ones with the same name
        // are only checked against it.
        if (found == registry.end())
            registry.emplace(identifier->messageName, *identifier);
        else
            CheckConflicts(found->second, *identifier);
    }
    return registry;
}

MessageRegistry BuildMessageRegistry(bool notificationFilter)
{
    return BuildMessageRegistry(GetRegisteredMessageIdentifiers(), notificationFilter);
}

// Registration order matters only for which of two conflicting definitions wins.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", MessageIdentifier::kSendToScripts, ClassID_Collider);
MessageIdentifier kOnTriggerExit("OnTriggerExit", MessageIdentifier::kSendToScripts, ClassID_Collider);
MessageIdentifier kOnTriggerStay("OnTriggerStay", MessageIdentifier::kSendToScripts, ClassID_Collider);
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", MessageIdentifier::kSendToScripts, ClassID_Collision);
MessageIdentifier kOnCollisionExit("OnCollisionExit", MessageIdentifier::kSendToScripts, ClassID_Collision);
MessageIdentifier kOnCollisionStay("OnCollisionStay", MessageIdentifier::kSendToScripts, ClassID_Collision);
// The float travels as its 32 bits in the data word, packed by MessageData::FromFloat and unpacked
// by GetFloat.
MessageIdentifier kOnJointBreak("OnJointBreak", MessageIdentifier::kSendToScripts, ClassID_float);
// With no options set, a class receives this only through a callback registered for it or
// inherited from a base, not through a catch-all.
MessageIdentifier kTransformChanged("OnTransformChanged", MessageIdentifier::kNoOptions, ClassID_int);
MessageIdentifier kOnParticleCollision("OnParticleCollision", MessageIdentifier::kSendToScripts,
                                       ClassID_GameObject);
// No parameter class is given, so it is 0. A callback registered with a non-zero one counts as a
// mismatch in MessageHandler::Initialize, and its class does not get the message.
MessageIdentifier kDidModifyMeshValidity("OnDidModifyMeshValidity", MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyMeshDelete("OnDidModifyMeshDelete", MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds", MessageIdentifier::kNoOptions);
MessageIdentifier kDidModifyMesh("OnDidModifyMesh", MessageIdentifier::kNoOptions);
MessageIdentifier kLayersChanged("OnLayersChanged", MessageIdentifier::kNoOptions);
// The numbering skips this one because of its option, so its messageID stays -1 and
// SendMessageToObject would not deliver it.
MessageIdentifier kDestroyedComponent("OnDestroyedComponent", MessageIdentifier::kUseNotificationManager);
MessageIdentifier kDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, ClassID_Component);
MessageIdentifier kOnBecameVisible("OnBecameVisible", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", MessageIdentifier::kSendToScripts);
// The options combine as bits, 1 | 4 = 5, and HasOption tests each bit on its own.
MessageIdentifier kOnWillRenderObject("OnWillRenderObject", MessageIdentifier::kSendToScripts |
                                                                MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPreCull("OnPreCull",
                             MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPostRender("OnPostRender",
                                MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnPreRender("OnPreRender",
                               MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabled);
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageIdentifier::kSendToScripts,
                                           ClassID_MonoObject);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", MessageIdentifier::kNoOptions);
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", MessageIdentifier::kSendToScripts, ClassID_int);
// The value is carried as an integer, while the last argument names the managed type that script
// receivers declare for it.
MessageIdentifier kOnServerInitialized("OnServerInitialized", MessageIdentifier::kSendToScripts, ClassID_int,
                                       "NetworkPlayer");
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", MessageIdentifier::kSendToScripts, ClassID_int,
                                     "NetworkPlayer");
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", MessageIdentifier::kSendToScripts,
                                        ClassID_int, "NetworkPlayer");
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", MessageIdentifier::kSendToScripts,
                                            ClassID_int, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", MessageIdentifier::kSendToScripts, ClassID_int,
                                     "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer",
                                                   MessageIdentifier::kSendToScripts, ClassID_int,
                                                   "NetworkConnectionError");
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer",
                                                  MessageIdentifier::kSendToScripts, ClassID_int,
                                                  "NetworkDisconnection");
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", MessageIdentifier::kSendToScripts, ClassID_int,
                                       "MasterServerEvent");
// Numbering and lookup use the quoted name, not the variable's: MessageNameToID finds
// "OnLevelWasLoaded".
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts, ClassID_int);
MessageIdentifier kOnApplicationPause("OnApplicationPause", MessageIdentifier::kSendToScripts, ClassID_bool);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", MessageIdentifier::kSendToScripts, ClassID_bool);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", MessageIdentifier::kSendToScripts);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageIdentifier::kSendToScripts, ClassID_int,
                                    "TerrainChangedFlags");
// Numbers follow the names and not this order. Among the numbered messages defined here,
// ForceRecreateCollider sorts first, the names starting with On follow, then SetLightmapIndex, and
// ShiftLightmapIndex comes last, as e sorts before h.
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", MessageIdentifier::kSendToScripts, ClassID_int);
