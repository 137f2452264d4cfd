#pragma once
// Atlas tables: one JSON file per atlas group, turned into the group's C#
// classes (see AtlasTables.cpp for the table format) and into a placeholder
// sheet for the group's texture.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class Texture2D;

struct AtlasFrame
{
    int k = 0;
    float size[2] = {0, 0};
    float offset[2] = {0, 0};
    float scale[2] = {1, 1};
    float colour[4] = {1, 1, 1, 1};
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    // The frame's place on the sheet in pixels, y down from the top edge:
    // as the table gives it, or worked back from its fractions.
    int x = 0, y = 0, w = 0, h = 0;
    // The words the placeholder sheet draws in the frame (none when empty).
    std::string label;
    // The placeholder sheet's colour for the frame (r, g, b in 5-6-5 steps)
    // where the table chooses one; otherwise the frame's number picks it.
    bool hasFill = false;
    unsigned char fill[3] = {0, 0, 0};
    // How the placeholder sheet draws the frame: kPlain a filled, outlined
    // rectangle; kLock a padlock (the words of a button under it stay
    // readable through its see-through body); kMap land with a grid; kPicture
    // a pale, outlined panel across the middle three fifths of the frame, its
    // words on it, the sides clear (controls laid beside a picture show);
    // kLocked a padlock on a dark veil over the whole frame (laid over a
    // button, it dims the button and says it is shut); kRing an outlined
    // ring, clear inside (a marker that leaves what it marks in sight); kFrame
    // a border alone, clear inside, for a frame drawn over what it holds (a
    // gauge's bar).
    enum Look
    {
        kPlain,
        kLock,
        kMap,
        kPicture,
        kLocked,
        kRing,
        kFrame
    };
    Look look = kPlain;
    // Words in boxes of their own on the frame's picture (a map's place
    // names beside its buttons): each a pale box with a rim and dark words,
    // at x, y (from the frame's top-left corner), w, h in sheet pixels.
    struct Caption
    {
        std::string text;
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<Caption> captions;
};

struct AtlasClass
{
    enum Kind
    {
        kSprite,
        kButton
    };
    Kind kind = kSprite;
    int number = 0;
    bool materialConstructor = true;
    bool hasArray = true;
    std::vector<AtlasFrame> frames;
};

struct AtlasHolderClass
{
    int number = 0;
    std::string method;
    std::string argumentType;
};

struct AtlasTable
{
    std::string source; // the file it was read from, for messages
    std::string fieldName = "Frame";
    std::string arrayName = "Frames";
    int width = 0, height = 0;
    std::vector<AtlasHolderClass> holders;
    std::vector<AtlasClass> classes;
};

// The most characters a frame's label may have: the words of a button or a caption.
constexpr size_t kLongestAtlasLabel = 64;

// Reads and checks one table; false with a message that names the file and row.
bool ReadAtlasTable(const nlohmann::json& table, const std::string& source, AtlasTable& out, std::string& error);
bool ReadAtlasTableFile(const std::string& path, AtlasTable& out, std::string& error);

// The C# of one group's classes.
std::string WriteAtlasClasses(const AtlasTable& table);
// The shortest decimal that the C# compiler reads back as exactly this float.
std::string FloatLiteral(float value);

// The placeholder colour of sprite frame k, as A, R, G, B bytes: opaque, and
// exact in a 5-6-5 colour buffer.
void AtlasPlaceholderColour(int k, unsigned char argb[4]);
// Fills the texture with the table's sheet: every sprite frame's rectangle
// in its colour with a darker outline (or drawn in its look), clipped to the
// sheet, and its label centred over it; the rest transparent.
bool FillAtlasPlaceholder(const AtlasTable& table, Texture2D& texture, std::string& error);

// The colour of a label's words over a frame of colour fill (A, R, G, B):
// black on light colours, white on dark ones.
void AtlasLabelColour(const unsigned char fill[4], unsigned char argb[4]);
// Draws the frame's label with the built-in font, centred in the frame and
// made smaller until it fits inside a margin; false, naming the table's file
// and the frame, when it cannot fit at a legible size (AtlasLabels.cpp).
class ImageReference;
bool DrawAtlasLabel(const std::string& source, const AtlasFrame& frame, const unsigned char fill[4],
                    ImageReference& image, std::string& error);
// The font files the labels are drawn from (fonts-dejavu-core and
// fonts-dejavu-extra): the regular face, and the narrow bold one for words
// that come out small. A label that needs a missing face is refused, naming
// the file, so a machine without a font package never builds other sheets
// than the one the game was made with. Tests point them elsewhere.
struct AtlasLabelFonts
{
    std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string narrow = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
};
AtlasLabelFonts& AtlasLabelFontFiles();

// zorva-data atlases <out-folder> <table.json>...: one C# file per table;
// class numbers must not repeat across the tables. Answers the exit status.
int RunAtlasCommand(const std::string& outFolder, const std::vector<std::string>& tables);
