#pragma once
// A FreeType face of a font file that the tool has read itself
// (ReadEntireFile) rather than let FreeType open the path: FreeType's open of
// a FIFO waits for a writer, and of a device reads it for as long as it gives.
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

// The face reads from bytes for as long as it lives: they must outlive it (its
// FT_Done_Face, or the library's FT_Done_FreeType). False, with face null and
// the reason in problem: the reader's ("is not a regular file", ...) or
// "is not a font FreeType reads".
bool NewFaceFromFontFile(FT_Library library, const std::string& path, std::string& bytes, FT_Face& face,
                         std::string& problem);
