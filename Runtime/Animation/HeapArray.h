#pragma once
// A growable array of trivially copyable elements that may borrow memory it
// does not own (a curve's keys inside a loaded resource image). The top bit of
// the capacity word marks borrowed memory; borrowed memory is never written:
// every operation that writes elements first copies them into owned memory.
// Growth is exact, never geometric: key arrays are built once and rarely grow.
//
// A borrowing array may keep the memory's owner alive (a shared pointer to the
// image); without an owner the caller guarantees that the memory outlives the
// array.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "Runtime/Utilities/BaseTypes.h"

template <class T> class HeapArray
{
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memcpy");

public:
    typedef T value_type;

    HeapArray() = default;
    ~HeapArray() { FreeOwned(); }
    HeapArray(const HeapArray& other) { CopyFrom(other.m_Data, other.m_Size); }
    HeapArray(HeapArray&& other) noexcept { Steal(other); }
    HeapArray& operator=(const HeapArray& other)
    {
        if (this != &other)
        {
            HeapArray copy(other);
            swap(copy);
        }
        return *this;
    }
    HeapArray& operator=(HeapArray&& other) noexcept
    {
        if (this != &other)
        {
            FreeOwned();
            Steal(other);
        }
        return *this;
    }

    void swap(HeapArray& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
        std::swap(m_Owner, other.m_Owner);
    }

    int size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    int capacity() const { return static_cast<int>(m_Capacity & kCapacityMask); }
    bool owns_data() const { return (m_Capacity & kBorrowedBit) == 0; }

    const T* data() const { return m_Data; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    const T& operator[](int index) const { return m_Data[index]; }
    const T& front() const { return m_Data[0]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    // Writable access: borrowed memory is copied into owned memory first.
    T* mutable_data()
    {
        MakeOwned();
        return m_Data;
    }
    T& mutable_element(int index) { return mutable_data()[index]; }

    void reserve(int count)
    {
        if (count <= capacity() && owns_data())
            return;
        if (!owns_data())
        {
            const int newCapacity = count > m_Size ? count : m_Size;
            T* copy = Allocate(newCapacity);
            if (m_Size != 0)
                std::memcpy(static_cast<void*>(copy), m_Data, sizeof(T) * m_Size);
            m_Data = copy;
            m_Capacity = static_cast<UInt32>(newCapacity);
            m_Owner.reset();
            return;
        }
        m_Data = static_cast<T*>(std::realloc(static_cast<void*>(m_Data), sizeof(T) * size_t(count)));
        m_Capacity = static_cast<UInt32>(count);
    }

    void resize(int count, const T& fill = T())
    {
        reserve(count);
        for (int i = m_Size; i < count; ++i)
            m_Data[i] = fill;
        m_Size = count;
    }
    // Like resize, leaving new elements as they come (for a bulk read that fills them).
    void resize_uninitialized(int count)
    {
        reserve(count);
        m_Size = count;
    }

    void assign(const T* first, const T* last)
    {
        const int count = static_cast<int>(last - first);
        // The source may lie inside this array's own memory.
        HeapArray copy;
        copy.CopyFrom(first, count);
        swap(copy);
    }

    // Inserts before position; the array grows to exactly size + 1.
    void insert(int position, const T& value)
    {
        const T copy = value;
        reserve(m_Size + 1);
        std::memmove(static_cast<void*>(m_Data + position + 1), m_Data + position, sizeof(T) * (m_Size - position));
        m_Data[position] = copy;
        ++m_Size;
    }

    // Erases [first, last); the capacity stays.
    void erase(int first, int last)
    {
        if (last <= first)
            return;
        MakeOwned();
        std::memmove(static_cast<void*>(m_Data + first), m_Data + last, sizeof(T) * (m_Size - last));
        m_Size -= last - first;
    }

    void clear()
    {
        FreeOwned();
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
        m_Owner.reset();
    }

    // Borrows count elements at memory; owner (may be null) is kept alive as long as they are borrowed.
    void attach_external(const T* memory, int count, std::shared_ptr<const void> owner)
    {
        FreeOwned();
        m_Data = const_cast<T*>(memory);
        m_Size = count;
        m_Capacity = static_cast<UInt32>(count) | kBorrowedBit;
        m_Owner = std::move(owner);
    }

private:
    static constexpr UInt32 kBorrowedBit = 0x80000000u;
    static constexpr UInt32 kCapacityMask = 0x7FFFFFFFu;

    static T* Allocate(int count)
    {
        return count > 0 ? static_cast<T*>(std::malloc(sizeof(T) * size_t(count))) : nullptr;
    }
    void FreeOwned()
    {
        if (m_Data != nullptr && owns_data())
            std::free(m_Data);
    }
    void MakeOwned()
    {
        if (!owns_data())
            reserve(m_Size);
    }
    void CopyFrom(const T* source, int count)
    {
        m_Data = Allocate(count);
        if (count != 0)
            std::memcpy(static_cast<void*>(m_Data), source, sizeof(T) * count);
        m_Size = count;
        m_Capacity = static_cast<UInt32>(count);
    }
    void Steal(HeapArray& other)
    {
        m_Data = other.m_Data;
        m_Size = other.m_Size;
        m_Capacity = other.m_Capacity;
        m_Owner = std::move(other.m_Owner);
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }

    T* m_Data = nullptr;
    SInt32 m_Size = 0;
    UInt32 m_Capacity = 0;
    std::shared_ptr<const void> m_Owner;
};
