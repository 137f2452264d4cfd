/*
 * Exercises a queue of messages addressed to game objects by name: Queue stores them, and
 * FlushQueuedSendMessages finds the object, converts the argument and sends it. Fake hooks turn
 * arguments into FakeValue objects and record deliveries in global lists, which the tests read
 * back as text. SetUp clears those lists, so a test sees just its own messages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/SendMessageQueue.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// What the fake script runtime makes: a boxed number, a string or an object array.
struct FakeValue
{
    std::string kind;
    std::string text;
    // Not owned: gValues holds the elements, as it holds the array itself.
    std::vector<FakeValue*> elements;
};

struct Delivery
{
    std::string gameObject;
    std::string method;
    // Points to a value owned by gValues, so it is valid until the next SetUp clears that list.
    FakeValue* argument;
};

std::vector<std::unique_ptr<FakeValue>> gValues;
std::vector<Delivery> gDeliveries;
std::vector<std::string> gReceivingMethods;

// The new value is owned by gValues, and its elements start as length null pointers until
// setArrayElement fills them.
ManagedObject* Make(const std::string& kind, const std::string& text, int length = 0)
{
    gValues.push_back(std::make_unique<FakeValue>(FakeValue{kind, text, std::vector<FakeValue*>(length)}));
    return reinterpret_cast<ManagedObject*>(gValues.back().get());
}
FakeValue* AsValue(ManagedObject* object)
{
    return reinterpret_cast<FakeValue*>(object);
}

// The value as text: Int32(7), String("a"), [..], null.
std::string Show(const FakeValue* value)
{
    if (value == nullptr)
        return "null";
    if (value->kind != "Object[]")
        return value->kind + "(" + value->text + ")";
    std::string text = "[";
    for (size_t i = 0; i < value->elements.size(); ++i)
        text += (i ? ", " : "") + Show(value->elements[i]);
    return text + "]";
}

class SendMessageQueueTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        gValues.clear();
        gDeliveries.clear();
        gReceivingMethods = {"OnHit", "OnScore"};
        ScriptMessageHooks& hooks = GetScriptMessageHooks();
        hooks.boxInt32 = [](SInt32 value) { return Make("Int32", std::to_string(value)); };
        // std::to_string prints a float with six decimals, so 2.5 shows as 2.500000.
        hooks.boxSingle = [](float value) { return Make("Single", std::to_string(value)); };
        hooks.newString = [](const char* text) { return Make("String", text); };
        hooks.newObjectArray = [](int length) { return Make("Object[]", "", length); };
        hooks.setArrayElement = [](ManagedObject* array, int index, ManagedObject* value)
        { AsValue(array)->elements[index] = AsValue(value); };
        hooks.sendScriptMessage =
            [](Zorva::GameObject& gameObject, const char* method, ManagedObject* argument)
        {
            // Recorded before the receiver check, so a message with no receiver still counts as a
            // delivery although the hook returns false.
            gDeliveries.push_back({gameObject.GetName(), method, AsValue(argument)});
            for (const std::string& receiving : gReceivingMethods)
                if (receiving == method)
                    return true;
            return false;
        };
    }
    void TearDown() override
    {
        GetScriptMessageHooks() = ScriptMessageHooks();
        ObjectModelTest::TearDown();
    }
    Zorva::GameObject& Named(const char* name)
    {
        static const char* const kTransform[] = {"Transform", nullptr};
        Zorva::GameObject* gameObject = CreateGameObjectWithComponents(name, kTransform);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    static MessageArgument Nested(int depth)
    {
        MessageArgument argument = MessageArgument::Text("deepest");
        // Each pass wraps the previous argument in a one-element array: depth 2 gives [[deepest]],
        // with the text at level 3.
        for (int level = 0; level < depth; ++level)
            argument = MessageArgument::Array({argument});
        return argument;
    }
};
} // namespace

TEST_F(SendMessageQueueTest, MessagesArriveInQueueOrderAndTheQueueEmpties)
{
    Named("Enemy");
    SendMessageQueue& queue = GetSendMessageQueue();
    queue.Queue("Enemy", "OnHit", MessageArgument::Integer(7));
    // No object has this name, so it yields a log line and no delivery: four messages are queued
    // and three arrive.
    queue.Queue("Ghost", "OnHit", MessageArgument::Integer(1));
    queue.Queue("Enemy", "OnScore", MessageArgument::Float(2.5f));
    queue.Queue("Enemy", "OnMissing", MessageArgument());
    LogCapture log;
    FlushQueuedSendMessages(queue);

    ASSERT_EQ(gDeliveries.size(), 3u);
    EXPECT_EQ(gDeliveries[0].method, "OnHit");
    EXPECT_EQ(Show(gDeliveries[0].argument), "Int32(7)");
    EXPECT_EQ(gDeliveries[1].method, "OnScore");
    EXPECT_EQ(Show(gDeliveries[1].argument), "Single(2.500000)");
    EXPECT_EQ(Show(gDeliveries[2].argument), "null"); // kind 0: no argument
    const std::string console = log.ConsoleText();
    EXPECT_NE(console.find("SendMessage: object Ghost not found!\n"), std::string::npos);
    EXPECT_NE(console.find("SendMessage: object Enemy does not have receiver for function OnMissing!\n"),
              std::string::npos);
    EXPECT_EQ(queue.GetCount(), 0u);
    // The two are Int32(7) and Single(2.500000); the message of kind 0 needs no value.
    EXPECT_EQ(gValues.size(), 2u); // the missing object's argument was never converted
}

TEST_F(SendMessageQueueTest, ArgumentsConvertToScriptValues)
{
    // Nested(9) puts its text at level 10, the deepest that converts. Nested(10) and Nested(11)
    // both lose what lies at level 11 and so show the same text.
    struct Case
    {
        MessageArgument argument;
        std::string expected;
    } cases[] = {
        {MessageArgument::Array({MessageArgument::Text("sword"), MessageArgument::Integer(3)}),
         "[String(sword), Int32(3)]"},
        {MessageArgument::Text(""), "String()"},
        {MessageArgument::Array({}), "[]"},
        {Nested(9), "[[[[[[[[[String(deepest)]]]]]]]]]"},
        // The tenth level is still an array; what would be the eleventh is null.
        {Nested(10), "[[[[[[[[[[null]]]]]]]]]]"},
        {Nested(11), "[[[[[[[[[[null]]]]]]]]]]"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Show(AsValue(ConvertMessageArgument(c.argument))), c.expected);
        // The depth count is back at zero after every conversion.
        EXPECT_EQ(Show(AsValue(ConvertMessageArgument(MessageArgument::Integer(1)))), "Int32(1)");
    }
}

TEST_F(SendMessageQueueTest, ProducersOnOtherThreadsKeepTheirOrder)
{
    Named("Target");
    // The value sent is t * 1000 + i, so kPerThread must not exceed 1000 if both parts are to be
    // recovered: 3199 is thread 3, message 199.
    const int kThreads = 4, kPerThread = 200;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back(
            [t]
            {
                // Producers touch just the queue. Values are made during the flush, on the test's
                // own thread, so the fake lists need no lock.
                for (int i = 0; i < kPerThread; ++i)
                    GetSendMessageQueue().Queue("Target", "OnHit", MessageArgument::Integer(t * 1000 + i));
            });
    // Deliveries may start while producers still queue.
    for (int flushes = 0; flushes < 3; ++flushes)
        FlushQueuedSendMessages(GetSendMessageQueue());
    // Joining before the last flush ensures that nothing is queued after it; that flush delivers
    // what the three earlier ones missed.
    for (std::thread& producer : producers)
        producer.join();
    FlushQueuedSendMessages(GetSendMessageQueue());

    ASSERT_EQ(gDeliveries.size(), static_cast<size_t>(kThreads * kPerThread));
    std::vector<int> next(kThreads, 0);
    for (const Delivery& delivery : gDeliveries)
    {
        const int value = std::stoi(delivery.argument->text);
        // Order is checked per thread, since messages of different threads may interleave. The
        // expected index advances by one, so a skipped, repeated or swapped message fails.
        EXPECT_EQ(value % 1000, next[value / 1000]++);
    }
}
