#pragma once
// The LZMA SDK's buffer decoder behind an interface free of the SDK's types.
// One decoder decodes one raw LZMA stream; the 5 property bytes and the sizes
// of the stand-alone format's 13-byte header are the caller's to read.
//
// The dictionary is never larger than the limit given at allocation (the
// stream's decoded size): no match in a stream of that size reaches further
// back, so a header that asks for a huge dictionary cannot make us allocate it.
#include <cstddef>
#include <cstdint>

class LzmaDecoder
{
public:
    enum
    {
        kPropertiesSize = 5,
        kStandaloneHeaderSize = 13, // properties, then the decoded size (64-bit little-endian)
    };
    enum Status
    {
        kStatusNotSpecified,
        kStatusFinishedWithMark,
        kStatusNotFinished,
        kStatusNeedsMoreInput,
        kStatusMaybeFinishedWithoutMark,
    };

    LzmaDecoder();
    ~LzmaDecoder();
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    // False when the properties are refused or the state cannot be allocated.
    bool Allocate(const uint8_t* properties, uint32_t dictionaryLimit);
    void Free();
    bool IsAllocated() const { return m_State != nullptr; }

    // Decodes into at most outputSize bytes from at most inputSize bytes; both
    // come back as the counts produced and consumed. finish tells the decoder
    // that the output room ends the stream: pass it only on the call that
    // reaches the known decoded size. False on corrupt data.
    bool Decode(uint8_t* output, size_t& outputSize, const uint8_t* input, size_t& inputSize, bool finish,
                Status* status = nullptr);

private:
    struct State;
    State* m_State;
};
