/*
 * Wraps the SDK's incremental decoder. Allocate must succeed before Decode, which may then be
 * called repeatedly on successive pieces of one stream because the position and dictionary stay in
 * State. Another Allocate drops that progress and starts a new stream.
 */
#include "External/lzma/LzmaDecoder.h"

#include <cstdlib>
#include <new>

extern "C"
{
#include <lzma/LzmaDec.h>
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

const uint32_t kMinimumDictionary = 1u << 12; // the SDK's own floor
} // namespace

// Defined here so that the SDK's type stays out of the header.
struct LzmaDecoder::State
{
    CLzmaDec decoder;
};

LzmaDecoder::LzmaDecoder() : m_State(nullptr) {}

LzmaDecoder::~LzmaDecoder()
{
    Free();
}

bool LzmaDecoder::Allocate(const uint8_t* properties, uint32_t dictionaryLimit)
{
    Free();
    Byte bounded[kPropertiesSize];
    for (int i = 0; i < kPropertiesSize; ++i)
        bounded[i] = properties[i];
    uint32_t dictionary = properties[1] | uint32_t(properties[2]) << 8 | uint32_t(properties[3]) << 16 |
                          uint32_t(properties[4]) << 24;
    // A limit of 1000 is raised to 4096; a header asking for 64 MB is then cut to 4096 and written
    // back as the bytes 0, 16, 0, 0. A smaller request is kept.
    const uint32_t limit = dictionaryLimit < kMinimumDictionary ? kMinimumDictionary : dictionaryLimit;
    if (dictionary > limit)
        dictionary = limit;
    for (int i = 0; i < 4; ++i)
        bounded[1 + i] = Byte(dictionary >> (8 * i));

    State* state = new (std::nothrow) State;
    if (state == nullptr)
        return false;
    LzmaDec_Construct(&state->decoder);
    if (LzmaDec_Allocate(&state->decoder, bounded, kPropertiesSize, &gAllocator) != SZ_OK)
    {
        // m_State is still null from the Free above, so a failed call leaves the decoder
        // unallocated.
        delete state;
        return false;
    }
    LzmaDec_Init(&state->decoder);
    m_State = state;
    return true;
}

void LzmaDecoder::Free()
{
    if (m_State == nullptr)
        return;
    LzmaDec_Free(&m_State->decoder, &gAllocator);
    delete m_State;
    m_State = nullptr;
}

bool LzmaDecoder::Decode(uint8_t* output, size_t& outputSize, const uint8_t* input, size_t& inputSize,
                         bool finish, Status* status)
{
    if (m_State == nullptr)
    {
        // Zero counts tell the caller that nothing moved; status is not written on this path.
        outputSize = inputSize = 0;
        return false;
    }
    SizeT produced = outputSize;
    SizeT consumed = inputSize;
    ELzmaStatus sdkStatus = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDec_DecodeToBuf(&m_State->decoder, output, &produced, input, &consumed,
                                            finish ? LZMA_FINISH_END : LZMA_FINISH_ANY, &sdkStatus);
    outputSize = produced;
    inputSize = consumed;
    // The cast needs Status to keep the same order as the SDK's ELzmaStatus.
    if (status != nullptr)
        *status = Status(sdkStatus);
    // Running out of input is also SZ_OK, so true does not mean the stream has ended; status
    // tells.
    return result == SZ_OK;
}
