// The compile pipeline: gathering the items of a song or pattern, giving notes their voices and note-offs,
// instrument changes, ordering, what is in force where playback starts, and the whole file.
#include "vgm/VGMStream.h"

#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/Timing.h"
#include "model/ToneChannelSettings.h"
#include "model/Track.h"
#include "vgm/GD3.h"
#include "vgm/ItemOrder.h"
#include "vgm/PCMMix.h"
#include "vgm/VGMFile.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

using Vellophone_Studio::PCMStrategy;

namespace {

bool inRange(float start, float end)
{
    return start >= 0.0f && end >= 0.0f;
}

// Sort rank of items that share a time (lower first).
enum Rank {
    kSongWideRank,
    kReloadRank,
    kSettingsRank,
    kPitchRank,
    kNoteOffRank,
    kNoteOnRank,
    kEndRank,
};

int rankOf(const VGMStream::StreamItem* item, int& channel)
{
    channel = 0;
    if (const auto* note = VGMStream::itemAs<VGMStream::StreamNoteItem>(item)) {
        channel = note->channel();
        return note->on() ? kNoteOnRank : kNoteOffRank;
    }
    if (const auto* settings = VGMStream::itemAs<VGMStream::StreamSettingsItem>(item))
        return settings->kind() == VGMStream::StreamSettingsItem::Load ? kSettingsRank : kReloadRank;
    if (VGMStream::itemAs<VGMStream::StreamPitchItem>(item))
        return kPitchRank;
    if (VGMStream::itemAs<VGMStream::StreamEndItem>(item))
        return kEndRank;
    return kSongWideRank;
}

bool sortsBefore(const VGMStream::StreamItem* a, const VGMStream::StreamItem* b)
{
    if (a->time() != b->time())
        return a->time() < b->time();
    int channelA = 0, channelB = 0;
    const int rankA = rankOf(a, channelA);
    const int rankB = rankOf(b, channelB);
    if (rankA != rankB)
        return rankA < rankB;
    return (rankA == kNoteOnRank || rankA == kNoteOffRank) && channelA < channelB;
}

// The order of sortsBefore, with each item's key worked out once and list order as the last key.
struct SortKey {
    float time;
    int rank;
    int channel;
    int index;
    bool operator<(const SortKey& other) const
    {
        if (time != other.time)
            return time < other.time;
        if (rank != other.rank)
            return rank < other.rank;
        if (channel != other.channel)
            return channel < other.channel;
        return index < other.index;
    }
};

template <class T>
QList<T*> sortedByTime(const QList<T*>& list)
{
    return vgm::ItemOrder::byTime(list);
}

// A track's settings changes that load something, in song time, ascending (list order at equal times).
using TimedSettings = std::pair<float, const ChannelSettings*>;
std::vector<TimedSettings> changesInSongTime(float placement, const Track* track)
{
    std::vector<const Track::SettingsChange*> sorted;
    for (const Track::SettingsChange* change : track->settingsChanges()) {
        // A time that is not a number cannot be ordered, and is never reached.
        if (change && change->settings() && !std::isnan(change->time()))
            sorted.push_back(change);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->time() < b->time(); });
    std::vector<TimedSettings> changes;
    changes.reserve(sorted.size());
    for (const Track::SettingsChange* change : sorted)
        changes.emplace_back(placement + change->time(), change->settings());
    return changes;
}

// Room for about as many items as a compile of these placements makes: every note twice (its note-off),
// every bend and instrument change, and an eighth more for the instruments the voices load. Reserved before
// the list is first written, so a long song's list gets huge pages and never moves while it grows.
void reserveItems(QList<VGMStream::StreamItem*>& items, const Project& project, const Pattern* only)
{
    qsizetype count = 64;
    auto addPattern = [&](const Pattern& pattern) {
        for (const Track* track : pattern.tracks()) {
            if (track)
                count += 2 * track->items().size() + track->pitchChanges().size() + track->settingsChanges().size();
        }
    };
    if (only) {
        addPattern(*only);
    } else {
        for (const Playlist::Item* placed : project.playlist().items()) {
            if (const Pattern* pattern = project.getPattern(placed->pattern()))
                addPattern(*pattern);
        }
    }
    count += count / 8;
    items.reserve(count);
    VGMFile::adviseLarge(items.data(), size_t(items.capacity()) * sizeof(VGMStream::StreamItem*));
}

} // namespace

