// The GUI bindings' own state: the clip stack, control-ID lists, the style
// record as scripts fill it, and what happens before the GUI subsystem
// installs its hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <mono/metadata/debug-helpers.h>

#include "Runtime/Export/GUIClipStack.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Exercises the GUI bindings from native code and through managed methods run in Mono. The plain
// tests open a clip stack, push and pop areas and watch the event's mouse position follow, or walk
// a control-ID list over several passes. The style fixture adds a scripting domain: its tests
// change managed objects, read the native records behind them, and install drawing hooks that note
// their calls in file-level variables. Those variables, the scripting state and the built-in skin
// are shared by the process, so the order of setting up, running a pass and reading results
// matters.
GUIEventRecord MouseEvent(int type, Vector2f position, Vector2f delta = Vector2f())
{
    GUIEventRecord event = {};
    event.type = type;
    event.mousePosition = position;
    event.delta = delta;
    return event;
}

// Checks the four values separately and without stopping, so one run shows each side that differs.
// A failure is reported at a line of this helper, which is why the case's name has to come along
// in what.
void ExpectRect(const Rectf& actual, const Rectf& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.width, expected.width) << what;
    EXPECT_FLOAT_EQ(actual.height, expected.height) << what;
}
} // namespace

TEST(ApplicationGUIClip, PushCutsChildrenToTheirParentAndKeepsContentInPlace)
{
    const struct
    {
        const char* what;
        // Given relative to the parent clip, which stands at (100, 100) and is 200 by 100.
        Rectf child;
        // Given in absolute coordinates after the cut. The child at x -10 with width 50 spans 90
        // to 140; the parent starts at 100, so 40 remain. The one at x 150 with width 100 spans
        // 250 to 350 and ends at the parent's edge, 300, so 50 remain. The child wholly outside
        // keeps its position at 400 and gets size zero.
        Rectf clip;
        // What the cut took off at the left or top, as a negative offset. Content of the child at
        // x -10 still starts at 100 - 10 = 90, where it would be without the cut. A cut at the
        // right edge moves nothing, so the offset stays zero there.
        Vector2f scroll;
    } cases[] = {
        {"inside", Rectf(10, 20, 30, 40), Rectf(110, 120, 30, 40), Vector2f(0, 0)},
        {"left of the parent", Rectf(-10, 0, 50, 10), Rectf(100, 100, 40, 10), Vector2f(-10, 0)},
        {"above the parent", Rectf(0, -5, 10, 10), Rectf(100, 100, 10, 5), Vector2f(0, -5)},
        {"past the right edge", Rectf(150, 0, 100, 10), Rectf(250, 100, 50, 10), Vector2f(0, 0)},
        {"entirely outside", Rectf(300, 300, 10, 10), Rectf(400, 400, 0, 0), Vector2f(0, 0)},
    };
    for (const auto& c : cases)
    {
        GUIClipStack stack;
        GUIEventRecord event = MouseEvent(kGUIEventMouseMove, Vector2f(105, 105));
        // Has to come before the first Push, which an empty stack refuses.
        stack.Begin(event);
        stack.Push(event, Rectf(100, 100, 200, 100), Vector2f(), Vector2f(), false);
        stack.Push(event, c.child, Vector2f(), Vector2f(), false);
        // Begin puts in an entry of its own, so two pushes make three; the child's is at the back.
        ASSERT_EQ(stack.GetEntries().size(), 3u);
        ExpectRect(stack.GetEntries().back().clipRect, c.clip, c.what);
        EXPECT_FLOAT_EQ(stack.GetEntries().back().scrollOffset.x, c.scroll.x) << c.what;
        EXPECT_FLOAT_EQ(stack.GetEntries().back().scrollOffset.y, c.scroll.y) << c.what;
    }
}

TEST(ApplicationGUIClip, TheEventFollowsTheTopClip)
{
    // The mouse starts at (150, 130). Inside the clip at (100, 100) it reads (50, 30), and a pop
    // must bring that value back after the nested clip.
    GUIClipStack stack;
    GUIEventRecord event = MouseEvent(kGUIEventMouseDrag, Vector2f(150, 130), Vector2f(5, 5));
    stack.Begin(event);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 150);
    EXPECT_TRUE(stack.GetEnabled());

    stack.Push(event, Rectf(100, 100, 100, 50), Vector2f(), Vector2f(), false);
    EXPECT_FLOAT_EQ(event.mousePosition.x, 50);
    EXPECT_FLOAT_EQ(event.mousePosition.y, 30);
    // A drag's delta is the difference of two positions; shifting both by the same amount leaves
    // it at 5.
    EXPECT_FLOAT_EQ(event.delta.x, 5);
    EXPECT_TRUE(stack.GetEnabled());
    // The nested clip is only 10 by 10 and the mouse is at (50, 30) in its parent, so it lies
    // outside and the stack reports itself disabled until the pop.
    stack.Push(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
    EXPECT_FALSE(stack.GetEnabled());
    stack.Pop(event);
    EXPECT_TRUE(stack.GetEnabled());
    EXPECT_FLOAT_EQ(event.mousePosition.x, 50);
    // Measured in the clip's own coordinates: the origin is zero though the clip stands at (100,
    // 100).
    ExpectRect(stack.GetVisibleRect(), Rectf(0, 0, 100, 50), "visible");

    // Clip and Unclip only map points and don't clamp them, so points outside the area survive the
    // round trip as well: (0, 0) becomes (-100, -100) and comes back.
    for (Vector2f p : {Vector2f(0, 0), Vector2f(-30, 7.5f), Vector2f(123, 456)})
    {
        const Vector2f back = stack.Unclip(stack.Clip(p));
        EXPECT_FLOAT_EQ(back.x, p.x);
        EXPECT_FLOAT_EQ(back.y, p.y);
    }
    // The position moves by the clip's (100, 100), the size stays.
    ExpectRect(stack.Unclip(Rectf(1, 2, 3, 4)), Rectf(101, 102, 3, 4), "unclipped rect");
    // The pushes changed the event's own mouse position but not this one.
    EXPECT_FLOAT_EQ(stack.GetAbsoluteMousePosition().x, 150);
}

// The wheel's delta is an amount to scroll and no difference of mouse positions, so moving the
// mouse into a clip's coordinates must not touch it.
TEST(ApplicationGUIClip, AScrollWheelKeepsItsDelta)
{
    GUIClipStack stack;
    GUIEventRecord event = MouseEvent(kGUIEventScrollWheel, Vector2f(150, 130), Vector2f(0, 3));
    stack.Begin(event);
    stack.Push(event, Rectf(100, 100, 100, 50), Vector2f(), Vector2f(), false);
    EXPECT_FLOAT_EQ(event.delta.y, 3);
}

