// The device shell: orientation rules and the GL surface across orientation
// changes (seen through the GL call recorder), the system-version test, the
// accelerometer watchdog and the on-screen keyboard fed by the platform's
// text input. Headless: SDL's offscreen video driver.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Application.h"
#include "Platform/UserDefaults.h"
#include "Classes/AppController.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Classes/ShellState.h"
#include "Classes/ZorvaViewController.h"
#include "Classes/iPhoneGlesSupport.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Classes/iPhonePlayerInit.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Tests/Support/TempFolder.h"
#include "Runtime/GfxDevice/opengles/GLESCallRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESCapabilityProfile.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/QualitySettings.h"

// Declared at global scope on purpose: inside the unnamed namespace below, these would be new
// functions local to this file, without a definition.
void RegisterClass_QualitySettings();
void RegisterClass_BuildSettings();

namespace
{
// The bit is 1 shifted left by the orientation less one, so 3 gives 4 and 4 gives 8. Values
// outside 1 to 4, here 0 and 7, fall back to orientation 1 with bit 1.
TEST(ShellOrientationTest, InterfaceOrientationsConvertToOrientationAndMaskBit)
{
    const struct
    {
        int interfaceOrientation, orientation, bit;
    } cases[] = {{3, 3, 4}, {4, 4, 8}, {2, 2, 2}, {1, 1, 1}, {0, 1, 1}, {7, 1, 1}};
    for (const auto& c : cases)
    {
        // Neither start value is a valid result, so an output that is left unwritten fails the
        // comparison.
        int orientation = -1, bit = -1;
        ConvertInterfaceOrientation(c.interfaceOrientation, orientation, bit);
        EXPECT_EQ(orientation, c.orientation) << c.interfaceOrientation;
        EXPECT_EQ(bit, c.bit) << c.interfaceOrientation;
    }
}

// Orientations 1 and 2 form one class, 3 and 4 the other. A half turn such as 1 to 2 therefore is
// no class change, while 2 to 4 is one.
TEST(ShellOrientationTest, ClassChangeIsBetweenPortraitAndLandscape)
{
    const struct
    {
        int a, b;
        bool change;
    } cases[] = {{1, 3, true}, {3, 4, false}, {1, 2, false}, {2, 4, true}, {4, 1, true}, {3, 3, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsOrientationClassChange(c.a, c.b), c.change) << c.a << " " << c.b;
}

// The cases are those where comparing text or length would go wrong: "10.0" sorts before "3.1" as
// text, "3" has to equal "3.0" with its absent part read as zero, and "3.1.3" has to pass a
// minimum of "3.1".
TEST(ShellStartupTest, SystemVersionsCompareNumerically)
{
    const struct
    {
        const char* version;
        const char* minimum;
        bool atLeast;
    } cases[] = {{"4.3", "3.1", true},  {"3.1", "3.1", true}, {"3.0", "3.1", false},  {"3.1.3", "3.1", true},
                 {"10.0", "3.1", true}, {"3", "3.0", true},   {"2.2.1", "3.0", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSystemVersionAtLeast(c.version, c.minimum), c.atLeast)
            << c.version << " vs " << c.minimum;
}

// A window, GL view and surface on the offscreen driver, with a screen manager.
class ShellSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPlatformVideo(true));
        // The shell state is shared by the whole process. Resetting it before the view is made
        // puts the applied orientation back to 1, which the 320 by 480 portrait size below depends
        // on.
        ResetShellState();
        InitScreenManager();
        SetMainScreen(320, 480, 1.0f);
        int width = 0, height = 0, api = 0;
        ASSERT_TRUE(CreateWindowAndGLView(width, height, api));
        GetScreenManager().SetScreenSize(width, height);
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 480);
        ASSERT_EQ(api, 1);
    }
    // Takes things down in the reverse of the set-up order. The last call also turns the status
    // bar back, so a test that ends in landscape does not pass its orientation on to the next.
    void TearDown() override
    {
        DestroyWindowAndGLView();
        ReleaseScreenManager();
        ResetShellState();
    }
};

