#pragma once
// The window, the GL view's drawable and the OpenGL ES context, as the
// phone's platform gave them, over SDL2 (InitPlatformVideo first; headless
// that is SDL's offscreen driver). The window shows the GL view's bounds
// upright: when the view turns to landscape the window takes the landscape
// size. A context renders into framebuffer objects; presenting copies the
// bound renderbuffer to the window through a second, private context (so the
// engine's GL state is left as it was), or, headless, only flushes. Main
// thread only.

// Where a window of widthPixels x heightPixels goes in a display's usable
// area: centred in it, and scaled down, keeping its shape, when it would not
// fit (a tablet's 1024 rows on a 768-row screen). The frame is stretched to
// the window when shown and touches are read in the window's own fractions,
// so a smaller window changes neither.
struct WindowPlacement
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
WindowPlacement PlaceWindow(int widthPixels, int heightPixels, int areaX, int areaY, int areaWidth, int areaHeight);

// How many rasterizer threads the software GL driver gets for a drawable of
// widthPixels x heightPixels on a machine of the given processors: one for
// every ten of its 64 x 64 tiles, at least two, or 0 (the driver's own
// choice, a thread a processor) when that is as many as the processors. The
// main thread wakes each rasterizer thread for every frame it hands over, so
// threads that find no tile to draw cost it time and gain nothing.
int SoftwareRasterThreads(int widthPixels, int heightPixels, int processors);
// Sets LP_NUM_THREADS to that count for this machine, which the driver reads
// when its GL library is loaded; leaves the driver's own choice at 0 and a
// value the user set. The environment may only change while no other thread
// runs (setenv may move it under another thread's getenv), so a program
// decides before it starts its first thread (the player: in main, with the
// drawable it will make). False, changing nothing, when the process runs
// more than one thread (or the system cannot count them). GLWindow::Create
// asks too, for callers that have not.
bool ChooseSoftwareRasterThreads(int widthPixels, int heightPixels);

// The application's window; one per process.
class GLWindow
{
public:
    // widthPoints x heightPoints, pixelsPerPoint pixels each. Null with the
    // reason on stderr when SDL cannot make it.
    static GLWindow* Create(int widthPoints, int heightPoints, float pixelsPerPoint);
    ~GLWindow();
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // The size the window shows, in points; the window is placed again, as
    // it was when made (a view turning to landscape turns the window about
    // its middle, on the screen).
    void SetSize(int widthPoints, int heightPoints);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    float GetScale() const { return m_Scale; }
    void* GetNativeWindow() const { return m_Window; }
    // Where the window is now, in the display's pixels, and the display's
    // usable area; false headless or when the display cannot say.
    bool GetPlacement(WindowPlacement& window, WindowPlacement& area) const;

private:
    GLWindow() = default;
    void Place();
    void* m_Window = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    float m_Scale = 1.0f;
};

class GLContext
{
public:
    // Only API version 1 (OpenGL ES 1.x) is offered; null for any other or
    // when the driver refuses.
    static GLContext* Create(int apiVersion, GLWindow& window);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    int GetAPI() const { return m_API; }
    // Makes the context current (null: none); false when the driver refuses.
    static bool SetCurrent(GLContext* context);
    static GLContext* GetCurrent();

    // Gives the bound renderbuffer storage for a drawable of width x height
    // pixels, 8-bit RGBA or else RGB565. False when the size is empty or GL refuses.
    bool RenderbufferStorageFromDrawable(int width, int height, bool rgba8);
    // Shows the bound renderbuffer (of the size last given to
    // RenderbufferStorageFromDrawable). False when there is nothing to show.
    bool PresentRenderbuffer();
    int GetPresentCount() const { return m_PresentCount; }

private:
    GLContext() = default;
    bool ShowOnWindow();

    GLWindow* m_Window = nullptr;
    void* m_Context = nullptr;
    void* m_PresenterContext = nullptr;
    unsigned m_PresenterTexture = 0;
    unsigned m_ReadFramebuffer = 0;
    int m_API = 0;
    int m_DrawableWidth = 0;
    int m_DrawableHeight = 0;
    int m_PresentCount = 0;
    unsigned char* m_Pixels = nullptr;
    int m_PixelBytes = 0;
};
