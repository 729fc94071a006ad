#include "vgm/ItemArena.h"

#include "vgm/LargeMemory.h"

#include <algorithm>
#include <cstdint>

namespace vgm {

namespace {

// A pattern played once makes a few hundred items: the first blocks are small, and each block is as large
// as all before it, up to whole huge pages.
constexpr size_t kFirstBlock = size_t(64) << 10;

} // namespace

ItemArena::~ItemArena()
{
    for (const Block& block : m_blocks)
        LargeMemory::release(block.data, block.size);
}

void* ItemArena::allocate(size_t bytes, size_t alignment)
{
    auto aligned = [alignment](char* at) {
        const auto address = reinterpret_cast<uintptr_t>(at);
        return reinterpret_cast<char*>((address + alignment - 1) & ~uintptr_t(alignment - 1));
    };
    char* at = m_next ? aligned(m_next) : nullptr;
    if (!at || at + bytes > m_end) {
        const size_t size = std::max(bytes + alignment, std::clamp(m_total, kFirstBlock, LargeMemory::kHugePage));
        m_blocks.reserve(m_blocks.size() + 1);
        auto* data = static_cast<char*>(LargeMemory::allocate(size));
        m_blocks.push_back({data, size});
        m_total += size;
        m_end = data + size;
        at = aligned(data);
    }
    m_next = at + bytes;
    return at;
}

} // namespace vgm