TEST_F(ShellSurfaceTest, LandscapeToLandscapeKeepsTheSurfaceAndPortraitToLandscapeRebuildsIt)
{
    // The steps form a chain: each starts in the orientation the one before it left, beginning
    // with 1 from the reset. Reordering or removing a row changes what the later rows should
    // expect.
    const struct
    {
        int to;
        bool rebuilt;
        float width, height;
    } steps[] = {
        {3, true, 480, 320},  // 1 -> 3
        {4, false, 480, 320}, // 3 -> 4
        {4, false, 480, 320}, // nothing pending
        {2, true, 320, 480},  // 4 -> 2
    };
    for (const auto& step : steps)
    {
        const int from = GetShellState().appliedOrientation;
        GetScreenManager().SetRequestedOrientation(step.to);
        const GLuint framebufferBefore = GetGLSurface().framebuffer;
        const int stepsBefore = GetPlayerLoopStepCount();
        // Recording covers the one call to ApplyPendingOrientation, so the counts below hold no GL
        // calls from set-up or from the size queries.
        GLESCallRecorder recorder;
        recorder.Begin();
        ApplyPendingOrientation();
        recorder.End();

        SCOPED_TRACE(testing::Message() << from << " -> " << step.to);
        const int deleted = recorder.GetCallCount(kGLES_glDeleteRenderbuffersOES);
        const int made = recorder.GetCallCount(kGLES_glGenRenderbuffersOES);
        EXPECT_EQ(deleted > 0, step.rebuilt);
        EXPECT_EQ(made > 0, step.rebuilt);
        EXPECT_EQ(recorder.GetCallCount(kGLES_glGenFramebuffersOES), step.rebuilt ? 1 : 0);
        // A rebuild also runs the player loop twice, while a turn within the same class runs it
        // not at all.
        EXPECT_EQ(GetPlayerLoopStepCount() - stepsBefore, step.rebuilt ? 2 : 0);
        if (!step.rebuilt)
        {
            // Compared just for the steps that keep the surface. After a rebuild GL may hand out
            // the same name again, so an unequal name would prove nothing there.
            EXPECT_EQ(GetGLSurface().framebuffer, framebufferBefore);
        }
        EXPECT_EQ(GetShellState().appliedOrientation, step.to);
        EXPECT_FALSE(GetShellState().presentSuppressed);
        EXPECT_EQ(GetGLSurface().width, step.width);
        EXPECT_EQ(GetGLSurface().height, step.height);
        EXPECT_EQ(GetScreenManager().GetWidth(), static_cast<int>(step.width));
        EXPECT_EQ(GetStatusBarOrientation(), step.to);
    }
}

TEST_F(ShellSurfaceTest, RequestedOrientationNoneIsNeverApplied)
{
    GetScreenManager().SetRequestedOrientation(kOrientationUnknown);
    // Starting from -1 shows that the function writes its output even when it answers false: the
    // target becomes 0, and the applied orientation stays 1.
    int target = -1;
    EXPECT_FALSE(IsOrientationChangePending(target));
    EXPECT_EQ(target, 0);
    ApplyPendingOrientation();
    EXPECT_EQ(GetShellState().appliedOrientation, 1);
}

