/*
 * Takes messages from any thread into a locked queue and, on flush, turns their arguments into
 * script values and sends them to game objects found by name. Conversion recurses between
 * ConvertMessageArgument and ConvertArray for nested arrays, with a shared depth counter as the
 * brake. What touches the script runtime goes through one table of hooks, and a missing hook
 * yields null or an undelivered message.
 */
#include "Runtime/Misc/SendMessageQueue.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Arrays deeper than this arrive as null.
const int kMaxArgumentDepth = 10;
// Levels of ConvertMessageArgument now running. It has no lock, which is why conversion belongs to
// the main thread.
int gArgumentDepth = 0;

ManagedObject* ConvertArray(const MessageArgument& argument, const ScriptMessageHooks& hooks)
{
    if (hooks.newObjectArray == nullptr)
        return nullptr;
    const int length = static_cast<int>(argument.elements.size());
    ManagedObject* array = hooks.newObjectArray(length);
    // Without a setter the new array is handed back with its elements unset.
    if (array == nullptr || hooks.setArrayElement == nullptr)
        return array;
    for (int i = 0; i < length; ++i)
        hooks.setArrayElement(array, i, ConvertMessageArgument(argument.elements[i]));
    return array;
}
} // namespace

// The four makers set the kind and its one matching field; conversion reads the field that the
// kind names and ignores the rest.
MessageArgument MessageArgument::Integer(SInt32 value)
{
    MessageArgument argument;
    argument.kind = kInteger;
    argument.integerValue = value;
    return argument;
}

MessageArgument MessageArgument::Float(float value)
{
    MessageArgument argument;
    argument.kind = kFloat;
    argument.floatValue = value;
    return argument;
}

MessageArgument MessageArgument::Text(std::string value)
{
    MessageArgument argument;
    argument.kind = kText;
    argument.text = std::move(value);
    return argument;
}

MessageArgument MessageArgument::Array(std::vector<MessageArgument> elements)
{
    MessageArgument argument;
    argument.kind = kArray;
    argument.elements = std::move(elements);
    return argument;
}

ScriptMessageHooks& GetScriptMessageHooks()
{
    static ScriptMessageHooks hooks;
    return hooks;
}

SendMessageQueue& GetSendMessageQueue()
{
    static SendMessageQueue* queue = new SendMessageQueue(); // lives to exit: producers may outlast statics
    return *queue;
}

void SendMessageQueue::Queue(const std::string& objectName, const std::string& functionName,
                             const MessageArgument& argument)
{
    // The copy is made before locking, so the lock covers just the move into the queue.
    QueuedMessage message{objectName, functionName, argument};
    Mutex::AutoLock lock(m_Lock);
    m_Messages.push_back(std::move(message));
}

size_t SendMessageQueue::GetCount()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Messages.size();
}

ManagedObject* ConvertMessageArgument(const MessageArgument& argument)
{
    const ScriptMessageHooks& hooks = GetScriptMessageHooks();
    ManagedObject* result = nullptr;
    // The outermost value counts as 1 and its elements as 2. A tenth nested array is therefore
    // still made, but its elements, at 11, come out null, plain integers included.
    if (++gArgumentDepth <= kMaxArgumentDepth)
    {
        switch (argument.kind)
        {
        case MessageArgument::kInteger:
            result = hooks.boxInt32 ? hooks.boxInt32(argument.integerValue) : nullptr;
            break;
        case MessageArgument::kFloat:
            result = hooks.boxSingle ? hooks.boxSingle(argument.floatValue) : nullptr;
            break;
        case MessageArgument::kText:
            result = hooks.newString ? hooks.newString(argument.text.c_str()) : nullptr;
            break;
        case MessageArgument::kArray:
            result = ConvertArray(argument, hooks);
            break;
        // No argument and unknown kinds both stay null.
        default:
            break;
        }
    }
    // Undoes the increment made in the condition, also when the depth was refused.
    --gArgumentDepth;
    return result;
}

void FlushQueuedSendMessages(SendMessageQueue& queue)
{
    const ScriptMessageHooks& hooks = GetScriptMessageHooks();
    // Other threads wait in Queue until the flush ends. A script that queues from within its
    // handler locks again on this same thread, so the mutex must allow that.
    Mutex::AutoLock lock(queue.m_Lock);
    // An index, with the size read anew each turn: appending to a deque invalidates iterators but
    // not references, and added messages are still reached.
    for (size_t i = 0; i < queue.m_Messages.size(); ++i)
    {
        const QueuedMessage& message = queue.m_Messages[i];
        // Looked up for each message, so a game object renamed or removed by an earlier message is
        // seen as it is now.
        Transform* transform = Zorva::GameObject::Find(message.objectName.c_str());
        Zorva::GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
        if (gameObject == nullptr)
        {
            ConsolePrintf("SendMessage: object %s not found!\n", message.objectName.c_str());
            continue;
        }
        ManagedObject* argument = ConvertMessageArgument(message.argument);
        const bool received = hooks.sendScriptMessage != nullptr &&
                              hooks.sendScriptMessage(*gameObject, message.functionName.c_str(), argument);
        if (!received)
            ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n",
                          message.objectName.c_str(), message.functionName.c_str());
    }
    // Emptied only after the loop, because the messages are used in place and not copied out.
    queue.m_Messages.clear();
}
