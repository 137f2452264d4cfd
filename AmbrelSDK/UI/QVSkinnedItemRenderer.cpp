/*
 * Turns a skin item, a JSON object, into drawing calls on the current graphics context or into a
 * ready label or web view. The free functions read rectangles, texts and numbers out of an item
 * and give a default for a missing or mistyped key, so the drawing methods need not check the JSON
 * themselves. Colours pass through the theming object and then become the context's fill colour or
 * a label's text colour. Nothing is kept between calls; the state that matters is the context's,
 * which is why the drawing methods bracket their colour changes.
 */
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/Theming.h"
#include "Platform/WebView.h"

namespace
{
const char* const kBadgePicture = "images/global_components/badge.png";

PlatformColor ToPlatform(const ThemeColor& color)
{
    return {color.r, color.g, color.b, color.a};
}

float FiniteOrZero(float value)
{
    // A NaN or infinite side would spread through the sums and scalings done on the rectangle, so
    // it becomes 0.
    return std::isfinite(value) ? value : 0.0f;
}

PlatformFont BoldFontOfItem(const ServerDataTree& item)
{
    return PlatformFont::BoldSystem(QVItemFloat(item, "size", 12));
}

void SetFill(const std::optional<ThemeColor>& color)
{
    // A colour that could not be resolved leaves the fill as it was, so the item is painted with
    // whatever colour was set before.
    if (color && GetCurrentGraphicsContext() != nullptr)
        SetFillColor(GetCurrentGraphicsContext(), ToPlatform(*color));
}
} // namespace

PlatformRect QVItemRect(const ServerDataTree& item)
{
    const ThemeRect r = QVTheming::dimensionsFromItem(item);
    return {FiniteOrZero(r.x), FiniteOrZero(r.y), FiniteOrZero(r.w), FiniteOrZero(r.h)};
}

std::string QVItemString(const ServerDataTree& item, const char* key)
{
    if (!item.is_object())
        return std::string();
    auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool QVItemHas(const ServerDataTree& item, const char* key)
{
    // The order of the tests matters: operator[] on a constant JSON object needs the key to exist.
    // A key holding null counts as missing.
    return item.is_object() && item.contains(key) && !item[key].is_null();
}

float QVItemFloat(const ServerDataTree& item, const char* key, float fallback)
{
    if (!item.is_object())
        return fallback;
    auto it = item.find(key);
    if (it == item.end())
        return fallback;
    if (it->is_number())
        return it->get<float>();
    if (it->is_string())
    {
        float value = 0;
        // Reads the number at the start of the text: "14" and "14px" both give 14, while "big"
        // gives the fallback.
        return std::sscanf(it->get<std::string>().c_str(), "%f", &value) == 1 ? value : fallback;
    }
    return fallback;
}

PlatformImageRef QVImageRef(const ServerImage& image)
{
    // Hands over the address of the image's own pixels, so keep the image alive for as long as the
    // reference is in use.
    return {image.pixels.data(), image.width, image.height, image.scale};
}

void QVSkinnedItemRenderer::renderOneLineTextItem(const ServerDataTree& item, const std::string& text,
                                                  const PlatformRect& rect)
{
    cairo_t* context = GetCurrentGraphicsContext();
    if (context == nullptr)
        return;
    cairo_save(context);
    if (QVItemHas(item, "bgcolor"))
    {
        setCurrentContextColourFromBackgroundColourItem(item);
        // The background colour makes an outline: four copies, each one unit off diagonally, go
        // down before the text itself. A text at (10, 20) is drawn at (9, 19), (11, 19), (9, 21)
        // and (11, 21), then at (10, 20) in its own colour. Drawn the other way round, the copies
        // would cover the text.
        const int offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& offset : offsets)
            doRenderOneLineTextItem(item, text, rect, PlatformAffineTransform::MakeTranslation(offset[0], offset[1]));
    }
    setCurrentContextColourFromColourItem(item);
    doRenderOneLineTextItem(item, text, rect, PlatformAffineTransform());
    cairo_restore(context);
}

void QVSkinnedItemRenderer::doRenderOneLineTextItem(const ServerDataTree& item, const std::string& text,
                                                    const PlatformRect&, const PlatformAffineTransform& transform)
{
    cairo_t* context = GetCurrentGraphicsContext();
    if (context == nullptr || text.empty())
        return;
    PlatformRect r = QVItemRect(item);
    // The position comes from the item, not from the caller's rectangle, which is unused here; the
    // transform moves only the origin and leaves the size alone.
    const PlatformPoint origin = transform.Apply({r.x, r.y});
    r.x = origin.x, r.y = origin.y;
    const PlatformFont font = BoldFontOfItem(item);
    const PlatformTextAlignment alignment = textAlignmentFromItem(item);
    // Only left-aligned text can use the call that takes a starting point and a minimum size.
    // Centred and right-aligned text needs the rectangle to align in, so its "minsize" has no
    // effect on this path.
    if (QVItemHas(item, "minsize") && alignment == kTextAlignmentLeft)
        DrawStringAtPoint(context, text, {r.x, r.y}, r.width, font, QVItemFloat(item, "minsize"), nullptr,
                          kLineBreakTailTruncation);
    else
        DrawStringInRect(context, text, r, font, kLineBreakTailTruncation, alignment);
}