class VGMStream::ArenaScope
{
public:
    ArenaScope(VGMStream& stream, vgm::ItemArena& arena)
        : m_stream(stream)
    {
        m_stream.m_arena = &arena;
        m_stream.m_voices.setArena(&arena);
    }
    ~ArenaScope()
    {
        m_stream.m_arena = nullptr;
        m_stream.m_voices.setArena(nullptr);
    }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    VGMStream& m_stream;
};

void VGMStream::processProject(const Project& project, QList<StreamItem*>& items, float start, float end)
{
    const bool range = inRange(start, end);
    const Playlist& playlist = project.playlist();
    for (const Playlist::Item* placed : sortedByTime(playlist.items())) {
        const Pattern* pattern = project.getPattern(placed->pattern());
        if (!pattern || !std::isfinite(placed->time()))
            continue;
        if (range && (placed->time() > end || start > placed->time() + float(project.getPatternBarLength(*pattern))))
            continue;
        processPattern(placed->time(), project, *pattern, items, range ? start : -1.0f, range ? end : -1.0f);
    }

    auto taken = [&](float time) { return std::isfinite(time) && (!range || (start <= time && time <= end)); };
    for (const auto* change : playlist.lfoChanges())
        if (taken(change->time()))
            items.append(makeItem<StreamLFOItem>(change->time(), change->mode()));
    for (const auto* change : playlist.noiseFrequencyChanges())
        if (taken(change->time()))
            items.append(makeItem<StreamNoiseFrequencyItem>(change->time(), change->frequency()));
    for (const auto* change : playlist.envelopeFrequencyChanges())
        if (taken(change->time()))
            items.append(makeItem<StreamEnvelopeFrequencyItem>(change->time(), change->frequency()));
    for (const auto* change : playlist.envelopeShapeChanges())
        if (taken(change->time()))
            items.append(makeItem<StreamEnvelopeShapeItem>(change->time(), change->shape()));
    for (const auto* change : playlist.userToneChanges())
        if (taken(change->time()))
            items.append(makeItem<StreamUserToneItem>(change->time(), change->userTone()));
}

void VGMStream::processPattern(float placement, const Project& project, const Pattern& pattern,
                               QList<StreamItem*>& items, float start, float end)
{
    const QMap<int, Track*> tracks = pattern.tracks();
    for (auto entry = tracks.constBegin(); entry != tracks.constEnd(); ++entry) {
        // A track of a channel the project does not have (a damaged file) has nothing to play on.
        if (entry.key() < 0 || entry.key() >= project.channelCount())
            continue;
        const Channel& channel = project.getChannel(entry.key());
        if (channel.enabled())
            processTrack(placement, channel, entry.value(), items, start, end);
    }
}

void VGMStream::processTrack(float placement, const Channel& channel, const Track* track, QList<StreamItem*>& items,
                             float start, float end)
{
    if (!track)
        return;
    const bool range = inRange(start, end);
    const ChannelSettings* settings = channel.settings();
    for (const Track::Item* placed : sortedByTime(track->items())) {
        const float t = placement + placed->time();
        Note note = placed->note();
        // A note without length plays nothing, and a time that is not a number cannot be ordered.
        if (!(note.duration() > 0.0f) || !std::isfinite(t) || !std::isfinite(note.duration()))
            continue;
        if (range) {
            if (start > t || t >= end)
                continue;
            if (t + note.duration() > end)
                note.setDuration(end - t);
        }
        auto* item = makeItem<StreamNoteItem>(t, channel.type(), track, note, settings);
        item->setPlacement(placement);
        items.append(item);
    }
    for (const Track::PitchChange* change : sortedByTime(track->pitchChanges())) {
        const float t = placement + change->time();
        if (!std::isfinite(t) || (range && (start > t || t >= end)))
            continue;
        auto* item = makeItem<StreamPitchItem>(t, channel.type(), track, change->pitch(), settings->pitchRange(),
                                               settings->octaveOffset());
        item->setPlacement(placement);
        items.append(item);
    }
}