TEST(ApplicationGUIClip, UnbalancedPassesAreReportedAtTheEnd)
{
    const struct
    {
        const char* what;
        // Pushes on top of the entry Begin makes and never popped, so 0 is the balanced pass.
        int pushes;
        // The type handed to End, which may differ from the one the pass was opened with: here a
        // pass opens as a repaint and can end as used or ignored. The reported text carries this
        // type's number.
        int endType;
        const char* error; // null: silent
        // Entries after End. A balanced pass loses Begin's entry and ends at 0. The reported one
        // keeps both of its entries. Used and ignored passes lose a single entry without a word:
        // two pushes make three entries and leave 2, one push makes two and leaves 1.
        size_t left;
    } cases[] = {
        {"balanced", 0, kGUIEventRepaint, nullptr, 0},
        {"one push too many", 1, kGUIEventRepaint,
         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced "
         "(type:7)",
         2},
        {"used event", 2, kGUIEventUsed, nullptr, 2},
        {"ignored event", 1, kGUIEventIgnore, nullptr, 1},
    };
    for (const auto& c : cases)
    {
        GUIClipStack stack;
        GUIEventRecord event = MouseEvent(kGUIEventRepaint, Vector2f());
        stack.Begin(event);
        for (int i = 0; i < c.pushes; ++i)
            stack.Push(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
        // Starts after the pushes, so only what End says is counted.
        LogCapture log;
        stack.End(c.endType);
        EXPECT_EQ(stack.GetEntries().size(), c.left) << c.what;
        if (c.error == nullptr)
            EXPECT_EQ(log.Count(), 0u) << c.what;
        else
        {
            // Fatal, because the lines below index the first message.
            ASSERT_EQ(log.Count(), 1u) << c.what;
            EXPECT_EQ(log.Messages()[0].message, c.error);
            EXPECT_EQ(log.Messages()[0].mode, kError);
        }
    }
}

// Walks four misuses on one stack and one log. Each adds a single message, which the count of 4
// confirms at the end, and none of them changes the entries or the matrix.
TEST(ApplicationGUIClip, MisuseIsLoggedAndLeavesTheStack)
{
    GUIClipStack stack;
    GUIEventRecord event = MouseEvent(kGUIEventLayout, Vector2f());
    LogCapture log;
    // Nothing was opened, so End has no entry to take.
    stack.End(kGUIEventLayout);
    EXPECT_TRUE(log.Contains("GUI Error: You are popping more GUIClips than you are pushing. Make sure they "
                             "are balanced (type:8)"));
    stack.Push(event, Rectf(0, 0, 1, 1), Vector2f(), Vector2f(), false);
    EXPECT_TRUE(log.Contains("GUIClip pushing empty stack not allowed."));
    EXPECT_TRUE(stack.GetEntries().empty());

    stack.Begin(event);
    // The only entry is Begin's own, which Pop refuses to remove; the size stays 1.
    stack.Pop(event);
    EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
    EXPECT_EQ(stack.GetEntries().size(), 1u);

    Matrix4x4f flat;
    // A scale of zero on z leaves the matrix without an inverse, and mapping points into the clip
    // needs the inverse. The call is ignored and the identity stays in force.
    flat.SetScale(Vector3f(2, 2, 0));
    stack.SetMatrix(event, flat);
    EXPECT_TRUE(log.Contains("Ignoring invalid matrix assinged to GUI.matrix"));
    EXPECT_TRUE(stack.GetMatrix().NearlyEqual(Matrix4x4f::identity, 1e-6f));
    EXPECT_EQ(log.Count(), 4u);

    // The way out after a script exception: it empties the stack whatever is on it and logs
    // nothing, so the count is still 4.
    stack.EndThroughException();
    EXPECT_TRUE(stack.GetEntries().empty());
    EXPECT_EQ(log.Count(), 4u);
    // With no entry there is nothing to map by, and both directions answer with zeros instead of
    // the input.
    const Vector2f zero = stack.Clip(Vector2f(5, 5));
    EXPECT_EQ(zero.x, 0.0f);
    ExpectRect(stack.Unclip(Rectf(1, 2, 3, 4)), Rectf(), "empty stack");
}

TEST(ApplicationGUIClip, EveryOpeningGivesWhatAFreshStackGives)
{
    // One stack opened again and again, as every pass opens it, gives what a new stack gives for the same
    // event, whatever the passes before left: the same event twice, another mouse, a scroll wheel at the
    // last drag's positions (its delta stays), and a matrix set during a pass.
    const GUIEventRecord events[] = {
        MouseEvent(kGUIEventMouseDrag, Vector2f(0.3f, 7.1f), Vector2f(1.7f, -2.2f)),
        MouseEvent(kGUIEventMouseDrag, Vector2f(0.3f, 7.1f), Vector2f(1.7f, -2.2f)),
        MouseEvent(kGUIEventMouseDrag, Vector2f(-20000.0f, 5.0f), Vector2f()),
        MouseEvent(kGUIEventMouseDrag, Vector2f(0.3f, 7.1f), Vector2f(1.7f, -2.2f)),
        MouseEvent(kGUIEventScrollWheel, Vector2f(0.3f, 7.1f), Vector2f(1.7f, -2.2f)),
        MouseEvent(kGUIEventMouseDown, Vector2f(0.3f, 7.1f), Vector2f(1.7f, -2.2f)),
        MouseEvent(kGUIEventMouseDown, Vector2f(0.3f, 7.1f), Vector2f(1.7f, -2.2f)),
    };
    GUIClipStack reused;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    // Each round opens the reused stack and a new one with the same event and wants equal results.
    // The order of events matters, as each round runs on what the previous ones left in the reused
    // stack.
    for (size_t i = 0; i < sizeof(events) / sizeof(events[0]); ++i)
    {
        // Two copies, because Begin writes to the event it is given.
        GUIEventRecord expected = events[i], actual = events[i];
        GUIClipStack fresh;
        fresh.Begin(expected);
        reused.Begin(actual);
        // Compared byte for byte and not by value, so even a difference in the last bit or in the
        // sign of a zero counts.
        EXPECT_EQ(std::memcmp(&actual.mousePosition, &expected.mousePosition, sizeof(Vector2f)), 0) << i;
        EXPECT_EQ(std::memcmp(&actual.delta, &expected.delta, sizeof(Vector2f)), 0) << i;
        EXPECT_EQ(reused.GetEnabled(), fresh.GetEnabled()) << i;
        ExpectRect(reused.GetVisibleRect(), fresh.GetVisibleRect(), "visible");
        // The matrix must be the exact identity at each opening, also in the last round, which
        // follows the scaling.
        EXPECT_EQ(std::memcmp(&reused.GetMatrix(), &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0) << i;
        EXPECT_EQ(std::memcmp(&reused.GetInverseMatrix(), &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0) << i;
        // Scales during the first of the two equal mouse-down events. The second one then opens
        // with the same mouse but after a changed matrix, so a result remembered from the round
        // before would show.
        if (i == 5)
            reused.SetMatrix(actual, scale);
        // Takes Begin's entry off again, so the next round opens an empty stack.
        reused.End(actual.type);
    }
}

TEST(ApplicationGUIClip, AScaledMatrixMapsPointsBothWays)
{
    GUIClipStack stack;
    GUIEventRecord event = MouseEvent(kGUIEventMouseMove, Vector2f(40, 20));
    stack.Begin(event);
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    stack.SetMatrix(event, scale);
    // The mouse is divided by the scale: 40 / 2 = 20.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 20);
    // Clip goes through the inverse, 20 / 2 = 10, and Unclip through the matrix itself, 20 * 2 =
    // 40.
    EXPECT_FLOAT_EQ(stack.Clip(Vector2f(40, 20)).y, 10);
    EXPECT_FLOAT_EQ(stack.Unclip(Vector2f(20, 10)).x, 40);

    // Back at the identity points map to themselves, and a coordinate that is not finite spreads to the
    // other one as the matrix product spreads it.
    stack.SetMatrix(event, Matrix4x4f::identity);
    // Recomputed from the absolute position, so the scaling before leaves no trace.
    EXPECT_FLOAT_EQ(event.mousePosition.x, 40);
    EXPECT_FLOAT_EQ(stack.Clip(Vector2f(40, 20)).y, 20);
    // Zero times infinity is NaN, and the product mixes both coordinates. Handing the point back
    // untouched under an identity matrix would give infinity and 20 and fail here.
    const Vector2f spread = stack.Clip(Vector2f(std::numeric_limits<float>::infinity(), 20));
    EXPECT_TRUE(std::isnan(spread.x) && std::isnan(spread.y)) << spread.x << " " << spread.y;
}

TEST(ApplicationGUIIDList, HintsKeepTheirIDsAcrossPasses)
{
    GUIIDList list = {};
    // Asking twice with one hint gives two entries with different IDs, as two controls of the same
    // kind need. The list now holds the hints 7, 7, 9.
    const int first = CalculateNextFromHintList(list, 7);
    const int second = CalculateNextFromHintList(list, 7);
    const int other = CalculateNextFromHintList(list, 9);
    EXPECT_NE(first, second);
    EXPECT_EQ(list.count, 3);

    // Moves the position back to the start and keeps the entries, so the same calls in the same
    // order find the same IDs. This is what keeps a control's ID steady from one pass to the next.
    ResetGUIIDList(list);
    EXPECT_EQ(CalculateNextFromHintList(list, 7), first);
    EXPECT_EQ(CalculateNextFromHintList(list, 7), second);
    EXPECT_EQ(CalculateNextFromHintList(list, 9), other);
    // Peeking doesn't use the ID up: the next new entry receives it. Hint 11 is not in the list
    // yet, so it becomes the fourth entry.
    const int fresh = PeekNextGUIControlID();
    EXPECT_EQ(CalculateNextFromHintList(list, 11), fresh);
    EXPECT_EQ(list.index, 4);

    ResetGUIIDList(list);
    // Stops at the entry holding the ID: other is the third entry, index 2.
    SkipToControlID(list, other);
    EXPECT_EQ(list.index, 2);
    // An ID that is not in the list leaves the position where it was.
    SkipToControlID(list, 12345);
    EXPECT_EQ(list.index, 2);

    // An entry found with ID 0 gets a new one appended.
    list.entries[0].id = 0;
    ResetGUIIDList(list);
    const int next = PeekNextGUIControlID();
    // The search stops at the first entry with hint 7, whose ID is now 0, and does not go on to
    // the second one, which still has a valid ID. A new entry is added, so four become five.
    EXPECT_EQ(CalculateNextFromHintList(list, 7), next);
    EXPECT_EQ(list.count, 5);
    // The list ends up empty with a null pointer, the state it had at the start.
    ReleaseGUIIDList(list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.entries, nullptr);
}

TEST(ApplicationGUIState, ConstantsAndTheMouseUsedGuard)
{
    EXPECT_TRUE(GUI_get_usePageScrollbars());
    EXPECT_EQ(GUISettings_Internal_GetCursorFlashSpeed(), 2.0f);
    EXPECT_EQ(GUISettings_Internal_GetCursorFlashSpeed(), 2.0f);

    GUIScriptingState& state = GetGUIScriptingState();
    // With the guard off the setter still answers true, but the flag does not change. Only while
    // the guard is on does the write take effect.
    state.mouseUsedGuard = false;
    EXPECT_TRUE(GUIUtility_SetMouseUsed(true));
    EXPECT_FALSE(GUIUtility_GetMouseUsed());
    state.mouseUsedGuard = true;
    GUIUtility_SetMouseUsed(true);
    EXPECT_TRUE(GUIUtility_GetMouseUsed());

    EXPECT_FALSE(GUIUtility_CurrentScriptHasKeyboardFocus());
    // Focus needs two matching IDs, that of the script owning the keyboard and that of the script
    // now running. Setting the first to 42 is not enough; the answer turns true once the running
    // script is 42 too.
    GUIUtility_SetKeyboardScriptInstanceID(42);
    EXPECT_FALSE(GUIUtility_CurrentScriptHasKeyboardFocus());
    state.currentScriptInstanceID = 42;
    EXPECT_TRUE(GUIUtility_CurrentScriptHasKeyboardFocus());

    // Each colour has a different channel at 1, so two colours swapped on the way to the state
    // would fail the checks.
    ColorRGBAf color(1, 0, 0, 1), background(0, 1, 0, 1), content(0, 0, 1, 1);
    GUI_INTERNAL_CALL_Internal_UpdateColors(&color, &background, &content);
    EXPECT_EQ(state.color.r, 1.0f);
    EXPECT_EQ(state.backgroundColor.g, 1.0f);
    EXPECT_EQ(state.contentColor.b, 1.0f);
}

// Gives each test the managers and the managed GUIStyle class on top of the scripting domain. The
// hook table is emptied after each test, so a lambda installed by one test is not called by the
// next.
class ApplicationGUIStyleTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        // Comes first: the class lookup below needs the engine image to be loaded.
        ScriptingTest::SetUp();
        CreateManager();
        m_Class = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "GUIStyle");
        // A fatal failure here makes gtest skip the test body, so tests can use m_Class without
        // checking it.
        ASSERT_NE(m_Class, nullptr);
    }
    void TearDown() override
    {
        // Before the base class tears the scripting side down, so no hook is left for what runs
        // during it.
        GetGUIScriptingHooks() = GUIScriptingHooks();
        ScriptingTest::TearDown();
    }

    // mono_object_new only allocates and runs no constructor, so the constructor is called
    // separately. Without that step the style would have no native record for Record to follow. An
    // exception from it is reported but does not stop the test.
    MonoObject* NewStyle()
    {
        MonoObject* style = mono_object_new(mono_domain_get(), m_Class);
        MonoObject* exception = nullptr;
        RunDefaultConstructor(style, &exception);
        EXPECT_EQ(exception, nullptr);
        return style;
    }
    // Reads the first field after the object header, which holds the pointer to the native record,
    // and follows it. It checks nothing, so it must not be used on a style after GUIStyle_Cleanup,
    // which sets that pointer to null.
    static GUIStyleRecord& Record(MonoObject* style)
    {
        return **reinterpret_cast<GUIStyleRecord**>(reinterpret_cast<char*>(style) + sizeof(MonoObject));
    }
    // Works for fields of reference type only, since Mono copies the field into a buffer the size
    // of one pointer. The class is taken from the object, so the same helper serves styles and
    // their parts.
    static MonoObject* Field(MonoObject* object, const char* name)
    {
        MonoObject* value = nullptr;
        mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name),
                             &value);
        return value;
    }
    // Runs the managed setter instead of writing the field, so whatever the setter does beyond
    // storing the value, such as updating the native record, happens too. The name includes the
    // "set_" prefix. A failed lookup leaves only this helper; the calling test goes on.
    static void SetInt(MonoObject* object, const char* property, int value)
    {
        MonoMethod* setter = mono_class_get_method_from_name(mono_object_get_class(object), property, 1);
        ASSERT_NE(setter, nullptr) << property;
        // mono_runtime_invoke takes value types by address.
        void* arguments[] = {&value};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(setter, object, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
    }

    // A bare engine skin installed as the built-in one, which the pass's opening needs.
    void InstallBareSkin()
    {
        auto* skinScript =
            static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
        // Puts the object on the fixture's list of instance IDs as soon as it exists.
        m_Objects.push_back(skinScript->GetInstanceID());
        skinScript->SetNames("GUISkin", "ZorvaEngine", "ZorvaEngine.dll", false);
        GetMonoManager().GetScriptCache().Register(skinScript);
        skinScript->AwakeAfterLoad(0);
        auto* skin = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault));
        // Added after the script, so the skin's ID is at the back of the list, where a test that
        // compares skins reads it.
        m_Objects.push_back(skin->GetInstanceID());
        skin->SetScript(PPtr<MonoScript>(skinScript));
        // Only the instance ID is registered. Passing 0 for it takes the built-in skin away again,
        // which tests do at their end or to make a pass fail to open.
        SetBuiltinGUISkin(0, skin->GetInstanceID());
    }

    MonoClass* m_Class = nullptr;
};

