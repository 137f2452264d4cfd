/*
 * Routes numbered messages to per-class callbacks through a table of support bits. Registrations
 * gather in a function-local table of forwarders indexed by class ID. BuildMessageIdentifiers has
 * to run before them, since each callback is stored under its identifier's messageID.
 * BuildMessageHandlers then fills each class's gaps from its superclasses, gives the handler a
 * copy and empties the table. After that SendMessageToObject tests one bit and lets the class's
 * forwarder choose between the stored callback and the catch-all.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/LogAssert.h"

void MessageForwarder::RegisterMessageCallback(int messageID, MessageCallback* callback, int parameterClassID)
{
    // An identifier that has no number still holds -1, which must not become an index.
    if (messageID < 0)
        return;
    // Both vectors grow in step, so one size test covers them. ID 5 on an empty forwarder gives
    // six entries, the first five null. Registering the same ID again overwrites the earlier
    // callback.
    if (m_Callbacks.size() < static_cast<size_t>(messageID) + 1)
    {
        m_Callbacks.resize(messageID + 1, nullptr);
        m_ParameterClassIDs.resize(messageID + 1, 0);
    }
    m_Callbacks[messageID] = callback;
    m_ParameterClassIDs[messageID] = parameterClassID;
}

void MessageForwarder::SetCatchAll(MessageCallback* handle, CanHandleMessageCallback* canHandle)
{
    m_HandleMessage = handle;
    m_CanHandleMessage = canHandle;
}

MessageCallback* MessageForwarder::GetCallback(int messageID) const
{
    // The cast turns a negative ID into a huge unsigned value, so a single comparison rejects IDs
    // on both sides of the range.
    return static_cast<size_t>(messageID) < m_Callbacks.size() ? m_Callbacks[messageID] : nullptr;
}

int MessageForwarder::GetParameterClassID(int messageID) const
{
    return static_cast<size_t>(messageID) < m_ParameterClassIDs.size() ? m_ParameterClassIDs[messageID] : 0;
}

// The catch-all is called here without looking at kSendToScripts; that option is weighed in
// HasMessage, whose answer SendMessageToObject sees as the support bit.
void MessageForwarder::HandleMessage(Object* receiver, int messageID, const MessageData& data) const
{
    if (MessageCallback* callback = GetCallback(messageID))
        callback(receiver, messageID, data);
    else if (m_HandleMessage != nullptr)
        m_HandleMessage(receiver, messageID, data);
}

bool MessageForwarder::HasMessage(const MessageIdentifier& identifier) const
{
    if (GetCallback(identifier.messageID) != nullptr)
        return true;
    // Without kSendToScripts a message such as OnTransformChanged reaches a class only through a
    // stored callback, even when the class has a catch-all.
    return m_HandleMessage != nullptr && identifier.HasOption(MessageIdentifier::kSendToScripts);
}

bool MessageForwarder::CanHandleMessage(Object* receiver, const MessageIdentifier& identifier) const
{
    if (GetCallback(identifier.messageID) != nullptr)
        return true;
    if (m_HandleMessage == nullptr || !identifier.HasOption(MessageIdentifier::kSendToScripts))
        return false;
    // This is a question and not a delivery, so the can-handle function gets an empty value and
    // has only the receiver and the ID to go by.
    MessageData empty;
    return m_CanHandleMessage != nullptr && m_CanHandleMessage(receiver, identifier.messageID, empty);
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    if (m_Callbacks.size() < base.m_Callbacks.size())
    {
        m_Callbacks.resize(base.m_Callbacks.size(), nullptr);
        m_ParameterClassIDs.resize(base.m_Callbacks.size(), 0);
    }
    for (size_t i = 0; i < base.m_Callbacks.size(); ++i)
    {
        // Only null slots are filled, so merging the nearest base first lets it win over remoter
        // ones. The parameter class moves with its callback, which keeps the pair that Initialize
        // checks together.
        if (m_Callbacks[i] == nullptr)
        {
            m_Callbacks[i] = base.m_Callbacks[i];
            m_ParameterClassIDs[i] = base.m_ParameterClassIDs[i];
        }
    }
    if (m_HandleMessage == nullptr)
        m_HandleMessage = base.m_HandleMessage;
    if (m_CanHandleMessage == nullptr)
        m_CanHandleMessage = base.m_CanHandleMessage;
}

void MessageHandler::InitializeMessageIdentifiers()
{
    // The registry is sorted by name, so the numbers do not depend on the order in which static
    // identifiers were constructed.
    const MessageRegistry registry = BuildMessageRegistry(false);
    m_Identifiers.clear();
    m_NameToID.clear();
    m_Identifiers.reserve(registry.size());
    int counter = 0;
    for (const auto& [name, identifier] : registry)
    {
        m_NameToID[name] = counter;
        // The copy's index equals its messageID, which is what lets the other methods index
        // m_Identifiers directly by ID.
        m_Identifiers.push_back(identifier);
        m_Identifiers.back().messageID = counter;
        ++counter;
    }
    // The numbers go back to the registered objects, because callers pass those to register and
    // send. Two definitions of one name get the same number, although the registry kept just one
    // of them.
    for (MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        auto found = m_NameToID.find(identifier->messageName);
        if (found != m_NameToID.end())
            identifier->messageID = found->second;
    }
    m_MessageCount = counter;
}

void MessageHandler::Initialize(const std::vector<MessageForwarder>& forwarders)
{
    m_Forwarders = forwarders;
    m_MessageCount = static_cast<int>(m_NameToID.size());
    m_ClassCount = static_cast<int>(m_Forwarders.size());
    m_SupportedMessages.Init(static_cast<UInt32>(m_ClassCount) * static_cast<UInt32>(m_MessageCount));
    for (int c = 0; c < m_ClassCount; ++c)
    {
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& identifier = m_Identifiers[m];
            bool supported = m_Forwarders[c].HasMessage(identifier);
            const int parameter = m_Forwarders[c].GetParameterClassID(m);
            // A parameter class of 0 means none was stated and skips the check, as happens for
            // messages that only the catch-all takes.
            if (supported && parameter != 0 && parameter != identifier.parameterClassID)
            {
                ErrorString(
                    FormatString("The message: %s in the class with classID: %d uses a parameter type that "
                                 "is different from the message's parameter type: %d != %d.",
                                 identifier.messageName, c, parameter, identifier.parameterClassID));
                supported = false;
            }
            // Bits are grouped by message, one per class: with 3 classes, message 2 and class 1
            // use bit 2 * 3 + 1 = 7. HasMessageCallback and SetMessageHandlerEnabled must use the
            // same formula.
            m_SupportedMessages.Assign(m * m_ClassCount + c, supported);
        }
    }
}

// Asks the forwarder and not the support bits, so SetMessageHandlerEnabled has no effect on this
// answer.
bool MessageHandler::CanHandleMessage(Object* receiver, int classID, int messageID) const
{
    if (static_cast<UInt32>(classID) >= static_cast<UInt32>(m_ClassCount) ||
        static_cast<UInt32>(messageID) >= static_cast<UInt32>(m_MessageCount))
        return false;
    return m_Forwarders[classID].CanHandleMessage(receiver, m_Identifiers[messageID]);
}

int MessageHandler::MessageNameToID(const std::string& name) const
{
    auto found = m_NameToID.find(name);
    return found == m_NameToID.end() ? -1 : found->second;
}

namespace
{
struct RegistrationTable
{
    std::vector<MessageForwarder> forwarders;
    int largestComponentClassID = 0; // 0: not computed yet
};

// The table is constructed on the first call, so a registration does not depend on the order of
// static initialisation.
RegistrationTable& GetRegistrationTable()
{
    static RegistrationTable table;
    return table;
}

int LargestComponentClassID()
{
    RegistrationTable& table = GetRegistrationTable();
    if (table.largestComponentClassID == 0)
    {
        std::vector<SInt32> classes;
        FindAllDerivedClasses(ClassID_Component, classes, false);
        // Taking the last entry as the largest relies on FindAllDerivedClasses listing IDs in
        // ascending order. With no classes the value stays 0 and the next call searches again.
        if (!classes.empty())
            table.largestComponentClassID = classes.back();
    }
    return table.largestComponentClassID;
}

// The table covers every component class; a registration for a class beyond
// them (made before that class registered) grows it rather than writing outside it.
MessageForwarder& ForwarderForRegistration(int classID)
{
    std::vector<MessageForwarder>& forwarders = GetRegistrationTable().forwarders;
    // If the largest component ID is 200, class 250 grows the table to 251 forwarders. Growth can
    // move the elements, so use the returned reference before the next registration.
    const size_t needed = static_cast<size_t>(std::max(LargestComponentClassID(), classID)) + 1;
    if (forwarders.size() < needed)
        forwarders.resize(needed);
    return forwarders[classID];
}
} // namespace

MessageHandler& GetMessageHandler()
{
    static MessageHandler handler;
    return handler;
}

void RegisterMessageCallback(int classID, const MessageIdentifier& identifier, MessageCallback* callback,
                             int parameterClassID)
{
    if (classID < 0)
        return;
    ForwarderForRegistration(classID).RegisterMessageCallback(identifier.messageID, callback,
                                                              parameterClassID);
}

void RegisterCatchAllMessageHandler(int classID, MessageCallback* handle, CanHandleMessageCallback* canHandle)
{
    if (classID < 0)
        return;
    ForwarderForRegistration(classID).SetCatchAll(handle, canHandle);
}

void BuildMessageIdentifiers()
{
    GetMessageHandler().InitializeMessageIdentifiers();
}

void BuildMessageHandlers()
{
    RegistrationTable& table = GetRegistrationTable();
    std::vector<SInt32> classes;
    FindAllDerivedClasses(ClassID_Object, classes, false);
    // Component classes are only part of the classes derived from Object, so the table may have to
    // grow again before the merge indexes it by any of their IDs.
    if (!classes.empty() && table.forwarders.size() < static_cast<size_t>(classes.back()) + 1)
        table.forwarders.resize(classes.back() + 1);

    for (SInt32 classID : classes)
    {
        // Walks from the nearest superclass outwards until GetSuperClassID gives 0. It makes no
        // difference whether a base was itself merged earlier, since its own entries and those of
        // its nearer bases win either way.
        for (int base = GetSuperClassID(classID); base != 0; base = GetSuperClassID(base))
            table.forwarders[classID].AddBaseMessages(table.forwarders[base]);
    }
    GetMessageHandler().Initialize(table.forwarders);
    table.forwarders.clear();
    // The next registration round (a test's fresh registry) computes it again.
    table.largestComponentClassID = 0;
}

void SendMessageToObject(Object& object, const MessageIdentifier& identifier, const MessageData& data)
{
    const int classID = object.GetClassID();
    MessageHandler& handler = GetMessageHandler();
    // This test must come first: HandleMessage indexes the forwarders without a range check. An
    // identifier still at -1 fails it, so sending one does nothing.
    if (handler.HasMessageCallback(classID, identifier.messageID))
        handler.HandleMessage(&object, classID, identifier.messageID, data);
}

void MessageHandler::SetMessageHandlerEnabled(int classID, int messageID, bool enabled)
{
    if (static_cast<UInt32>(classID) >= static_cast<UInt32>(m_ClassCount) ||
        static_cast<UInt32>(messageID) >= static_cast<UInt32>(m_MessageCount))
        return;
    // Asking the forwarder again keeps enabling from setting a bit for a class with no handler.
    // Disabling leaves the callback stored, so the message can be switched on again.
    const bool handled = m_Forwarders[classID].HasMessage(m_Identifiers[messageID]);
    m_SupportedMessages.Assign(messageID * m_ClassCount + classID, enabled && handled);
}
