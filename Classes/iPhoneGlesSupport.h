#pragma once
// The shell's side of rendering: the window, the GL view, the OpenGL ES 1.1
// context and the render surface the graphics device draws into. The surface
// is a framebuffer whose colour renderbuffer takes its storage from the
// view's drawable, with a 16-bit depth buffer, or a multisampled framebuffer
// resolved into it before every presentation when the quality settings ask
// and the device has GL_APPLE_framebuffer_multisample. It is rebuilt when
// the orientation changes between portrait and landscape and when the sample
// count changes. Every GL call here goes through the device's dispatch table
// and is followed by an error check that prints the error with file and line.
// Main thread only.
#include <GLES/gl.h>

#include <vector>

#include "Platform/Application.h"
#include "Platform/GLContext.h"

class GLWindow;

// The main screen the process stands in for: its bounds in points (portrait)
// and its pixels per point. 320 x 480 at scale 1 unless set before start-up;
// the application window takes its size.
void SetMainScreen(int widthPoints, int heightPoints, float scale);
void GetMainScreenBounds(float& width, float& height);
float GetMainScreenScale();

// The GL view: bounds in points, a rotation for the orientation it shows,
// the content scale factor of its drawable. It hands its touches to the
// touch table.
class EAGLView : public TouchResponder
{
public:
    float boundsWidth = 0.0f;
    float boundsHeight = 0.0f;
    float rotation = 0.0f; // radians
    float contentScaleFactor = 1.0f;
    bool opaque = false;
    bool retainedBacking = true;
    bool rgba8Drawable = false;
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;

    void SetBounds(float width, float height);
    void TouchesChanged(const std::vector<ApplicationTouch>& changed,
                        const std::vector<uintptr_t>& allTouches) override;
};

struct GLSurface
{
    GLenum colorFormat = 0;
    GLenum depthFormat = 0;
    GLuint framebuffer = 0;
    GLuint colorRenderbuffer = 0;
    GLuint depthRenderbuffer = 0;
    int samples = 0;
    GLuint msaaFramebuffer = 0;
    GLuint msaaColorRenderbuffer = 0;
    GLuint msaaDepthRenderbuffer = 0;
    float width = 0.0f;
    float height = 0.0f;
};

// The process-wide objects, null before CreateWindowAndGLView.
GLSurface& GetGLSurface();
EAGLView* GetGLView();
GLWindow* GetShellWindow();
GLContext* GetShellGLContext();
// The framebuffer the graphics device renders into.
GLuint GetDefaultFramebuffer();
float GetContentScale();

// Installed as the graphics device's surface factory: makes the window, the
// view and the surface (CreateWindowAndGLView), gives the screen manager the
// surface's size and answers the device's surface, or null.
void InstallShellGraphicsSurface();

bool CreateWindowAndGLView(int& width, int& height, int& apiVersion);
bool InitGLView(EAGLView& view, GLenum colorFormat, GLenum depthFormat, int samples, GLSurface& surface);
bool CreateSurface(EAGLView& view, GLSurface& surface);
void DestroySurface(GLSurface& surface);
void PresentSurface(GLSurface& surface);
void PresentContext();
// While the player is paused: the last game frame presented again with the
// overlay's views as they are now.
void PresentPausedFrame();
void ProbeGLExtensions();
bool ResolveSurfaceInto(GLuint targetFramebuffer, GLuint colorTexture, GLuint colorRenderbuffer,
                        GLuint depthTexture, GLuint depthRenderbuffer);
int GetAntiAliasingSamples(int defaultCount);
void WaitForGPU();
void CheckGLError(const char* file, int line);

bool IsDiscardSupported();
bool IsMultisampleSupported();

// The window, view, context and surface go away (the delegate's end); tests
// use it to start over.
void DestroyWindowAndGLView();