TEST_F(ApplicationGUIStyleTest, ANewRecordHasBlackStatesAndNoOffsets)
{
    MonoObject* style = NewStyle();
    GUIStyleRecord& record = Record(style);
    // Black but opaque: the colour channels are 0 while alpha is 1, so text in a style nobody has
    // filled in is still visible.
    for (const GUIStyleStateRecord& state : record.states)
    {
        EXPECT_EQ(state.background, 0);
        EXPECT_EQ(state.textColor.r, 0.0f);
        EXPECT_EQ(state.textColor.a, 1.0f);
    }
    EXPECT_EQ(record.border.left, 0);
    EXPECT_EQ(record.font, 0);
    // The record must be read before this call. It empties the style's pointer, and a second call
    // has to cope with the null it then finds.
    GUIStyle_Cleanup(style);
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(style) + sizeof(MonoObject)), nullptr);
    GUIStyle_Cleanup(style);
}

TEST_F(ApplicationGUIStyleTest, EdgeOffsetsOfAStyleReachTheRecordAtOnce)
{
    MonoObject* style = NewStyle();
    GUIStyleRecord& record = Record(style);
    // Each group gets another side and another value, so an offset landing in the wrong group or
    // on the wrong side can't go unnoticed.
    SetInt(Field(style, "m_Border"), "set_left", 3);
    SetInt(Field(style, "m_Padding"), "set_top", 5);
    SetInt(Field(style, "m_Margin"), "set_right", 7);
    SetInt(Field(style, "m_Overflow"), "set_bottom", 9);
    EXPECT_EQ(record.border.left, 3);
    // The managed style keeps padding second and margin third; the record the other way.
    EXPECT_EQ(record.padding.top, 5);
    EXPECT_EQ(record.margin.right, 7);
    EXPECT_EQ(record.overflow.bottom, 9);

    // Settings reach the record only through ApplyToCache.
    int alignment = 4;
    // One byte, like a managed bool. Mono copies as many bytes as the field has, so the variable's
    // type has to match.
    MonoBoolean wrap = 1;
    // Writes the field directly and so bypasses the setter. The record keeps its 0 until
    // ApplyToCache copies the settings over.
    mono_field_set_value(style, mono_class_get_field_from_name(m_Class, "m_Alignment"), &alignment);
    mono_field_set_value(style, mono_class_get_field_from_name(m_Class, "m_WordWrap"), &wrap);
    EXPECT_EQ(record.alignment, 0);
    GUIStyle_Internal_ApplyToCache(style);
    EXPECT_EQ(record.alignment, 4);
    EXPECT_EQ(record.wordWrap, 1);
    GUIStyle_Cleanup(style);
}

