/*
 * Serves memory by advancing a cursor through the newest block of a linked list, adding a block
 * when the request and its padding do not fit. Each block is one heap allocation with its record
 * in front, so freeing the record frees the memory too. Reset is the only way memory returns,
 * either to the heap or, for a kept first block, to its cursor.
 */
#include "Runtime/Utilities/BlockAllocator.h"

#include <algorithm>

namespace
{
// malloc's alignment, which every fresh block starts at.
constexpr size_t kBlockAlignment = alignof(std::max_align_t);
// Rounds the record up so the memory behind it keeps malloc's alignment: a 40-byte record with
// alignment 16 takes 48 bytes.
constexpr size_t kRecordSize = (sizeof(BlockAllocator::Block) + kBlockAlignment - 1) & ~(kBlockAlignment - 1);

// Distance to the next multiple of a power-of-two alignment. Address 0x1005 with alignment 8 gives
// 0x1008 - 0x1005 = 3; an address already aligned gives 0.
size_t PaddingFor(const char* cursor, size_t alignment)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(cursor);
    return (((address - 1) | (alignment - 1)) + 1) - address;
}

// A fresh block starts at malloc's alignment; only a wider alignment can need
// padding there, so only then is room for it asked for.
size_t BlockRequestFor(size_t size, size_t alignment)
{
    return alignment > kBlockAlignment ? size + alignment - 1 : size;
}
} // namespace

// Constant initialisation makes both allocators usable from the constructors of other static
// objects, whatever their order.
constinit ZorvaDefaultAllocator gDefaultAllocator;
constinit BlockAllocator FrameBlockAllocator(0x20000);

void* BlockAllocator::Allocate(size_t size, size_t alignment)
{
    Block* block = m_Last;
    if (block == nullptr)
    {
        block = AddBlock(BlockRequestFor(size, alignment));
        if (block == nullptr)
            return nullptr;
    }

    size_t padding = PaddingFor(block->cursor, alignment);
    const size_t left = static_cast<size_t>(block->memory + block->size - block->cursor);
    // Testing size first keeps left - size from wrapping below zero, and no sum is formed that
    // could overflow.
    if (size > left || padding > left - size)
    {
        block = AddBlock(BlockRequestFor(size, alignment));
        if (block == nullptr)
            return nullptr;
        padding = PaddingFor(block->cursor, alignment);
    }

    char* result = block->cursor + padding;
    block->cursor = result + size;
    return result;
}

BlockAllocator::Block* BlockAllocator::AddBlock(size_t size)
{
    const size_t blockSize = std::max(size, m_MinimumBlockSize);
    // Without this test the sum passed to malloc could wrap to a small number.
    if (blockSize > SIZE_MAX - kRecordSize)
        return nullptr;
    char* raw = static_cast<char*>(std::malloc(kRecordSize + blockSize));
    if (raw == nullptr)
        return nullptr;

    Block* block = reinterpret_cast<Block*>(raw);
    block->previous = m_Last;
    block->next = nullptr;
    block->memory = raw + kRecordSize;
    block->cursor = block->memory;
    block->size = blockSize;
    if (m_Last != nullptr)
        m_Last->next = block;
    else
        m_First = block;
    m_Last = block;
    return block;
}

void BlockAllocator::Reset(bool keepFirst)
{
    // An unused allocator has no first block to rewind.
    if (m_First == nullptr)
        return;

    Block* block = keepFirst ? m_First->next : m_First;
    while (block != nullptr)
    {
        // Read before the free, because the link lives inside the block being freed.
        Block* next = block->next;
        std::free(block);
        block = next;
    }

    if (keepFirst)
    {
        m_First->next = nullptr;
        m_First->cursor = m_First->memory;
        m_Last = m_First;
    }
    else
    {
        m_First = nullptr;
        m_Last = nullptr;
    }
}

size_t BlockAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

void* TemporaryAllocator::Allocate(size_t size)
{
    // Callers construct arbitrary objects here, so give what malloc would.
    return m_Blocks.Allocate(size, alignof(std::max_align_t));
}
