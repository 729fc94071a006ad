#pragma once

#include <cstddef>

// Memory for the large buffers of one compile. The first touch of a fresh page is what a large buffer costs
// (on a virtual machine tens of microseconds per 4 KiB page, more than the work done in it), so blocks of
// 2 MiB and more are mapped on their own, aligned to whole huge pages and marked for them: a 25 MiB buffer
// then takes a dozen page faults instead of six thousand. Blocks given back are kept (up to 128 MiB) for the
// next compile, as the heap keeps smaller ones. Smaller blocks come from the ordinary heap. Thread-safe.
namespace vgm {

class LargeMemory
{
public:
    static constexpr size_t kHugePage = size_t(2) << 20;

    // At least bytes, aligned for any object; throws std::bad_alloc when there is no memory.
    static void* allocate(size_t bytes);
    // Gives back what allocate returned for the same byte count.
    static void release(void* data, size_t bytes);
};

// A standard allocator over LargeMemory, for vectors that may hold a whole song.
template <class T>
class LargeAllocator
{
public:
    using value_type = T;

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(LargeMemory::allocate(count * sizeof(T))); }
    void deallocate(T* data, size_t count) { LargeMemory::release(data, count * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const
    {
        return true;
    }
    template <class U>
    bool operator!=(const LargeAllocator<U>&) const
    {
        return false;
    }
};

} // namespace vgm