VGMStream::NotesByInstance VGMStream::indexNotes(const QList<StreamItem*>& items)
{
    NotesByInstance index;
    // Each note's instance, numbered as first met; a track's notes of one placement mostly follow each other
    // in the list, so the instance is looked up again only when it changes.
    std::map<std::pair<const Track*, float>, uint32_t> numbers;
    std::vector<size_t> counts;
    struct Numbered {
        uint32_t number;
        StreamNoteItem* note;
    };
    std::vector<Numbered, vgm::LargeAllocator<Numbered>> numbered;
    numbered.reserve(size_t(items.size()));
    bool first = true;
    std::pair<const Track*, float> instance{nullptr, 0.0f};
    uint32_t number = 0;
    for (StreamItem* item : items) {
        auto* note = itemAs<StreamNoteItem>(item);
        if (!note)
            continue;
        const std::pair<const Track*, float> own{note->track(), note->placement()};
        // Placements compare as the map compares them.
        if (first || own.first != instance.first || own.second < instance.second || instance.second < own.second) {
            first = false;
            instance = own;
            const auto [entry, added] = numbers.try_emplace(own, uint32_t(counts.size()));
            if (added)
                counts.push_back(0);
            number = entry->second;
        }
        ++counts[number];
        numbered.push_back({number, note});
    }

    // Each instance's stretch of the array, then the notes into it in list order, from the numbered copy
    // rather than from the items again.
    std::vector<size_t> next(counts.size());
    size_t total = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        next[i] = total;
        total += counts[i];
    }
    for (const auto& [key, own] : numbers)
        index.ranges.emplace_hint(index.ranges.end(), key, std::make_pair(next[own], next[own] + counts[own]));
    index.notes.resize(total);
    for (const Numbered& each : numbered)
        index.notes[next[each.number]++] = each.note;
    return index;
}

void VGMStream::applySettingsChanges(const Project& project, QList<StreamItem*>& items)
{
    const NotesByInstance index = indexNotes(items);
    for (const Playlist::Item* placed : project.playlist().items()) {
        if (const Pattern* pattern = project.getPattern(placed->pattern()))
            applySettingsChanges(placed->time(), *pattern, index);
    }
}

void VGMStream::applySettingsChanges(float placement, const Pattern& pattern, QList<StreamItem*>& items)
{
    applySettingsChanges(placement, pattern, indexNotes(items));
}

void VGMStream::applySettingsChanges(float placement, const Pattern& pattern, const NotesByInstance& index)
{
    const QMap<int, Track*> tracks = pattern.tracks();
    for (const Track* track : tracks) {
        if (!track || track->settingsChanges().isEmpty())
            continue;
        // Only this instance's notes: another placement of the pattern measures from its own start.
        const NotesByInstance::Span notes = index.find(track, placement);
        if (notes.size() == 0)
            continue;
        // Song time of each change, ascending. A note takes the latest change at or before it; a binary
        // search per note keeps long tracks with many changes linear-logarithmic.
        const std::vector<TimedSettings> changes = changesInSongTime(placement, track);
        if (changes.empty())
            continue;
        for (StreamNoteItem* note : notes) {
            const auto after = std::upper_bound(changes.begin(), changes.end(), note->time(),
                                                [](float time, const auto& change) { return time < change.first; });
            if (after != changes.begin())
                note->setChannelSettings(std::prev(after)->second);
        }
    }
}

void VGMStream::assignChannelsAndExpand(const Project& project, QList<StreamItem*>& items, int tempo)
{
    using Voice = std::pair<const Track*, float>;
    const ROM& samples = rom(project);
    std::map<Voice, QList<StreamNoteItem*>> sounding;
    std::map<Voice, StreamPitchItem*> pending;

    // By place, not by pointer: the loop appends to items.
    vgm::ItemOrder::Entries order;
    vgm::ItemOrder::byTime(items, order);
    m_notesWithoutVoice = 0;
    for (const vgm::ItemOrder::Entry& place : order) {
        StreamItem* item = items[place.index];
        if (auto* note = itemAs<StreamNoteItem>(item)) {
            assignChannel(project, note, items);
            if (note->channel() < 0)
                ++m_notesWithoutVoice;
            auto* off = makeItem<StreamNoteItem>(*note);
            const Voice voice{note->track(), note->placement()};
            sounding[voice].append(note);
            const auto waiting = pending.find(voice);
            if (waiting != pending.end()) {
                waiting->second->setChannel(note->channel());
                pending.erase(waiting);
            }
            float duration = note->note().duration();
            if (note->type() == Channel::PCM) {
                // A PCM note ends with its sample (at once when its key has none).
                uint32_t offset = 0;
                uint16_t size = 0;
                const auto* pcm = dynamic_cast<const PCMChannelSettings*>(note->channelSettings());
                const uint32_t length = PCMMix::sample(samples, pcm, note->note().key(), offset, size) ? size : 0;
                if (int64_t(length) < Timing::beatsToSamples64(duration, tempo))
                    duration = Timing::samplesToBeats(length, tempo);
            }
            off->setTime(note->time() + duration);
            off->setOn(false);
            items.append(off);
        } else if (auto* pitch = itemAs<StreamPitchItem>(item)) {
            const Voice voice{pitch->track(), pitch->placement()};
            QList<StreamNoteItem*>& notes = sounding[voice];
            notes.erase(std::remove_if(notes.begin(), notes.end(),
                                       [&](const StreamNoteItem* n) {
                                           return n->time() + n->note().duration() <= pitch->time();
                                       }),
                        notes.end());
            if (notes.isEmpty()) {
                pending[voice] = pitch;
                continue;
            }
            // Every voice the track's notes still sound on bends with it.
            pitch->setChannel(notes.first()->channel());
            for (int i = 1; i < notes.size(); ++i) {
                auto* copy = makeItem<StreamPitchItem>(*pitch);
                copy->setChannel(notes[i]->channel());
                items.append(copy);
            }
        }
    }
}