TEST_F(ApplicationGUIStyleTest, WithoutHooksDrawingDoesNothingAndMeasuresAreZero)
{
    // The engine's start-up installs the GUI subsystem's hooks: take them out for this case.
    const GUIScriptingHooks installed = GetGUIScriptingHooks();
    // An empty table stands for the time before the GUI subsystem has started.
    GetGUIScriptingHooks() = GUIScriptingHooks();
    MonoObject* style = NewStyle();
    void* record = &Record(style);
    Rectf rect(0, 0, 100, 20);
    // The size starts at 9 by 9, so reading zeros afterwards proves that the call wrote to it.
    Vector2f size(9, 9), position(3, 3);
    MonoString* text = NewMonoStringOrEmpty("Play");
    GUIStyle_Internal_Draw(record, &rect, text, nullptr, true, false, false, false);
    GUIStyle_Internal_CalcSize(record, text, nullptr, &size);
    EXPECT_EQ(size.x, 0.0f);
    EXPECT_EQ(size.y, 0.0f);
    EXPECT_EQ(GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(record, &rect, text, nullptr, &position),
              0);
    EXPECT_EQ(GUIStyle_Internal_GetLineHeight(record), 0.0f);
    // Has no result to check; it only has to return without a hook.
    GUI_InitializeGUIClipTexture();
    GUIStyle_Cleanup(style);
    GetGUIScriptingHooks() = installed;
}

namespace
{
// The hook lambdas capture nothing, so what they were given is left in these variables for the
// test to read.
std::u16string gDrawnText;
GUIStyleDrawFlags gDrawnFlags;
int gDrawnAlignment;
} // namespace

TEST_F(ApplicationGUIStyleTest, InstalledHooksGetTheStyleTextAndFlags)
{
    GUIScriptingHooks& hooks = GetGUIScriptingHooks();
    hooks.drawStyle = [](const GUIStyleRecord& style, const Rectf&, const Utf16Text& text, Object*,
                         const GUIStyleDrawFlags& flags)
    {
        // Copied by length out of the view, so the test has its own text once the hook has
        // returned.
        gDrawnText.assign(reinterpret_cast<const char16_t*>(text.GetCharacters()), text.GetLength());
        gDrawnFlags = flags;
        gDrawnAlignment = style.alignment;
    };
    // Eight units for each character and a fixed height of 16: "Play" would measure 32 by 16.
    hooks.calcSize = [](const GUIStyleRecord&, const Utf16Text& text, Object*)
    { return Vector2f(float(text.GetLength()) * 8.0f, 16.0f); };

    MonoObject* style = NewStyle();
    GUIStyleRecord& record = Record(style);
    // Written straight into the record, past the managed style. The hook seeing 4 shows that it is
    // given this record.
    record.alignment = 4;
    Rectf rect(0, 0, 100, 20);
    // The flags alternate between false and true, so neighbours passed on in the wrong order would
    // be noticed.
    GUIStyle_Internal_Draw(&record, &rect, NewMonoStringOrEmpty("Play"), nullptr, false, true, false, true);
    EXPECT_EQ(gDrawnText, u"Play");
    EXPECT_FALSE(gDrawnFlags.isHover);
    EXPECT_TRUE(gDrawnFlags.isActive);
    EXPECT_TRUE(gDrawnFlags.hasKeyboardFocus);
    EXPECT_EQ(gDrawnAlignment, 4);

    Vector2f size;
    // Null text counts as length 0: the width is 0 * 8 = 0. The height of 16 tells this apart from
    // the missing-hook case, where both are zero.
    GUIStyle_Internal_CalcSize(&record, nullptr, nullptr, &size);
    EXPECT_EQ(size.x, 0.0f);
    EXPECT_EQ(size.y, 16.0f);
    GUIStyle_Cleanup(style);
}

namespace
{
int gStyleDraws;
} // namespace

// A draw with neither text nor image reaches the engine only when the style's record took a background
// for some state at its last copy; a background set since then counts from the next copy on.
TEST_F(ApplicationGUIStyleTest, EmptyDrawsReachTheEngineOnlyWithABackgroundInTheRecord)
{
    GetGUIScriptingHooks().drawStyle = [](const GUIStyleRecord&, const Rectf&, const Utf16Text&, Object*,
                                          const GUIStyleDrawFlags&) { ++gStyleDraws; };
    MonoObject* style = NewStyle();
    MonoClass* contentClass = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "GUIContentItem");
    MonoClass* textureClass = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "Texture2D");
    ASSERT_TRUE(contentClass && textureClass);
    // Draw has several overloads, so the full signature with its namespaces picks the one wanted.
    // The description belongs to the caller and is freed after the search; the method found stays
    // with its class.
    auto method = [&](const char* signature)
    {
        MonoMethodDesc* desc = mono_method_desc_new(signature, true);
        MonoMethod* found = mono_method_desc_search_in_class(desc, m_Class);
        mono_method_desc_free(desc);
        return found;
    };
    MonoMethod* drawBare = method("ZorvaEngine.GUIStyle:Draw(ZorvaEngine.Rect,bool,bool,bool,bool)");
    MonoMethod* drawContent =
        method("ZorvaEngine.GUIStyle:Draw(ZorvaEngine.Rect,ZorvaEngine.GUIContentItem,bool,bool,bool,bool)");
    ASSERT_TRUE(drawBare && drawContent);
    MonoMethod* contentOfText = nullptr;
    {
        MonoMethodDesc* desc = mono_method_desc_new("ZorvaEngine.GUIContentItem:.ctor(string)", true);
        contentOfText = mono_method_desc_search_in_class(desc, contentClass);
        mono_method_desc_free(desc);
    }
    ASSERT_NE(contentOfText, nullptr);
    auto content = [&](const char* text)
    {
        MonoObject* item = mono_object_new(mono_domain_get(), contentClass);
        void* arguments[] = {NewMonoStringOrEmpty(text)};
        mono_runtime_invoke(contentOfText, item, arguments, nullptr);
        return item;
    };
    // Draws through both forms, empty then with text; answers the engine draws they made.
    auto draws = [&]()
    {
        gStyleDraws = 0;
        Rectf rect(0, 0, 100, 20);
        MonoBoolean no = 0;
        // The rectangle and the bools are value types and go in by address; the content item
        // further down is a reference and is passed as it is.
        void* bare[] = {&rect, &no, &no, &no, &no};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(drawBare, style, bare, &exception);
        EXPECT_EQ(exception, nullptr);
        void* empty[] = {&rect, content(""), &no, &no, &no, &no};
        mono_runtime_invoke(drawContent, style, empty, &exception);
        EXPECT_EQ(exception, nullptr);
        const int emptyDraws = gStyleDraws;
        void* titled[] = {&rect, content("Play"), &no, &no, &no, &no};
        mono_runtime_invoke(drawContent, style, titled, &exception);
        EXPECT_EQ(exception, nullptr);
        EXPECT_EQ(gStyleDraws, emptyDraws + 1) << "a draw with text always reaches the engine";
        return emptyDraws;
    };
    EXPECT_EQ(draws(), 0) << "no background";

    MonoObject* hover = Field(style, "m_Hover");
    // No constructor runs. The test needs a reference that is not null, not a usable texture.
    MonoObject* texture = mono_object_new(mono_domain_get(), textureClass);
    // Set through the field, so no setter runs and the record keeps its old state. The draws must
    // still be stopped here.
    mono_field_set_value(hover, mono_class_get_field_from_name(mono_object_get_class(hover), "m_Background"),
                         texture);
    EXPECT_EQ(draws(), 0) << "a background the record has not taken yet";
    // Any setting that copies the style will do; the font size has nothing to do with backgrounds.
    // The copy takes the hover background along, and both empty draws get through.
    SetInt(style, "set_fontSize", 12);
    EXPECT_EQ(draws(), 2) << "the record took the hover background";

    mono_field_set_value(hover, mono_class_get_field_from_name(mono_object_get_class(hover), "m_Background"),
                         nullptr);
    // The mirror image of the step above: the reference is gone, but the record decides until it
    // is copied again.
    EXPECT_EQ(draws(), 2) << "the record still holds the background";
    SetInt(style, "set_fontSize", 0);
    EXPECT_EQ(draws(), 0) << "the record dropped the background";
    GUIStyle_Cleanup(style);
}

