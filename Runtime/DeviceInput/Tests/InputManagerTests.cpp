/*
 * Checks the key-name tables, the key state per frame, the axis arithmetic and the serialized form
 * of the axes. The fixture puts a time manager and an input manager into their global slots and
 * destroys the live objects after each test, so manager tests start fresh. Frame plays one frame
 * in the order the manager needs. The expected numbers rest on a delta of 0.02 and on the settings
 * and positions of the default axes, so a change to that table must be carried over here.
 */
#include <gtest/gtest.h>

#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"

void RegisterClass_TimeManager();
void RegisterClass_InputManager();

namespace
{
// Indexes of the default axes.
enum
{
    // Positions are used because names are not unique: "Horizontal" is both 0 and 11.
    kHorizontalKeys = 0,
    kFire1Keys = 2,
    kMouseX = 6,
    kMouseY = 7,
    kScrollWheel = 8,
    kHorizontalJoystick = 11,
    kVerticalJoystick = 12,
};

class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The time manager must be in its slot before a frame runs. Without it
        // InputManager::Update uses a delta of 0, and the key axes would not ramp.
        RegisterClassesForTests({&RegisterClass_TimeManager, &RegisterClass_InputManager});
        // A fresh time manager's active delta is the nominal 0.02.
        SetGameManager(kTimeManager, CreateForTests<TimeManager>());
        m_Input = CreateForTests<InputManager>();
        SetGameManager(kInputManager, m_Input);
    }
    void TearDown() override { DestroyAllLiveObjectsForTests(); }

    // The reference holds until the axis list is rebuilt, as by Reset or a load.
    InputAxis& Axis(int index) { return m_Input->GetAxes()[index]; }
    // One frame: the key changes, the axis update, the end of the frame.
    void Frame(std::initializer_list<std::pair<const char*, bool>> keys = {})
    {
        // Changes are applied in list order before the update, so one frame can release a key and
        // press another. With no argument, held keys simply stay held.
        for (auto [name, down] : keys)
            m_Input->SetKeyState(KeyNameToCode(name), down);
        m_Input->Update();
        m_Input->EndFrame();
    }

    InputManager* m_Input = nullptr;
};
} // namespace

TEST(KeyNamesTest, CodesAndNames)
{
    // Most codes sit on the edges of the named ranges, such as 281 and 282 or 329 and 330, where a
    // wrong start code would show. 37, 65 and 297 lie in gaps; -1 and 530 lie just outside the
    // table.
    struct Case
    {
        int code;
        const char* name;
    } cases[] = {
        {8, "backspace"},
        {27, "escape"},
        {33, "!"},
        {34, "\""},
        {37, ""},
        {47, "/"},
        {48, "0"},
        {64, "@"},
        {65, ""},
        {92, "\\"},
        {96, "`"},
        {122, "z"},
        {127, "delete"},
        {160, "world 0"},
        {255, "world 95"},
        {256, "[0]"},
        {270, "[+]"},
        {271, "enter"},
        {281, "page down"},
        {282, "f1"},
        {296, "f15"},
        {297, ""},
        {300, "numlock"},
        {314, "compose"},
        {322, "undo"},
        {323, "mouse 0"},
        {329, "mouse 6"},
        {330, "joystick button 0"},
        {349, "joystick button 19"},
        {350, "joystick 1 button 0"},
        {529, "joystick 9 button 19"},
        {0, ""},
        {530, ""},
        {-1, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KeyCodeToName(c.code), c.name) << c.code;
        // Nameless codes are checked in one direction, because the empty name maps to 0 and not
        // back to the code.
        if (*c.name != 0)
        {
            EXPECT_EQ(KeyNameToCode(c.name), c.code) << c.name;
        }
    }
    // Counts the named codes on both sides of 330. The upper part is 10 joysticks * 20 buttons =
    // 200.
    int below330 = 0, joystick = 0;
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        const std::string name = KeyCodeToName(code);
        if (name.empty())
            continue;
        (code < kFirstJoystickButtonKeyCode ? below330 : joystick)++;
        // This also shows that no two codes share a name: the lookup keeps the lower code, so the
        // higher one would fail here.
        EXPECT_EQ(KeyNameToCode(name), code) << name;
    }
    EXPECT_EQ(below330, 238);
    EXPECT_EQ(joystick, 200);
    // Wrong letter case, a joystick number past the last one, 9, and the character left out at
    // code 37 all have to give 0.
    for (const char* unknown :
         {"", "Right", "LEFT CTRL", "Joystick 9 button 19", "joystick 10 button 0", "%"})
        EXPECT_EQ(KeyNameToCode(unknown), 0) << unknown;
}