void VGMStream::applySettingsChanges2(const Project& project, QList<StreamItem*>& items)
{
    const NotesByInstance index = indexNotes(items);
    std::vector<MidNoteLoad> loads;
    for (const Playlist::Item* placed : project.playlist().items()) {
        if (const Pattern* pattern = project.getPattern(placed->pattern()))
            applySettingsChanges2(placed->time(), *pattern, index, items, loads);
    }
    reloadAfterMidNoteChanges(items, loads);
}

void VGMStream::applySettingsChanges2(float placement, const Pattern& pattern, QList<StreamItem*>& items)
{
    std::vector<MidNoteLoad> loads;
    applySettingsChanges2(placement, pattern, indexNotes(items), items, loads);
    reloadAfterMidNoteChanges(items, loads);
}

void VGMStream::reloadAfterMidNoteChanges(QList<StreamItem*>& items, const std::vector<MidNoteLoad>& loads)
{
    if (loads.empty())
        return;
    // Voice allocation chose later notes' voices by the instrument it had loaded there, before these
    // changes were known: the next note on a changed voice loads its own instrument again.
    //
    // Each voice's loads in time order; then the note-ons on those voices, in time order (list order at
    // equal times), hand each waiting load the first note that starts after it. One sort of the notes'
    // times, and no list per voice that grows with the song.
    struct Voice {
        std::vector<size_t> loads;
        size_t waiting = 0;
    };
    std::map<std::pair<int, int>, Voice> voices;
    for (size_t i = 0; i < loads.size(); ++i)
        voices[{int(loads[i].type), loads[i].channel}].loads.push_back(i);
    for (auto& [key, voice] : voices)
        std::stable_sort(voice.loads.begin(), voice.loads.end(),
                         [&loads](size_t a, size_t b) { return loads[a].time < loads[b].time; });

    std::vector<const StreamNoteItem*, vgm::LargeAllocator<const StreamNoteItem*>> notes;
    notes.reserve(size_t(items.size()));
    for (const StreamItem* item : std::as_const(items)) {
        const auto* note = itemAs<StreamNoteItem>(item);
        if (note && note->on() && note->channel() >= 0 && voices.count({int(note->type()), note->channel()}))
            notes.push_back(note);
    }
    vgm::ItemOrder::Entries order;
    vgm::ItemOrder::byTime(notes, order);
    std::vector<const StreamNoteItem*> nextNote(loads.size(), nullptr);
    for (const vgm::ItemOrder::Entry& place : order) {
        const StreamNoteItem* note = notes[place.index];
        Voice& voice = voices.find({int(note->type()), note->channel()})->second;
        for (; voice.waiting < voice.loads.size() && loads[voice.loads[voice.waiting]].time < note->time();
             ++voice.waiting)
            nextNote[voice.loads[voice.waiting]] = note;
    }

    std::set<const StreamNoteItem*> reloaded;
    for (size_t i = 0; i < loads.size(); ++i) {
        const StreamNoteItem* next = nextNote[i];
        if (!next || !reloaded.insert(next).second)
            continue;
        items.append(makeItem<StreamSettingsItem>(next->time(), loads[i].channel, next->channelSettings(), 100));
    }
}

