#pragma once
// The interface through which engine objects obtain and return their memory.
// An object keeps the allocator it was made with for its whole life and is
// freed through it again, so objects of a never-freeing allocator cost nothing
// to free. Memory handed out is suitably aligned for any object, as malloc's is.
#include <cstddef>

class BaseAllocator
{
public:
    virtual ~BaseAllocator() = default;

    virtual void* Allocate(size_t size) = 0;
    virtual void Deallocate(void* memory) = 0;

protected:
    constexpr BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = default;
    BaseAllocator& operator=(const BaseAllocator&) = default;
};