TEST_F(ShellSurfaceTest, ControllerAnswersByTheRequestedOrientation)
{
    ZorvaViewController& controller = GetZorvaViewController();
    ScreenManager& screen = GetScreenManager();
    // A fixed request: only that orientation.
    screen.SetRequestedOrientation(3);
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(3));
    EXPECT_FALSE(controller.ShouldAutorotateToInterfaceOrientation(4));

    // Auto-rotation with landscape right not allowed: refused, the candidate stays.
    screen.SetRequestedOrientation(kAutoRotation);
    // The first argument is a mask bit, not an orientation: 4 stands for orientation 3 and 8 for
    // orientation 4, as in the conversion test above.
    screen.SetAllowedOrientation(4, true);
    screen.SetAllowedOrientation(8, false);
    EXPECT_TRUE(controller.ShouldAutorotateToInterfaceOrientation(3));
    // The question has a side effect: a yes under auto-rotation stores the orientation as the
    // candidate, and a refusal leaves the stored one alone.
    EXPECT_EQ(GetShellState().autoRotateCandidate, 3);
    EXPECT_FALSE(controller.ShouldAutorotateToInterfaceOrientation(4));
    EXPECT_EQ(GetShellState().autoRotateCandidate, 3);

    // When the engine turns the view the platform is told no, but the next frame turns it.
    GetShellState().engineRotates = true;
    // The answer is no, yet candidate 3 still differs from the applied orientation 1, so a change
    // to 3 is pending.
    EXPECT_FALSE(controller.ShouldAutorotateToInterfaceOrientation(3));
    int target = 0;
    EXPECT_TRUE(IsOrientationChangePending(target));
    EXPECT_EQ(target, 3);
}

TEST_F(ShellSurfaceTest, PresentationIsSkippedWhileSuppressedAndCapturesARequestedScreenshot)
{
    GLContext* context = GetShellGLContext();
    // Measured as a difference, because the context may have presented frames before this point.
    const int before = context->GetPresentCount();
    GetShellState().presentSuppressed = true;
    PresentContext();
    EXPECT_EQ(context->GetPresentCount(), before);
    GetShellState().presentSuppressed = false;
    PresentContext();
    EXPECT_EQ(context->GetPresentCount(), before + 1);

    // The screenshot reads the framebuffer that holds the presented frame.
    const TempFolder folder; // removed however the test ends
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.PathOf("shot.png");
    // The reader stands in for the engine's own and checks, at the moment of reading, that the
    // bound framebuffer is the surface's. Its pixels still come from GL, so the file written is a
    // real picture.
    SetScreenshotFramebufferReader(
        [](int x, int y, int width, int height, void* pixels)
        {
            EXPECT_EQ(width, 320);
            EXPECT_EQ(height, 480);
            GLint bound = 0;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
            EXPECT_EQ(static_cast<GLuint>(bound), GetGLSurface().framebuffer);
            glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
            return true;
        });
    QueueScreenshotAtPath(path);
    PresentContext();
    // The reader is process-wide, so it is removed before later tests can take a screenshot
    // through it.
    SetScreenshotFramebufferReader(nullptr);
    EXPECT_FALSE(IsScreenshotRequested());
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // 26 bytes reach just far enough into a PNG file: an 8-byte signature, the header chunk's
    // length and type, width from byte 16, height from byte 20, bit depth at 24 and colour type at
    // 25.
    unsigned char header[26] = {};
    EXPECT_EQ(fread(header, 1, sizeof(header), file), sizeof(header));
    fclose(file);
    EXPECT_EQ(header[1], 'P');
    // PNG stores its numbers with the high byte first: 320 is the bytes 0, 0, 1, 64, and 1 * 256 +
    // 64 gives 320 again.
    EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], 320);
    EXPECT_EQ((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23], 480);
    EXPECT_EQ(header[25], 2) << "RGB without alpha";
}

