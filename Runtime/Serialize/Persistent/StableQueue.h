#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// A first-in first-out list whose elements never move while they are in it,
// kept in fixed-size chunks that it holds on to once made: a chunk emptied
// from the front is reused at the back, and Clear keeps every chunk. The
// loader lists a whole level (tens of thousands of entries) for each switch
// and empties the list again; a std::deque freed and allocated its blocks
// anew each time. What it holds on to is the most it ever listed at once.
template<class T, std::size_t ChunkSize = 1024>
class StableQueue
{
public:
    bool Empty() const { return m_Size == 0; }
    std::size_t Size() const { return m_Size; }
    // Chunks made so far, in use or spare.
    std::size_t ChunkCount() const { return m_Chunks.size(); }

    T& operator[](std::size_t i)
    {
        const std::size_t at = m_Head + i;
        return m_Chunks[at / ChunkSize][at % ChunkSize];
    }
    T& Front() { return m_Chunks[0][m_Head]; }
    T& Back() { return (*this)[m_Size - 1]; }

    T& PushBack(const T& value)
    {
        const std::size_t at = m_Head + m_Size;
        if (at / ChunkSize == m_Chunks.size())
            m_Chunks.push_back(std::make_unique<T[]>(ChunkSize));
        T& slot = m_Chunks[at / ChunkSize][at % ChunkSize];
        slot = value;
        ++m_Size;
        return slot;
    }

    void PopFront()
    {
        --m_Size;
        if (m_Size == 0)
        {
            m_Head = 0;
            return;
        }
        if (++m_Head == ChunkSize)
        {
            // Only the chunk's pointer moves; the elements still listed stay where they are.
            std::rotate(m_Chunks.begin(), m_Chunks.begin() + 1, m_Chunks.end());
            m_Head = 0;
        }
    }

    void Clear()
    {
        m_Head = 0;
        m_Size = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_Chunks;
    std::size_t m_Head = 0; // the front's place in the first chunk
    std::size_t m_Size = 0;
};
