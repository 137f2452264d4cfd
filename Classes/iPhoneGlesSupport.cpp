/*
 * Owns the shell's window, GL view, GL context and on-screen surface, and carries each finished
 * frame to the display. CreateWindowAndGLView builds them in that order, usually when the graphics
 * device asks for its surface through the installed factory, and DestroyWindowAndGLView takes them
 * down. The game draws into gDefaultFramebuffer, which is the multisample framebuffer when there
 * is one and the drawable's own framebuffer otherwise. PresentSurface resolves the samples, blends
 * the overlay, serves a screenshot, presents, and only then adapts the buffers to a changed
 * quality setting. Touches take the opposite way: the overlay is offered them first and the engine
 * gets the rest.
 */
#include "Classes/iPhoneGlesSupport.h"

#include <algorithm>
#include <cmath>

#include "Platform/PlatformOverlay.h"
#include "Platform/PlatformViews.h"

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Classes/OverlayCompositor.h"
#include "Classes/ShellState.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Classes/ZorvaViewController.h"
#include "Classes/iPhonePlayerInit.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsSurfaceGLES.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"

#ifndef GL_READ_FRAMEBUFFER_APPLE
// In a multisample resolve the read target is the source and the draw target the destination.
#define GL_READ_FRAMEBUFFER_APPLE 0x8CA8
#define GL_DRAW_FRAMEBUFFER_APPLE 0x8CA9
#endif
#ifndef GL_DEPTH_EXT
#define GL_COLOR_EXT 0x1800
#define GL_DEPTH_EXT 0x1801
#define GL_STENCIL_EXT 0x1802
#endif

namespace
{
const char* const kSourceFile = "Classes/iPhone_GlesSupport";
#define CHECK_GL() CheckGLError(kSourceFile, __LINE__)

// Main screen size in points and its pixels per point. SetMainScreen has to replace these defaults
// before the window is created and before the orientation tables are first used, since those
// tables are built once and kept.
float gScreenWidth = 320.0f;
float gScreenHeight = 480.0f;
float gScreenScale = 1.0f;

GLSurface gSurface;
// These three are created by CreateWindowAndGLView and deleted by DestroyWindowAndGLView; the
// getters below hand them out without giving up ownership.
EAGLView* gView = nullptr;
GLWindow* gWindow = nullptr;
GLContext* gContext = nullptr;
GLuint gDefaultFramebuffer = 0;
// Pixels per point of the surface, changed by CreateSurface only when it renders at the screen's
// native scale.
float gContentScale = 1.0f;
// Both flags stay false until ProbeGLExtensions runs. A surface created before that gets samples
// 0, and UpdateSurfaceSamples adds the multisample buffers after a later present.
bool gDiscardSupported = false;
bool gMsaaSupported = false;
bool gPresentingPausedFrame = false; // PresentPausedFrame is presenting

bool UseRGBA8()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetUse32BitDisplayBuffer();
}

void SetDefaultFramebuffer(GLuint framebuffer)
{
    gDefaultFramebuffer = framebuffer;
}

// Deletes what CreateFramebuffers makes, but not the drawable's colour renderbuffer and
// framebuffer, which last until DestroySurface. Each name is zeroed after deletion, so a repeated
// call does nothing.
void DestroyExtraBuffers(GLSurface& surface)
{
    GLuint* names[] = {&surface.depthRenderbuffer, &surface.msaaDepthRenderbuffer,
                       &surface.msaaColorRenderbuffer};
    for (GLuint* name : names)
        if (*name != 0)
        {
            gGL->glDeleteRenderbuffersOES(1, name);
            CHECK_GL();
            *name = 0;
        }
    if (surface.msaaFramebuffer != 0)
    {
        gGL->glDeleteFramebuffersOES(1, &surface.msaaFramebuffer);
        CHECK_GL();
        surface.msaaFramebuffer = 0;
    }
}

