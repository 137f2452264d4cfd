#pragma once
// Fonts in descriptions: a TrueType file rasterised into a rectangle font.
// The same source {"ttf": "path", "size": 16, "characters": " ..~"} (a range
// "a..b" or a list of characters) may be given as a Texture2D's "image data"
// (the glyphs packed into a one-byte alpha atlas) and as a Font's
// "m_CharacterRects" (each glyph's uv, vert and advance in that atlas, with the
// font's line spacing, ascent, size and its kerning pairs sorted as the font
// searches them); both come from one deterministic rasterisation. The atlas
// is 256 pixels wide, or wider (a power of two up to 4096) when a glyph or the
// rows need it; a glyph too large for a 4096-pixel sheet is refused, naming
// the font and the character.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/GUI/Font.h"

struct RasterisedFont
{
    int width = 0;
    int height = 0;
    std::vector<UInt8> alpha; // rows bottom-up
    std::vector<CharacterInfo> characters;
    std::vector<Font::KerningPair> kerning;
    float lineSpacing = 0.0f;
    float ascent = 0.0f;
    int size = 0;
};

bool RasteriseFont(const std::string& path, int size, const std::vector<int>& codes, RasterisedFont& out,
                   std::string& error);
// The codes of "characters": "a..b" is the range, anything else the characters themselves.
std::vector<int> ParseCharacterSet(const std::string& characters);

class Object;
// Before a described object is written; true when there is nothing to do.
bool ApplyFontSource(Object& object, nlohmann::json& fields, std::string& error);
