/*
 * Checks what a MonoScript learns from its managed class: its script type, and a method table with
 * the well-known entries first and the message entries after them. CreateScript builds the script
 * against the manager that SetUp loaded, and signature errors are logged during that build, so
 * tests compare both the entries and the captured log. The rest covers the manager's script cache,
 * which finds scripts by class or by name, and the serialized record of a script.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Support/LogCapture.h"

class MonoScriptTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateManager();
    }

    static const char* EntryName(const MonoScript& script, int entry)
    {
        MonoMethod* method = script.GetMethod(entry);
        return method ? mono_method_get_name(method) : "";
    }
    static int MessageEntry(const MessageIdentifier& message)
    {
        // Message entries follow the fixed ones, so a message with ID 3 stands at
        // kMethodMessageBase + 3; the table's full size is the base plus the message count.
        return kMethodMessageBase + message.messageID;
    }
};

// The well-known entries: parameters are refused, coroutines only in their own entries.
TEST_F(MonoScriptTest, FixedEntriesFollowTheSignatureRules)
{
    // A class may appear on several rows, each looking at one entry. Start has a pair of entries:
    // a plain Start is held by both kMethodStart and kMethodCoroutineStart, while a coroutine
    // Start is held by the second alone.
    const struct
    {
        const char* className;
        const char* error; // a logged script error, or null
        int entry;
        const char* held; // the method the entry holds ("" for none)
    } cases[] = {
        {"UpdateWithParameter", "Script error: Update() can not take parameters.", kMethodUpdate, ""},
        {"PlainStart", nullptr, kMethodStart, "Start"},
        {"PlainStart", nullptr, kMethodCoroutineStart, "Start"},
        {"PlainStart", nullptr, kMethodUpdate, "Update"},
        {"CoroutineStart", nullptr, kMethodStart, ""},
        {"CoroutineStart", nullptr, kMethodCoroutineStart, "Start"},
        {"CoroutineUpdate", "Script error: Update() can not be a coroutine.", kMethodUpdate, ""},
        {"DerivedStart", nullptr, kMethodUpdate, "Update"}, // declared by its base
        {"DerivedStart", nullptr, kMethodLateUpdate, "LateUpdate"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row, begun before the script is built, keeps one class's errors
        // from being counted for the next.
        LogCapture log;
        MonoScript& script = CreateScript(c.className);
        EXPECT_EQ(script.GetScriptType(), kScriptTypeMonoBehaviourDerived) << c.className;
        EXPECT_EQ(script.GetMethodTableSize(), kMethodMessageBase + GetMessageHandler().GetMessageCount());
        EXPECT_STREQ(EntryName(script, c.entry), c.held) << c.className << " entry " << c.entry;
        if (c.error == nullptr)
        {
            EXPECT_EQ(log.Count(), 0u) << c.className;
            continue;
        }
        ASSERT_EQ(log.Count(), 1u) << c.className;
        EXPECT_EQ(log.Messages()[0].message, c.error);
        EXPECT_EQ(log.Messages()[0].mode, 2052);
        EXPECT_EQ(log.Messages()[0].instanceID, script.GetInstanceID());
    }
}

TEST_F(MonoScriptTest, MessageMethodsAreCheckedAgainstTheMessageParameter)
{
    LogCapture log;
    MonoScript& script = CreateScript("MessageReceiver");
    // A row that is not kept must leave its entry null and log one error. Six of the eleven rows
    // are kept and five refused, so five messages are expected in all.
    const struct
    {
        const MessageIdentifier& message;
        bool kept;
        const char* error;
    } cases[] = {
        {kOnCollisionEnter, true, nullptr},
        {kOnCollisionExit, false, "This message parameter has to be of type: Collision\n"},
        {kOnApplicationPause, true, nullptr},
        {kOnApplicationFocus, false, "This message parameter has to be of type: \n"},
        {kOnTriggerEnter, true, nullptr}, // Component: a base of Collider
        {kOnTriggerStay, true, nullptr},
        {kOnTriggerExit, false, "This message parameter has to be of type: Collider\n"},
        {kOnApplicationQuit, false, "The message may not have any parameters.\n"},
        {kOnBecameVisible, false, "The message must have 0 or 1 parameters.\n"},
        {kLevelWasLoaded, true, nullptr},
        {kOnJointBreak, true, nullptr},
    };
    size_t errors = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ(script.GetMethod(MessageEntry(c.message)) != nullptr, c.kept) << c.message.messageName;
        if (c.error == nullptr)
            continue;
        ++errors;
        const std::string text = std::string("Script error: ") + c.message.messageName + "\n" + c.error +
                                 "The message will be ignored.";
        EXPECT_TRUE(log.Contains(text)) << text;
    }
    // Comparing the count too makes an unexpected extra message fail the test, which the text
    // searches alone would miss.
    EXPECT_EQ(log.Count(), errors);
}

TEST_F(MonoScriptTest, ClassesThatCannotBeScriptBehavioursGetTheirType)
{
    // A class need not be a behaviour to get a method table: DataObject gets one with or without
    // the editor flag. PlainStart, a behaviour in the other tests, counts as deriving from nothing
    // once the flag is set, and gets no table.
    const struct
    {
        const char* className;
        bool editor;
        int type;
        bool hasTables;
    } cases[] = {
        {"AbstractBehaviour", false, kScriptTypeClassIsAbstract, false},
        {"NotAScript", false, kScriptTypeNothingDerived, false},
        {"NoSuchClass", false, kScriptTypeClassNotFound, false},
        {"DataObject", false, kScriptTypeScriptableObjectDerived, true},
        {"DataObject", true, kScriptTypeEditorScriptableObjectDerived, true},
        {"PlainStart", true, kScriptTypeNothingDerived, false},
    };
    for (const auto& c : cases)
    {
        MonoScript& script = CreateScript(c.className);
        if (c.editor)
        {
            // CreateScript has already built this one as a non-editor script, and the type depends
            // on the flag, so the script is built again after the change.
            script.SetNames(c.className, "", "Assembly-CSharp.dll", true);
            script.Rebuild();
        }
        EXPECT_EQ(script.GetScriptType(), c.type) << c.className;
        EXPECT_EQ(script.GetMethodTableSize() > 0, c.hasTables) << c.className;
    }
    // A script that was created but never given names or built stays at kScriptTypeNotInitialized,
    // which is kept apart from a class that was looked for and not found.
    MonoScript& fresh = *static_cast<MonoScript*>(
        CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    m_Objects.push_back(fresh.GetInstanceID());
    EXPECT_EQ(fresh.GetScriptType(), kScriptTypeNotInitialized);
}

TEST_F(MonoScriptTest, ScriptForAClassWithoutAssetIsRegisteredAndBuilt)
{
    MonoClass* klass = ScriptClass("NamespacedBehaviour", "Game");
    MonoScript* script = CreateMonoScriptForClass(klass);
    ASSERT_NE(script, nullptr);
    m_Objects.push_back(script->GetInstanceID());
    EXPECT_EQ(script->GetAssemblyName(),
              "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    EXPECT_EQ(script->GetFullClassName(), "Game.NamespacedBehaviour");
    EXPECT_EQ(script->GetClass(), klass);
    EXPECT_STREQ(EntryName(*script, kMethodAwake), "Awake");
    EXPECT_EQ(script->GetPropertiesHash(), 0u);
    MonoScriptCache& cache = GetMonoManager().GetScriptCache();
    EXPECT_EQ(cache.FindScriptForClass(klass), script);
    EXPECT_EQ(cache.FindScriptByClassName("NamespacedBehaviour"), script);
    // Lookup by name goes by the bare class name; the form with the namespace finds nothing.
    EXPECT_EQ(cache.FindScriptByClassName("Game.NamespacedBehaviour"), nullptr);
}

TEST_F(MonoScriptTest, CacheLookupsForgetScriptsThatWentAway)
{
    MonoScript& kept = CreateScript("PlainStart");
    MonoScript& gone = CreateScript("CoroutineStart");
    MonoScriptCache& cache = GetMonoManager().GetScriptCache();
    // The ID is saved first, because gone refers to a deleted object after DestroyObject.
    const SInt32 goneID = gone.GetInstanceID();
    DestroyObject(&gone);
    EXPECT_EQ(cache.FindScriptByClassName("CoroutineStart"), nullptr);
    EXPECT_EQ(cache.GetInstanceIDs().count(goneID), 0u);
    EXPECT_EQ(cache.FindScriptForClass(kept.GetClass()), &kept);
    EXPECT_EQ(cache.FindScriptForClass(nullptr), nullptr);
}

// A script's record is its name and identity, never the text asset's text.
TEST_F(MonoScriptTest, SerializedFormRoundTrips)
{
    MonoScript& script = CreateScript("PlainStart", "");
    script.SetName("PlainStart");
    script.SetExecutionOrder(-5);
    TypeTree tree;
    GenerateTypeTree(script, tree);
    EXPECT_EQ(tree.m_Version, 4);
    const char* fields[] = {"m_Name",      "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName",
                            "m_Namespace", "m_AssemblyName",   "m_IsEditorScript"};
    // ASSERT here, because the loop below steps through the children by the length of fields and
    // would run past the end of a shorter list.
    ASSERT_EQ(tree.m_Children.size(), std::size(fields));
    auto child = tree.m_Children.begin();
    for (const char* field : fields)
        EXPECT_EQ((child++)->m_Name, field);
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "m_ExecutionOrder")->m_MetaFlag & 16, 16);
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "m_IsEditorScript")->m_MetaFlag & 1, 1);

    std::vector<UInt8> bytes;
    WriteObjectToVector(script, bytes, 0);
    MonoScript& copy = *static_cast<MonoScript*>(
        CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    m_Objects.push_back(copy.GetInstanceID());
    ReadObjectFromVector(copy, bytes, 0);
    // The class is not among the stored fields. It has to be found again from the names just read,
    // so GetClass is compared only after this call.
    copy.AwakeAfterLoad(0);
    EXPECT_STREQ(copy.GetName(), "PlainStart");
    EXPECT_EQ(copy.GetExecutionOrder(), -5);
    EXPECT_EQ(copy.GetAssemblyName(), "Assembly-CSharp.dll");
    EXPECT_EQ(copy.GetClass(), script.GetClass());
    std::vector<UInt8> again;
    WriteObjectToVector(copy, again, 0);
    // Equal bytes from the second write also cover the fields not compared one by one above, such
    // as the namespace and the hash.
    EXPECT_EQ(again, bytes);
}
