#include "vgm/LargeMemory.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vgm {

namespace {

size_t roundUp(size_t bytes)
{
    return (bytes + LargeMemory::kHugePage - 1) & ~(LargeMemory::kHugePage - 1);
}

} // namespace

void* LargeMemory::allocate(size_t bytes)
{
#ifdef __linux__
    if (bytes >= kHugePage) {
        // One huge page more than needed, then the unaligned ends cut off.
        const size_t length = roundUp(bytes);
        void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto raw = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t begin = (raw + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (begin > raw)
            munmap(mapped, begin - raw);
        const uintptr_t tail = raw + length + kHugePage - (begin + length);
        if (tail > 0)
            munmap(reinterpret_cast<void*>(begin + length), tail);
        // Only a hint: where huge pages are off, the block is mapped in ordinary pages.
        madvise(reinterpret_cast<void*>(begin), length, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(begin);
    }
#endif
    return ::operator new(bytes);
}

void LargeMemory::release(void* data, size_t bytes)
{
    if (!data)
        return;
#ifdef __linux__
    if (bytes >= kHugePage) {
        munmap(data, roundUp(bytes));
        return;
    }
#endif
    ::operator delete(data);
}

} // namespace vgm
