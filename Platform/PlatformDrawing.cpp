/*
 * Measures and draws text with Pango and cairo, draws pixel pictures, and decodes PNG bytes into
 * cairo surfaces. Each text call builds a short-lived Layout on one shared PangoContext, so
 * measuring and drawing use the same font options and agree on sizes. Drawing works on the context
 * passed in; the current context is just a stored pointer that ScopedGraphicsContext sets and puts
 * back. PNG bytes pass a header check and a side limit before cairo reads them through a cursor.
 */
#include "Platform/PlatformDrawing.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <pango/pangocairo.h>

namespace
{
// Borrowed: no cairo reference is taken, so the context must outlive the scope that set it.
cairo_t* gCurrentContext = nullptr;

const char* const kSystemFamily = "DejaVu Sans";

// The family of the face fontconfig gives for the system font: the one asked
// for when it is installed, else whichever it substitutes (empty: none).
std::string ResolvedSystemFamily(PangoContext* context, bool bold)
{
    PangoFontDescription* description = pango_font_description_new();
    // The static form keeps the pointer without copying, which suits a constant that lives as long
    // as the program.
    pango_font_description_set_family_static(description, kSystemFamily);
    pango_font_description_set_weight(description, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(description, 17 * PANGO_SCALE);
    PangoFont* font = pango_context_load_font(context, description);
    pango_font_description_free(description);
    std::string family;
    if (font != nullptr)
    {
        PangoFontDescription* loaded = pango_font_describe(font);
        const char* name = pango_font_description_get_family(loaded);
        // Copied before the description is freed, since the family string belongs to it.
        family = name != nullptr ? name : "";
        pango_font_description_free(loaded);
        g_object_unref(font);
    }
    return family;
}

// Without the system font fontconfig draws every text in another face, of
// other sizes, without a word: said once, naming the font and its package.
void ReportMissingSystemFont(PangoContext* context)
{
    for (bool bold : {false, true})
    {
        const std::string family = ResolvedSystemFamily(context, bold);
        if (family == kSystemFamily)
            continue;
        fprintf(stderr, "The system font %s%s is not installed (the package fonts-dejavu-core holds it); texts are "
                        "drawn in %s.\n",
                kSystemFamily, bold ? " Bold" : "", family.empty() ? "no font" : family.c_str());
    }
}

PangoContext* SharedPangoContext()
{
    // Built on the first call and kept until the process ends; later calls return the same
    // context.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* made = pango_font_map_create_context(map);
        // The context holds its own reference to the font map, so this one can go.
        g_object_unref(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
        pango_cairo_context_set_font_options(made, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(made, 72.0);
        // Glyph positions stay fractional, so a line's width is the sum of unrounded advances and
        // scales evenly with the font size.
        pango_context_set_round_glyph_positions(made, FALSE);
        // Passes the new context along: calling SharedPangoContext() from here would re-enter the
        // initialisation of its own static.
        ReportMissingSystemFont(made);
        return made;
    }();
    return context;
}

// Owns one PangoLayout, hence no copying: two owners would drop the same reference twice. Until
// Configure is called the text has no width limit and breaks only at its own line breaks.
struct Layout
{
    PangoLayout* layout;
    Layout(const std::string& text, const PlatformFont& font) : layout(pango_layout_new(SharedPangoContext()))
    {
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family_static(description, kSystemFamily);
        pango_font_description_set_weight(description, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        // Pango counts in 1/1024 units: size 12.5 becomes 12800. Sizes below 1, zero and negatives
        // included, are raised to 1.
        pango_font_description_set_absolute_size(description, std::max(1.0f, font.size) * PANGO_SCALE);
        pango_layout_set_font_description(layout, description);
        pango_font_description_free(description);
        // The length is in bytes of UTF-8, not in characters.
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
    }
    ~Layout() { g_object_unref(layout); }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    void Configure(float width, PlatformLineBreakMode mode, PlatformTextAlignment alignment)
    {
        // A width of zero or less leaves the layout unlimited, so it neither wraps nor truncates.
        if (width > 0)
            pango_layout_set_width(layout, int(width * PANGO_SCALE));
        switch (mode)
        {
        case kLineBreakWordWrap:
            // Breaks between words, but inside a word that is wider than the whole line.
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            break;
        case kLineBreakCharacterWrap:
            pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
            break;
        default:
            // Line breaks within the text no longer start a new line, so an ellipsized text stays
            // one line.
            pango_layout_set_single_paragraph_mode(layout, TRUE);
            pango_layout_set_ellipsize(layout, mode == kLineBreakHeadTruncation     ? PANGO_ELLIPSIZE_START
                                               : mode == kLineBreakMiddleTruncation ? PANGO_ELLIPSIZE_MIDDLE
                                               : mode == kLineBreakTailTruncation   ? PANGO_ELLIPSIZE_END
                                                                                    : PANGO_ELLIPSIZE_NONE);
            break;
        }
        pango_layout_set_alignment(layout, alignment == kTextAlignmentCenter  ? PANGO_ALIGN_CENTER
                                           : alignment == kTextAlignmentRight ? PANGO_ALIGN_RIGHT
                                                                              : PANGO_ALIGN_LEFT);
    }
    PlatformSize Size() const
    {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        // Uses the logical box (advances and line height), not the inked pixels, and rounds up to
        // whole units: 10250 Pango units are 10.01, answered as 11.
        return {std::ceil(float(logical.width) / PANGO_SCALE), std::ceil(float(logical.height) / PANGO_SCALE)};
    }
};

bool IsWrapping(PlatformLineBreakMode mode)
{
    return mode == kLineBreakWordWrap || mode == kLineBreakCharacterWrap;
}
} // namespace

cairo_t* GetCurrentGraphicsContext()
{
    return gCurrentContext;
}

// Remembers the context it replaces, so scopes can nest; they must end in the reverse order of
// their creation for the right one to come back.
ScopedGraphicsContext::ScopedGraphicsContext(cairo_t* context) : m_Previous(gCurrentContext)
{
    gCurrentContext = context;
}

ScopedGraphicsContext::~ScopedGraphicsContext()
{
    gCurrentContext = m_Previous;
}

void SetFillColor(cairo_t* context, const PlatformColor& color)
{
    // The colour becomes the context's source, which later text drawing uses until another source
    // is set or cairo_restore brings back an earlier one.
    cairo_set_source_rgba(context, color.r, color.g, color.b, color.a);
}

PlatformSize MeasureString(const std::string& text, const PlatformFont& font)
{
    Layout layout(text, font);
    return layout.Size();
}

PlatformSize MeasureString(const std::string& text, const PlatformFont& font, float width, PlatformLineBreakMode mode)
{
    Layout layout(text, font);
    layout.Configure(width, mode, kTextAlignmentLeft);
    PlatformSize size = layout.Size();
    // The measured width was rounded up and may pass the limit: a line of 99.2 measures 100, and
    // within 99.5 the answer is 99.5.
    size.width = std::min(size.width, width);
    return size;
}

float LineHeight(const std::string& text, const PlatformFont& font)
{
    // An empty text is measured as a single space, so it still has the height of a line.
    return MeasureString(text.empty() ? std::string(" ") : text, font).height;
}

PlatformSize DrawStringInRect(cairo_t* context, const std::string& text, const PlatformRect& rect,
                              const PlatformFont& font, PlatformLineBreakMode mode, PlatformTextAlignment alignment)
{
    if (context == nullptr || text.empty() || rect.width <= 0)
        return {};
    Layout layout(text, font);
    layout.Configure(rect.width, mode, alignment);
    float height = layout.Size().height;
    if (IsWrapping(mode))
    {
        // Only the lines that fit whole, and at least the first.
        PangoLayoutIter* iter = pango_layout_get_iter(layout.layout);
        float fitted = 0;
        do
        {
            PangoRectangle line;
            pango_layout_iter_get_line_extents(iter, nullptr, &line);
            const float bottom = float(line.y + line.height) / PANGO_SCALE;
            if (fitted > 0 && bottom > rect.height + 0.01f)
                break;
            fitted = bottom;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        height = std::min(height, std::ceil(fitted));
    }
    cairo_save(context);
    // The whole layout is shown below, so this clip is what hides the wrapped lines that did not
    // fit. It reaches 2 units past each side to spare glyphs that overhang their box, and a single
    // line taller than the rectangle keeps its full height.
    cairo_rectangle(context, rect.x - 2, rect.y, rect.width + 4, IsWrapping(mode) ? height : std::max(height, rect.height));
    cairo_clip(context);
    // Set after the clip, because cairo_clip clears the current path and its point with it.
    cairo_move_to(context, rect.x, rect.y);
    pango_cairo_show_layout(context, layout.layout);
    cairo_restore(context);
    return {std::min(layout.Size().width, rect.width), height};
}

float DrawStringAtPoint(cairo_t* context, const std::string& text, PlatformPoint point, float width,
                        const PlatformFont& font, float minFontSize, float* actualFontSize,
                        PlatformLineBreakMode mode)
{
    PlatformFont used = font;
    // From 17 with a minimum of 15, a text that stays too wide is tried at 17 and 16 and ends at
    // 15. With a minimum of 15.5 it ends at 16, as another whole step would go below.
    while (used.size - 1.0f >= minFontSize && MeasureString(text, used).width > width)
        used.size -= 1.0f;
    // Stored before the early return, so a caller with a null context still learns the size.
    if (actualFontSize != nullptr)
        *actualFontSize = used.size;
    if (context == nullptr || text.empty() || width <= 0)
        return 0;
    Layout layout(text, used);
    // This draws one line only, so the wrapping modes become tail truncation.
    layout.Configure(width, IsWrapping(mode) ? kLineBreakTailTruncation : mode, kTextAlignmentLeft);
    // The smaller line is centred on the line the full-size font would take.
    const float shift = (LineHeight(text, font) - layout.Size().height) / 2;
    cairo_save(context);
    cairo_move_to(context, point.x, point.y + shift);
    pango_cairo_show_layout(context, layout.layout);
    cairo_restore(context);
    return std::min(layout.Size().width, width);
}

void DrawImageInRect(cairo_t* context, const PlatformImageRef& image, const PlatformRect& rect)
{
    if (context == nullptr || image.pixels == nullptr || image.width <= 0 || image.height <= 0 || rect.width <= 0 ||
        rect.height <= 0)
        return;
    // The surface borrows the pixels without copying them, so they must stay alive until it is
    // destroyed below. The const_cast only satisfies cairo's signature: the surface serves as a
    // source and is not drawn into.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.pixels)),
                                            CAIRO_FORMAT_ARGB32, image.width, image.height, image.width * 4);
    // Saving also keeps the caller's fill colour, which the picture's pattern replaces as the
    // source.
    cairo_save(context);
    cairo_translate(context, rect.x, rect.y);
    // From here one unit is one picture pixel: 100 pixels across a rectangle 50 wide scale by 0.5.
    cairo_scale(context, rect.width / image.width, rect.height / image.height);
    cairo_set_source_surface(context, surface, 0, 0);
    // Samples beyond the border repeat the edge pixels, so a scaled picture does not fade to
    // transparent at its edges.
    cairo_pattern_set_extend(cairo_get_source(context), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
    cairo_rectangle(context, 0, 0, image.width, image.height);
    cairo_fill(context);
    cairo_restore(context);
    cairo_surface_destroy(surface);
}

namespace
{
// The size a PNG file's header gives (its IHDR chunk), in width and height;
// false when the bytes do not begin as a PNG file does.
bool ReadPNGHeaderSize(const uint8_t* bytes, size_t count, uint32_t& width, uint32_t& height)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes cover all that is read here: signature at 0, chunk length at 8, chunk name at
    // 12, width at 16, height at 20.
    if (bytes == nullptr || count < 24 || std::memcmp(bytes, kSignature, 8) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    // Most significant byte first: 00 00 01 00 gives 256.
    const auto bigEndian = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               bytes[at + 3];
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
}

// The position in borrowed bytes between cairo's reads; at never passes count, so count - at
// cannot wrap around.
struct PNGReadCursor
{
    const uint8_t* bytes;
    size_t count;
    size_t at;
};

cairo_status_t ReadPNGBytes(void* closure, unsigned char* data, unsigned int length)
{
    PNGReadCursor& cursor = *static_cast<PNGReadCursor*>(closure);
    // All or nothing: with 30 bytes, 24 of them read, a request for 8 fails and copies none of the
    // remaining 6.
    if (cursor.count - cursor.at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, cursor.bytes + cursor.at, length);
    cursor.at += length;
    return CAIRO_STATUS_SUCCESS;
}
} // namespace

cairo_surface_t* CreateSurfaceFromPNGBytes(const uint8_t* bytes, size_t count, std::string* problem)
{
    const auto refuse = [&](const std::string& reason) -> cairo_surface_t*
    {
        if (problem != nullptr)
            *problem = reason;
        return nullptr;
    };
    uint32_t width = 0, height = 0;
    if (!ReadPNGHeaderSize(bytes, count, width, height) || width == 0 || height == 0)
        return refuse("is not a PNG picture");
    if (width > kPNGMaxSide || height > kPNGMaxSide)
        return refuse("is a picture larger than " + std::to_string(kPNGMaxSide) + " pixels on a side");
    // Starts at 0 again, since cairo reads the signature and header itself.
    PNGReadCursor cursor{bytes, count, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadPNGBytes, &cursor);
    // Cairo reports failure through an error surface rather than null, so the status decides, and
    // that surface is destroyed too.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(surface);
        return refuse("is not a PNG picture");
    }
    return surface;
}