// Rebuilds the depth and multisample buffers around an existing colour renderbuffer and
// framebuffer, from the size, formats and sample count stored in the surface. It serves both a new
// surface and a changed sample count, and leaves the framebuffer the game should draw into bound
// and recorded as the default.
void CreateFramebuffers(GLSurface& surface)
{
    const GLsizei w = static_cast<GLsizei>(surface.width);
    const GLsizei h = static_cast<GLsizei>(surface.height);
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    CHECK_GL();
    // Bound before the old buffers are deleted because GL detaches a deleted renderbuffer only
    // from the framebuffer that is bound at that moment.
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);
    CHECK_GL();
    SetDefaultFramebuffer(surface.framebuffer);

    DestroyExtraBuffers(surface);
    // Deleting a bound object resets its binding to 0, so both bindings are made again before
    // anything is attached.
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    CHECK_GL();
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);
    CHECK_GL();

    // With 4 samples the game gets a separate framebuffer with its own colour and depth storage,
    // and surface.framebuffer serves only as the resolve target. It needs no depth buffer then,
    // which is why the single-sample depth buffer is made only in the other branch.
    if (surface.samples > 1)
    {
        gGL->glGenRenderbuffersOES(1, &surface.msaaColorRenderbuffer);
        CHECK_GL();
        gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.msaaColorRenderbuffer);
        CHECK_GL();
        gGL->glGenFramebuffersOES(1, &surface.msaaFramebuffer);
        CHECK_GL();
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.msaaFramebuffer);
        CHECK_GL();
        SetDefaultFramebuffer(surface.msaaFramebuffer);
        gGL->glRenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, surface.samples, surface.colorFormat,
                                                   w, h);
        CHECK_GL();
        gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                          surface.msaaColorRenderbuffer);
        CHECK_GL();
        if (surface.depthFormat != 0)
        {
            gGL->glGenRenderbuffersOES(1, &surface.msaaDepthRenderbuffer);
            CHECK_GL();
            gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.msaaDepthRenderbuffer);
            CHECK_GL();
            gGL->glRenderbufferStorageMultisampleAPPLE(GL_RENDERBUFFER_OES, surface.samples,
                                                       GL_DEPTH_COMPONENT16_OES, w, h);
            CHECK_GL();
            gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES,
                                              GL_RENDERBUFFER_OES, surface.msaaDepthRenderbuffer);
            CHECK_GL();
        }
    }
    else if (surface.depthFormat != 0)
    {
        // surface.framebuffer is still bound from above, so the depth buffer is attached to the
        // one the game draws into directly.
        gGL->glGenRenderbuffersOES(1, &surface.depthRenderbuffer);
        CHECK_GL();
        gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.depthRenderbuffer);
        CHECK_GL();
        gGL->glRenderbufferStorageOES(GL_RENDERBUFFER_OES, surface.depthFormat, w, h);
        CHECK_GL();
        gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                          surface.depthRenderbuffer);
        CHECK_GL();
    }
}

