/*
 * Uses ICU to lower-case UTF-8 text and to count its UTF-16 units.
 */
#include "AmbrelSDK/Core/QVText.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>

std::string QVLowercaseString(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("root", 0, &status);
    if (U_FAILURE(status))
        return text;
    // Lower-casing can lengthen a text: "İ" grows from 2 bytes to 3. 100 bytes get a buffer of
    // 166, which usually avoids a second pass.
    std::string lower(text.size() + text.size() / 2 + 16, '\0');
    int32_t length =
        ucasemap_utf8ToLower(map, lower.data(), int32_t(lower.size()), text.data(), int32_t(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
    {
        // ICU has returned the length it needs. The status must be cleared, since ICU calls do
        // nothing when handed a failure.
        status = U_ZERO_ERROR;
        lower.assign(size_t(length), '\0');
        length = ucasemap_utf8ToLower(map, lower.data(), int32_t(lower.size()), text.data(), int32_t(text.size()),
                                      &status);
    }
    ucasemap_close(map);
    if (U_FAILURE(status))
        return text;
    lower.resize(size_t(length));
    return lower;
}

size_t QVStringLength(const std::string& text)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no output buffer ICU only counts, so the overflow status is the expected result. A
    // four-byte emoji counts as 2.
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), int32_t(text.size()), 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && status != U_STRING_NOT_TERMINATED_WARNING && U_FAILURE(status))
        return text.size();
    return size_t(length);
}