void VGMStream::applySettingsChanges2(float placement, const Pattern& pattern, const NotesByInstance& index,
                                      QList<StreamItem*>& items, std::vector<MidNoteLoad>& loads)
{
    const QMap<int, Track*> tracks = pattern.tracks();
    for (const Track* track : tracks) {
        if (!track || track->settingsChanges().isEmpty())
            continue;
        const NotesByInstance::Span notes = index.find(track, placement);
        if (notes.size() == 0)
            continue;
        const std::vector<TimedSettings> changes = changesInSongTime(placement, track);
        if (changes.empty())
            continue;

        // Which changes fall strictly inside each note, by a binary search per note; the pairs come out in
        // list order of the notes, so the first note per voice gives the velocity.
        std::vector<std::pair<int, int>> inside; // change, note
        for (int order = 0; order < int(notes.size()); ++order) {
            const StreamNoteItem* note = notes[order];
            if (!note->on() || note->channel() < 0)
                continue;
            const float end = note->time() + note->note().duration();
            auto change = std::upper_bound(changes.begin(), changes.end(), note->time(),
                                           [](float time, const TimedSettings& c) { return time < c.first; });
            for (; change != changes.end() && change->first < end; ++change)
                inside.emplace_back(int(change - changes.begin()), order);
        }
        std::stable_sort(inside.begin(), inside.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto group = inside.begin(); group != inside.end();) {
            const int changeIndex = group->first;
            const TimedSettings& change = changes[size_t(changeIndex)];
            // An instrument change inside a sounding note is heard at once on the note's voice.
            std::map<int, int> velocityByChannel;
            for (; group != inside.end() && group->first == changeIndex; ++group)
                velocityByChannel.emplace(notes[group->second]->channel(), notes[group->second]->note().velocity());
            for (const auto& [channel, velocity] : velocityByChannel) {
                items.append(makeItem<StreamSettingsItem>(change.first, channel, change.second, velocity));
                loads.push_back({notes.first()->type(), channel, change.first});
            }
        }
    }
}