TEST_F(ShellSurfaceTest, MultisamplingFollowsTheQualityLevelOnceTheEngineRuns)
{
    RegisterClassesForTests({&RegisterClass_QualitySettings});
    // The scope makes this local store the standard one for the length of the test, so the quality
    // preference set below does not reach other tests.
    UserDefaults store{""};
    ScopedStandardUserDefaults scope{store};
    PlayerPrefs::SetInt("ZorvaGraphicsQuality", QualitySettings::kBeautiful);
    QualitySettings* quality = CreateForTests<QualitySettings>();
    quality->AwakeAfterLoad(1);
    SetGameManager(kQualitySettings, quality);
    ASSERT_EQ(quality->GetCurrent().antiAliasing, 2);

    // A device with GL_APPLE_framebuffer_multisample and GL_EXT_discard_framebuffer.
    GLESCapabilityProfile profile(GetPowerVRProfileDescription());
    profile.Begin();
    // The extensions are probed again after the profile begins, so that the support flags describe
    // the profile's device and not the real driver.
    ProbeGLExtensions();
    ASSERT_TRUE(IsMultisampleSupported());
    ASSERT_TRUE(IsDiscardSupported());
    // The argument is the default that is handed back until the engine is marked as initialised;
    // after that the quality level's value of 2 takes over.
    EXPECT_EQ(GetAntiAliasingSamples(0), 0) << "during start-up the default holds";
    SetEngineInitialised(true);
    EXPECT_EQ(GetAntiAliasingSamples(0), 2);

    GLESCallRecorder recorder;
    recorder.SetRecording(true);
    recorder.Begin();
    // Presented without samples (depth and stencil discarded), then rebuilt with 2.
    PresentContext();
    EXPECT_EQ(recorder.GetCalls("glDiscardFramebufferEXT"),
              std::vector<std::string>{FormatGLCall("glDiscardFramebufferEXT", GL_FRAMEBUFFER_OES, 2, "")});
    // No resolve yet, although the new multisample storage is already made in the same call: the
    // frame at hand was drawn without samples, and the change takes effect from the next frame.
    EXPECT_EQ(recorder.GetCallCount(kGLES_glResolveMultisampleFramebufferAPPLE), 0);
    EXPECT_EQ(recorder.GetCallCount(kGLES_glRenderbufferStorageMultisampleAPPLE), 2);
    const GLSurface& surface = GetGLSurface();
    EXPECT_EQ(surface.samples, 2);
    EXPECT_NE(surface.msaaFramebuffer, 0u);
    // With multisampling the plain framebuffer just receives the resolved colours, so it has no
    // depth buffer. Drawing goes to the multisample framebuffer, which is now the default one.
    EXPECT_EQ(surface.depthRenderbuffer, 0u);
    EXPECT_EQ(GetDefaultFramebuffer(), surface.msaaFramebuffer);

    // Now resolved once a frame, and colour, depth and stencil of the multisample buffer discarded.
    recorder.Reset();
    PresentContext();
    EXPECT_EQ(recorder.GetCallCount(kGLES_glResolveMultisampleFramebufferAPPLE), 1);
    EXPECT_EQ(recorder.GetCalls("glDiscardFramebufferEXT"),
              std::vector<std::string>{FormatGLCall("glDiscardFramebufferEXT", 0x8CA8, 3, "")});
    EXPECT_EQ(recorder.GetCallCount(kGLES_glRenderbufferStorageMultisampleAPPLE), 0);

    // A render texture gets the multisampled frame resolved into it; the surface's own buffers never.
    EXPECT_FALSE(ResolveSurfaceInto(surface.framebuffer, 0, 0, 0, 0));
    EXPECT_FALSE(ResolveSurfaceInto(surface.msaaFramebuffer, 0, 0, 0, 0));
    recorder.Reset();
    // Adding 100 gives a framebuffer name that is neither of the surface's own two. The 7 and 9
    // are made-up names that can be traced into the recorded calls, as the colour texture and the
    // depth renderbuffer.
    EXPECT_TRUE(ResolveSurfaceInto(surface.framebuffer + 100, 7, 0, 0, 9));
    EXPECT_EQ(recorder.GetCalls("glFramebufferTexture2DOES"),
              std::vector<std::string>{FormatGLCall("glFramebufferTexture2DOES", 0x8CA9,
                                                    GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 7, 0)});
    EXPECT_EQ(recorder.GetCalls("glFramebufferRenderbufferOES"),
              std::vector<std::string>{FormatGLCall("glFramebufferRenderbufferOES", 0x8CA9,
                                                    GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES, 9)});
    EXPECT_EQ(recorder.GetCallCount(kGLES_glResolveMultisampleFramebufferAPPLE), 1);

    // A suppressed presentation does nothing at all.
    recorder.Reset();
    GetShellState().presentSuppressed = true;
    PresentContext();
    GetShellState().presentSuppressed = false;
    EXPECT_EQ(recorder.GetCallCount(), 0);
    // The recorder and the profile end in the reverse of the order they began. The engine flag and
    // the live objects are process-wide and have to be cleared as well, while the local preference
    // store still exists.
    recorder.End();
    profile.End();
    SetEngineInitialised(false);
    DestroyAllLiveObjectsForTests();
}