TEST_F(InputManagerTest, KeyStatesPerFrame)
{
    const int a = KeyNameToCode("a");
    m_Input->SetKeyState(a, true);
    m_Input->SetKeyState(a, true); // a repeated press of a held key
    EXPECT_TRUE(m_Input->IsKeyPressed(a));
    EXPECT_TRUE(m_Input->IsKeyHeldOrPressed(a));
    // Ends the frame: the pressed bit goes, the held bit stays.
    m_Input->EndFrame();
    EXPECT_FALSE(m_Input->IsKeyPressed(a));
    EXPECT_TRUE(m_Input->IsKeyHeldOrPressed(a));
    m_Input->SetKeyState(a, true);
    EXPECT_FALSE(m_Input->IsKeyPressed(a)); // still held: no new press

    // Pressed and released within one frame: both bits, and it counts as held this frame.
    const int b = KeyNameToCode("b");
    m_Input->SetKeyState(b, true);
    m_Input->SetKeyState(b, false);
    EXPECT_TRUE(m_Input->IsKeyPressed(b));
    EXPECT_TRUE(m_Input->IsKeyReleased(b));
    EXPECT_TRUE(m_Input->IsKeyHeldOrPressed(b));
    // The release already cleared the held bit, so once the pressed bit is gone nothing keeps the
    // key active.
    m_Input->EndFrame();
    EXPECT_FALSE(m_Input->IsKeyHeldOrPressed(b));
    m_Input->SetKeyState(b, false); // releasing a key that is not held
    EXPECT_FALSE(m_Input->IsKeyReleased(b));

    // Out of range: never set, never answered.
    for (int code : {-1, 530, kFirstMouseButtonKeyCode + 300, 1 << 30})
    {
        m_Input->SetKeyState(code, true);
        EXPECT_FALSE(m_Input->IsKeyHeldOrPressed(code)) << code;
        EXPECT_FALSE(m_Input->IsKeyPressed(code)) << code;
        EXPECT_FALSE(m_Input->IsKeyReleased(code)) << code;
    }

    // The key in a is still held from the start of the test, so ResetInput has both a held key and
    // a movement to clear.
    m_Input->SetMouseDelta(Vector3f(1, 2, 3));
    m_Input->ResetInput();
    EXPECT_FALSE(m_Input->IsKeyHeldOrPressed(a));
    EXPECT_EQ(m_Input->GetMouseDelta().x, 0.0f);
}

TEST_F(InputManagerTest, KeyAxisWithSnapAndGravity)
{
    // This axis has sensitivity 3, gravity 3 and snap on, so one frame moves it by 0.02 * 3 =
    // 0.06.
    InputAxis& horizontal = Axis(kHorizontalKeys);
    // Holding "right" raises the value by 0.06 a frame up to 1.
    const float expected[] = {0.06f, 0.12f, 0.18f};
    Frame({{"right", true}});
    EXPECT_FLOAT_EQ(horizontal.m_Value, expected[0]);
    // The raw value jumps to 1 in the first frame while m_Value still ramps.
    EXPECT_EQ(horizontal.m_RawValue, 1.0f);
    Frame();
    EXPECT_FLOAT_EQ(horizontal.m_Value, expected[1]);
    Frame();
    EXPECT_FLOAT_EQ(horizontal.m_Value, expected[2]);
    // Twenty more steps would give 0.18 + 1.2 = 1.38, so this runs into the clamp at 1.
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(horizontal.m_Value, 1.0f);

    // Both directions held: the value stays, the raw value is 0.
    Frame({{"a", true}});
    // "a" is the alternative negative button and "right" is still held, so the update returns
    // before it changes the value.
    EXPECT_EQ(horizontal.m_Value, 1.0f);
    EXPECT_EQ(horizontal.m_RawValue, 0.0f);
    // Leaves "right" alone again, so the value is still 1 when the snap is tested.
    Frame({{"a", false}});

    // "left" while positive snaps to 0 in that frame, then falls by 0.06 a frame.
    Frame({{"right", false}, {"left", true}});
    // Without snap, the result would be 1 - 0.06 - 0.06 = 0.88.
    EXPECT_EQ(horizontal.m_Value, 0.0f);
    EXPECT_EQ(horizontal.m_RawValue, -1.0f);
    Frame();
    EXPECT_FLOAT_EQ(horizontal.m_Value, -0.06f);

    // Released: gravity 3 brings it back to 0 and no further.
    Frame({{"left", false}});
    // One gravity step of 0.06 cancels the -0.06.
    EXPECT_FLOAT_EQ(horizontal.m_Value, 0.0f);
    EXPECT_EQ(horizontal.m_RawValue, 0.0f);

    // "Fire1" through "mouse 0": full at once, back to 0 within one frame of the release.
    InputAxis& fire = Axis(kFire1Keys);
    // One frame adds 0.02 * 1000 = 20, clamped to 1; the gravity step after the release is just as
    // large and stops at 0.
    Frame({{"mouse 0", true}});
    EXPECT_EQ(fire.m_Value, 1.0f);
    Frame({{"mouse 0", false}});
    EXPECT_EQ(fire.m_Value, 0.0f);
}

