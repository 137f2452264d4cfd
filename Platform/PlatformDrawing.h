#pragma once
// Drawing of texts and pictures into a Cairo context, as the platform's string
// and image drawing does: the system fonts (DejaVu Sans and DejaVu Sans Bold),
// laid out by Pango with fixed font options (grey antialiasing, no hinting, no
// hinted metrics) so that the local font configuration changes nothing; one
// point is one unit of the context. When fontconfig has no DejaVu Sans (or
// its bold face) and substitutes another, the first text says so on standard
// error, naming the font and its package. Texts are drawn in the context's current
// source (the fill colour). The "current context" is the one a view draws
// into during RenderView. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/PlatformViews.h"

typedef struct _cairo_surface cairo_surface_t;

struct PlatformFont
{
    float size = 17.0f;
    bool bold = false;
    bool operator==(const PlatformFont&) const = default;
    static PlatformFont System(float size) { return {size, false}; }
    static PlatformFont BoldSystem(float size) { return {size, true}; }
};

enum PlatformLineBreakMode
{
    kLineBreakWordWrap = 0,
    kLineBreakCharacterWrap = 1,
    kLineBreakClip = 2,
    kLineBreakHeadTruncation = 3,
    kLineBreakTailTruncation = 4,
    kLineBreakMiddleTruncation = 5,
};

enum PlatformTextAlignment
{
    kTextAlignmentLeft = 0,
    kTextAlignmentCenter = 1,
    kTextAlignmentRight = 2,
};

// The largest side of a PNG picture decoded from outside (a person's file, a
// server's answer); checked in the header, before the decoder allocates for it.
constexpr uint32_t kPNGMaxSide = 8192;

// A PNG file's bytes decoded by cairo, for the caller to destroy; null, with
// nothing allocated for the picture, when its header is not a PNG's or names
// a side of 0 or past kPNGMaxSide, and null when cairo cannot decode it. The
// reason, when asked for: "is a picture larger than 8192 pixels on a side"
// or "is not a PNG picture".
cairo_surface_t* CreateSurfaceFromPNGBytes(const uint8_t* bytes, size_t count, std::string* problem = nullptr);

// A picture: premultiplied 32-bit ARGB in native byte order, top row first,
// and the scale of the screen it was made for (its size in points is the
// pixel size divided by the scale). Not owned.
struct PlatformImageRef
{
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    double scale = 1.0;
    PlatformSize PointSize() const { return {float(width / scale), float(height / scale)}; }
};

// The context the view being drawn draws into (null outside drawing).
cairo_t* GetCurrentGraphicsContext();
class ScopedGraphicsContext
{
public:
    explicit ScopedGraphicsContext(cairo_t* context);
    ~ScopedGraphicsContext();
    ScopedGraphicsContext(const ScopedGraphicsContext&) = delete;
    ScopedGraphicsContext& operator=(const ScopedGraphicsContext&) = delete;

private:
    cairo_t* m_Previous;
};

void SetFillColor(cairo_t* context, const PlatformColor& color);

// The size of the text on one line.
PlatformSize MeasureString(const std::string& text, const PlatformFont& font);
// The size of the text laid out within the width (word or character wrap, or one truncated line).
PlatformSize MeasureString(const std::string& text, const PlatformFont& font, float width, PlatformLineBreakMode mode);
// The height of one line of the text (the font's line height for it).
float LineHeight(const std::string& text, const PlatformFont& font);

// Draws within the rectangle from its top: wrapped lines that fit, or one
// line truncated as the mode says. Answers the size drawn.
PlatformSize DrawStringInRect(cairo_t* context, const std::string& text, const PlatformRect& rect,
                              const PlatformFont& font, PlatformLineBreakMode mode, PlatformTextAlignment alignment);
// One line at the point within the width: the font shrinks (a point at a
// time) down to minFontSize until the text fits, then the tail is truncated;
// the baseline sits where the full-size font would put it, centred on its
// glyphs. Answers the width drawn; actualFontSize receives the size used.
float DrawStringAtPoint(cairo_t* context, const std::string& text, PlatformPoint point, float width,
                        const PlatformFont& font, float minFontSize, float* actualFontSize,
                        PlatformLineBreakMode mode);

// The picture scaled into the rectangle.
void DrawImageInRect(cairo_t* context, const PlatformImageRef& image, const PlatformRect& rect);