TEST(ShellAccelerometerTest, WatchdogRegistersAtOnceThenEvery90FramesWithoutReadings)
{
    ASSERT_TRUE(InitPlatformVideo(true));
    ResetShellState();
    AppController controller("", "", "4.3");
    testing::internal::CaptureStdout();
    // 181 frames is the shortest run that shows three registrations: frame 1, then 1 + 90 = 91,
    // then 91 + 90 = 181.
    for (int frame = 0; frame < 181; ++frame)
        controller.Repaint();
    const std::string log = testing::internal::GetCapturedStdout();
    size_t count = 0;
    for (size_t at = log.find("-> force accelerometer registration\n"); at != std::string::npos;
         at = log.find("-> force accelerometer registration\n", at + 1))
        ++count;
    EXPECT_EQ(count, 3u); // frames 1, 91 and 181
    EXPECT_EQ(Accelerometer::Shared().GetDelegate(), &controller);

    // A reading while registered stops the watchdog.
    controller.DidAccelerate(0.0f, 0.0f, -1.0f, 1.0);
    testing::internal::CaptureStdout();
    // 100 frames is longer than the 90-frame period, so a watchdog still running would have logged
    // at least once.
    for (int frame = 0; frame < 100; ++frame)
        controller.Repaint();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("force accelerometer"), std::string::npos);
    // Losing the delegate brings it back within the period.
    Accelerometer::Shared().SetDelegate(nullptr);
    testing::internal::CaptureStdout();
    // A full period of 90 frames is enough wherever the countdown happened to stand when the
    // delegate was lost.
    for (int frame = 0; frame < 90; ++frame)
        controller.Repaint();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("force accelerometer"), std::string::npos);
    EXPECT_EQ(Accelerometer::Shared().GetDelegate(), &controller);
}

TEST(ShellLifecycleTest, ResignPausesTheFramesAndOnlyAResignedApplicationResumes)
{
    ASSERT_TRUE(InitPlatformVideo(true));
    ResetShellState();
    UserDefaults store{""};
    ScopedStandardUserDefaults scope{store};
    // The player pauses only once its build settings exist.
    RegisterClassesForTests({&RegisterClass_BuildSettings});
    SetGameManager(kBuildSettings, CreateForTests<BuildSettings>());
    AppController controller("", "", "4.3");
    testing::internal::CaptureStdout();
    // Each row gives an event, the pause state expected right after it and the player loop steps
    // that one Repaint then makes. The rows run on the same controller in order, so the last
    // activation resumes what the second row paused.
    const struct
    {
        void (AppController::*event)();
        int pauseState;
        int stepsPerRepaint;
    } cases[] = {
        {&AppController::DidBecomeActive, 0, 1}, // the first activation resumes nothing
        {&AppController::WillResignActive, 2, 0},
        {&AppController::DidBecomeActive, 0, 1},
    };
    std::vector<std::pair<int, int>> seen; // checked after the capture: gtest reports on stdout
    for (const auto& c : cases)
    {
        (controller.*c.event)();
        const int state = GetPlayerPauseState();
        const int before = GetPlayerLoopStepCount();
        controller.Repaint();
        seen.push_back({state, GetPlayerLoopStepCount() - before});
    }
    const std::string log = testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].first, cases[i].pauseState) << i;
        EXPECT_EQ(seen[i].second, cases[i].stepsPerRepaint) << i;
    }
    EXPECT_NE(log.find("-> applicationDidResignActive()\n"), std::string::npos);
    EXPECT_NE(log.find("-> applicationDidBecomeActive()\n"), std::string::npos);
    DestroyAllLiveObjectsForTests();
}

