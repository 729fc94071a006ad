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
#include "vgm/PCMMix.h"
#include "vgm/VGMFile.h"

#include <algorithm>
#include <cmath>
#include <set>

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
    QList<T*> copy = list;
    std::stable_sort(copy.begin(), copy.end(), [](const T* a, const T* b) { return a->time() < b->time(); });
    return copy;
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

} // namespace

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
            items.append(new StreamLFOItem(change->time(), change->mode()));
    for (const auto* change : playlist.noiseFrequencyChanges())
        if (taken(change->time()))
            items.append(new StreamNoiseFrequencyItem(change->time(), change->frequency()));
    for (const auto* change : playlist.envelopeFrequencyChanges())
        if (taken(change->time()))
            items.append(new StreamEnvelopeFrequencyItem(change->time(), change->frequency()));
    for (const auto* change : playlist.envelopeShapeChanges())
        if (taken(change->time()))
            items.append(new StreamEnvelopeShapeItem(change->time(), change->shape()));
    for (const auto* change : playlist.userToneChanges())
        if (taken(change->time()))
            items.append(new StreamUserToneItem(change->time(), change->userTone()));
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
        auto* item = new StreamNoteItem(t, channel.type(), track, note, settings);
        item->setPlacement(placement);
        items.append(item);
    }
    for (const Track::PitchChange* change : sortedByTime(track->pitchChanges())) {
        const float t = placement + change->time();
        if (!std::isfinite(t) || (range && (start > t || t >= end)))
            continue;
        auto* item = new StreamPitchItem(t, channel.type(), track, change->pitch(), settings->pitchRange(),
                                         settings->octaveOffset());
        item->setPlacement(placement);
        items.append(item);
    }
}

