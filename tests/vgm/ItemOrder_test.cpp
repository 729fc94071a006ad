// The order of the compiler's item lists: long lists are sorted by keys rather than by comparing items, and
// must come out exactly as the comparison puts them.
#include "model/FMChannelSettings.h"
#include "vgm/ItemOrder.h"
#include "vgm/VGMStream.h"
#include "vgm/support/StreamHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vgmtest;

namespace {

// Where an item goes among items of the same time, as the compiler's order is documented.
int rankOf(const VGMStream::StreamItem* item, int& channel)
{
    channel = 0;
    if (const auto* note = VGMStream::itemAs<VGMStream::StreamNoteItem>(item)) {
        channel = note->channel();
        return note->on() ? 5 : 4;
    }
    if (const auto* settings = VGMStream::itemAs<VGMStream::StreamSettingsItem>(item))
        return settings->kind() == VGMStream::StreamSettingsItem::Load ? 2 : 1;
    if (VGMStream::itemAs<VGMStream::StreamPitchItem>(item))
        return 3;
    if (VGMStream::itemAs<VGMStream::StreamEndItem>(item))
        return 6;
    return 0;
}

QList<VGMStream::StreamItem*> comparisonSorted(QList<VGMStream::StreamItem*> list)
{
    std::stable_sort(list.begin(), list.end(), [](const VGMStream::StreamItem* a, const VGMStream::StreamItem* b) {
        if (a->time() != b->time())
            return a->time() < b->time();
        int channelA = 0, channelB = 0;
        const int rankA = rankOf(a, channelA), rankB = rankOf(b, channelB);
        if (rankA != rankB)
            return rankA < rankB;
        return channelA < channelB;
    });
    return list;
}

// A deterministic list of every kind of item on few distinct times, negative ones and both zeros among them.
void fill(Items& items, unsigned seed, int count, const FMChannelSettings* fm)
{
    unsigned state = seed;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    };
    const float times[] = {-3.5f, -1.0f, -0.0f, 0.0f, 0.25f, 1.0f, 1.0e-30f, 2.5f, 100.0f, 4096.75f};
    for (int i = 0; i < count; ++i) {
        const float time = times[next(10)];
        switch (next(6)) {
        case 0:
            // -1: a note that got no voice.
            items.note(time, Channel::FM, int(next(7)) - 1, Note(60, 1.0f, 100), fm)->setOn(next(2) == 0);
            break;
        case 1:
            items.add(new VGMStream::StreamSettingsItem(time, int(next(6)), fm, 100,
                                                        VGMStream::StreamSettingsItem::Kind(next(3))));
            break;
        case 2:
            items.add(new VGMStream::StreamPitchItem(time, Channel::FM, nullptr, 0.5f, 2, 0));
            break;
        case 3:
            items.add(new VGMStream::StreamEndItem(time));
            break;
        default:
            items.add(new VGMStream::StreamLFOItem(time, int(next(8))));
            break;
        }
    }
}

} // namespace

TEST(ItemOrder, SortItemsPutsLongAndShortListsWhereTheComparisonDoes)
{
    FMChannelSettings fm;
    for (const int count : {40, 300, 5000}) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << count << " items, seed " << seed);
            Items items;
            fill(items, seed, count, &fm);
            const QList<VGMStream::StreamItem*> expected = comparisonSorted(items.list);
            VGMStream::sortItems(items.list);
            EXPECT_EQ(items.list, expected);
        }
    }
}

TEST(ItemOrder, ByTimeIsAStableSortByTime)
{
    FMChannelSettings fm;
    for (const int count : {10, 256, 3000}) {
        SCOPED_TRACE(count);
        Items items;
        fill(items, unsigned(count), count, &fm);
        QList<VGMStream::StreamItem*> expected = items.list;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const VGMStream::StreamItem* a, const VGMStream::StreamItem* b) { return a->time() < b->time(); });
        EXPECT_EQ(vgm::ItemOrder::byTime(items.list), expected);

        vgm::ItemOrder::Entries order;
        vgm::ItemOrder::byTime(items.list, order);
        QList<VGMStream::StreamItem*> placed;
        for (const vgm::ItemOrder::Entry& entry : order)
            placed.append(items.list[entry.index]);
        EXPECT_EQ(placed, expected);
    }
}

TEST(ItemOrder, RadixSortKeepsListOrderOfEqualKeysOverEveryDigit)
{
    // Keys spread over all 64 bits, many of them equal.
    vgm::ItemOrder::Entries entries;
    unsigned state = 3;
    for (uint32_t i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        const uint64_t high = (state >> 16) % 5;
        entries.push_back({(high << 60) | (uint64_t((state >> 8) % 3) << 20) | ((state >> 20) % 2), i});
    }
    vgm::ItemOrder::Entries expected = entries;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const vgm::ItemOrder::Entry& a, const vgm::ItemOrder::Entry& b) { return a.key < b.key; });
    vgm::ItemOrder::sort(entries, 64);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].key, expected[i].key) << i;
        EXPECT_EQ(entries[i].index, expected[i].index) << i;
    }
}
