#pragma once
// Messages from native code outside the player loop (any thread) to the
// scripts of a named game object. Producers queue; once a frame, on the main
// thread, the player loop delivers every message in queue order to the
// scripts of the game object found by that name and empties the queue. A
// message whose game object is missing, or whose method no script has, is
// printed to the console and dropped; the sender hears nothing.
//
// An argument is an integer, a float, a text or an array of arguments; arrays
// reach the scripts as object arrays nested at most ten deep, deeper elements
// arrive as null.
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BaseTypes.h"

struct ManagedObject; // an object of the script runtime, opaque here
namespace Zorva
{
class GameObject;
}

struct MessageArgument
{
    enum Kind
    {
        kNone = 0,
        kInteger = 2,
        kFloat = 3,
        kText = 4,
        kArray = 5,
    };

    int kind = kNone;
    SInt32 integerValue = 0;
    float floatValue = 0.0f;
    std::string text;
    std::vector<MessageArgument> elements;

    static MessageArgument Integer(SInt32 value);
    static MessageArgument Float(float value);
    static MessageArgument Text(std::string value);
    static MessageArgument Array(std::vector<MessageArgument> elements);
};

struct QueuedMessage
{
    std::string objectName;
    std::string functionName;
    MessageArgument argument;
};

class SendMessageQueue
{
public:
    // Copies the message, its texts and nested elements; any thread.
    void Queue(const std::string& objectName, const std::string& functionName,
               const MessageArgument& argument);
    size_t GetCount();

private:
    friend void FlushQueuedSendMessages(SendMessageQueue& queue);
    // The lock is held through a whole flush; a message queued meanwhile
    // from the main thread is delivered in that same flush.
    Mutex m_Lock;
    // Elements keep their addresses while others are appended during delivery.
    std::deque<QueuedMessage> m_Messages;
};

// Made on first use, kept to exit.
SendMessageQueue& GetSendMessageQueue();
// Main thread only.
void FlushQueuedSendMessages(SendMessageQueue& queue);
// The script value of an argument, or null for no argument; main thread only.
ManagedObject* ConvertMessageArgument(const MessageArgument& argument);

// What delivery needs of the script host; installed with it. Without it no
// value is made and no game object has a receiver.
struct ScriptMessageHooks
{
    ManagedObject* (*boxInt32)(SInt32 value) = nullptr;
    ManagedObject* (*boxSingle)(float value) = nullptr;
    // UTF-8; the empty string when the text cannot be converted.
    ManagedObject* (*newString)(const char* text) = nullptr;
    // An array of System.Object.
    ManagedObject* (*newObjectArray)(int length) = nullptr;
    void (*setArrayElement)(ManagedObject* array, int index, ManagedObject* value) = nullptr;
    // Calls the method on every script of the (active) game object that has it;
    // true when at least one did.
    bool (*sendScriptMessage)(Zorva::GameObject& gameObject, const char* method,
                              ManagedObject* argument) = nullptr;
};
ScriptMessageHooks& GetScriptMessageHooks();
