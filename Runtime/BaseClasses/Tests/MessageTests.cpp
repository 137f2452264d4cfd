/*
 * Follows a message from its definition to its receivers. Identifiers are collected by name and
 * numbered, each class has a forwarder holding callbacks under those numbers, and the handler
 * combines both into the table that sends and queries use. The first tests check numbering,
 * conflicts and merging on hand-made data; the dispatch fixture then sends through real game
 * objects and records who was called. Numbers must exist before callbacks are registered under
 * them, so tests working without the fixture build the identifiers first.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Tests/Support/LogCapture.h"

using Zorva::Component;
using Zorva::GameObject;

TEST(MessageIdentifierTest, NumberedInByteOrderWithoutNotifications)
{
    BuildMessageIdentifiers();
    const MessageHandler& handler = GetMessageHandler();
    // A message's number is its position in this sorted list, so a new name shifts all those
    // behind it, including the numbers compared further down. A name that begins another comes
    // first, as OnDidModifyMesh does before OnDidModifyMeshBounds.
    const char* const expected[] = {"ForceRecreateCollider",
                                    "OnApplicationFocus",
                                    "OnApplicationPause",
                                    "OnApplicationQuit",
                                    "OnBecameInvisible",
                                    "OnBecameVisible",
                                    "OnCollisionEnter",
                                    "OnCollisionExit",
                                    "OnCollisionStay",
                                    "OnConnectedToServer",
                                    "OnControllerColliderHit",
                                    "OnDidAddComponent",
                                    "OnDidModifyMesh",
                                    "OnDidModifyMeshBounds",
                                    "OnDidModifyMeshDelete",
                                    "OnDidModifyMeshValidity",
                                    "OnDisconnectedFromMasterServer",
                                    "OnDisconnectedFromServer",
                                    "OnFailedToConnect",
                                    "OnFailedToConnectToMasterServer",
                                    "OnJointBreak",
                                    "OnLayersChanged",
                                    "OnLevelWasLoaded",
                                    "OnMasterServerEvent",
                                    "OnParticleCollision",
                                    "OnPlayerConnected",
                                    "OnPlayerDisconnected",
                                    "OnPostRender",
                                    "OnPreCull",
                                    "OnPreRender",
                                    "OnServerInitialized",
                                    "OnTerrainChanged",
                                    "OnTransformChanged",
                                    "OnTriggerEnter",
                                    "OnTriggerExit",
                                    "OnTriggerStay",
                                    "OnWillRenderObject",
                                    "SetLightmapIndex",
                                    "ShiftLightmapIndex"};
    ASSERT_EQ(handler.GetMessageCount(), 39);
    for (int id = 0; id < 39; ++id)
    {
        // Checked in both directions: the number leads to the name, and the identifier found there
        // carries the same number.
        EXPECT_STREQ(handler.MessageIDToName(id), expected[id]) << id;
        EXPECT_EQ(handler.GetMessageIdentifier(id).messageID, id);
    }
    // The static identifiers carry their numbers too; the notification keeps -1.
    EXPECT_EQ(kOnApplicationQuit.messageID, 3);
    EXPECT_EQ(kTransformChanged.messageID, 32);
    EXPECT_EQ(kDestroyedComponent.messageID, -1);
    EXPECT_EQ(handler.MessageIDToParameter(kOnTriggerEnter.messageID), ClassID_Collider);
    // The parameter type for scripts is kept as a name, apart from the class ID that native
    // callbacks are checked against.
    EXPECT_EQ(handler.GetMessageIdentifier(kOnMasterServerEvent.messageID).scriptParameterName,
              std::string("MasterServerEvent"));
}

TEST(MessageIdentifierTest, ConflictingDefinitionsAreReportedAndTheFirstWins)
{
    // Five definitions under one name, each of the later ones differing from this in one respect,
    // apart from the notification, which differs in both options and parameter.
    MessageIdentifier first("TestMessage", MessageIdentifier::kSendToScripts, ClassID_int);
    MessageIdentifier otherParameter("TestMessage", MessageIdentifier::kSendToScripts, ClassID_float);
    MessageIdentifier otherScriptType("TestMessage", MessageIdentifier::kSendToScripts, ClassID_int, "Type");
    MessageIdentifier otherOptions("TestMessage", MessageIdentifier::kNoOptions, ClassID_int);
    MessageIdentifier notification("TestMessage", MessageIdentifier::kUseNotificationManager, ClassID_float);

    LogCapture log;
    // The flag selects whether ordinary messages or notifications are collected. With false the
    // notification is left out, so its different parameter causes no conflict.
    const MessageRegistry registry = BuildMessageRegistry(
        {&first, &otherParameter, &otherScriptType, &otherOptions, &notification}, false);
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.at("TestMessage").parameterClassID, ClassID_int);
    const std::string parameterText =
        "There are conflicting definitions of the message: TestMessage. The parameter "
        "of one message has to be the same across all definitions of that message.";
    // One entry for each conflicting definition: the class ID and the script type name both count
    // as the parameter, and differing options have a text of their own.
    ASSERT_EQ(log.Count(), 3u);
    EXPECT_EQ(log.Messages()[0].message, parameterText);
    EXPECT_EQ(log.Messages()[1].message, parameterText);
    EXPECT_EQ(log.Messages()[2].message, "There are conflicting options of the message: TestMessage");
    EXPECT_EQ(log.Messages()[2].mode, kError);
    // Notifications are collected separately.
    EXPECT_EQ(BuildMessageRegistry({&first, &notification}, true).size(), 1u);
}

namespace
{
void Ignore(Object*, int, const MessageData&) {}
// Always denies, so a test can tell whether a query asked this function or only looked at what was
// registered.
bool CanHandleNothing(Object*, int, const MessageData&)
{
    return false;
}
// Does the same as Ignore but is a separate function, so comparing pointers shows which of the two
// was kept.
void OtherCallback(Object*, int, const MessageData&) {}
} // namespace

TEST(MessageForwarderTest, MergingAndSupport)
{
    BuildMessageIdentifiers();
    const int count = GetMessageHandler().GetMessageCount();

    // Class 0: catch-all only. Class 1: its own callback plus the base's. Class 2: a contradicting parameter.
    std::vector<MessageForwarder> forwarders(3);
    forwarders[0].SetCatchAll(&Ignore, &CanHandleNothing);
    // Registered before the base's messages are merged in. Merging fills only the gaps: this
    // callback stays, while OnDidAddComponent is taken over together with its parameter class.
    forwarders[1].RegisterMessageCallback(kLayersChanged.messageID, &OtherCallback, 0);
    MessageForwarder base;
    base.RegisterMessageCallback(kLayersChanged.messageID, &Ignore, 0);
    base.RegisterMessageCallback(kDidAddComponent.messageID, &Ignore, ClassID_Component);
    forwarders[1].AddBaseMessages(base);
    // The message is defined with a Collider, so this callback would be handed data of another
    // type.
    forwarders[2].RegisterMessageCallback(kOnTriggerEnter.messageID, &Ignore, ClassID_GameObject);
    forwarders[2].RegisterMessageCallback(kOnTriggerExit.messageID, &Ignore, 0);

    LogCapture log;
    MessageHandler handler;
    // The identifiers have to come first, since Initialize compares each callback's parameter with
    // the type the message was defined with.
    handler.InitializeMessageIdentifiers();
    handler.Initialize(forwarders);

    EXPECT_EQ(forwarders[1].GetCallback(kLayersChanged.messageID), &OtherCallback);
    EXPECT_EQ(forwarders[1].GetParameterClassID(kDidAddComponent.messageID), ClassID_Component);
    // A number beyond the registered ones answers 0 and is not an access outside the table.
    EXPECT_EQ(forwarders[1].GetParameterClassID(count + 5), 0);

    for (int id = 0; id < count; ++id)
    {
        // The catch-all counts as a callback for script messages and for no others. Its can-handle
        // function denies everything and the answer is still true, so it isn't consulted here.
        const MessageIdentifier& identifier = handler.GetMessageIdentifier(id);
        EXPECT_EQ(handler.HasMessageCallback(0, id), identifier.HasOption(MessageIdentifier::kSendToScripts))
            << identifier.messageName;
    }
    EXPECT_FALSE(handler.HasMessageCallback(0, kTransformChanged.messageID));
    EXPECT_TRUE(handler.HasMessageCallback(1, kDidAddComponent.messageID));
    // The contradicting callback is treated as if it had never been registered; the log below is
    // the only other trace of it.
    EXPECT_FALSE(handler.HasMessageCallback(2, kOnTriggerEnter.messageID));
    EXPECT_TRUE(handler.HasMessageCallback(2, kOnTriggerExit.messageID));  // parameter 0 fits any message
    EXPECT_FALSE(handler.HasMessageCallback(3, kOnTriggerExit.messageID)); // beyond the classes

    ASSERT_EQ(log.Count(), 1u);
    // The class ID in the text is the forwarder's index in the vector.
    EXPECT_EQ(log.Messages()[0].message,
              "The message: OnTriggerEnter in the class with classID: 2 uses a parameter "
              "type that is different from the message's parameter type: 1 != 56.");
}

namespace
{
// Gives MonoBehaviour a catch-all in place of real scripts, so script messages can be observed
// without a script host.
class MessageDispatchTest : public ObjectModelTest
{
protected:
    // Runs SetUpObjectModel itself and not the base's SetUp, because the catch-all has to be
    // registered in the course of the setup, through the function passed in.
    void SetUp() override
    {
        SetUpObjectModel([]
                         { RegisterCatchAllMessageHandler(ClassID_MonoBehaviour, &CatchAll, &CanHandle); });
    }
    static void CatchAll(Object* receiver, int messageID, const MessageData&)
    {
        s_CatchAllCalls.push_back({receiver->GetInstanceID(), messageID});
    }
    static bool CanHandle(Object*, int messageID, const MessageData&)
    {
        return messageID == s_HandledMessage;
    }

    // Static because the callbacks are plain functions without access to the fixture object. The
    // values outlast a test, so each test clears or sets what it relies on.
    static inline std::vector<std::pair<SInt32, int>> s_CatchAllCalls;
    // Message numbers start at 0, so -1 handles none.
    static inline int s_HandledMessage = -1;
};
} // namespace

TEST_F(MessageDispatchTest, ClassesReceiveTheirOwnOrTheirNearestBasesCallback)
{
    GameObject& gameObject = NewGameObject("Receivers");
    TestRecorder& recorder = Attach<TestRecorder>(gameObject);
    TestDerivedRecorder& derived = Attach<TestDerivedRecorder>(gameObject);
    TestOverridingRecorder& overriding = Attach<TestOverridingRecorder>(gameObject);
    // Attaching can itself send messages; dropping them makes the sizes below count the layer
    // change alone.
    for (TestRecorder* r : std::initializer_list<TestRecorder*>{&recorder, &derived, &overriding})
        r->messages.clear();

    gameObject.SetLayer(3);
    ASSERT_EQ(recorder.messages.size(), 1u);
    ASSERT_EQ(derived.messages.size(), 1u);
    // One message, not two: a class's own callback replaces that of its base and doesn't run in
    // addition to it.
    ASSERT_EQ(overriding.messages.size(), 1u);
    EXPECT_FALSE(derived.messages[0].throughOverride);
    EXPECT_TRUE(overriding.messages[0].throughOverride);
    // Classes whose bases registered nothing receive nothing.
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(ClassID_Rigidbody, kLayersChanged.messageID));
    EXPECT_FALSE(GetMessageHandler().HasMessageCallback(ClassID_Transform, kLayersChanged.messageID));
}

TEST_F(MessageDispatchTest, AComponentAttachedDuringASendReceivesTheSameMessage)
{
    GameObject& gameObject = NewGameObject("Growing");
    TestRecorder& first = Attach<TestRecorder>(gameObject);
    TestRecorder* added = nullptr;
    first.onMessage = [&](TestRecorder&, const ReceivedMessage& message)
    {
        // Reacts to the layer message only, and once, so that nothing sent while attaching and no
        // later change adds another component.
        if (message.messageID == kLayersChanged.messageID && added == nullptr)
            added = static_cast<TestRecorder*>(
                ProduceComponent(gameObject, ClassID_TestRecorder, nullptr, nullptr));
    };
    gameObject.SetLayer(1);
    ASSERT_NE(added, nullptr);
    // The send goes on to components appended while it runs, so the number of components can't be
    // fixed at its start.
    EXPECT_EQ(added->MessagesOf(kLayersChanged).size(), 1u);

    // Without a game object nothing is sent.
    Component* loose = static_cast<Component*>(
        CreateObjectFromClassID(ClassID_TestRecorder, 0, nullptr, kCreateObjectDefault));
    // The class has a callback for this message, but sending goes by way of the game object, so
    // the component doesn't even reach itself.
    loose->SendMessage(kLayersChanged, MessageData());
    EXPECT_TRUE(static_cast<TestRecorder*>(loose)->messages.empty());
    // No game object owns it, so it is destroyed here by hand.
    DestroyObject(loose);
}

TEST_F(MessageDispatchTest, CatchAllReceivesScriptMessagesAndAnswersThroughItsCanHandleFunction)
{
    GameObject& gameObject = NewGameObject("Scripted");
    Component& script = AttachClass(gameObject, ClassID_MonoBehaviour);
    // Removes what attaching, or an earlier test, may have left in the static list.
    s_CatchAllCalls.clear();

    gameObject.SendMessageToComponents(kOnCollisionEnter, MessageData());
    gameObject.SendMessageToComponents(kLayersChanged, MessageData()); // not a script message
    ASSERT_EQ(s_CatchAllCalls.size(), 1u);
    EXPECT_EQ(s_CatchAllCalls[0], std::make_pair(script.GetInstanceID(), kOnCollisionEnter.messageID));

    // For a catch-all, the query does ask the can-handle function, unlike HasMessageCallback. From
    // here on it accepts this one message, so OnCollisionExit is denied although it would be
    // delivered.
    s_HandledMessage = kOnCollisionEnter.messageID;
    EXPECT_TRUE(gameObject.AnyComponentHandles(kOnCollisionEnter));
    EXPECT_FALSE(gameObject.AnyComponentHandles(kOnCollisionExit));
    EXPECT_FALSE(gameObject.AnyComponentHandles(kLayersChanged));
    Attach<TestRecorder>(gameObject);
    EXPECT_TRUE(gameObject.AnyComponentHandles(kLayersChanged)); // a registered callback always handles

    // Any object, not only components, can be sent to.
    s_CatchAllCalls.clear();
    SendMessageToObject(script, kOnBecameVisible, MessageData());
    SendMessageToObject(gameObject, kOnBecameVisible, MessageData());
    // One call from two sends: a message sent to the game object itself is looked up for the game
    // object's class and not passed on to its components.
    EXPECT_EQ(s_CatchAllCalls.size(), 1u);
}

TEST_F(MessageDispatchTest, BroadcastReachesActiveGameObjectsInInstanceIDOrder)
{
    GameObject& a = NewGameObject("A");
    GameObject& b = NewGameObject("B");
    GameObject& inactive = NewGameObject("Inactive", false);
    GameObject& c = NewGameObject("C");
    GameObject& deactivated = NewGameObject("Deactivated");
    // Tagged and untagged active objects are kept apart: both are reached.
    b.SetTag(5);
    // Deactivated before its recorder is attached. Unlike the one created inactive, this object
    // was active for a time and has to have left the set of active objects.
    deactivated.Deactivate(0);
    TestRecorder& rd = Attach<TestRecorder>(deactivated);
    // Attached in the order a, b, c, the reverse of what is expected below, so the order of
    // attachment can't produce the result by accident.
    TestRecorder& ra = Attach<TestRecorder>(a);
    TestRecorder& rb = Attach<TestRecorder>(b);
    TestRecorder& ri = Attach<TestRecorder>(inactive);
    TestRecorder& rc = Attach<TestRecorder>(c);

    // Run-time IDs are negative and decrease: c has the lowest, so it is first.
    std::vector<std::string> order;
    // The recorder of c gets this handler too, but it is replaced right after.
    for (TestRecorder* r : {&ra, &rb, &rc})
        r->onMessage = [&order](TestRecorder& self, const ReceivedMessage&)
        { order.push_back(self.GetName()); };
    // c's receiver destroys a before it is reached.
    rc.onMessage = [&](TestRecorder& self, const ReceivedMessage&)
    {
        order.push_back(self.GetName());
        // Destroys a receiver that is still waiting for its turn. The broadcast must notice that
        // it is gone, and after the send neither a nor ra may be used.
        DestroyObjectAndComponents(&a, false);
    };

    SendMessageToEveryActiveGameObject(kOnApplicationPause, MessageData::FromBool(true));
    // A would have been third. The deactivated object was created after c and has an even lower
    // ID, but takes no part.
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B"}));
    EXPECT_TRUE(ri.MessagesOf(kOnApplicationPause).empty());
    EXPECT_TRUE(rd.MessagesOf(kOnApplicationPause).empty());
    ASSERT_EQ(rb.MessagesOf(kOnApplicationPause).size(), 1u);
    // The value is read from b, reached after the destruction, so the data also survives what a
    // receiver does during the broadcast.
    EXPECT_TRUE(rb.MessagesOf(kOnApplicationPause)[0].GetBool());
}
