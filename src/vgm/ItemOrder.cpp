#include "vgm/ItemOrder.h"

#include <array>
#include <cmath>
#include <cstring>

namespace vgm {

bool ItemOrder::timeKey(float time, uint32_t& key)
{
    if (std::isnan(time))
        return false;
    if (time == 0.0f)
        time = 0.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &time, sizeof bits);
    // Negative floats order backwards in their bits: flip them all; positive ones go above every negative.
    key = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return true;
}

void ItemOrder::reserve(Entries& entries, size_t count)
{
    entries.clear();
    if (entries.capacity() >= count)
        return;
    Entries().swap(entries);
    entries.reserve(count);
}

void ItemOrder::sort(Entries& entries, int keyBits)
{
    // Least significant digit first, each pass stable, so the last pass leaves equal keys in list order.
    constexpr int kDigitBits = 11;
    constexpr size_t kBuckets = size_t(1) << kDigitBits;
    const int passes = (std::clamp(keyBits, 1, 64) + kDigitBits - 1) / kDigitBits;
    // Every pass's counts from one read of the keys.
    std::vector<std::array<uint32_t, kBuckets>> counts(static_cast<size_t>(passes));
    for (auto& count : counts)
        count.fill(0);
    for (const Entry& entry : entries)
        for (int pass = 0; pass < passes; ++pass)
            ++counts[size_t(pass)][(entry.key >> (pass * kDigitBits)) & (kBuckets - 1)];

    Entries scratch;
    for (int pass = 0; pass < passes; ++pass) {
        auto& count = counts[size_t(pass)];
        const int shift = pass * kDigitBits;
        // A digit every key shares moves nothing.
        if (entries.empty() || count[(entries.front().key >> shift) & (kBuckets - 1)] == entries.size())
            continue;
        if (scratch.empty()) {
            reserve(scratch, entries.size());
            scratch.resize(entries.size());
        }
        uint32_t next = 0;
        for (uint32_t& bucket : count) {
            const uint32_t here = bucket;
            bucket = next;
            next += here;
        }
        for (const Entry& entry : entries)
            scratch[count[(entry.key >> shift) & (kBuckets - 1)]++] = entry;
        entries.swap(scratch);
    }
}

} // namespace vgm