void QVSkinnedItemRenderer::renderMultiLineTextItem(const ServerDataTree& item, const std::string& text,
                                                    const PlatformRect& rect)
{
    // Vertically centred text goes through a label, which does the layout; other text is wrapped
    // straight into the item's rectangle.
    if (QVItemString(item, "valign") == "center")
    {
        renderMultiLineTextItemFromLabel(item, text, rect);
        return;
    }
    cairo_t* context = GetCurrentGraphicsContext();
    if (context == nullptr || text.empty())
        return;
    cairo_save(context);
    setCurrentContextColourFromColourItem(item);
    DrawStringInRect(context, text, QVItemRect(item), BoldFontOfItem(item), kLineBreakWordWrap,
                     textAlignmentFromItem(item));
    cairo_restore(context);
}

void QVSkinnedItemRenderer::renderMultiLineTextItemFromLabel(const ServerDataTree& item, const std::string& text,
                                                             const PlatformRect& rect)
{
    cairo_t* context = GetCurrentGraphicsContext();
    if (context == nullptr || text.empty())
        return;
    const PlatformRect itemRect = QVItemRect(item);
    PlatformLabel label(itemRect);
    label.SetAdjustsFontSizeToFitWidth(true);
    label.SetNumberOfLines(0);
    label.SetFont(BoldFontOfItem(item));
    if (QVItemHas(item, "minsize"))
        label.SetMinimumFontSize(QVItemFloat(item, "minsize"));
    label.SetLineBreakMode(kLineBreakWordWrap);
    label.SetText(text);
    label.SetTextAlignment(textAlignmentFromItem(item));
    if (std::optional<PlatformColor> colour = getColourFromColourItem(item))
        label.SetTextColor(*colour);
    label.SetAutoresizingMask(PlatformView::kFlexibleHeight);
    label.SetBackgroundColor({0, 0, 0, 0});
    label.SizeToFit();
    // The height is held against the caller's rectangle, not the item's. A label that came out
    // taller is laid out again from the caller's rectangle with its flexible height switched off;
    // the text is drawn in the item's rectangle in both cases.
    if (label.GetFrame().height > rect.height)
    {
        label.SetAutoresizingMask(0);
        label.SetFrame(rect);
        label.SizeToFit();
    }
    cairo_save(context);
    label.DrawTextInRect(context, itemRect);
    cairo_restore(context);
}

std::unique_ptr<PlatformLabel> QVSkinnedItemRenderer::createLabelForStretchyItem(const ServerDataTree& item,
                                                                                 const std::string& text,
                                                                                 const PlatformRect& frame)
{
    auto label = std::make_unique<PlatformLabel>(frame);
    // Unlike the label for centred text, this one must not shrink its font: the text keeps its
    // size and wraps, and the height after SizeToFit tells the skinned view how far to grow.
    label->SetAdjustsFontSizeToFitWidth(false);
    label->SetNumberOfLines(0);
    label->SetFont(BoldFontOfItem(item));
    label->SetLineBreakMode(kLineBreakWordWrap);
    label->SetText(text);
    label->SetTextAlignment(textAlignmentFromItem(item));
    if (std::optional<PlatformColor> colour = getColourFromColourItem(item))
        label->SetTextColor(*colour);
    label->SetAutoresizingMask(PlatformView::kFlexibleHeight);
    label->SetBackgroundColor({0, 0, 0, 0});
    label->SizeToFit();
    return label;
}

void QVSkinnedItemRenderer::renderImageItem(const ServerDataTree& item, const ServerImage* image,
                                            const PlatformRect& rect, bool fillRect)
{
    if (image == nullptr)
        return;
    // With fillRect the picture covers the caller's rectangle, which is how a skin background
    // follows the view's size; otherwise it keeps the item's own rectangle.
    DrawImageInRect(GetCurrentGraphicsContext(), QVImageRef(*image), fillRect ? rect : QVItemRect(item));
}

