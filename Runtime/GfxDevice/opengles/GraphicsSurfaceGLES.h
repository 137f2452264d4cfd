#pragma once
// The shell's side of the device: a current OpenGL ES context and the
// framebuffer that frames are drawn into and presented from. The device shell
// supplies a window's surface; HeadlessSurfaceGLES is the one without a
// display. InitializeGfxDevice asks the installed factory for a surface and
// builds the device on it when its context is OpenGL ES 1.x.
#include <GLES/gl.h>

struct GfxDeviceStats;

class GraphicsSurfaceGLES
{
public:
    virtual ~GraphicsSurfaceGLES() {}

    // 1 for an OpenGL ES 1.x context.
    virtual int GetContextAPILevel() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // The framebuffer that stands for the back buffer.
    virtual GLuint GetFramebuffer() const = 0;
    virtual bool MakeCurrent() = 0;
    // Takes the frame's statistics and shows the colour buffer.
    virtual void Present(const GfxDeviceStats& stats) = 0;
    // Copies a multisampled frame into a render texture's attachments when the
    // shell renders multisampled; false when there is nothing to resolve.
    virtual bool ResolveMultisampleSurface(GLuint framebuffer, GLuint colorTexture, GLuint colorRenderbuffer,
                                           GLuint depthTexture, GLuint depthRenderbuffer)
    {
        return false;
    }
};

// The shell's surface creation; answers null when no surface can be made.
typedef GraphicsSurfaceGLES* CreateGraphicsSurfaceFunc();
// Null restores the default, which makes no surface (start-up then fails).
void SetCreateGraphicsSurface(CreateGraphicsSurfaceFunc* create);
CreateGraphicsSurfaceFunc* GetCreateGraphicsSurface();
