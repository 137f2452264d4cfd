#pragma once
// Message identifiers: the engine's named events, each with the kind of value
// it carries. Every identifier adds itself, when constructed, to one
// process-wide list in construction order; the message handler numbers them at
// start-up (MessageHandler::InitializeMessageIdentifiers) in byte-wise order of
// their names, leaving notifications (option 2) at -1. Main thread only.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class Object;

// Parameter class IDs that stand beside the engine's class IDs.
enum MessageParameterClassID
{
    ClassID_int = 100000,
    ClassID_bool = 100001,
    ClassID_float = 100002,
    ClassID_MonoObject = 100003, // a managed object handed to the script unchanged
    ClassID_Collision = 100004,  // a collision record
};

// What a message carries: the parameter class ID of the value and one value
// word (an integer, a bool, a float's bits or a reference). {0, 0} is empty.
struct MessageData
{
    int type = 0;
    intptr_t data = 0;

    MessageData() = default;
    MessageData(int inType, intptr_t inData) : type(inType), data(inData) {}

    static MessageData FromInt(SInt32 value) { return MessageData(ClassID_int, value); }
    static MessageData FromBool(bool value) { return MessageData(ClassID_bool, value ? 1 : 0); }
    static MessageData FromFloat(float value)
    {
        UInt32 bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return MessageData(ClassID_float, static_cast<intptr_t>(bits));
    }
    // An engine object; classID is the parameter class the message declares.
    static MessageData FromObject(Object* object, int classID)
    {
        return MessageData(classID, reinterpret_cast<intptr_t>(object));
    }

    SInt32 GetInt() const { return static_cast<SInt32>(data); }
    bool GetBool() const { return data != 0; }
    float GetFloat() const
    {
        const UInt32 bits = static_cast<UInt32>(data);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    Object* GetObject() const { return reinterpret_cast<Object*>(data); }
};

class MessageIdentifier
{
public:
    enum Options
    {
        kNoOptions = 0,
        kSendToScripts = 1,          // script behaviours may receive it through the catch-all handler
        kUseNotificationManager = 2, // a notification, left out of the numbering
        kDontSendToDisabled = 4,     // not delivered to script behaviours that are not enabled
    };

    // Appends itself to the registered-identifier list.
    MessageIdentifier(const char* name, int options, int parameterClassID = 0,
                      const char* scriptParameterName = nullptr);
    // Copies (the handler's table) are not registered.
    MessageIdentifier(const MessageIdentifier& other);
    MessageIdentifier& operator=(const MessageIdentifier& other);
    // A registered identifier leaves the list again.
    ~MessageIdentifier();

    const char* messageName;
    const char* scriptParameterName; // managed type of script receivers' parameter, or null
    int messageID;                   // -1 until numbered
    int parameterClassID;
    int options;
    int notificationID; // position among the notifications; -1 until the notification manager numbers it

    bool HasOption(int option) const { return (options & option) != 0; }
};

struct CStringByteLess
{
    bool operator()(const std::string& a, const std::string& b) const { return a.compare(b) < 0; }
};
typedef std::map<std::string, MessageIdentifier, CStringByteLess> MessageRegistry;

// The identifiers whose notification option equals the filter, one per name,
// from the registered list; a name defined twice with other parameters or
// options is reported and keeps its first definition.
MessageRegistry BuildMessageRegistry(bool notificationFilter);
// The same over a given list, in its order.
MessageRegistry BuildMessageRegistry(const std::vector<MessageIdentifier*>& identifiers,
                                     bool notificationFilter);

// Every registered identifier, in construction order.
const std::vector<MessageIdentifier*>& GetRegisteredMessageIdentifiers();
// Frees the registered list at engine shutdown.
void CleanupRegisteredMessageIdentifiers();

// The engine's messages, in registration order.
extern MessageIdentifier kOnTriggerEnter;
extern MessageIdentifier kOnTriggerExit;
extern MessageIdentifier kOnTriggerStay;
extern MessageIdentifier kOnCollisionEnter;
extern MessageIdentifier kOnCollisionExit;
extern MessageIdentifier kOnCollisionStay;
extern MessageIdentifier kOnJointBreak;
extern MessageIdentifier kTransformChanged; // "OnTransformChanged"
extern MessageIdentifier kOnParticleCollision;
extern MessageIdentifier kDidModifyMeshValidity;
extern MessageIdentifier kDidModifyMeshDelete;
extern MessageIdentifier kDidModifyMeshBounds;
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kLayersChanged;
extern MessageIdentifier kDestroyedComponent; // "OnDestroyedComponent", a notification
extern MessageIdentifier kDidAddComponent;
extern MessageIdentifier kOnBecameVisible;
extern MessageIdentifier kOnBecameInvisible;
extern MessageIdentifier kOnWillRenderObject;
extern MessageIdentifier kOnPreCull;
extern MessageIdentifier kOnPostRender;
extern MessageIdentifier kOnPreRender;
extern MessageIdentifier kOnControllerColliderHit;
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kShiftLightmapIndex;
extern MessageIdentifier kOnServerInitialized;
extern MessageIdentifier kOnPlayerConnected;
extern MessageIdentifier kOnConnectedToServer;
extern MessageIdentifier kOnPlayerDisconnected;
extern MessageIdentifier kOnDisconnectedFromServer;
extern MessageIdentifier kOnFailedToConnect;
extern MessageIdentifier kOnFailedToConnectToMasterServer;
extern MessageIdentifier kOnDisconnectedFromMasterServer;
extern MessageIdentifier kOnMasterServerEvent;
extern MessageIdentifier kLevelWasLoaded;
extern MessageIdentifier kOnApplicationPause;
extern MessageIdentifier kOnApplicationFocus;
extern MessageIdentifier kOnApplicationQuit;
extern MessageIdentifier kOnTerrainChanged;
extern MessageIdentifier kSetLightmapIndex;
