/*
 * Stores values as raw bytes in one block of memory and reads them back in the order they were
 * written. Reading and writing keep separate positions, and the typed calls all go through
 * readBuffer and storeBuffer, where the bounds check and the growth live. Values keep the
 * machine's own byte order.
 */
#include "Runtime/Filters/Mesh/MemoryStream.h"

#include <cstdlib>
#include <cstring>
#include <new>

MemoryStream::MemoryStream(uint8_t* buffer, uint32_t size)
    : m_OwnsBuffer(buffer == nullptr), m_Capacity(size),
      m_Data(buffer != nullptr ? buffer : static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1)))
{
    // A size of 0 still asks for one byte, since malloc(0) may return null and would look like
    // exhausted memory here.
    if (m_Data == nullptr)
        throw std::bad_alloc();
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer)
        std::free(m_Data);
}

void MemoryStream::readBuffer(void* destination, uint32_t size) const
{
    // Bounded by what was written: the bytes past it were never set.
    if (uint64_t(m_ReadPosition) + size > m_WritePosition)
        return;
    std::memcpy(destination, m_Data + m_ReadPosition, size);
    m_ReadPosition += size;
}

namespace
{
template <typename T>
T ReadValue(const MemoryStream& stream)
{
    // Zeroed first, so a read past the written bytes returns 0.
    T value{};
    stream.readBuffer(&value, sizeof(T));
    return value;
}
} // namespace

uint8_t MemoryStream::readByte() const
{
    return ReadValue<uint8_t>(*this);
}
uint16_t MemoryStream::readWord() const
{
    return ReadValue<uint16_t>(*this);
}
uint32_t MemoryStream::readDword() const
{
    return ReadValue<uint32_t>(*this);
}
float MemoryStream::readFloat() const
{
    return ReadValue<float>(*this);
}
double MemoryStream::readDouble() const
{
    return ReadValue<double>(*this);
}

MemoryStream& MemoryStream::storeBuffer(const void* source, uint32_t size)
{
    if (uint64_t(m_WritePosition) + size >= m_Capacity)
    {
        // From capacity 4096, a store of 5000 bytes that doesn't fit grows the block to 4096 +
        // 10000 = 14096. The extra is never less than size, so one growth is enough.
        const uint64_t extra = size <= 4096 ? 4096 : 2 * uint64_t(size);
        const uint64_t grown = m_Capacity + extra;
        if (grown > UINT32_MAX)
            throw std::bad_alloc();
        auto* data = static_cast<uint8_t*>(std::malloc(size_t(grown)));
        if (data == nullptr)
            throw std::bad_alloc();
        std::memcpy(data, m_Data, m_WritePosition);
        // A borrowed buffer is left to its owner; from here on, stores go to the new block and no
        // longer reach it.
        if (m_OwnsBuffer)
            std::free(m_Data);
        m_Data = data;
        m_OwnsBuffer = true;
        m_Capacity = uint32_t(grown);
    }
    if (size > 0)
        std::memcpy(m_Data + m_WritePosition, source, size);
    m_WritePosition += size;
    return *this;
}

MemoryStream& MemoryStream::storeByte(uint8_t value)
{
    return storeBuffer(&value, sizeof value);
}
MemoryStream& MemoryStream::storeWord(uint16_t value)
{
    return storeBuffer(&value, sizeof value);
}
MemoryStream& MemoryStream::storeDword(uint32_t value)
{
    return storeBuffer(&value, sizeof value);
}
MemoryStream& MemoryStream::storeFloat(float value)
{
    return storeBuffer(&value, sizeof value);
}
MemoryStream& MemoryStream::storeDouble(double value)
{
    return storeBuffer(&value, sizeof value);
}
