/*
 * Reads the whole file into the caller's string, then opens its first face over those same bytes,
 * so the string must stay unchanged while the face lives.
 */
#include "Tools/ZorvaData/FontFace.h"

#include "Platform/WholeFile.h"

bool NewFaceFromFontFile(FT_Library library, const std::string& path, std::string& bytes, FT_Face& face,
                         std::string& problem)
{
    face = nullptr;
    if (!ReadEntireFile(path, bytes, problem))
        return false;
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                           &face) != 0)
    {
        face = nullptr;
        problem = "is not a font FreeType reads";
        return false;
    }
    return true;
}