void QVSkinnedItemRenderer::renderBadgeForButton(const ServerDataTree& item, const std::string& badge,
                                                 const PlatformRect&)
{
    cairo_t* context = GetCurrentGraphicsContext();
    if (context == nullptr)
        return;
    std::shared_ptr<ServerImage> picture = QVTheming::sharedInstance().getImageFromPath(kBadgePicture);
    if (picture == nullptr)
        return;
    const PlatformRect r = QVItemRect(item);
    const PlatformSize pointSize = QVImageRef(*picture).PointSize();
    float w = pointSize.width, h = pointSize.height;
    // The badge is held to the item's size and to 26 by 22, keeping its proportions. A 40 by 30
    // picture in a 64 by 50 item is too wide, so it is scaled by 26 / 40 = 0.65 to 26 by 19.5.
    const float widthLimit = std::min(r.width, 26.0f), heightLimit = std::min(r.height, 22.0f);
    if (w > widthLimit)
    {
        const float scale = widthLimit / w;
        w *= scale, h *= scale;
    }
    else if (h > heightLimit)
    {
        const float scale = heightLimit / h;
        w *= scale, h *= scale;
    }
    // Sits in the item's top right corner: an item at x 100 that is 64 wide puts a 26 wide badge
    // at x 138.
    const float x = r.x + r.width - w, y = r.y;
    cairo_save(context);
    DrawImageInRect(context, QVImageRef(*picture), {x, y, w, h});
    SetFillColor(context, {1, 1, 1, 1});
    PlatformFont font = PlatformFont::BoldSystem(14);
    float t = MeasureString(badge, font).height;
    // Another font size is sought when the text is taller than the badge or fills less than 79
    // percent of it. With a badge 22 high and a text 16 high the share is about 0.73, so the
    // target becomes round(17.38) = 17.
    if (h < t || t / h < 0.79f)
    {
        font = getFontForTargetFontHeight(std::round(h * 0.79f), badge, font);
        t = MeasureString(badge, font).height;
    }
    // A quarter of the spare height goes above the text: a badge 22 high with a text 18 high moves
    // it down by 1. The left shift of 1 applies to the whole centring rectangle.
    DrawStringInRect(context, badge, {x - 1, r.y + (h - t) * 0.25f, w, h}, font, kLineBreakWordWrap,
                     kTextAlignmentCenter);
    cairo_restore(context);
}

PlatformFont QVSkinnedItemRenderer::getFontForTargetFontHeight(float target, const std::string& text,
                                                               const PlatformFont& font)
{
    const float t = MeasureString(text, font).height;
    if (t == target)
        return font;
    // Walks one point at a time towards the target and takes the first size that reaches or passes
    // it. The first candidate has the starting size, and one up to 13 points away can be accepted;
    // the last round never accepts, so a search that fails ends with bold 14. Starting at 14 and
    // needing more height, it tries 14, 15, 16 and so on up to 27.
    const int step = t > target ? -1 : 1;
    for (int attempt = 0; attempt < 15; ++attempt)
    {
        const PlatformFont candidate = PlatformFont::BoldSystem(font.size + step * attempt);
        const float height = MeasureString(text, candidate).height;
        if (attempt < 14 && (step < 0 ? height <= target : height >= target))
            return candidate;
    }
    return PlatformFont::BoldSystem(14);
}

std::unique_ptr<PlatformWebView> QVSkinnedItemRenderer::createYouTubeWebViewForFrame(const PlatformRect& frame)
{
    return std::make_unique<PlatformWebView>(frame);
}

PlatformTextAlignment QVSkinnedItemRenderer::textAlignmentFromItem(const ServerDataTree& item)
{
    const std::string halign = QVItemString(item, "halign");
    // A missing or unknown value counts as left.
    return halign == "center" ? kTextAlignmentCenter : halign == "right" ? kTextAlignmentRight : kTextAlignmentLeft;
}

std::optional<PlatformColor> QVSkinnedItemRenderer::getColourFromColourItem(const ServerDataTree& item)
{
    // No value tells the caller to leave the label's text colour alone, which differs from
    // returning some default colour.
    if (!QVItemHas(item, "color"))
        return std::nullopt;
    std::optional<ThemeColor> colour = QVTheming::sharedInstance().colorForItemValue(QVItemString(item, "color"));
    if (!colour)
        return std::nullopt;
    return ToPlatform(*colour);
}

void QVSkinnedItemRenderer::setCurrentContextColourFromString(const std::string& colour)
{
    SetFill(QVTheming::sharedInstance().colorForItemValue(colour));
}

void QVSkinnedItemRenderer::setCurrentContextColourFromColourItem(const ServerDataTree& item)
{
    if (QVItemHas(item, "color"))
        setCurrentContextColourFromString(QVItemString(item, "color"));
}

void QVSkinnedItemRenderer::setCurrentContextColourFromBackgroundColourItem(const ServerDataTree& item)
{
    if (QVItemHas(item, "bgcolor"))
        setCurrentContextColourFromString(QVItemString(item, "bgcolor"));
}

PlatformRect QVSkinnedItemRenderer::stretchRectFromStretchString(const std::string& text, const PlatformRect& source)
{
    PlatformRect r;
    // All four numbers must be read, or the result is an empty rectangle; blanks around the commas
    // are optional. "{{10, 5}, {20, 10}}" with a 40 by 20 source gives x 0.25, y 0.25, width 0.5
    // and height 0.5. A source side of 0 skips the division and leaves those numbers as they were
    // read.
    if (std::sscanf(text.c_str(), " {{%f , %f} , {%f , %f}}", &r.x, &r.y, &r.width, &r.height) != 4)
        return {};
    if (source.width != 0)
        r.x /= source.width, r.width /= source.width;
    if (source.height != 0)
        r.y /= source.height, r.height /= source.height;
    return r;
}