// The order matters: the samples are resolved first, so that the overlay and the screenshot work
// on the final single-sample image, and buffers are discarded last, once nothing reads them any
// more.
void PrepareSurfaceForPresent(GLSurface& surface)
{
    const bool multisampled = surface.samples > 1 && gMsaaSupported;
    if (surface.samples != 0 && gMsaaSupported)
    {
        gGL->glBindFramebufferOES(GL_READ_FRAMEBUFFER_APPLE, surface.msaaFramebuffer);
        CHECK_GL();
        gGL->glBindFramebufferOES(GL_DRAW_FRAMEBUFFER_APPLE, surface.framebuffer);
        CHECK_GL();
        gGL->glResolveMultisampleFramebufferAPPLE();
        CHECK_GL();
    }
    // The overlay's views go over the frame, so that a screenshot shows them too.
    // A paused present puts the kept game frame back first; otherwise the new
    // frame is kept for the paused presents that may follow. Views that came
    // after the last game frame found nothing kept: nothing has been blended
    // over that frame yet, so it is kept now.
    if (gPresentingPausedFrame)
    {
        if (!PutBackFrameUnderOverlay(surface.framebuffer, int(surface.width), int(surface.height)))
            KeepFrameUnderOverlay(surface.framebuffer, int(surface.width), int(surface.height));
    }
    else
        KeepFrameUnderOverlay(surface.framebuffer, int(surface.width), int(surface.height));
    CompositeOverlay(surface.framebuffer, int(surface.width), int(surface.height), GetStatusBarOrientation());
    if (IsScreenshotRequested())
    {
        // The screenshot is taken with surface.framebuffer bound, as it holds the resolved frame
        // with the overlay on it; the binding found here is put back afterwards.
        GLint previous = 0;
        gGL->glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
        CHECK_GL();
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);
        CHECK_GL();
        CaptureScreenshotIfRequested();
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
        CHECK_GL();
    }
    if (gDiscardSupported)
    {
        // Tells the driver that these contents need not be written back to memory, which saves
        // bandwidth on tile-based GPUs. Colour is listed only with multisampling, where it has
        // already been resolved; without it, colour is the very image about to be presented.
        // Multisampling with depth fills all three entries, no multisampling with depth fills two.
        GLenum attachments[3];
        GLsizei count = 0;
        if (multisampled)
            attachments[count++] = GL_COLOR_ATTACHMENT0_OES;
        if (surface.depthFormat != 0)
            attachments[count++] = GL_DEPTH_ATTACHMENT_OES;
        attachments[count++] = GL_STENCIL_ATTACHMENT_OES;
        gGL->glDiscardFramebufferEXT(multisampled ? GL_READ_FRAMEBUFFER_APPLE : GL_FRAMEBUFFER_OES, count,
                                     attachments);
        CHECK_GL();
    }
}

// Runs after the present, so a new anti-aliasing setting replaces the buffers between frames and
// never under a frame that is still to be shown.
void UpdateSurfaceSamples(GLSurface& surface)
{
    if (gMsaaSupported)
    {
        const int wanted = GetAntiAliasingSamples(0);
        if (wanted != surface.samples)
        {
            surface.samples = wanted;
            CreateFramebuffers(surface);
            // CreateFramebuffers can leave a depth or multisample renderbuffer bound, so the
            // drawable's colour buffer is bound again.
            gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
            CHECK_GL();
        }
    }
    if (surface.samples >= 2)
    {
        // The resolve made surface.framebuffer the draw target. Without this rebinding the next
        // frame could be drawn straight into it and bypass the multisample buffers.
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.msaaFramebuffer);
        CHECK_GL();
        SetDefaultFramebuffer(surface.msaaFramebuffer);
    }
}

// What the graphics device sees of the shell's surface.
class ShellGraphicsSurface : public GraphicsSurfaceGLES
{
public:
    explicit ShellGraphicsSurface(int api) : m_API(api) {}
    int GetContextAPILevel() const override { return m_API; }
    // Size and framebuffer are read from the shell's globals on each call, so the device sees a
    // surface rebuilt after a rotation without needing a new object.
    int GetWidth() const override { return static_cast<int>(gSurface.width); }
    int GetHeight() const override { return static_cast<int>(gSurface.height); }
    GLuint GetFramebuffer() const override { return gDefaultFramebuffer; }
    bool MakeCurrent() override { return GLContext::SetCurrent(gContext); }
    void Present(const GfxDeviceStats&) override { PresentContext(); }
    bool ResolveMultisampleSurface(GLuint framebuffer, GLuint colorTexture, GLuint colorRenderbuffer,
                                   GLuint depthTexture, GLuint depthRenderbuffer) override
    {
        return ResolveSurfaceInto(framebuffer, colorTexture, colorRenderbuffer, depthTexture,
                                  depthRenderbuffer);
    }

private:
    int m_API;
};

// The factory that InstallShellGraphicsSurface registers. It returns null when the window, context
// or surface cannot be set up; otherwise it passes the surface size in pixels to the screen
// manager and returns a new object to which this code keeps no pointer.
GraphicsSurfaceGLES* CreatePlatformGfxDevice()
{
    int width = 0, height = 0, api = 0;
    if (!CreateWindowAndGLView(width, height, api))
        return nullptr;
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenSize(width, height);
    // The device refuses any context that is not OpenGL ES 1.x.
    return new ShellGraphicsSurface(api);
}
} // namespace