// Native code lays GUIEventRecord directly over the managed event's fields, as the tests below do
// to fill one in. A field moved on one side only would make both sides read different data without
// any error, so a new field belongs in both types and in this table.
TEST_F(ApplicationGUIStyleTest, EventRecordMatchesTheManagedEvent)
{
    MonoClass* eventClass = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "Event");
    ASSERT_NE(eventClass, nullptr);
    const struct
    {
        const char* field;
        size_t offset;
    } cases[] = {
        {"m_Type", offsetof(GUIEventRecord, type)},
        {"m_MousePosition", offsetof(GUIEventRecord, mousePosition)},
        {"m_Delta", offsetof(GUIEventRecord, delta)},
        {"m_Button", offsetof(GUIEventRecord, button)},
        {"m_Modifiers", offsetof(GUIEventRecord, modifiers)},
        {"m_Pressure", offsetof(GUIEventRecord, pressure)},
        {"m_ClickCount", offsetof(GUIEventRecord, clickCount)},
        {"m_Character", offsetof(GUIEventRecord, character)},
        {"m_KeyCode", offsetof(GUIEventRecord, keyCode)},
        {"m_CommandName", offsetof(GUIEventRecord, commandName)},
    };
    for (const auto& c : cases)
    {
        MonoClassField* field = mono_class_get_field_from_name(eventClass, c.field);
        ASSERT_NE(field, nullptr) << c.field;
        // Mono counts a class field's offset from the start of the object, header included, while
        // offsetof starts at the record. Taking the header off makes them comparable.
        EXPECT_EQ(mono_field_get_offset(field) - sizeof(MonoObject), c.offset) << c.field;
    }
}

TEST_F(ApplicationGUIStyleTest, IDListCallsOnADestroyedBehaviourRaise)
{
    MonoClass* probe = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "IDList");
    ASSERT_NE(probe, nullptr);
    const struct
    {
        const char* method;
        int arguments;
        const char* message;
    } cases[] = {
        {"ResetIdx", 1, "ResetIDx accessing GUI state from destroyed monobehaviour"},
        {"CalculateNextFromHintList", 2,
         "CalculateNextFromHintList accessing GUI state from destroyed monobehaviour"},
        {"Internal_SkipToControlID", 2, "SkipToControlID accessing GUI state from destroyed monobehaviour"},
        // A scrollbar's IDs in one call fail as the separate calls would.
        {"Internal_NextScrollbarIDs", 6,
         "CalculateNextFromHintList accessing GUI state from destroyed monobehaviour"},
    };
    for (const auto& c : cases)
    {
        MonoMethod* method = mono_class_get_method_from_name(probe, c.method, c.arguments);
        ASSERT_NE(method, nullptr) << c.method;
        // The null native pointer is what a destroyed behaviour's list looks like to these
        // methods. Each must raise an exception with its own message instead of following the
        // pointer.
        void* list = nullptr;
        int value = 1, decreaseID = 0, increaseID = 0;
        // One array serves all the methods. Mono reads as many arguments as the method has
        // parameters: ResetIdx takes just the list, the scrollbar call all six, the last two being
        // addresses it can write IDs to.
        void* arguments[] = {&list, &value, &value, &value, &decreaseID, &increaseID};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        ASSERT_NE(exception, nullptr) << c.method;
        EXPECT_EQ(GetManagedClassName(mono_object_get_class(exception)), "NullReferenceException");
        MonoMethod* getMessage = mono_property_get_get_method(
            mono_class_get_property_from_name(mono_get_exception_class(), "Message"));
        MonoObject* message = mono_runtime_invoke(getMessage, exception, nullptr, nullptr);
        EXPECT_EQ(MonoStringToStdString(reinterpret_cast<MonoString*>(message)), c.message);
    }
}

namespace
{
struct DrawnButton
{
    // Tells the buttons apart, as they all stand in one row.
    float x;
    bool on;
};
std::vector<DrawnButton> gDrawnButtons;

// Takes an object reference as it is and a value type by address, as Mono's own call does. The
// class initializer runs first; otherwise the first managed use of the class would run it later
// and could overwrite the value just set.
void SetStaticField(MonoClass* klass, const char* name, void* value)
{
    MonoClassField* field = mono_class_get_field_from_name(klass, name);
    ASSERT_NE(field, nullptr) << name;
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), klass);
    mono_runtime_class_init(vtable);
    mono_field_static_set_value(vtable, field, value);
}
} // namespace

