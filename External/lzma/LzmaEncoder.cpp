/*
 * Compresses a whole buffer in one call, leaving space for the header in front so that the stream
 * never has to be moved.
 */
#include "External/lzma/LzmaEncoder.h"

#include <cstdlib>

extern "C"
{
#include <lzma/LzmaEnc.h>
}

namespace
{
void* SdkAlloc(void*, size_t size)
{
    return size == 0 ? nullptr : malloc(size);
}
void SdkFree(void*, void* address)
{
    free(address);
}
ISzAlloc gAllocator = {SdkAlloc, SdkFree};
} // namespace

bool LzmaEncodeStandalone(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = 1u << 20;

    const size_t headerSize = LZMA_PROPS_SIZE + 8;
    // For 1000 bytes this is 13 + 1000 + 500 + 1024 = 2537, cut to the real length at the end.
    // After a failure, out keeps this size and its contents are not usable.
    out.assign(headerSize + size + size / 2 + 1024, 0); // room for incompressible data
    SizeT propsSize = LZMA_PROPS_SIZE;
    SizeT destLen = out.size() - headerSize;
    const SRes result = LzmaEncode(out.data() + headerSize, &destLen, data, size, &props, out.data(),
                                   &propsSize, 0, nullptr, &gAllocator, &gAllocator);
    if (result != SZ_OK || propsSize != LZMA_PROPS_SIZE)
        return false;
    // Lowest byte first: a size of 300 is stored as 44, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        out[LZMA_PROPS_SIZE + i] = uint8_t(uint64_t(size) >> (8 * i));
    out.resize(headerSize + destLen);
    return true;
}