void SetMainScreen(int widthPoints, int heightPoints, float scale)
{
    gScreenWidth = static_cast<float>(widthPoints);
    gScreenHeight = static_cast<float>(heightPoints);
    // A zero or negative scale counts as 1, since surface sizes are multiplied by it.
    gScreenScale = scale > 0.0f ? scale : 1.0f;
    // The application window covers the main screen: the SDK's views lay
    // themselves out in it (the tablet's popovers across 768 x 1024 points).
    SetApplicationWindowSize(gScreenWidth, gScreenHeight);
}

void GetMainScreenBounds(float& width, float& height)
{
    width = gScreenWidth;
    height = gScreenHeight;
}

float GetMainScreenScale()
{
    return gScreenScale;
}

// Takes points, not pixels. The touch area is registered again with each change so that it follows
// the view, and the window is resized only for the shell's own view.
void EAGLView::SetBounds(float width, float height)
{
    boundsWidth = width;
    boundsHeight = height;
    SetTouchResponder(this, width, height, contentScaleFactor);
    if (gWindow != nullptr && gView == this)
        gWindow->SetSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

void EAGLView::TouchesChanged(const std::vector<ApplicationTouch>& changed,
                              const std::vector<uintptr_t>& allTouches)
{
    // Two lists go to the engine: the changed touches with their details, and the identities of
    // all touches. Both must leave out what the overlay took.
    std::vector<ReportedTouch> touches;
    touches.reserve(changed.size());
    std::vector<uintptr_t> overlayTouches;
    for (const ApplicationTouch& from : changed)
    {
        // The overlay's views see the touch first; one they take is not the game's.
        if (OverlayTakesTouch(from.identity, from.phase, from.x, from.y, GetStatusBarOrientation()))
        {
            overlayTouches.push_back(from.identity);
            continue;
        }
        ReportedTouch touch;
        touch.identity = from.identity;
        touch.phase = from.phase;
        touch.location = Vector2f(from.x, from.y);
        touch.previousLocation = Vector2f(from.previousX, from.previousY);
        touch.timestamp = from.timestamp;
        touch.tapCount = from.tapCount;
        touches.push_back(touch);
    }
    // If touches 7 and 9 changed and the overlay took 7, the engine gets 9 in both lists. An
    // identity is dropped when the overlay reports it as its own or took it in the loop above.
    std::vector<uintptr_t> gameTouches;
    for (uintptr_t identity : allTouches)
        if (!IsOverlayTouch(identity) &&
            std::find(overlayTouches.begin(), overlayTouches.end(), identity) == overlayTouches.end())
            gameTouches.push_back(identity);
    // The engine is not called when the overlay took every changed touch.
    if (!touches.empty())
        HandleTouchEvent(touches, gameTouches);
}

GLSurface& GetGLSurface()
{
    return gSurface;
}

EAGLView* GetGLView()
{
    return gView;
}

GLWindow* GetShellWindow()
{
    return gWindow;
}

GLContext* GetShellGLContext()
{
    return gContext;
}

GLuint GetDefaultFramebuffer()
{
    return gDefaultFramebuffer;
}

float GetContentScale()
{
    return gContentScale;
}

bool IsDiscardSupported()
{
    return gDiscardSupported;
}

bool IsMultisampleSupported()
{
    return gMsaaSupported;
}

// Only registers the factory; the window and the context are created when the factory is called.
void InstallShellGraphicsSurface()
{
    SetCreateGraphicsSurface(&CreatePlatformGfxDevice);
}

// Creates the window, view and context only where they are missing, so a call after a failure
// reuses what already exists. The three outputs are written only on success.
bool CreateWindowAndGLView(int& width, int& height, int& apiVersion)
{
    ShellState& shell = GetShellState();
    if (gWindow == nullptr)
    {
        gWindow =
            GLWindow::Create(static_cast<int>(gScreenWidth), static_cast<int>(gScreenHeight), gScreenScale);
        if (gWindow == nullptr)
            return false;
    }
    if (gView == nullptr)
    {
        gView = new EAGLView();
        gView->multipleTouchEnabled = true;
        gView->exclusiveTouch = true;
        gView->SetBounds(gScreenWidth, gScreenHeight);
    }
    // Has to come before the notification below, because setting the view registers the observer
    // that answers it.
    GetZorvaViewController().SetView(gView);

    const PlayerSettings* settings = GetPlayerSettings();
    if (settings != nullptr && !settings->GetUseOSAutorotation())
    {
        // Makes ShouldAutorotateToInterfaceOrientation refuse platform rotations unless
        // relayoutOnRotate is set, which leaves turning the view to ApplyPendingOrientation. On
        // first creation glViewReady is still false, so a rotation granted here changes only the
        // view's bounds, and the surface built below takes its size from them.
        shell.engineRotates = true;
        // The rotation rules are asked at once, as the platform does on this notification.
        PostDeviceOrientationDidChange();
    }

    if (gContext == nullptr)
    {
        gContext = GLContext::Create(1, *gWindow);
        if (gContext == nullptr)
            return false;
    }
    if (!GLContext::SetCurrent(gContext))
    {
        // A context that cannot be made current is dropped, so that the next call starts with a
        // new one instead of failing on the same one.
        delete gContext;
        gContext = nullptr;
        return false;
    }
    // The GL calls from here on go through gGL, so it has to be set before InitGLView.
    if (!gGL)
        SetGLESDispatch(nullptr);
    if (!InitGLView(*gView, UseRGBA8() ? GL_RGBA8_OES : GL_RGB565_OES, GL_DEPTH_COMPONENT16_OES,
                    GetAntiAliasingSamples(0), gSurface))
        return false;
    gGL->glViewport(0, 0, static_cast<GLsizei>(gSurface.width), static_cast<GLsizei>(gSurface.height));
    CheckGLError("Classes/AppController", __LINE__);

    width = static_cast<int>(gSurface.width);
    height = static_cast<int>(gSurface.height);
    apiVersion = gContext->GetAPI();
    // Set last: from now on DidRotateFromInterfaceOrientation may destroy and recreate the
    // surface.
    shell.glViewReady = true;
    return true;
}

// Overwrites the surface record without deleting anything, so any GL names it still holds must be
// released with DestroySurface first. The formats and sample count stored here are what later
// rebuilds use.
bool InitGLView(EAGLView& view, GLenum colorFormat, GLenum depthFormat, int samples, GLSurface& surface)
{
    surface = GLSurface();
    surface.colorFormat = colorFormat;
    surface.depthFormat = depthFormat;
    surface.samples = samples;
    view.opaque = true;
    view.retainedBacking = false;
    // Keeps the drawable in the same format as the multisample colour storage, which is allocated
    // from colorFormat and resolved into the drawable.
    view.rgba8Drawable = colorFormat == GL_RGBA8_OES;
    return CreateSurface(view, surface);
}

// Makes the drawable's colour buffer and framebuffer from the view's current bounds, then lets
// CreateFramebuffers add the rest. It does not release old names, so a rebuild calls
// DestroySurface first.
bool CreateSurface(EAGLView& view, GLSurface& surface)
{
    float w = std::round(view.boundsWidth);
    float h = std::round(view.boundsHeight);
    const PlayerSettings* settings = GetPlayerSettings();
    const int targetResolution = settings != nullptr ? settings->GetTargetResolution() : 1;
    // At these two settings the surface uses the screen's native pixels: 320 x 480 points at scale
    // 2 give 640 x 960. At other settings, or without player settings, it has one pixel per point.
    if (targetResolution == 0 || targetResolution == 2)
    {
        const float scale = gScreenScale;
        view.contentScaleFactor = scale;
        w = std::round(w * scale);
        h = std::round(h * scale);
        gContentScale = scale;
    }
    surface.width = w;
    surface.height = h;
    // The view's bounds were registered before this scale was known, so the touch code is given
    // the scale and the view again.
    SetTouchContentScale(gContentScale);
    SetTouchResponder(&view, view.boundsWidth, view.boundsHeight, view.contentScaleFactor);

    GLint previous = 0;
    gGL->glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &previous);
    CHECK_GL();
    gGL->glGenRenderbuffersOES(1, &surface.colorRenderbuffer);
    CHECK_GL();
    // The storage request below applies to the bound renderbuffer, so the new name has to be bound
    // first.
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    CHECK_GL();
    if (gContext != nullptr && gContext->RenderbufferStorageFromDrawable(
                                   static_cast<int>(w), static_cast<int>(h), view.rgba8Drawable))
    {
        gGL->glGenFramebuffersOES(1, &surface.framebuffer);
        CHECK_GL();
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.framebuffer);
        CHECK_GL();
        SetDefaultFramebuffer(surface.framebuffer);
        gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                          surface.colorRenderbuffer);
        CHECK_GL();
    }
    else
    {
        gGL->glDeleteRenderbuffersOES(1, &surface.colorRenderbuffer);
        CHECK_GL();
        surface.colorRenderbuffer = 0;
        gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, static_cast<GLuint>(previous));
        CHECK_GL();
        ShellLog("FAILED allocating render buffer storage from gles context\n");
    }
    // Must precede CreateFramebuffers, which would otherwise call the multisample functions of an
    // extension that was not found.
    if (!gMsaaSupported)
        surface.samples = 0;
    CreateFramebuffers(surface);
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    CHECK_GL();
    return true;
}

