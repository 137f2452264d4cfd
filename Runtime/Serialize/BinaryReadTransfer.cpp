#include "Runtime/Serialize/BinaryReadTransfer.h"

#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/LogAssert.h"

ResourceImage* BinaryReadTransfer::GetActiveResourceImage() const
{
    return m_ActiveResourceImage == kNoResourceImage ? nullptr : m_ResourceImages[m_ActiveResourceImage];
}

const UInt8* BinaryReadTransfer::ReadResourceImageArray(UInt32& outSize)
{
    UInt32 offset = 0;
    outSize = 0;
    m_Reader.Read(outSize);
    m_Reader.Read(offset);
    const UInt8* bytes = ResourceImageOffset(GetActiveResourceImage(), m_Reader, offset, outSize);
    m_ActiveResourceImage = kNoResourceImage;
    if (bytes == nullptr)
        outSize = 0;
    return bytes;
}

bool BinaryReadTransfer::CountDoesNotFit()
{
    if (m_Reader.IsOutOfRange())
        return false;
    // Reading past the range reports the file as corrupted once and leaves
    // the reader answering zeros, which is what a short file does too.
    const size_t position = m_Reader.GetPosition();
    const size_t end = m_Reader.GetRangeEnd();
    m_Reader.Skip((position < end ? end - position : 0) + 1);
    return false;
}
