#pragma once
// A growable byte buffer behind the physics kit's stream: the mesh's cooking
// writes into it and the kit creates its meshes from it. One stream belongs to
// one cooking call; streams are never shared between threads.
#include <cstdint>

#include "Platform/PhysicsKit/PhysicsKit.h"

class MemoryStream : public PhysicsKit::Stream
{
public:
    // With a buffer: reads and writes that memory without owning it. With
    // null: allocates size bytes and owns them.
    MemoryStream(uint8_t* buffer, uint32_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint8_t readByte() const override;
    uint16_t readWord() const override;
    uint32_t readDword() const override;
    float readFloat() const override;
    double readDouble() const override;
    // Copies size bytes when they were written; otherwise copies nothing and
    // leaves the read position.
    void readBuffer(void* destination, uint32_t size) const override;

    MemoryStream& storeByte(uint8_t value) override;
    MemoryStream& storeWord(uint16_t value) override;
    MemoryStream& storeDword(uint32_t value) override;
    MemoryStream& storeFloat(float value) override;
    MemoryStream& storeDouble(double value) override;
    // Grows by 4096 bytes (twice size for larger stores) when the store would
    // reach the capacity.
    MemoryStream& storeBuffer(const void* source, uint32_t size) override;

    bool ownsBuffer() const { return m_OwnsBuffer; }
    uint32_t readPosition() const { return m_ReadPosition; }
    uint32_t writePosition() const { return m_WritePosition; }
    uint32_t capacity() const { return m_Capacity; }
    const uint8_t* data() const { return m_Data; }

private:
    bool m_OwnsBuffer;
    mutable uint32_t m_ReadPosition = 0;
    uint32_t m_WritePosition = 0;
    uint32_t m_Capacity;
    uint8_t* m_Data;
};