// The hook lambda captures nothing, so it hands the controller it was given back to the test
// through this variable.
AppController* gLaunched = nullptr;

TEST(ShellLaunchTest, AnInstalledLaunchHookTakesThePlaceOfTheDelegatesLaunch)
{
    SetAppLaunchHook([](AppController& controller) { gLaunched = &controller; });
    AppController controller("", "", "4.3");
    testing::internal::CaptureStdout();
    controller.DidFinishLaunching();
    // Silence here, together with the pointer check, shows that the hook ran in place of the
    // delegate's own launch, not in addition to it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(gLaunched, &controller);
    SetAppLaunchHook(nullptr);
}

// Text as the platform's text input delivers it.
void Type(const std::string& text)
{
    for (char c : text)
    {
        // One event is sent for each byte, with the rest of the text zeroed as its terminator.
        // Keep to ASCII: a character of several UTF-8 bytes would be split over events.
        SDL_Event event = {};
        event.type = SDL_TEXTINPUT;
        event.text.text[0] = c;
        SDL_PushEvent(&event);
    }
}

// Queues the key press without acting on it; the keyboard sees it at the next RunPendingSources.
// SDL copies the event into its queue, so the local variable may go out of scope.
void PressKey(SDL_Keycode key)
{
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

TEST(ShellKeyboardTest, TypedTextIsReadWhileEditingAndReturnEndsEditing)
{
    ASSERT_TRUE(InitPlatformVideo(true));
    KeyboardOnScreen keyboard("ab", 0, true, false, false, false, "name");
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_TRUE(IsTextInputActive());
    RunPendingSources(); // the keyboard comes up
    EXPECT_TRUE(IsKeyboardVisible());

    // The start text "ab" grows to "abcd", and the backspace takes off the last letter, which
    // leaves "abc".
    Type("cd");
    PressKey(SDLK_BACKSPACE);
    RunPendingSources();
    EXPECT_EQ(GetKeyboardText(keyboard), "abc");
    EXPECT_FALSE(IsKeyboardDone());

    // The return and the "x" wait in the queue together and are handled in order by one run, so
    // the "x" arrives when editing has already ended and the text stays "abc".
    PressKey(SDLK_RETURN);
    Type("x"); // after the return: the keyboard no longer takes text
    RunPendingSources();
    EXPECT_TRUE(IsKeyboardDone());
    EXPECT_FALSE(IsKeyboardVisible());
    EXPECT_FALSE(IsTextInputActive());
    EXPECT_EQ(GetKeyboardText(keyboard), "abc");
}

TEST(ShellKeyboardTest, OpeningAnotherKeyboardClosesTheOpenOne)
{
    ASSERT_TRUE(InitPlatformVideo(true));
    KeyboardOnScreen single("one", 0, true, false, false, false, "");
    RunPendingSources();
    KeyboardOnScreen multi("two", 0, true, true, false, false, "");
    // Closing the first keyboard must not leave the done flag set for the second, which is still
    // being edited and holds its own start text.
    EXPECT_FALSE(IsKeyboardDone());
    EXPECT_EQ(GetKeyboardText(multi), "two");
    CloseKeyboard();
    EXPECT_TRUE(IsKeyboardDone());
}
} // namespace
