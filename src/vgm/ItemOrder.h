#pragma once

#include "vgm/LargeMemory.h"

#include <QList>

#include <algorithm>
#include <cstdint>
#include <vector>

// Orders of long item lists by keys read once, in list order. A comparison sort through the item pointers
// reads every item about log n times in a scattered order, a cache miss per read on a long song; a radix sort
// of the keys alone reads each item once and stays linear. Its buffers are reserved at their full size, in
// large memory.
namespace vgm {

class ItemOrder
{
public:
    // An entry to order: its key and its place in the list.
    struct Entry {
        uint64_t key;
        uint32_t index;
    };
    using Entries = std::vector<Entry, LargeAllocator<Entry>>;

    // A time in beats as an unsigned key that orders as the floats do (-0 as +0, which compare equal).
    // False for NaN, which has no place in the order.
    static bool timeKey(float time, uint32_t& key);

    // An empty buffer with room for count entries.
    static void reserve(Entries& entries, size_t count);

    // Sorts by the low keyBits bits of each key, keeping the list order of equal keys.
    static void sort(Entries& entries, int keyBits);

    // The places of the list's items in time order (list order at equal times): the order std::stable_sort
    // by time() gives.
    template <class List>
    static void byTime(const List& list, Entries& order)
    {
        const size_t count = size_t(list.size());
        reserve(order, count);
        bool ordered = count < size_t(UINT32_MAX);
        bool inOrder = true;
        for (size_t i = 0; i < count && ordered; ++i) {
            uint32_t key = 0;
            ordered = timeKey(list[i]->time(), key);
            if (i > 0 && key < order.back().key)
                inOrder = false;
            order.push_back({key, uint32_t(i)});
        }
        if (ordered) {
            if (!inOrder)
                sort(order, 32);
            return;
        }
        // A time that is not a number: the comparison sort places it as it always has.
        order.clear();
        for (size_t i = 0; i < count; ++i)
            order.push_back({0, uint32_t(i)});
        std::stable_sort(order.begin(), order.end(),
                         [&list](const Entry& a, const Entry& b) { return list[a.index]->time() < list[b.index]->time(); });
    }

    // The list in time order, as std::stable_sort by time() gives it.
    template <class T>
    static QList<T*> byTime(const QList<T*>& list)
    {
        if (list.size() < kRadixFrom) {
            QList<T*> copy = list;
            std::stable_sort(copy.begin(), copy.end(), [](const T* a, const T* b) { return a->time() < b->time(); });
            return copy;
        }
        Entries order;
        byTime(list, order);
        QList<T*> sorted;
        sorted.reserve(list.size());
        for (const Entry& entry : order)
            sorted.append(list[entry.index]);
        return sorted;
    }

private:
    // Below this many items a comparison sort is as quick.
    static constexpr qsizetype kRadixFrom = 256;
};

} // namespace vgm
