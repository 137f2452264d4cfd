/*
 * Finds and checks the log-in PIN and builds a status of at most 140 UTF-16 units. The functions
 * keep no state. Lengths are counted in UTF-16 units while the strings hold UTF-8, so two helpers
 * convert between them. When room runs out, the status loses its tag text first, then the
 * publisher's hashtag, then the end of the message; the link is not shortened.
 */
#include "AmbrelSDK/Social/TwitterText.h"

const char* const kQVTwitterHashtag = "#pellawind";

namespace
{
const int kLimit = 140;

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// UTF-16 units of a UTF-8 text: one per character, two for those above U+FFFF.
int Units(const std::string& text)
{
    int units = 0;
    for (const unsigned char c : text)
    {
        // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once,
        // at its lead byte; a lead of 0xF0 or more adds the second unit of a surrogate pair.
        if ((c & 0xC0) != 0x80)
            ++units;
        if (c >= 0xF0)
            ++units;
    }
    return units;
}

// The UTF-8 bytes of the first `units` UTF-16 units (a character never split).
std::string Prefix(const std::string& text, int units)
{
    size_t at = 0;
    int taken = 0;
    while (at < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const int width = lead >= 0xF0 ? 2 : 1;
        if (taken + width > units)
            break;
        taken += width;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return text.substr(0, at);
}
} // namespace

std::optional<std::string> QVLocateTwitterPin(const std::string& pageText)
{
    size_t at = 0;
    while (at < pageText.size())
    {
        if (!IsDigit(static_cast<unsigned char>(pageText[at])))
        {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < pageText.size() && IsDigit(static_cast<unsigned char>(pageText[end])))
            ++end;
        // The whole run is measured before it is judged, so seven digits inside a run of eight are
        // not taken for a PIN.
        if (end - at == 7 && end < pageText.size())
            return pageText.substr(at, 7);
        at = end;
    }
    return std::nullopt;
}

bool QVValidateTwitterPin(const std::optional<std::string>& pin)
{
    if (!pin || pin->size() != 7)
        return false;
    for (const char c : *pin)
        if (!IsDigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string QVTwitterTrimMessage(const std::string& text, int length)
{
    if (length < 4)
        return std::string();
    return Prefix(text, length - 3) + "...";
}

std::string QVTwitterTagText(const std::vector<std::string>& tags)
{
    std::string text;
    for (const std::string& tag : tags)
        text += " #" + tag;
    return text;
}

std::string QVTwitterComposeStatus(const std::string& text, const std::string& link, const std::string& tags)
{
    const int m = Units(text), u = Units(link), t = Units(tags), h = Units(kQVTwitterHashtag);
    if (m == 0)
        return std::string();
    // The 3 is for the joining spaces: 90 + 25 + 20 + 10 + 3 = 148 is too long, but without the
    // tags 90 + 25 + 10 + 2 = 127 fits.
    if (m + u + t + h + 3 <= kLimit)
    {
        std::string status = text;
        if (u >= 1)
            status += " " + link;
        status += std::string(" ") + kQVTwitterHashtag;
        if (t >= 1)
            status += " " + tags;
        return status;
    }
    if (u == 0)
    {
        if (t >= 1 && m + h + 1 <= kLimit)
            return text + " " + kQVTwitterHashtag;
        return m > kLimit ? QVTwitterTrimMessage(text, kLimit) : text;
    }
    if (t >= 1 && m + u + h + 2 <= kLimit)
        return text + " " + link + " " + kQVTwitterHashtag;
    if (m + u + 1 <= kLimit)
        return text + " " + link;
    if (u >= kLimit)
        return std::string();
    // With a 25-unit link the text is cut to 114 units, dots included; the space and the link
    // bring the status to 140.
    return QVTwitterTrimMessage(text, kLimit - 1 - u) + " " + link;
}
