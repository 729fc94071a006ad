#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// The stream items of one compile, side by side in a few large blocks instead of one heap allocation each:
// the compile's passes read them in the order they were made, and the blocks go back in one step at its end.
namespace vgm {

class ItemArena
{
public:
    ItemArena() = default;
    // Frees the blocks; it runs no destructors: the owner of the items destroys them first.
    ~ItemArena();
    ItemArena(const ItemArena&) = delete;
    ItemArena& operator=(const ItemArena&) = delete;

    template <class T, class... Args>
    T* create(Args&&... args)
    {
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

private:
    void* allocate(size_t bytes, size_t alignment);

    struct Block {
        char* data;
        size_t size;
    };
    std::vector<Block> m_blocks;
    char* m_next = nullptr;
    char* m_end = nullptr;
    size_t m_total = 0;
};

// A new item in the arena, or on the heap (for the caller to delete) when there is none.
template <class T, class... Args>
T* createItem(ItemArena* arena, Args&&... args)
{
    return arena ? arena->create<T>(std::forward<Args>(args)...) : new T(std::forward<Args>(args)...);
}

} // namespace vgm