// A button grid's repaint, run inside a hand-made pass: the selected button is
// drawn last and alone "on"; with no selection none is.
TEST_F(ApplicationGUIStyleTest, ButtonGridDrawsTheSelectionLastAndAloneOn)
{
    GetGUIScriptingHooks().drawStyle = [](const GUIStyleRecord&, const Rectf& position, const Utf16Text&, Object*,
                                          const GUIStyleDrawFlags& flags)
    { gDrawnButtons.push_back(DrawnButton{position.x, flags.on}); };
    MonoImage* image = GetScriptingEngineImage();
    MonoClass* eventClass = mono_class_from_name(image, "ZorvaEngine", "Event");
    MonoClass* utility = mono_class_from_name(image, "ZorvaEngine", "GUIUtility");
    MonoClass* idListClass = mono_class_from_name(image, "ZorvaEngine", "IDList");
    MonoClass* gui = mono_class_from_name(image, "ZorvaEngine", "GUI");
    ASSERT_TRUE(eventClass && utility && idListClass && gui);
    MonoMethodDesc* desc = mono_method_desc_new(
        "ZorvaEngine.GUI:ButtonGridControl(ZorvaEngine.Rect,int,string[],int,ZorvaEngine.GUIStyle)", true);
    MonoMethod* grid = mono_method_desc_search_in_class(desc, gui);
    mono_method_desc_free(desc);
    ASSERT_NE(grid, nullptr);

    GUIIDList nativeList{};
    MonoObject* ids = mono_object_new(mono_domain_get(), idListClass);
    // The constructor is not run, so the list's first field, its pointer to the native list, is
    // filled in by hand. The native list is a local variable and must outlive each use of this
    // object.
    ManagedFirstField<void*>(ids) = &nativeList;
    MonoObject* style = NewStyle();
    MonoArray* texts = mono_array_new(mono_domain_get(), mono_get_string_class(), 3);
    for (int i = 0; i < 3; ++i)
        mono_array_setref(texts, i, mono_string_new(mono_domain_get(), std::string(1, char('A' + i)).c_str()));

    // selected, then the x of each button in drawing order and the one drawn "on" (-1: none)
    const struct
    {
        int selected;
        // Three buttons share a width of 300, so they stand at 0, 100 and 200. With button 1
        // selected, 0 and 200 are drawn first and 100 follows, where it can cover its neighbours'
        // edges.
        float order[3];
        // A place in the drawing order, not a button number: the selected button is drawn last,
        // hence 2. No place equals -1, so that case wants every button off.
        int onIndex;
    } cases[] = {
        {1, {0, 200, 100}, 2},
        {0, {100, 200, 0}, 2},
        {-1, {0, 100, 200}, -1},
    };
    for (const auto& c : cases)
    {
        MonoObject* evt = mono_object_new(mono_domain_get(), eventClass);
        GUIEventRecord& record = ManagedFirstField<GUIEventRecord>(evt);
        record = GUIEventRecord{};
        record.type = kGUIEventRepaint;
        // Outside the grid, so the mouse plays no part in the result.
        record.mousePosition = Vector2f(-50, -50);
        MonoBoolean inside = 1;
        // These three statics make the managed code believe a pass is open; BeginGUI is not called
        // here.
        SetStaticField(eventClass, "s_Current", evt);
        SetStaticField(utility, "insideOnGUI", &inside);
        SetStaticField(utility, "currentIDList", ids);
        // Opens the native clip stack for the event. This has to happen before the grid draws.
        GUIClip_Begin(evt);
        gDrawnButtons.clear();

        Rectf area(0, 0, 300, 30);
        int selected = c.selected, xCount = 3;
        void* arguments[] = {&area, &selected, texts, &xCount, style};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(grid, nullptr, arguments, &exception);
        // Comes before the checks, since a failing ASSERT leaves the test at once and would leave
        // the stack open. It empties the stack silently even if the grid threw halfway.
        GUIClip_EndThroughException();
        ASSERT_EQ(exception, nullptr) << "selected " << c.selected;
        ASSERT_EQ(gDrawnButtons.size(), 3u) << "selected " << c.selected;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(gDrawnButtons[i].x, c.order[i]) << "selected " << c.selected << ", draw " << i;
            EXPECT_EQ(gDrawnButtons[i].on, i == c.onIndex) << "selected " << c.selected << ", draw " << i;
        }
    }
    MonoBoolean outside = 0;
    // The statics outlive the test, so they are put back before the local native list they lead to
    // is released.
    SetStaticField(utility, "insideOnGUI", &outside);
    SetStaticField(utility, "currentIDList", nullptr);
    SetStaticField(eventClass, "s_Current", nullptr);
    ReleaseGUIIDList(nativeList);
    GUIStyle_Cleanup(style);
}

namespace
{
struct DrawnWindow
{
    // Tells the two windows apart by position.
    float x;
    bool hover;
};
std::vector<DrawnWindow> gDrawnWindows;

// Turns the exception into text for a failure message, or gives an empty text when there was none.
std::string PassFailure(MonoObject* exception)
{
    return exception != nullptr ? MonoStringToStdString(mono_object_to_string(exception, nullptr)) : "";
}
} // namespace

// The drawing side of the window pass: a repaint draws the windows back to
// front, each hovered when the mouse is over it, runs their contents in the
// same order, and marks the mouse used when it is over any window.
// The passes keep the skin they loaded while it lives, and load the built-in skin afresh once it is replaced.
TEST_F(ApplicationGUIStyleTest, PassesTakeAReplacedBuiltinSkin)
{
    MonoImage* image = GetScriptingEngineImage();
    MonoClass* eventClass = mono_class_from_name(image, "ZorvaEngine", "Event");
    MonoClass* utility = mono_class_from_name(image, "ZorvaEngine", "GUIUtility");
    MonoClass* gui = mono_class_from_name(image, "ZorvaEngine", "GUI");
    ASSERT_TRUE(eventClass && utility && gui);
    MonoMethod* beginGUI = mono_class_get_method_from_name(utility, "BeginGUI", 5);
    MonoMethod* endGUI = mono_class_get_method_from_name(utility, "EndGUI", 3);
    MonoClassField* skinField = mono_class_get_field_from_name(gui, "s_Skin");
    ASSERT_TRUE(beginGUI && endGUI && skinField);

    // The instance ID of the skin one framed repaint pass makes current.
    auto passSkin = [&]() -> SInt32
    {
        MonoObject* evt = mono_object_new(mono_domain_get(), eventClass);
        // The event's data lies directly in the managed object, so the native record is written in
        // place.
        ManagedFirstField<GUIEventRecord>(evt) = GUIEventRecord{};
        ManagedFirstField<GUIEventRecord>(evt).type = kGUIEventRepaint;
        int zero = 0, instanceID = 4242;
        void* beginArguments[] = {evt, &zero, &instanceID, &zero, nullptr};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(beginGUI, nullptr, beginArguments, &exception);
        EXPECT_EQ(exception, nullptr) << "BeginGUI: " << PassFailure(exception);
        MonoObject* skin = nullptr;
        mono_field_static_get_value(mono_class_vtable(mono_domain_get(), gui), skinField, &skin);
        void* endArguments[] = {&zero, &zero, nullptr};
        mono_runtime_invoke(endGUI, nullptr, endArguments, &exception);
        EXPECT_EQ(exception, nullptr) << "EndGUI: " << PassFailure(exception);
        return skin != nullptr ? GetManagedInstanceID(skin) : 0;
    };
    InstallBareSkin();
    const SInt32 first = m_Objects.back();
    EXPECT_EQ(passSkin(), first);
    // A second pass with nothing changed must come to the same skin.
    EXPECT_EQ(passSkin(), first);
    // The first skin still exists at this point. The next pass therefore has to notice that the
    // registered ID changed and can't rely on the old skin having died.
    InstallBareSkin();
    EXPECT_EQ(passSkin(), m_Objects.back());
}