TEST_F(InputManagerTest, JoystickAxesWithDeadZone)
{
    struct Case
    {
        int axisIndex;
        // The device axis to store into. It must match the m_Axis of the tested entry: 0 for
        // "Horizontal", 1 for "Vertical".
        unsigned joystickAxis;
        float stored;
        float expected;
    } cases[] = {
        {kHorizontalJoystick, 0, 0.1f, 0.0f}, // inside the dead zone
        {kHorizontalJoystick, 0, -0.18f, 0.0f},
        {kHorizontalJoystick, 0, 2.0f, 1.0f}, // clamped before the dead zone
        {kHorizontalJoystick, 0, -0.5f, -(0.5f - 0.19f) / 0.81f},
        {kVerticalJoystick, 1, 0.5f, -(0.5f - 0.19f) / 0.81f}, // inverted
        {kVerticalJoystick, 1, 2.0f, -1.0f},
        {kVerticalJoystick, 1, 0.1f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // Joystick 0 is the one the default axes read. Each case overwrites the value of the one
        // before if it uses the same device axis, and joystick values outlive a frame, so no
        // EndFrame is needed.
        m_Input->SetJoystickAxisValue(0, c.joystickAxis, c.stored);
        m_Input->Update();
        EXPECT_FLOAT_EQ(Axis(c.axisIndex).m_Value, c.expected) << c.axisIndex << " " << c.stored;
    }
    // 10 and 20 are one past the last joystick and axis index.
    EXPECT_EQ(m_Input->GetJoystickAxisValue(10, 0), 0.0f);
    EXPECT_EQ(m_Input->GetJoystickAxisValue(0, 20), 0.0f);

    // The mouse axes scale by 0.1, so 3 becomes 0.3 while the raw value stays 3. The scroll wheel
    // is the z component.
    m_Input->SetMouseDelta(Vector3f(3.0f, -2.0f, 1.0f));
    m_Input->Update();
    EXPECT_FLOAT_EQ(Axis(kMouseX).m_Value, 0.3f);
    EXPECT_FLOAT_EQ(Axis(kMouseY).m_Value, -0.2f);
    EXPECT_FLOAT_EQ(Axis(kScrollWheel).m_Value, 0.1f);
    EXPECT_EQ(Axis(kMouseX).m_RawValue, 3.0f);
}

TEST_F(InputManagerTest, AxesTravelWithButtonNames)
{
    // One axis by hand: names in, codes out.
    auto axisStream = [](const char* negativeName)
    {
        // Follows the order of InputAxis::Transfer after the element count of 1: negative button
        // before positive, for the main pair and then the alternative one. The two bytes are snap
        // and invert, and the last three integers are type, axis and joystick number.
        return ManagerBytes()
            .Int(1)
            .String("Throttle")
            .String("Faster")
            .String("")
            .String(negativeName)
            .String("joystick 9 button 19")
            .String("")
            .String("mouse 2")
            .Float(2.0f)
            .Float(0.25f)
            .Float(4.0f)
            .Byte(1)
            .Byte(0)
            .Align()
            .Int(2)
            .Int(1)
            .Int(3)
            .bytes;
    };
    // "Right" differs from "right" in letter case only: no key.
    const std::vector<UInt8> stream = axisStream("Right");
    // Sets a key before the load, so the check further down can see that reading cleared it.
    m_Input->SetKeyState(KeyNameToCode("space"), true);
    std::vector<UInt8> bytes = stream;
    ReadObjectFromVector(*m_Input, bytes, 0);
    // Stops the test here on failure, since Axis(0) would index an empty list. The single axis
    // read has replaced the 17 defaults.
    ASSERT_EQ(m_Input->GetAxes().size(), 1u);
    const InputAxis& axis = Axis(0);
    EXPECT_EQ(axis.m_Name, "Throttle");
    EXPECT_EQ(axis.m_DescriptiveName, "Faster");
    EXPECT_EQ(axis.m_NegativeButton, 0);
    // 529 is 330 + 20 * 9 + 19, the last key code; 325 below is 323 + 2.
    EXPECT_EQ(axis.m_PositiveButton, 529);
    EXPECT_EQ(axis.m_AltPositiveButton, 325);
    EXPECT_EQ(axis.m_Gravity, 2.0f);
    EXPECT_EQ(axis.m_Dead, 0.25f);
    EXPECT_EQ(axis.m_Sensitivity, 4.0f);
    EXPECT_TRUE(axis.m_Snap);
    EXPECT_FALSE(axis.m_Invert);
    EXPECT_EQ(axis.m_Type, 2);
    EXPECT_EQ(axis.m_Axis, 1);
    EXPECT_EQ(axis.m_JoyNum, 3);
    // Loading clears the input state.
    EXPECT_FALSE(m_Input->IsKeyHeldOrPressed(KeyNameToCode("space")));

    // A code without a name writes the empty name.
    Axis(0).m_NegativeButton = 37;
    // Code 37 is in range but nameless, so the expected stream has an empty negative button.
    // Comparing all bytes also checks the field order and the padding after the two flags.
    std::vector<UInt8> written;
    WriteObjectToVector(*m_Input, written, 0);
    EXPECT_EQ(written, axisStream(""));

    // Brings back the 17 defaults, so the round trip covers key, mouse, window and joystick axes.
    m_Input->Reset();
    EXPECT_EQ(m_Input->GetAxes().size(), 17u);
    ExpectRoundTrip(*m_Input);

    TypeTree tree;
    GenerateTypeTree(*m_Input, tree, 0, sizeof(InputManager));
    const TypeTree* axes = FindTypeTreeByPath(tree.m_Children, "m_Axes");
    ASSERT_NE(axes, nullptr);
    // The flag comes from the transfer of m_Axes; the mask ignores other bits that may be set.
    EXPECT_EQ(axes->m_MetaFlag & 2048, 2048);
    const TypeTree* element = FindTypeTreeByPath(tree.m_Children, "m_Axes.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->m_Type, "InputAxis");
    EXPECT_EQ(element->m_Version, 3);
    // The member is an int, but the button travels as a key name, so the type tree must show a
    // string.
    EXPECT_EQ(FindTypeTreeByPath(tree.m_Children, "m_Axes.Array.data.positiveButton")->m_Type, "string");
}

TEST_F(InputManagerTest, ResetRestoresTheDefaultAxes)
{
    // Empties the list and sets a composition string, so Reset has something to restore and
    // something to clear.
    m_Input->GetAxes().clear();
    m_Input->SetCompositionString("ka");
    m_Input->Reset();
    EXPECT_EQ(m_Input->GetCompositionString(), "");
    const std::vector<InputAxis>& axes = m_Input->GetAxes();
    ASSERT_EQ(axes.size(), 17u);
    // The order counts, not just the set of names, because the index constants above depend on it.
    const char* names[] = {"Horizontal",
                           "Vertical",
                           "Fire1",
                           "Fire2",
                           "Fire3",
                           "Jump",
                           "Mouse X",
                           "Mouse Y",
                           "Mouse ScrollWheel",
                           "Window Shake X",
                           "Window Shake Y",
                           "Horizontal",
                           "Vertical",
                           "Fire1",
                           "Fire2",
                           "Fire3",
                           "Jump"};
    for (size_t i = 0; i < axes.size(); ++i)
        EXPECT_EQ(axes[i].m_Name, names[i]) << i;
    // Samples of the other columns: a resolved key name, the joystick entry for "Fire1", the
    // inverted joystick "Vertical" and a window axis.
    EXPECT_EQ(axes[0].m_AltNegativeButton, KeyNameToCode("a"));
    EXPECT_EQ(axes[13].m_PositiveButton, KeyNameToCode("joystick button 0"));
    EXPECT_TRUE(axes[12].m_Invert);
    EXPECT_EQ(axes[9].m_Type, kAxisWindowMovement);
}
