#pragma once
// Draws single skin items into the current graphics context (the one the
// skinned view draws into): one-line and multi-line texts with the item's
// font size, colours and alignment, pictures and tab badges; makes the label
// of a "stretchytext" item and the web view of a video. Item keys: "x", "y",
// "w", "h" (the item rectangle), "size", "minsize", "color", "bgcolor",
// "halign", "valign". Every operation that changes the context's state saves
// and restores it, except the three that set the fill colour. A missing text,
// picture or colour draws (or changes) nothing. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "Platform/PlatformControls.h"
#include "Platform/PlatformDrawing.h"

class PlatformWebView;

// The item's rectangle; a side the item does not give is 0.
PlatformRect QVItemRect(const ServerDataTree& item);
// The item's text under the key, or empty when it is absent or not text.
std::string QVItemString(const ServerDataTree& item, const char* key);
bool QVItemHas(const ServerDataTree& item, const char* key);
// A number or a numeric text under the key; fallback when neither.
float QVItemFloat(const ServerDataTree& item, const char* key, float fallback = 0);
PlatformImageRef QVImageRef(const ServerImage& image);

class QVSkinnedItemRenderer
{
public:
    static void renderOneLineTextItem(const ServerDataTree& item, const std::string& text, const PlatformRect& rect);
    static void doRenderOneLineTextItem(const ServerDataTree& item, const std::string& text, const PlatformRect& rect,
                                        const PlatformAffineTransform& transform);
    static void renderMultiLineTextItem(const ServerDataTree& item, const std::string& text, const PlatformRect& rect);
    static void renderMultiLineTextItemFromLabel(const ServerDataTree& item, const std::string& text,
                                                 const PlatformRect& rect);
    // Owned by the caller.
    static std::unique_ptr<PlatformLabel> createLabelForStretchyItem(const ServerDataTree& item,
                                                                     const std::string& text,
                                                                     const PlatformRect& frame);
    static void renderImageItem(const ServerDataTree& item, const ServerImage* image, const PlatformRect& rect,
                                bool fillRect = false);
    static void renderBadgeForButton(const ServerDataTree& item, const std::string& badge, const PlatformRect& rect);
    static PlatformFont getFontForTargetFontHeight(float target, const std::string& text, const PlatformFont& font);
    static std::unique_ptr<PlatformWebView> createYouTubeWebViewForFrame(const PlatformRect& frame);

    static PlatformTextAlignment textAlignmentFromItem(const ServerDataTree& item);
    static std::optional<PlatformColor> getColourFromColourItem(const ServerDataTree& item);
    static void setCurrentContextColourFromString(const std::string& colour);
    static void setCurrentContextColourFromColourItem(const ServerDataTree& item);
    static void setCurrentContextColourFromBackgroundColourItem(const ServerDataTree& item);
    static void renderStretchImageItem(const ServerDataTree&, const ServerImage*, const PlatformRect&,
                                       const std::string&)
    {
    }
    // The rectangle "{{x, y}, {w, h}}" with x and w divided by the source's width, y and h by its height.
    static PlatformRect stretchRectFromStretchString(const std::string& text, const PlatformRect& source);
};