// Deletes the GL objects but keeps size, formats and sample count in the record, so CreateSurface
// can rebuild from it after a rotation.
void DestroySurface(GLSurface& surface)
{
    GLContext* previous = GLContext::GetCurrent();
    // The names belong to the shell's context, and in another one the same numbers could mean
    // other objects. The caller's context is made current again at the end, even if that was none.
    if (gContext != nullptr && previous != gContext)
        GLContext::SetCurrent(gContext);
    if (surface.colorRenderbuffer != 0)
    {
        gGL->glDeleteRenderbuffersOES(1, &surface.colorRenderbuffer);
        CHECK_GL();
        surface.colorRenderbuffer = 0;
    }
    if (surface.framebuffer != 0)
    {
        gGL->glDeleteFramebuffersOES(1, &surface.framebuffer);
        CHECK_GL();
        surface.framebuffer = 0;
    }
    DestroyExtraBuffers(surface);
    if (previous != GLContext::GetCurrent())
        GLContext::SetCurrent(previous);
}

// Does nothing while ApplyPendingOrientation suppresses presenting or before there is a context.
// Otherwise it switches to the shell's context for the present and back to the caller's; if none
// was current, the shell's stays current.
void PresentSurface(GLSurface& surface)
{
    if (GetShellState().presentSuppressed || gContext == nullptr)
        return;
    GLContext* previous = GLContext::GetCurrent();
    if (previous != gContext)
        GLContext::SetCurrent(gContext);
    PrepareSurfaceForPresent(surface);
    // PresentRenderbuffer shows the bound renderbuffer, and the steps before may have bound
    // another.
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, surface.colorRenderbuffer);
    CHECK_GL();
    if (!gContext->PresentRenderbuffer())
        ShellLog("failed to present renderbuffer (%s:%i)\n", kSourceFile, __LINE__);
    UpdateSurfaceSamples(surface);
    if (previous != gContext && previous != nullptr)
        GLContext::SetCurrent(previous);
}

