/*
 * Makes the SDL window and the OpenGL ES 1.1 context, and brings finished frames to the screen.
 * PlaceWindow is the arithmetic that both creating and resizing a window go through. GLContext
 * gives the bound renderbuffer its storage and remembers the size; PresentRenderbuffer needs that
 * size, reads the pixels back to memory and draws them as a textured quad from a second context.
 * gCurrent records which GLContext is current, so SetCurrent must be used for switching. A window
 * has to outlive the contexts made for it, because they keep a plain pointer to it.
 */
#include "Platform/GLContext.h"

#include "Platform/DeviceProfile.h"
#include "Platform/ProcessThreads.h"

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/Application.h"

namespace
{
// Changed only by SetCurrent after SDL has agreed, so a refused switch leaves the earlier context
// recorded.
GLContext* gCurrent = nullptr;

PFNGLRENDERBUFFERSTORAGEOESPROC RenderbufferStorage()
{
    // Looked up at the first call only; the result is kept, even when it is null.
    static auto function =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(SDL_GL_GetProcAddress("glRenderbufferStorageOES"));
    return function;
}

void SetContextAttributes()
{
    // SDL keeps these attributes globally and applies them to windows and contexts made
    // afterwards, so they are set again before each creation.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}
WindowPlacement PlaceOnMainDisplay(int widthPixels, int heightPixels)
{
    // Headless, nobody sees the window: it keeps the size asked for.
    SDL_Rect area = {};
    if (IsPlatformVideoHeadless() || SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0)
    {
        WindowPlacement asked;
        asked.width = widthPixels;
        asked.height = heightPixels;
        return asked;
    }
    return PlaceWindow(widthPixels, heightPixels, area.x, area.y, area.w, area.h);
}
} // namespace

int SoftwareRasterThreads(int widthPixels, int heightPixels, int processors)
{
    constexpr long kTile = 64;
    constexpr long kTilesPerThread = 10;
    // Both sides round up to whole tiles. 480 x 320 gives 8 x 5 = 40 tiles and so 4 threads; 1024
    // x 768 gives 16 x 12 = 192 tiles and so 20, which on 8 processors turns into 0.
    const long tiles =
        ((std::max(widthPixels, 1) + kTile - 1) / kTile) * ((std::max(heightPixels, 1) + kTile - 1) / kTile);
    const long threads = std::max((tiles + kTilesPerThread - 1) / kTilesPerThread, 2L);
    return threads < processors ? static_cast<int>(threads) : 0;
}

bool ChooseSoftwareRasterThreads(int widthPixels, int heightPixels)
{
    // setenv may move the environment while another thread's getenv reads
    // it: only a process of one thread changes it.
    if (CountProcessThreads() != 1)
        return false;
    // A value that is already set counts as a choice made, hence true.
    if (getenv("LP_NUM_THREADS") != nullptr)
        return true;
    const int threads = SoftwareRasterThreads(widthPixels, heightPixels, UsableProcessorCount());
    if (threads > 0)
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
    return true;
}

WindowPlacement PlaceWindow(int widthPixels, int heightPixels, int areaX, int areaY, int areaWidth,
                            int areaHeight)
{
    WindowPlacement placement;
    placement.width = std::max(widthPixels, 1);
    placement.height = std::max(heightPixels, 1);
    // Example: 768 x 1024 in a 1366 x 768 area fits by min(1.78, 0.75) = 0.75, giving 576 x 768 at
    // x offset (1366 - 576) / 2 = 395 and y offset 0. An empty area skips the scaling.
    if (areaWidth > 0 && areaHeight > 0 && (placement.width > areaWidth || placement.height > areaHeight))
    {
        // The narrower fit decides; the other side follows, rounded down so
        // that it fits too.
        const double fit =
            std::min(double(areaWidth) / placement.width, double(areaHeight) / placement.height);
        // The clamp keeps a very thin window at one pixel or more: 10000 x 1 in a 100 x 100 area
        // would otherwise get a height of 0.
        placement.width = std::clamp(static_cast<int>(placement.width * fit), 1, areaWidth);
        placement.height = std::clamp(static_cast<int>(placement.height * fit), 1, areaHeight);
    }
    placement.x = areaX + std::max(areaWidth - placement.width, 0) / 2;
    placement.y = areaY + std::max(areaHeight - placement.height, 0) / 2;
    return placement;
}

GLWindow* GLWindow::Create(int widthPoints, int heightPoints, float pixelsPerPoint)
{
    if (!InitPlatformVideo(IsPlatformVideoHeadless()))
        return nullptr;
    SetContextAttributes();
    // Zero, a negative number and NaN all fail this comparison and fall back to one pixel per
    // point.
    const float scale = pixelsPerPoint > 0.0f ? pixelsPerPoint : 1.0f;
    // The window is sized in pixels: a desktop has no points.
    const WindowPlacement placement =
        PlaceOnMainDisplay(static_cast<int>(widthPoints * scale), static_cast<int>(heightPoints * scale));
    // The driver reads it when the window's GL library is loaded; the frame is
    // drawn at the view's size whatever the window's. The player has decided
    // it before its first thread; a caller that has not, and runs one thread
    // still, gets the same choice here.
    ChooseSoftwareRasterThreads(static_cast<int>(widthPoints * scale),
                                static_cast<int>(heightPoints * scale));
    SDL_Window* window = SDL_CreateWindow("Dravenmoor", placement.x, placement.y, placement.width,
                                          placement.height, SDL_WINDOW_OPENGL);
    if (window == nullptr)
    {
        fprintf(stderr, "SDL could not make the window: %s\n", SDL_GetError());
        return nullptr;
    }
    // Built only once the SDL window exists, so the destructor has a window to destroy.
    GLWindow* result = new GLWindow();
    result->m_Window = window;
    result->m_Width = widthPoints;
    result->m_Height = heightPoints;
    result->m_Scale = scale;
    return result;
}

GLWindow::~GLWindow()
{
    SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
}

void GLWindow::SetSize(int widthPoints, int heightPoints)
{
    // An unchanged size returns before Place, which would otherwise move the window back to the
    // middle of the area.
    if (widthPoints == m_Width && heightPoints == m_Height)
        return;
    m_Width = widthPoints;
    m_Height = heightPoints;
    Place();
}

void GLWindow::Place()
{
    const WindowPlacement placement =
        PlaceOnMainDisplay(static_cast<int>(m_Width * m_Scale), static_cast<int>(m_Height * m_Scale));
    SDL_Window* window = static_cast<SDL_Window*>(m_Window);
    SDL_SetWindowSize(window, placement.width, placement.height);
    SDL_SetWindowPosition(window, placement.x, placement.y);
}

bool GLWindow::GetPlacement(WindowPlacement& window, WindowPlacement& area) const
{
    SDL_Rect bounds = {};
    // Both results are left untouched when this returns false, so the caller must check before
    // reading them.
    if (IsPlatformVideoHeadless() || SDL_GetDisplayUsableBounds(0, &bounds) != 0)
        return false;
    area.x = bounds.x;
    area.y = bounds.y;
    area.width = bounds.w;
    area.height = bounds.h;
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(m_Window);
    SDL_GetWindowPosition(sdlWindow, &window.x, &window.y);
    SDL_GetWindowSize(sdlWindow, &window.width, &window.height);
    return true;
}

GLContext* GLContext::Create(int apiVersion, GLWindow& window)
{
    if (apiVersion != 1)
        return nullptr;
    SetContextAttributes();
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(window.GetNativeWindow());
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (context == nullptr)
    {
        fprintf(stderr, "SDL could not make an OpenGL ES 1.1 context: %s\n", SDL_GetError());
        return nullptr;
    }
    GLContext* result = new GLContext();
    // Borrowed, not owned: SetCurrent and ShowOnWindow ask it for the native window.
    result->m_Window = &window;
    result->m_Context = context;
    result->m_API = 1;
    // SDL made the new context current; the caller decides what is current.
    SDL_GL_MakeCurrent(sdlWindow, gCurrent != nullptr ? gCurrent->m_Context : nullptr);
    return result;
}

GLContext::~GLContext()
{
    // Released before deletion so that gCurrent does not keep pointing at a destroyed object.
    if (gCurrent == this)
        SetCurrent(nullptr);
    if (m_PresenterContext != nullptr)
        SDL_GL_DeleteContext(m_PresenterContext);
    SDL_GL_DeleteContext(m_Context);
    free(m_Pixels);
}

bool GLContext::SetCurrent(GLContext* context)
{
    // With no context to take a window from, the window SDL has current is passed along with the
    // null context.
    SDL_Window* window = context != nullptr ? static_cast<SDL_Window*>(context->m_Window->GetNativeWindow())
                                            : SDL_GL_GetCurrentWindow();
    if (SDL_GL_MakeCurrent(window, context != nullptr ? context->m_Context : nullptr) != 0)
        return false;
    gCurrent = context;
    return true;
}

GLContext* GLContext::GetCurrent()
{
    return gCurrent;
}

bool GLContext::RenderbufferStorageFromDrawable(int width, int height, bool rgba8)
{
    if (width <= 0 || height <= 0 || RenderbufferStorage() == nullptr)
        return false;
    // GL keeps an error until it is read. Old ones are drained first so that the check after the
    // storage call speaks for that call alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    RenderbufferStorage()(GL_RENDERBUFFER_OES, rgba8 ? GL_RGBA8_OES : GL_RGB565_OES, width, height);
    if (glGetError() != GL_NO_ERROR)
        return false;
    // Recorded only on success; after a refusal the earlier size stays.
    m_DrawableWidth = width;
    m_DrawableHeight = height;
    return true;
}

bool GLContext::PresentRenderbuffer()
{
    if (m_DrawableWidth <= 0 || m_DrawableHeight <= 0)
        return false;
    if (IsPlatformVideoHeadless())
        glFlush();
    else if (!ShowOnWindow())
        return false;
    // Counts frames that were presented, headless ones included; a failed ShowOnWindow returns
    // before this.
    ++m_PresentCount;
    return true;
}

bool GLContext::ShowOnWindow()
{
    // Pixels are read as RGBA bytes even from an RGB565 renderbuffer, so 480 x 320 needs 614400
    // bytes. The buffer grows when needed and is never shrunk.
    const int bytes = m_DrawableWidth * m_DrawableHeight * 4;
    if (bytes > m_PixelBytes)
    {
        // Kept in a separate variable because a failed realloc leaves the old block allocated, and
        // m_Pixels must still own it.
        unsigned char* grown = static_cast<unsigned char*>(realloc(m_Pixels, bytes));
        if (grown == nullptr)
            return false;
        m_Pixels = grown;
        m_PixelBytes = bytes;
    }
    // What is shown is the bound renderbuffer, whichever framebuffer holds it:
    // read it through a private framebuffer and leave the caller's binding as it was.
    static auto genFramebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(SDL_GL_GetProcAddress("glGenFramebuffersOES"));
    static auto bindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(SDL_GL_GetProcAddress("glBindFramebufferOES"));
    static auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(
        SDL_GL_GetProcAddress("glFramebufferRenderbufferOES"));
    if (genFramebuffers == nullptr || bindFramebuffer == nullptr || attach == nullptr)
        return false;
    GLint renderbuffer = 0, framebuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING_OES, &renderbuffer);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    // Made once, in the engine's context, and reused for later frames.
    if (m_ReadFramebuffer == 0)
        genFramebuffers(1, &m_ReadFramebuffer);
    bindFramebuffer(GL_FRAMEBUFFER_OES, m_ReadFramebuffer);
    // Attached anew for each frame, since the caller may have bound a different renderbuffer.
    attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
           static_cast<GLuint>(renderbuffer));
    // Must come before the switch of context: the presenter context does not share objects with
    // the engine's, so the frame crosses over through m_Pixels.
    glReadPixels(0, 0, m_DrawableWidth, m_DrawableHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_Pixels);
    bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(framebuffer));

    SDL_Window* window = static_cast<SDL_Window*>(m_Window->GetNativeWindow());
    if (m_PresenterContext == nullptr)
    {
        SetContextAttributes();
        m_PresenterContext = SDL_GL_CreateContext(window);
        if (m_PresenterContext == nullptr)
        {
            // Gives the caller its own context back before reporting the failure.
            SDL_GL_MakeCurrent(window, m_Context);
            return false;
        }
        // This state belongs to the private context, which nothing else draws with, so setting it
        // once is enough.
        glGenTextures(1, &m_PresenterTexture);
        glBindTexture(GL_TEXTURE_2D, m_PresenterTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    else
        SDL_GL_MakeCurrent(window, m_PresenterContext);

    // Asked for each frame because SetSize can change the window between two presents.
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    glViewport(0, 0, windowWidth, windowHeight);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_DrawableWidth, m_DrawableHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 m_Pixels);
    // The strip runs bottom left, bottom right, top left, top right. glReadPixels delivers the
    // bottom row first and texel row 0 is the first one uploaded, so matching corners show the
    // image upright without a flip.
    static const GLfloat kCorners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const GLfloat kTexels[] = {0, 0, 1, 0, 0, 1, 1, 1};
    glVertexPointer(2, GL_FLOAT, 0, kCorners);
    glTexCoordPointer(2, GL_FLOAT, 0, kTexels);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window);
    // The engine's context must be current again before returning, or its next GL calls would land
    // in the presenter's.
    SDL_GL_MakeCurrent(window, m_Context);
    return true;
}
