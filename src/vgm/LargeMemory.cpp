#include "vgm/LargeMemory.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vgm {

namespace {

size_t roundUp(size_t bytes)
{
    return (bytes + LargeMemory::kHugePage - 1) & ~(LargeMemory::kHugePage - 1);
}

#ifdef __linux__
// Blocks given back, kept for the next compile, whose buffers have the same sizes: mapped afresh, every page
// of them would be cleared again. At most this much is kept.
constexpr size_t kKeptBytes = size_t(128) << 20;

struct Kept {
    std::mutex mutex;
    std::vector<std::pair<void*, size_t>> blocks; // data, mapped length
    size_t bytes = 0;
};

Kept& kept()
{
    // Never destroyed: blocks may be given back by objects that outlive static destruction.
    static Kept* const instance = new Kept;
    return *instance;
}

void* takeKept(size_t length)
{
    Kept& k = kept();
    const std::lock_guard<std::mutex> lock(k.mutex);
    // The smallest kept block that fits, if it is not much larger.
    auto best = k.blocks.end();
    for (auto block = k.blocks.begin(); block != k.blocks.end(); ++block) {
        if (block->second >= length && block->second <= 2 * length
            && (best == k.blocks.end() || block->second < best->second))
            best = block;
    }
    if (best == k.blocks.end())
        return nullptr;
    void* data = best->first;
    k.bytes -= best->second;
    k.blocks.erase(best);
    return data;
}

bool keep(void* data, size_t length)
{
    Kept& k = kept();
    const std::lock_guard<std::mutex> lock(k.mutex);
    if (k.bytes + length > kKeptBytes)
        return false;
    k.blocks.emplace_back(data, length);
    k.bytes += length;
    return true;
}
#endif

} // namespace

void* LargeMemory::allocate(size_t bytes)
{
#ifdef __linux__
    if (bytes >= kHugePage) {
        const size_t length = roundUp(bytes);
        if (void* data = takeKept(length))
            return data;
        // One huge page more than needed, then the unaligned ends cut off.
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
        const size_t length = roundUp(bytes);
        if (!keep(data, length))
            munmap(data, length);
        return;
    }
#endif
    ::operator delete(data);
}

} // namespace vgm