void VGMStream::sortItems(QList<StreamItem*>& items)
{
    // The key of each item, read once in list order: time, then rank, then (notes only) the voice, 11 bits
    // below the time. Equal keys keep list order, as a radix sort keeps it.
    constexpr int kChannelBits = 8;
    constexpr int kRankBits = 3;
    vgm::ItemOrder::Entries entries;
    vgm::ItemOrder::reserve(entries, size_t(items.size()));
    bool radix = items.size() < qsizetype(UINT32_MAX);
    bool inOrder = true;
    for (qsizetype i = 0; i < items.size() && radix; ++i) {
        int channel = 0;
        const int rank = rankOf(items[i], channel);
        const bool note = rank == kNoteOnRank || rank == kNoteOffRank;
        uint32_t time = 0;
        // A voice outside the field, or a time that is not a number, is left to the comparison sort.
        radix = vgm::ItemOrder::timeKey(items[i]->time(), time) && (!note || (channel >= -1 && channel < 255));
        const uint64_t key = (uint64_t(time) << (kRankBits + kChannelBits)) | (uint64_t(rank) << kChannelBits)
            | uint64_t(note ? channel + 1 : 0);
        if (i > 0 && key < entries.back().key)
            inOrder = false;
        entries.push_back({key, uint32_t(i)});
    }
    if (radix) {
        // The second sort of a compile mostly finds the list in order already.
        if (inOrder)
            return;
        vgm::ItemOrder::sort(entries, 32 + kRankBits + kChannelBits);
        // The items in their new order, through the entries' own room: no second list of the whole song.
        for (vgm::ItemOrder::Entry& entry : entries)
            entry.key = uint64_t(reinterpret_cast<uintptr_t>(items[entry.index]));
        for (qsizetype i = 0; i < items.size(); ++i)
            items[i] = reinterpret_cast<StreamItem*>(uintptr_t(entries[size_t(i)].key));
        return;
    }

    std::vector<SortKey> keys;
    keys.reserve(size_t(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        int channel = 0;
        const int rank = rankOf(items[i], channel);
        const bool note = rank == kNoteOnRank || rank == kNoteOffRank;
        keys.push_back({items[i]->time(), rank, note ? channel : 0, i});
    }
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::sort(keys.begin(), keys.end());
    QList<StreamItem*> sorted;
    sorted.reserve(items.size());
    for (const SortKey& key : keys)
        sorted.append(items[key.index]);
    items = std::move(sorted);
}

void VGMStream::pad(QList<StreamItem*>& items, float time)
{
    mergeSorted(items, {new StreamEndItem(time)}, false);
}

void VGMStream::mergeSorted(QList<StreamItem*>& items, QList<StreamItem*> extra, bool beforeEqual)
{
    // A few items into a long sorted list: a binary search each instead of sorting the whole list again, which
    // would visit every item in time order, scattered over memory.
    std::stable_sort(extra.begin(), extra.end(), sortsBefore);
    std::vector<qsizetype> at;
    at.reserve(size_t(extra.size()));
    for (const StreamItem* item : std::as_const(extra)) {
        const auto position = beforeEqual
            ? std::lower_bound(items.cbegin(), items.cend(), item, sortsBefore)
            : std::upper_bound(items.cbegin(), items.cend(), item, sortsBefore);
        at.push_back(position - items.cbegin());
    }
    // In place, from the back: each stretch of the list moves once, up by the extra items before it.
    const qsizetype count = items.size();
    items.resize(count + extra.size());
    qsizetype end = count;
    for (qsizetype i = extra.size() - 1; i >= 0; --i) {
        const qsizetype from = at[size_t(i)];
        std::move_backward(items.begin() + from, items.begin() + end, items.begin() + end + i + 1);
        items[from + i] = extra[i];
        end = from;
    }
}

// ---------------------------------------------------------------------------------------------------------
// What is in force where playback starts

void VGMStream::addSettingsAtCurrentOffset(QList<StreamItem*>& items, float currentOffset)
{
    // The settings class of each channel type's instruments, in Channel::Type order.
    static bool (*const isClassOf[])(const ChannelSettings*) = {
        [](const ChannelSettings* s) { return dynamic_cast<const ToneChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const NoiseChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const FMChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const SSGChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const MelodyChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const RhythmChannelSettings*>(s) != nullptr; },
        [](const ChannelSettings* s) { return dynamic_cast<const PCMChannelSettings*>(s) != nullptr; },
    };
    constexpr int kTypes = 7;
    constexpr int kMaxChannels = kMelodyChannels;
    const int channels[kTypes] = {kToneChannels,   kNoiseChannels,  kFMChannels, kSSGChannels,
                                  kMelodyChannels, kRhythmChannels, kPCMChannels};
    const float t = currentOffset;

    // One pass from the end: per voice, the last note-on sounding at T (both ends excluded) and the last
    // instrument loaded before T.
    const StreamNoteItem* sounding[kTypes][kMaxChannels] = {};
    const StreamSettingsItem* loaded[kTypes][kMaxChannels] = {};
    // Nothing at or after T counts: start the walk there instead of at the end of the song.
    const auto firstAtT
        = std::partition_point(items.cbegin(), items.cend(), [t](const StreamItem* item) { return item->time() < t; });
    for (auto it = std::make_reverse_iterator(firstAtT); it != items.crend(); ++it) {
        if (const auto* note = itemAs<StreamNoteItem>(*it)) {
            const int type = int(note->type());
            const int channel = note->channel();
            if (type >= 0 && type < kTypes && channel >= 0 && channel < channels[type] && !sounding[type][channel]
                && note->on() && note->time() < t && note->time() + note->note().duration() > t)
                sounding[type][channel] = note;
        } else if (const auto* settings = itemAs<StreamSettingsItem>(*it)) {
            const int channel = settings->channel();
            if (settings->time() >= t || channel < 0)
                continue;
            for (int type = 0; type < kTypes; ++type) {
                if (channel < channels[type] && !loaded[type][channel] && isClassOf[type](settings->channelSettings()))
                    loaded[type][channel] = settings;
            }
        }
    }

    QList<StreamItem*> reloads;
    for (int type = 0; type < kTypes; ++type) {
        for (int channel = 0; channel < channels[type]; ++channel) {
            if (const StreamNoteItem* note = sounding[type][channel]) {
                // The note's own velocity, on the tone channel too: its reload writes the attenuation, which
                // the player hears, since it plays the stream from its start up to here.
                reloads.append(makeItem<StreamSettingsItem>(t, channel, note->channelSettings(),
                                                            note->note().velocity(), StreamSettingsItem::Reload));
            } else if (const StreamSettingsItem* settings = loaded[type][channel]) {
                reloads.append(makeItem<StreamSettingsItem>(t, channel, settings->channelSettings(), 100,
                                                            StreamSettingsItem::SilentReload));
            }
        }
    }
    mergeSorted(items, reloads, false);
}

void VGMStream::addSongWideItems(const Project& project, QList<StreamItem*>& items, float time, bool fromPlaylist)
{
    const Playlist& playlist = project.playlist();
    // The value of the latest change at or before the time, else the project's own.
    auto inForce = [&](const auto& changes, auto base, auto value) {
        auto result = base;
        if (!fromPlaylist)
            return result;
        for (const auto* change : sortedByTime(changes)) {
            if (change->time() <= time)
                result = value(change);
        }
        return result;
    };
    QList<StreamItem*> front;
    if (project.usesOPN())
        front.append(makeItem<StreamLFOItem>(time, inForce(playlist.lfoChanges(), project.lfoMode(),
                                                           [](const Playlist::LFOChange* c) { return c->mode(); })));
    if (project.usesSSG()) {
        front.append(makeItem<StreamNoiseFrequencyItem>(
            time, inForce(playlist.noiseFrequencyChanges(), project.ssgNoiseFrequency(),
                          [](const Playlist::NoiseFrequencyChange* c) { return c->frequency(); })));
        front.append(makeItem<StreamEnvelopeFrequencyItem>(
            time, inForce(playlist.envelopeFrequencyChanges(), project.ssgEnvelopeFrequency(),
                          [](const Playlist::EnvelopeFrequencyChange* c) { return c->frequency(); })));
        front.append(makeItem<StreamEnvelopeShapeItem>(
            time, inForce(playlist.envelopeShapeChanges(), project.ssgEnvelopeShape(),
                          [](const Playlist::EnvelopeShapeChange* c) { return c->shape(); })));
    }
    if (project.usesOPL())
        front.append(makeItem<StreamUserToneItem>(time, inForce(playlist.userToneChanges(), project.userTone(),
                                                                [](const Playlist::UserToneChange* c) {
                                                                    return c->userTone();
                                                                })));
    // Ahead of whatever else happens at the same moment.
    mergeSorted(items, front, true);
}

// ---------------------------------------------------------------------------------------------------------
// Whole files

QByteArray VGMStream::compile(Project& project, bool gd3, int* loopOffsetOut, float start, float end,
                              float currentOffset, int* currentOffsetOut)
{
    const bool range = inRange(start, end);
    const int tempo = project.tempo();
    // Every item of the compile side by side, and all given back at once at its end.
    vgm::ItemArena arena;
    const ArenaScope scope(*this, arena);
    QList<StreamItem*> items;
    reserveItems(items, project, nullptr);
    processProject(project, items, range ? start : -1.0f, range ? end : -1.0f);
    applySettingsChanges(project, items);
    assignChannelsAndExpand(project, items, tempo);
    applySettingsChanges2(project, items);
    sortItems(items);
    addSettingsAtCurrentOffset(items, currentOffset);
    mergeSorted(items, {makeItem<StreamEndItem>(range ? end : project.getLength())}, false);
    addSongWideItems(project, items, currentOffset, true);
    // The mix follows the final list, so its gaps are the encoder's gaps.
    m_pcmStatus.clear();
    const bool mixInFile = mixesIntoFile(project);
    if (project.hasPCM()) {
        loadPcm(project, items, mixInFile, range ? start : 0.0f);
        m_pcmStatus = romFile(project).status();
    }

    const bool songLoops = !range && project.playlist().doesLoop();
    const float loopTime = range ? start : (songLoops ? project.playlist().loopOffset() : 0.0f);
    // A looping song loops from its loop mark; a range from its first command.
    QByteArray file = writeFile(project, items, gd3, loopTime, songLoops || range, songLoops, currentOffset, range,
                                mixInFile, loopOffsetOut, currentOffsetOut);
    endPcmSource();
    for (StreamItem* item : std::as_const(items))
        item->~StreamItem();
    return file;
}

QByteArray VGMStream::compile(Project& project, const Pattern& pattern, bool gd3, int* loopOffsetOut, float start,
                              float end, float currentOffset, int* currentOffsetOut)
{
    const bool range = inRange(start, end);
    const int tempo = project.tempo();
    const float origin = range ? start : 0.0f;
    // Every item of the compile side by side, and all given back at once at its end.
    vgm::ItemArena arena;
    const ArenaScope scope(*this, arena);
    QList<StreamItem*> items;
    reserveItems(items, project, &pattern);
    processPattern(0.0f, project, pattern, items, range ? start : -1.0f, range ? end : -1.0f);
    applySettingsChanges(0.0f, pattern, items);
    assignChannelsAndExpand(project, items, tempo);
    applySettingsChanges2(0.0f, pattern, items);
    sortItems(items);
    addSettingsAtCurrentOffset(items, currentOffset);
    mergeSorted(items, {makeItem<StreamEndItem>(range ? end : float(project.getPatternBarLength(pattern)))}, false);
    addSongWideItems(project, items, origin, false);
    m_pcmStatus.clear();
    const bool mixInFile = mixesIntoFile(project);
    if (project.hasPCM()) {
        loadPcm(project, items, mixInFile, origin);
        m_pcmStatus = romFile(project).status();
    }

    // A pattern always loops, from its first command.
    QByteArray file = writeFile(project, items, gd3, origin, true, false, currentOffset, true, mixInFile,
                                loopOffsetOut, currentOffsetOut);
    endPcmSource();
    for (StreamItem* item : std::as_const(items))
        item->~StreamItem();
    return file;
}

void VGMStream::loadPcm(const Project& project, const QList<StreamItem*>& items, bool mixInFile, float origin)
{
    const ROM::File& file = romFile(project);
    pcmData().clear();
    m_pcmSource.reset();
    if (m_profile.pcmStrategy() == PCMStrategy::Random)
        pcmData() = file.bytes;
    else if (!mixInFile)
        m_pcmSource = std::make_unique<PCMMix::Reader>(file.bytes, file.rom, project.tempo(), items, origin);
}

bool VGMStream::mixesIntoFile(const Project& project) const
{
    // The data block holds the mix and the waits never read it back: it can be mixed straight into the file.
    const PCMStrategy strategy = m_profile.pcmStrategy();
    return project.hasPCM() && strategy != PCMStrategy::Random && strategy != PCMStrategy::Inline;
}

QByteArray VGMStream::writeFile(const Project& project, const QList<StreamItem*>& items, bool gd3, float loopTime,
                                bool loops, bool markLoop, float currentTime, bool rangeMode, bool mixPcm,
                                int* loopOffsetOut, int* currentOffsetOut)
{
    const QByteArray tag = gd3 ? GD3::generateGd3(project) : QByteArray();
    // The mix counts samples from where the commands start.
    const float origin = rangeMode ? loopTime : 0.0f;
    // Room for everything the file can take, reserved once: a few dozen bytes per item, and per PCM sample
    // at most the four bytes of an inline DAC write. What is not written is never touched.
    const qsizetype pcmBytes
        = mixPcm || m_pcmSource ? PCMMix::bound(project.tempo(), items, origin) : m_pcmData.size();
    const qsizetype capacity = VGMFile::kHeaderSize + 64 + tag.size() + 2 * pcmBytes + qsizetype(items.size()) * 96
        + (m_profile.pcmStrategy() == PCMStrategy::Inline && !m_profile.isVellophone() ? 4 : 1) * pcmBytes;
    QByteArray file;
    // The whole ROM is the data block: its buffer becomes the file's (see VGMFile::begin), and the ROM is
    // read again by a later compile.
    const bool wholeRom = !mixPcm && project.hasPCM() && m_profile.pcmStrategy() == PCMStrategy::Random;
    if (mixPcm) {
        const ROM::File& rom = romFile(project);
        VGMFile::begin(
            file, project, m_profile,
            [&](QByteArray& out) { PCMMix::mixInto(out, rom.bytes, rom.rom, project.tempo(), items, origin); },
            capacity);
    } else if (wholeRom) {
        QByteArray samples = std::exchange(m_pcmData, QByteArray());
        if (m_romFile)
            m_romFile->bytes = QByteArray();
        VGMFile::begin(file, project, m_profile, std::move(samples), capacity);
    } else {
        VGMFile::begin(file, project, m_profile, pcmData(), capacity);
    }

    const int commandsStart = int(file.size());
    int loopOffset = commandsStart;
    int current = commandsStart;
    m_dacSwitchAtCurrent = VGMFile::needsDacSwitch(project, m_profile);
    encode(project, items, file, loopTime, markLoop ? &loopOffset : nullptr, currentTime, &current, rangeMode);
    m_dacSwitchAtCurrent = false;
    if (wholeRom)
        m_romFile.reset();
    const int64_t total = m_samplesWritten;
    const int64_t loopSamples = markLoop ? total - m_samplesBeforeLoop : total;
    VGMFile::finish(file, project, m_profile, total, loops ? loopOffset : 0, loopSamples, tag);
    if (loopOffsetOut)
        *loopOffsetOut = loopOffset;
    if (currentOffsetOut)
        *currentOffsetOut = current;
    return file;
}