TEST_F(ApplicationGUIStyleTest, EndWindowsDrawsBackToFrontAndMarksTheMouseUsedOverAWindow)
{
    GetGUIScriptingHooks().drawStyle = [](const GUIStyleRecord&, const Rectf& position, const Utf16Text&, Object*,
                                          const GUIStyleDrawFlags& flags)
    { gDrawnWindows.push_back(DrawnWindow{position.x, flags.isHover}); };
    MonoImage* image = GetScriptingEngineImage();
    MonoClass* eventClass = mono_class_from_name(image, "ZorvaEngine", "Event");
    MonoClass* utility = mono_class_from_name(image, "ZorvaEngine", "GUIUtility");
    MonoClass* idListClass = mono_class_from_name(image, "ZorvaEngine", "IDList");
    MonoClass* gui = mono_class_from_name(image, "ZorvaEngine", "GUI");
    ASSERT_TRUE(eventClass && utility && idListClass && gui);
    MonoMethod* beginGUI = mono_class_get_method_from_name(utility, "BeginGUI", 5);
    MonoMethod* endGUI = mono_class_get_method_from_name(utility, "EndGUI", 3);
    MonoMethod* beginWindows = mono_class_get_method_from_name(gui, "BeginWindows", 4);
    MonoMethod* endWindows = mono_class_get_method_from_name(gui, "EndWindows", 1);
    ASSERT_TRUE(beginGUI && endGUI && beginWindows && endWindows);

    // Has to precede the first pass: without a skin BeginGUI fails.
    InstallBareSkin();

    GUIIDList nativeList{}, nativeWindowList{};
    MonoMethod* listConstructor = mono_class_get_method_from_name(idListClass, ".ctor", 1);
    ASSERT_NE(listConstructor, nullptr);
    // Goes through the managed constructor that takes a native pointer. The pointer is a value
    // type for Mono, so its address is passed. The native list belongs to the test and is released
    // at the end.
    auto newList = [&](GUIIDList& native)
    {
        MonoObject* list = mono_object_new(mono_domain_get(), idListClass);
        void* pointer = &native;
        void* arguments[] = {&pointer};
        mono_runtime_invoke(listConstructor, list, arguments, nullptr);
        return list;
    };
    MonoObject* ids = newList(nativeList);
    MonoObject* windowIDs = newList(nativeWindowList);
    MonoObject* style = NewStyle();
    MonoClass* pair = ScriptClass("GUIWindowPair");
    ASSERT_NE(pair, nullptr);

    // One framed pass: the input window pass, the declarations, the drawing window pass.
    auto pass = [&](int type, Vector2f mouse, bool declare)
    {
        MonoObject* evt = mono_object_new(mono_domain_get(), eventClass);
        GUIEventRecord& record = ManagedFirstField<GUIEventRecord>(evt);
        record = GUIEventRecord{};
        record.type = type;
        record.mousePosition = mouse;
        int zero = 0, instanceID = 4242;
        void* beginArguments[] = {evt, &zero, &instanceID, &zero, ids};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(beginGUI, nullptr, beginArguments, &exception);
        ASSERT_EQ(exception, nullptr) << "BeginGUI: " << PassFailure(exception);
        void* windowArguments[] = {evt, &zero, windowIDs, &zero};
        mono_runtime_invoke(beginWindows, nullptr, windowArguments, &exception);
        EXPECT_EQ(exception, nullptr) << "BeginWindows";
        // Without declarations the windows are gone after the pass, which the last call uses for
        // tidying up.
        if (declare)
        {
            void* declareArguments[] = {style};
            CallStatic(pair, "Declare", declareArguments, 1);
        }
        void* endWindowArguments[] = {windowIDs};
        mono_runtime_invoke(endWindows, nullptr, endWindowArguments, &exception);
        EXPECT_EQ(exception, nullptr) << "EndWindows";
        void* endArguments[] = {&zero, &zero, ids};
        mono_runtime_invoke(endGUI, nullptr, endArguments, &exception);
        EXPECT_EQ(exception, nullptr) << "EndGUI";
    };
    // Both windows are declared in a layout pass before the first repaint is checked.
    pass(kGUIEventLayout, Vector2f(0, 0), true);

    // the mouse, the windows' x in drawing order with their hover flags, and whether the mouse ends used
    const struct
    {
        Vector2f mouse;
        // Windows stand at x 50 (the back one, drawn first) and x 0 (in front). At (75, 75) they
        // overlap and both count as hovered; being covered by the front window does not take the
        // back one's hover away.
        DrawnWindow drawn[2];
        bool used;
    } cases[] = {
        {Vector2f(120, 120), {{50, true}, {0, false}}, true},
        {Vector2f(75, 75), {{50, true}, {0, true}}, true},
        {Vector2f(20, 20), {{50, false}, {0, true}}, true},
        {Vector2f(300, 300), {{50, false}, {0, false}}, false},
    };
    GUIScriptingState& state = GetGUIScriptingState();
    for (const auto& c : cases)
    {
        const std::string what = "mouse at " + std::to_string(c.mouse.x);
        gDrawnWindows.clear();
        // Throws away what earlier passes recorded, so the text read below covers this repaint
        // only.
        CallStaticString(pair, "TakeRan", nullptr, 0);
        // As the manager's repaint: mouseUsed is writable and starts false.
        state.mouseUsedGuard = true;
        state.mouseUsed = false;
        pass(kGUIEventRepaint, c.mouse, true);
        state.mouseUsedGuard = false;
        ASSERT_EQ(gDrawnWindows.size(), 2u) << what;
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(gDrawnWindows[i].x, c.drawn[i].x) << what << ", draw " << i;
            EXPECT_EQ(gDrawnWindows[i].hover, c.drawn[i].hover) << what << ", draw " << i;
        }
        EXPECT_EQ(state.mouseUsed, c.used) << what;
        // The digits name the windows in the order their contents ran: 2, the back one, before 1.
        EXPECT_EQ(CallStaticString(pair, "TakeRan", nullptr, 0), "21") << what << ": contents back to front";
    }
    pass(kGUIEventLayout, Vector2f(0, 0), false); // drops both windows
    SetBuiltinGUISkin(0, 0);
    ReleaseGUIIDList(nativeList);
    ReleaseGUIIDList(nativeWindowList);
    GUIStyle_Cleanup(style);
}

namespace
{
struct ScriptLogLine
{
    // Matched by fragment, since the reports may contain more than the thrown text.
    std::string message;
    std::string trace;
};
std::vector<ScriptLogLine> gScriptLog;
} // namespace

// A behaviour's OnGUI through its framing: the script's exception, its log and
// the stack it sees show no framing (on the console either); leaving through
// ExitGUI is quiet; a framing that cannot open (no skin) is reported on its
// own and OnGUI still runs.
// What OnGUI leaves unbalanced is reported at the pass's closing, whether the framing closes the native half
// itself or leaves it to the engine.
TEST_F(ApplicationGUIStyleTest, AnUnbalancedOnGUIIsReportedAtItsClosing)
{
    const char* components[] = {"Transform", nullptr};
    Zorva::GameObject* gameObject = CreateGameObjectWithComponents("Unbalanced", components);
    m_Objects.push_back(gameObject->GetInstanceID());
    MonoScript& script = CreateScript("GUIFramingProbe");
    std::string error;
    auto* behaviour = static_cast<MonoBehaviour*>(
        AddComponentToGameObject(*gameObject, ClassID_MonoBehaviour, &script, &error));
    ASSERT_NE(behaviour, nullptr) << error;
    MonoClass* probe = ScriptClass("GUIFramingProbe");
    InstallBareSkin();
    int mode = 5; // pushes a clip and leaves it
    void* arguments[] = {&mode};
    CallStatic(probe, "SetMode", arguments, 1);
    MonoBehaviourSubsystemHooks& hooks = GetMonoBehaviourSubsystemHooks();
    // The hooks are shared by the process, so a copy is kept and put back after the loop.
    const MonoBehaviourSubsystemHooks kept = hooks;
    // Goes from closing in the framing to closing by the engine and back, so a switch in either
    // direction is covered on the same behaviour.
    for (bool engineCloses : {false, true, false})
    {
        // Null leaves the native half of the closing to the framing itself.
        hooks.closeGUIPass = engineCloses ? &CloseGUIPassNatively : nullptr;
        GUIEventRecord event{};
        event.type = kGUIEventRepaint;
        LogCapture console;
        behaviour->DoGUI(&event, true, 1, 0, 0);
        // The count comes back as a boxed int. It must be 1 in each round, so taking it also
        // starts it over.
        EXPECT_EQ(*static_cast<int*>(mono_object_unbox(CallStatic(probe, "TakeCalls", nullptr, 0))), 1);
        EXPECT_NE(console.ConsoleText().find("You are pushing more GUIClips than you are popping. Make sure they are "
                                             "balanced (type:7)"),
                  std::string::npos)
            << engineCloses << console.ConsoleText();
        // Begin's entry and the clip that was left. It is 2 in each round and doesn't grow,
        // because the next pass opens the stack afresh.
        EXPECT_EQ(GetGUIClipStack().GetEntries().size(), 2u) << "the stack stays as it was left";
    }
    hooks = kept;
    // The mode is kept in the probe class, so it is put back for later users of that script.
    mode = 0;
    CallStatic(probe, "SetMode", arguments, 1);
    SetBuiltinGUISkin(0, 0);
}

