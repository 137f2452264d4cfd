#pragma once
// Which class handles which message, answered with one bit test.
//
// Component classes register their callbacks (and the script behaviour class
// its catch-all handler) in their initialisation callbacks; at start-up
// BuildMessageIdentifiers numbers the messages and BuildMessageHandlers merges
// every class's base-class registrations into it (a class's own callback wins,
// then the nearest base's) and hands the table to the message handler, which
// builds its support table. Before that every class supports nothing;
// registrations made afterwards change nothing. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/DynamicBitSet.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

typedef void MessageCallback(Object* receiver, int messageID, const MessageData& data);
typedef bool CanHandleMessageCallback(Object* receiver, int messageID, const MessageData& data);

class MessageForwarder
{
public:
    // Grows both tables to messageID + 1 when needed.
    void RegisterMessageCallback(int messageID, MessageCallback* callback, int parameterClassID);
    void SetCatchAll(MessageCallback* handle, CanHandleMessageCallback* canHandle);

    // The stored callback, else the catch-all handle function.
    void HandleMessage(Object* receiver, int messageID, const MessageData& data) const;
    // A callback is stored; else a catch-all exists and scripts receive the message.
    bool HasMessage(const MessageIdentifier& identifier) const;
    // As HasMessage, asking the catch-all's can-handle function about this receiver.
    bool CanHandleMessage(Object* receiver, const MessageIdentifier& identifier) const;
    // 0 when not stated or beyond the table.
    int GetParameterClassID(int messageID) const;
    MessageCallback* GetCallback(int messageID) const;
    // Fills every gap of this forwarder from the base's.
    void AddBaseMessages(const MessageForwarder& base);

private:
    std::vector<MessageCallback*> m_Callbacks;
    std::vector<int> m_ParameterClassIDs;
    MessageCallback* m_HandleMessage = nullptr;
    CanHandleMessageCallback* m_CanHandleMessage = nullptr;
};

class MessageHandler
{
public:
    // Numbers the identifiers without option 2 in byte-wise name order.
    void InitializeMessageIdentifiers();
    // Copies the forwarders (one per class ID) and builds the support table;
    // a callback whose parameter class contradicts its message's is reported
    // and the class does not receive that message.
    void Initialize(const std::vector<MessageForwarder>& forwarders);

    bool HasMessageCallback(int classID, int messageID) const
    {
        if (static_cast<UInt32>(classID) >= static_cast<UInt32>(m_ClassCount) ||
            static_cast<UInt32>(messageID) >= static_cast<UInt32>(m_MessageCount))
            return false;
        return m_SupportedMessages.Test(messageID * m_ClassCount + classID);
    }
    bool CanHandleMessage(Object* receiver, int classID, int messageID) const;
    // Switches one class's support of one message (a class without a callback
    // for it stays without); nothing for numbers beyond the table.
    void SetMessageHandlerEnabled(int classID, int messageID, bool enabled);
    void HandleMessage(Object* receiver, int classID, int messageID, const MessageData& data) const
    {
        m_Forwarders[classID].HandleMessage(receiver, messageID, data);
    }

    const MessageIdentifier& GetMessageIdentifier(int messageID) const { return m_Identifiers[messageID]; }
    const char* MessageIDToName(int messageID) const { return m_Identifiers[messageID].messageName; }
    int MessageIDToParameter(int messageID) const { return m_Identifiers[messageID].parameterClassID; }
    int GetMessageCount() const { return m_MessageCount; }
    // -1 when no numbered message has that name.
    int MessageNameToID(const std::string& name) const;

private:
    DynamicBitSet m_SupportedMessages;
    std::vector<MessageForwarder> m_Forwarders;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_Identifiers;
    std::map<std::string, int, CStringByteLess> m_NameToID;
};

MessageHandler& GetMessageHandler();

// Registration, from the classes' initialisation callbacks (component classes).
void RegisterMessageCallback(int classID, const MessageIdentifier& identifier, MessageCallback* callback,
                             int parameterClassID = 0);
void RegisterCatchAllMessageHandler(int classID, MessageCallback* handle,
                                    CanHandleMessageCallback* canHandle);

// Start-up: after every class registered (engine initialisation) ...
void BuildMessageIdentifiers();
// ... and after every class's initialisation callback ran (graphics initialisation).
void BuildMessageHandlers();

// Dispatches to the object when its class supports the message; any object, not only components.
void SendMessageToObject(Object& object, const MessageIdentifier& identifier, const MessageData& data);