void PresentContext()
{
    PresentSurface(gSurface);
}

// The flag makes PrepareSurfaceForPresent start from the kept game frame. Without it, an image
// that already carries the overlay could be kept as the game's frame and blended over again.
void PresentPausedFrame()
{
    gPresentingPausedFrame = true;
    PresentSurface(gSurface);
    gPresentingPausedFrame = false;
}

void ProbeGLExtensions()
{
    gDiscardSupported = HasGLExtension("GL_EXT_discard_framebuffer");
    gMsaaSupported = HasGLExtension("GL_APPLE_framebuffer_multisample");
}

// Copies the shell's multisampled image into a framebuffer of the caller's. It returns false, with
// nothing changed, when the surface has no samples or the target is one of the surface's own
// framebuffers.
bool ResolveSurfaceInto(GLuint target, GLuint colorTexture, GLuint colorRenderbuffer, GLuint depthTexture,
                        GLuint depthRenderbuffer)
{
    if (gSurface.samples == 0 || !gMsaaSupported || target == gSurface.msaaFramebuffer ||
        target == gSurface.framebuffer)
        return false;
    GLint previous = 0;
    gGL->glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
    CHECK_GL();
    gGL->glBindFramebufferOES(GL_DRAW_FRAMEBUFFER_APPLE, target);
    CHECK_GL();
    // A texture takes precedence over a renderbuffer; if both are 0, the target keeps the
    // attachment it has. Depth below follows the same rule.
    if (colorTexture != 0)
        gGL->glFramebufferTexture2DOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                                       colorTexture, 0);
    else if (colorRenderbuffer != 0)
        gGL->glFramebufferRenderbufferOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_COLOR_ATTACHMENT0_OES,
                                          GL_RENDERBUFFER_OES, colorRenderbuffer);
    CHECK_GL();
    if (depthTexture != 0)
        gGL->glFramebufferTexture2DOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D,
                                       depthTexture, 0);
    else if (depthRenderbuffer != 0)
        gGL->glFramebufferRenderbufferOES(GL_DRAW_FRAMEBUFFER_APPLE, GL_DEPTH_ATTACHMENT_OES,
                                          GL_RENDERBUFFER_OES, depthRenderbuffer);
    CHECK_GL();
    gGL->glBindFramebufferOES(GL_READ_FRAMEBUFFER_APPLE, gSurface.msaaFramebuffer);
    CHECK_GL();
    gGL->glResolveMultisampleFramebufferAPPLE();
    CHECK_GL();
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
    CHECK_GL();
    return true;
}