VGMStream::NotesByInstance VGMStream::indexNotes(const QList<StreamItem*>& items)
{
    NotesByInstance index;
    for (StreamItem* item : items) {
        if (auto* note = itemAs<StreamNoteItem>(item))
            index[{note->track(), note->placement()}].append(note);
    }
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
        const auto found = index.find({track, placement});
        if (found == index.end())
            continue;
        // Song time of each change, ascending. A note takes the latest change at or before it; a binary
        // search per note keeps long tracks with many changes linear-logarithmic.
        const std::vector<TimedSettings> changes = changesInSongTime(placement, track);
        if (changes.empty())
            continue;
        for (StreamNoteItem* note : found->second) {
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

    for (StreamItem* item : sortedByTime(items)) {
        if (auto* note = itemAs<StreamNoteItem>(item)) {
            assignChannel(project, note, items);
            auto* off = new StreamNoteItem(*note);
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
                auto* copy = new StreamPitchItem(*pitch);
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
    std::map<std::pair<int, int>, std::vector<const StreamNoteItem*>> notesByVoice;
    for (const StreamItem* item : items) {
        const auto* note = itemAs<StreamNoteItem>(item);
        if (note && note->on() && note->channel() >= 0)
            notesByVoice[{int(note->type()), note->channel()}].push_back(note);
    }
    for (auto& [voice, notes] : notesByVoice)
        std::stable_sort(notes.begin(), notes.end(),
                         [](const StreamNoteItem* a, const StreamNoteItem* b) { return a->time() < b->time(); });
    std::set<const StreamNoteItem*> reloaded;
    for (const MidNoteLoad& load : loads) {
        const auto voice = notesByVoice.find({int(load.type), load.channel});
        if (voice == notesByVoice.end())
            continue;
        const auto next = std::upper_bound(voice->second.begin(), voice->second.end(), load.time,
                                           [](float time, const StreamNoteItem* note) { return time < note->time(); });
        if (next == voice->second.end() || !reloaded.insert(*next).second)
            continue;
        items.append(new StreamSettingsItem((*next)->time(), load.channel, (*next)->channelSettings(), 100));
    }
}

void VGMStream::applySettingsChanges2(float placement, const Pattern& pattern, const NotesByInstance& index,
                                      QList<StreamItem*>& items, std::vector<MidNoteLoad>& loads)
{
    const QMap<int, Track*> tracks = pattern.tracks();
    for (const Track* track : tracks) {
        if (!track || track->settingsChanges().isEmpty())
            continue;
        const auto found = index.find({track, placement});
        if (found == index.end())
            continue;
        const QList<StreamNoteItem*>& notes = found->second;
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
                items.append(new StreamSettingsItem(change.first, channel, change.second, velocity));
                loads.push_back({notes.first()->type(), channel, change.first});
            }
        }
    }
}

void VGMStream::sortItems(QList<StreamItem*>& items)
{
    std::vector<SortKey> keys;
    keys.reserve(size_t(items.size()));
    for (int i = 0; i < int(items.size()); ++i) {
        int channel = 0;
        const int rank = rankOf(items[i], channel);
        const bool note = rank == kNoteOnRank || rank == kNoteOffRank;
        keys.push_back({items[i]->time(), rank, note ? channel : 0, i});
    }
    // The second sort of a compile mostly finds the list in order already.
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::sort(keys.begin(), keys.end());
    const QList<StreamItem*> unsorted = items;
    for (int i = 0; i < int(keys.size()); ++i)
        items[i] = unsorted[keys[size_t(i)].index];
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
    QList<StreamItem*> merged;
    merged.reserve(items.size() + extra.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < extra.size(); ++i) {
        merged.append(items.cbegin() + from, items.cbegin() + at[size_t(i)]);
        merged.append(extra[i]);
        from = at[size_t(i)];
    }
    merged.append(items.cbegin() + from, items.cend());
    items = std::move(merged);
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
                reloads.append(new StreamSettingsItem(t, channel, note->channelSettings(), note->note().velocity(),
                                                      StreamSettingsItem::Reload));
            } else if (const StreamSettingsItem* settings = loaded[type][channel]) {
                reloads.append(new StreamSettingsItem(t, channel, settings->channelSettings(), 100,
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
        front.append(new StreamLFOItem(time, inForce(playlist.lfoChanges(), project.lfoMode(),
                                                     [](const Playlist::LFOChange* c) { return c->mode(); })));
    if (project.usesSSG()) {
        front.append(new StreamNoiseFrequencyItem(
            time, inForce(playlist.noiseFrequencyChanges(), project.ssgNoiseFrequency(),
                          [](const Playlist::NoiseFrequencyChange* c) { return c->frequency(); })));
        front.append(new StreamEnvelopeFrequencyItem(
            time, inForce(playlist.envelopeFrequencyChanges(), project.ssgEnvelopeFrequency(),
                          [](const Playlist::EnvelopeFrequencyChange* c) { return c->frequency(); })));
        front.append(new StreamEnvelopeShapeItem(
            time, inForce(playlist.envelopeShapeChanges(), project.ssgEnvelopeShape(),
                          [](const Playlist::EnvelopeShapeChange* c) { return c->shape(); })));
    }
    if (project.usesOPL())
        front.append(new StreamUserToneItem(time, inForce(playlist.userToneChanges(), project.userTone(),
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
    QList<StreamItem*> items;
    processProject(project, items, range ? start : -1.0f, range ? end : -1.0f);
    applySettingsChanges(project, items);
    assignChannelsAndExpand(project, items, tempo);
    applySettingsChanges2(project, items);
    sortItems(items);
    addSettingsAtCurrentOffset(items, currentOffset);
    pad(items, range ? end : project.getLength());
    addSongWideItems(project, items, currentOffset, true);
    // The mix follows the final list, so its gaps are the encoder's gaps.
    m_pcmStatus.clear();
    if (project.hasPCM()) {
        pcmData() = m_profile.pcmStrategy() == PCMStrategy::Random ? romFile(project).bytes
                                                                   : encodeStandardPCM(project, items, start, end);
        m_pcmStatus = romFile(project).status();
    }

    const bool songLoops = !range && project.playlist().doesLoop();
    const float loopTime = range ? start : (songLoops ? project.playlist().loopOffset() : 0.0f);
    // A looping song loops from its loop mark; a range from its first command.
    QByteArray file = writeFile(project, items, gd3, loopTime, songLoops || range, songLoops, currentOffset, range,
                                loopOffsetOut, currentOffsetOut);
    qDeleteAll(items);
    return file;
}

QByteArray VGMStream::compile(Project& project, const Pattern& pattern, bool gd3, int* loopOffsetOut, float start,
                              float end, float currentOffset, int* currentOffsetOut)
{
    const bool range = inRange(start, end);
    const int tempo = project.tempo();
    const float origin = range ? start : 0.0f;
    QList<StreamItem*> items;
    processPattern(0.0f, project, pattern, items, range ? start : -1.0f, range ? end : -1.0f);
    applySettingsChanges(0.0f, pattern, items);
    assignChannelsAndExpand(project, items, tempo);
    applySettingsChanges2(0.0f, pattern, items);
    sortItems(items);
    addSettingsAtCurrentOffset(items, currentOffset);
    pad(items, range ? end : float(project.getPatternBarLength(pattern)));
    addSongWideItems(project, items, origin, false);
    m_pcmStatus.clear();
    if (project.hasPCM()) {
        pcmData() = m_profile.pcmStrategy() == PCMStrategy::Random ? romFile(project).bytes
                                                                   : encodeStandardPCM(project, items, start, end);
        m_pcmStatus = romFile(project).status();
    }

    // A pattern always loops, from its first command.
    QByteArray file = writeFile(project, items, gd3, origin, true, false, currentOffset, true, loopOffsetOut,
                                currentOffsetOut);
    qDeleteAll(items);
    return file;
}

QByteArray VGMStream::writeFile(const Project& project, const QList<StreamItem*>& items, bool gd3, float loopTime,
                                bool loops, bool markLoop, float currentTime, bool rangeMode, int* loopOffsetOut,
                                int* currentOffsetOut)
{
    const QByteArray tag = gd3 ? GD3::generateGd3(project) : QByteArray();
    // Room for everything the file can take, reserved once: a few dozen bytes per item, and per PCM sample
    // at most the four bytes of an inline DAC write. What is not written is never touched.
    const qsizetype pcmBytes = m_pcmData.size();
    const qsizetype capacity = VGMFile::kHeaderSize + 64 + tag.size() + 2 * pcmBytes + qsizetype(items.size()) * 96
        + (m_profile.pcmStrategy() == PCMStrategy::Inline && !m_profile.isVellophone() ? 4 : 1) * pcmBytes;
    QByteArray file;
    VGMFile::begin(file, project, m_profile, pcmData(), capacity);

    const int commandsStart = int(file.size());
    int loopOffset = commandsStart;
    int current = commandsStart;
    m_dacSwitchAtCurrent = VGMFile::needsDacSwitch(project, m_profile);
    encode(project, items, file, loopTime, markLoop ? &loopOffset : nullptr, currentTime, &current, rangeMode);
    m_dacSwitchAtCurrent = false;
    const int64_t total = m_samplesWritten;
    const int64_t loopSamples = markLoop ? total - m_samplesBeforeLoop : total;
    VGMFile::finish(file, project, m_profile, total, loops ? loopOffset : 0, loopSamples, tag);
    if (loopOffsetOut)
        *loopOffsetOut = loopOffset;
    if (currentOffsetOut)
        *currentOffsetOut = current;
    return file;
}