TEST_F(ApplicationGUIStyleTest, OnGUIReportsShowNoFramingAndExitsAreQuiet)
{
    const char* components[] = {"Transform", nullptr};
    Zorva::GameObject* gameObject = CreateGameObjectWithComponents("Framed", components);
    m_Objects.push_back(gameObject->GetInstanceID());
    MonoScript& script = CreateScript("GUIFramingProbe");
    std::string error;
    auto* behaviour = static_cast<MonoBehaviour*>(
        AddComponentToGameObject(*gameObject, ClassID_MonoBehaviour, &script, &error));
    ASSERT_NE(behaviour, nullptr) << error;
    MonoClass* probe = ScriptClass("GUIFramingProbe");
    SetScriptLogCallback([](const std::string& message, const std::string& trace, int)
                         { gScriptLog.push_back({message, trace}); },
                         false);

    // with the skin, OnGUI's mode (0 returns, 1 throws, 2 exits, 3 logs), then the reports (each with the
    // fragment of its message and the first frame of its trace, "" for none)
    const struct
    {
        bool skin;
        int mode;
        // In the order they must arrive. An empty list demands silence, which is how a normal
        // return and ExitGUI look from outside.
        std::vector<std::pair<const char*, const char*>> reports;
    } cases[] = {
        {true, 0, {}},
        {true, 1, {{"thrown by OnGUI", "GUIFramingProbe.OnGUI ()"}}},
        {true, 2, {}},
        {true, 3, {{"logged by OnGUI", ""}}},
        // The opening fails, the script still runs, and the closing fails on the event never set.
        {false, 0, {{"NullReferenceException", "ZorvaEngine.GUIUtility.BeginGUI ("},
                    {"NullReferenceException", "ZorvaEngine.GUIUtility.EndGUI ("}}},
    };
    for (const auto& c : cases)
    {
        const std::string what = std::string(c.skin ? "skin" : "no skin") + ", mode " + std::to_string(c.mode);
        if (c.skin)
            InstallBareSkin();
        else
            SetBuiltinGUISkin(0, 0);
        int mode = c.mode;
        void* arguments[] = {&mode};
        CallStatic(probe, "SetMode", arguments, 1);
        GUIEventRecord event{};
        event.type = kGUIEventRepaint;
        // Cleared after the mode is set and directly before the pass, so only this pass's reports
        // are counted.
        gScriptLog.clear();
        LogCapture console;
        behaviour->DoGUI(&event, true, 1, 0, 0);
        // Holds for the case without a skin too: a failed opening must not keep OnGUI from
        // running.
        EXPECT_EQ(*static_cast<int*>(mono_object_unbox(CallStatic(probe, "TakeCalls", nullptr, 0))), 1) << what;
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(gScriptLog.size(), c.reports.size()) << what;
        for (size_t i = 0; i < c.reports.size(); ++i)
        {
            const ScriptLogLine& line = gScriptLog[i];
            EXPECT_NE(line.message.find(c.reports[i].first), std::string::npos) << what << ": " << line.message;
            // The trace is the script's (or the failing step's) alone: one line, or none.
            const std::string expected = c.reports[i].second;
            // Compares only the beginning of the trace, as the expected text stops before a
            // frame's parameters and whatever follows them.
            EXPECT_EQ(line.trace.substr(0, expected.size()), expected) << what << ": " << line.trace;
            EXPECT_LE(std::count(line.trace.begin(), line.trace.end(), '\n'), 1) << what << ": " << line.trace;
        }
        // These are names of framing methods; finding one on the console would mean the user sees
        // frames that are not part of the script.
        EXPECT_EQ(console.ConsoleText().find("RunGUI"), std::string::npos) << what << console.ConsoleText();
        EXPECT_EQ(console.ConsoleText().find("LogFramingFailure"), std::string::npos) << what << console.ConsoleText();
    }
    // The stack as the script sees it ends at its OnGUI.
    InstallBareSkin();
    // In this mode the probe stores its stack trace in a static field. It must consist of the
    // single OnGUI frame, with nothing below it.
    int mode = 4;
    void* arguments[] = {&mode};
    CallStatic(probe, "SetMode", arguments, 1);
    GUIEventRecord event{};
    event.type = kGUIEventRepaint;
    behaviour->DoGUI(&event, true, 1, 0, 0);
    MonoObject* trace = nullptr;
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), probe),
                                mono_class_get_field_from_name(probe, "trace"), &trace);
    EXPECT_EQ(MonoStringToStdString(reinterpret_cast<MonoString*>(trace)), "GUIFramingProbe:OnGUI()\n");
    // Takes out the callback, which would otherwise go on filling the file-level list.
    SetScriptLogCallback(nullptr, false);
    SetBuiltinGUISkin(0, 0);
}

// A steady GUI frame of behaviours whose OnGUI does nothing takes managed memory only for the events of its
// passes: one new event for each behaviour's layout and repaint pass and for the window pass before each.
TEST_F(ApplicationGUIStyleTest, ASteadyFrameOfEmptyOnGUIAllocatesOnlyItsPassesEvents)
{
    constexpr int kBehaviours = 10;
    // Beyond the events, at most two bytes a frame on average: an object made every frame (16 bytes at least)
    // exceeds that eightfold, while over this many frames the counter's block-wise reading stays far below it.
    constexpr int kFrames = 20000;
    const char* components[] = {"Transform", nullptr};
    MonoScript& script = CreateScript("BenchGUI");
    // Created only if there is none yet, so an existing time manager is kept.
    if (GetTimeManager() == nullptr)
        SetGameManager(kTimeManager, CreateDefaultGameManager(GetManagerTable().classIDs[kTimeManager]));
    InstallGUIHooks();
    InitializeGUIManager();
    InstallBareSkin();
    for (int i = 0; i < kBehaviours; ++i)
    {
        Zorva::GameObject* gameObject = CreateGameObjectWithComponents("EmptyGUI", components);
        m_Objects.push_back(gameObject->GetInstanceID());
        std::string error;
        ASSERT_NE(AddComponentToGameObject(*gameObject, ClassID_MonoBehaviour, &script, &error), nullptr) << error;
    }
    MonoClass* counter = ScriptClass("BenchGUI");
    MonoVTable* statics = mono_class_vtable(mono_domain_get(), counter);
    MonoClassField* callsField = mono_class_get_field_from_name(counter, "calls");
    for (int frame = 0; frame < 3; ++frame) // the behaviours' Start, their ID lists and layout stores settle
        GetGUIManager().Repaint();
    int calls = 0;
    // Set to zero after the settling frames, so the count covers only the measured ones.
    mono_field_static_set_value(statics, callsField, &calls);

    LogCapture log;
    // Read after all preparation, so what the setup and the log capture allocate is left out.
    const long long before = ManagedBytesAllocated();
    for (int frame = 0; frame < kFrames; ++frame)
        GetGUIManager().Repaint();
    const long long allocated = ManagedBytesAllocated() - before;
    mono_field_static_get_value(statics, callsField, &calls);
    // 2 passes * 10 behaviours * 20000 frames = 400000 calls. Without this check a frame that
    // skipped OnGUI would pass as a cheap one.
    EXPECT_EQ(calls, 2 * kBehaviours * kFrames) << "every behaviour's layout and repaint pass ran";
    EXPECT_EQ(log.Count(), 0) << log.ConsoleText();
    // The extra 1 is the window pass: 2 * 11 = 22 events a frame, 440000 in all, times the size of
    // one event object.
    const long long events = 2LL * (kBehaviours + 1) * kFrames *
                             ManagedObjectBytes(GetMonoManager().GetCommonClasses().guiEvent);
    // Guards against a counter that stands still, with which the upper limit below would hold for
    // no good reason.
    EXPECT_GT(allocated, events / 2) << "the counter sees the events";
    // Allows 40000 bytes over the whole run. One extra 16-byte object a frame would already add
    // 320000.
    EXPECT_LE(allocated - events, 2LL * kFrames) << (allocated - events) / double(kFrames) << " bytes a frame";

    // Undoes InitializeGUIManager before the skin is taken away.
    CleanupGUIManager();
    SetBuiltinGUISkin(0, 0);
}