// Gives defaultCount until the engine is initialised and has quality settings; after that the
// setting is limited to 0 to 4, so -1 gives 0, 2 stays 2 and 8 gives 4.
int GetAntiAliasingSamples(int defaultCount)
{
    if (!IsEngineInitialised())
        return defaultCount;
    const QualitySettings* quality = GetQualitySettings();
    if (quality == nullptr)
        return defaultCount;
    const int samples = quality->GetCurrent().antiAliasing;
    return samples < 0 ? 0 : samples > 4 ? 4 : samples;
}

// Goes through the graphics device once there is one, calls GL directly before that, and does
// nothing if GL is not loaded either.
void WaitForGPU()
{
    if (gGfxDevice != nullptr)
        gGfxDevice->Finish();
    else if (gGL)
        gGL->glFinish();
}

// glGetError also clears the error it returns, so an error is logged by the first check after the
// call that raised it, not necessarily by the call just before the check.
void CheckGLError(const char* file, int line)
{
    const GLenum error = gGL->glGetError();
    if (error != GL_NO_ERROR)
        ShellLog("OpenGLES error 0x%04X in %s:%i\n", error, file, line);
}

void DestroyWindowAndGLView()
{
    if (gContext != nullptr)
    {
        // GL objects can be deleted only while their context is current, so the overlay texture
        // and the surface go first and the context is released and deleted after them.
        GLContext::SetCurrent(gContext);
        ReleaseOverlayTexture();
        DestroySurface(gSurface);
        GLContext::SetCurrent(nullptr);
        delete gContext;
        gContext = nullptr;
    }
    // The controller and the touch code hold pointers to the view, so both let go of it before it
    // is deleted. Clearing the view also removes the orientation observer.
    GetZorvaViewController().SetView(nullptr);
    SetTouchResponder(nullptr, 0.0f, 0.0f, 1.0f);
    delete gView;
    gView = nullptr;
    delete gWindow;
    gWindow = nullptr;
    // Back to the initial state, so that CreateWindowAndGLView can build everything again.
    gSurface = GLSurface();
    gDefaultFramebuffer = 0;
    gContentScale = 1.0f;
    GetShellState().glViewReady = false;
}
