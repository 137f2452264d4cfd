/*
 * Encodes bytes into a string sized beforehand: 4 bytes make 2 groups of three, so 8 characters.
 */
#include "AmbrelSDK/Core/QVBase64.h"

#include <openssl/evp.h>

std::string QVBase64(const uint8_t* bytes, size_t count)
{
    std::string out(4 * ((count + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, int(count));
    // A negative or zero result gives an empty string.
    out.resize(size_t(written > 0 ? written : 0));
    return out;
}
