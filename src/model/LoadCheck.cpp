/*
 * Brings a loaded model's numbers into range in place and deletes the elements that cannot be
 * repaired. project() is the widest entry: it goes through the channels, the tracks of each
 * pattern, the playlist and the song-wide numbers, and adds up what was dropped. The checks of
 * single elements return false for "drop this", which dropUnless and playlist() turn into a
 * deletion and a count. Pointers to notes, changes or placements held from before a check may
 * therefore dangle after it.
 */
#include "model/LoadCheck.h"

#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/RhythmChannelSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Chip register field widths.
constexpr int kOpnRate = 31, kOpnTotalLevel = 127, kFourBits = 15, kThreeBits = 7, kTwoBits = 3;
constexpr int kOplTotalLevel = 63;
constexpr int kMaxKey = 127;
constexpr int kMaxPercent = 100;
constexpr int kMaxPitchRange = 48;
constexpr int kMaxOctaveOffset = 10;
constexpr int kMaxLfoMode = 8;
constexpr int kMaxSsgNoiseFrequency = 31;
constexpr int kMaxSsgEnvelopeFrequency = 0xFFFF;
constexpr int kMaxTempo = 1000;
constexpr int kMaxBeatsPerBar = 64;

// std::clamp requires low <= high, so a computed upper bound must be guarded by the caller.
int clamped(int value, int low, int high) { return std::clamp(value, low, high); }

// Deletes the elements that keep refuses and returns how many there were, so the list must own its
// elements. keep may also repair the element it is given.
template <typename List, typename Keep>
int dropUnless(List& list, Keep keep)
{
    // One pass in place that keeps the order: a damaged file may hold very many elements to drop, and a
    // large project very many to keep.
    qsizetype kept = 0;
    // With [a, b, c, d] and b refused, c moves to slot 1 and d to slot 2, and kept ends at 3. kept
    // never passes i, so no write lands on an element that is still to be read.
    for (qsizetype i = 0; i < list.size(); ++i) {
        auto* element = list.at(i);
        if (keep(element)) {
            list[kept++] = element;
        } else {
            delete element;
        }
    }
    // Counted before the list shrinks. The tail holds only pointers that were moved forward or
    // deleted, so it is cut off without another delete.
    const int dropped = int(list.size() - kept);
    list.resize(kept);
    return dropped;
}

template <typename List>
int checkChangeTimes(List& list)
{
    return dropUnless(list, [](auto* change) {
        // LoadCheck::time changes its argument, so it works on a local copy that is written back
        // only when the time is usable.
        float time = change->time();
        if (!LoadCheck::time(time)) {
            return false;
        }
        change->setTime(time);
        return true;
    });
}

// Times checked, values brought into 0..max.
template <typename Change>
int checkNumberChanges(QList<Change*>& changes, int max)
{
    // Dropping comes first, so that only the surviving changes have their values clamped.
    const int dropped = checkChangeTimes(changes);
    for (Change* change : changes) {
        change->setValue(clamped(change->value(), 0, max));
    }
    return dropped;
}

} // namespace

bool LoadCheck::time(float& beats)
{
    // This must come before the clamp: NaN compares false with both bounds and would pass through
    // it. An infinite time is refused as well, not turned into kMaxBeats.
    if (!std::isfinite(beats)) {
        return false;
    }
    // For example, -2.5 becomes 0 and 70000 becomes 65536.
    beats = std::clamp(beats, 0.0f, kMaxBeats);
    return true;
}

void LoadCheck::settings(FMChannelSettings& patch)
{
    // operators() returns a reference, so the patch itself is changed: an ar of 40 is stored back
    // as 31.
    for (OPNOperatorSettings& op : patch.operators()) {
        OPNEnvelopeSettings& envelope = op.envelopeSettings();
        envelope.setAr(clamped(envelope.ar(), 0, kOpnRate));
        envelope.setT1l(clamped(envelope.t1l(), 0, kOpnTotalLevel));
        envelope.setD1r(clamped(envelope.d1r(), 0, kOpnRate));
        // t2l has a four-bit field, unlike the seven bits of t1l, so its ceiling is 15 and not
        // 127.
        envelope.setT2l(clamped(envelope.t2l(), 0, kFourBits));
        envelope.setD2r(clamped(envelope.d2r(), 0, kOpnRate));
        envelope.setRr(clamped(envelope.rr(), 0, kFourBits));
        op.setMul(clamped(op.mul(), 0, kFourBits));
        op.setDt(clamped(op.dt(), 0, kThreeBits));
        op.setRs(clamped(op.rs(), 0, kTwoBits));
    }
    patch.algorithm().setAlgorithm(clamped(patch.algorithm().algorithm(), 0, kThreeBits));
    patch.algorithm().setFeedback(clamped(patch.algorithm().feedback(), 0, kThreeBits));
    patch.lfo().setAMS(clamped(patch.lfo().ams(), 0, kTwoBits));
    patch.lfo().setFMS(clamped(patch.lfo().fms(), 0, kThreeBits));
}

void LoadCheck::userTone(OPLSettings& tone)
{
    for (OPLOperatorSettings& op : tone.operators()) {
        OPLEnvelopeSettings& envelope = op.envelopeSettings();
        // Anything but percussive (0) is sustained (1), as the envelope's document writes it.
        envelope.setType(OPLEnvelopeSettings::EGType(envelope.type() == 0 ? 0 : 1));
        envelope.setAr(clamped(envelope.ar(), 0, kFourBits));
        envelope.setDr(clamped(envelope.dr(), 0, kFourBits));
        envelope.setSl(clamped(envelope.sl(), 0, kFourBits));
        envelope.setRr(clamped(envelope.rr(), 0, kFourBits));
        envelope.setTl(clamped(envelope.tl(), 0, kOplTotalLevel));
        op.setMulti(clamped(op.multi(), 0, kFourBits));
        op.setKsl(clamped(op.ksl(), 0, kTwoBits));
    }
    // setTl also sets both envelopes' own levels, which are independent values: keep them.
    const int modulatorLevel = tone.operators()[0].envelopeSettings().tl();
    // Both levels were clamped in the loop above, so what is put back after setTl is already in
    // range.
    const int carrierLevel = tone.operators()[1].envelopeSettings().tl();
    tone.setTl(clamped(tone.tl(), 0, kOplTotalLevel));
    tone.operators()[0].envelopeSettings().setTl(modulatorLevel);
    tone.operators()[1].envelopeSettings().setTl(carrierLevel);
    tone.setFb(clamped(tone.fb(), 0, kThreeBits));
}

void LoadCheck::settings(ChannelSettings& settings)
{
    // These three fields belong to the base class and are checked for every channel type; a type
    // that the chain below does not name gets only these checks.
    settings.setVolume(clamped(settings.volume(), 0, kMaxPercent));
    // A negative range bends the other way; the channel rack offers -12 to 12.
    settings.setPitchRange(clamped(settings.pitchRange(), -kMaxPitchRange, kMaxPitchRange));
    settings.setOctaveOffset(clamped(settings.octaveOffset(), -kMaxOctaveOffset, kMaxOctaveOffset));
    if (auto* fm = dynamic_cast<FMChannelSettings*>(&settings)) {
        // The argument's static type is now FMChannelSettings, which selects the other overload;
        // passing the base reference here would recurse without end.
        LoadCheck::settings(*fm);
    } else if (auto* noise = dynamic_cast<NoiseChannelSettings*>(&settings)) {
        noise->setNoiseType(NoiseChannelSettings::NoiseType(clamped(noise->noiseType(), 0, 1)));
        noise->setShiftRate(NoiseChannelSettings::ShiftRate(clamped(noise->shiftRate(), 0, 2)));
    } else if (auto* melody = dynamic_cast<MelodyChannelSettings*>(&settings)) {
        melody->setPatch(clamped(melody->patch(), 0, kFourBits));
    } else if (auto* rhythm = dynamic_cast<RhythmChannelSettings*>(&settings)) {
        rhythm->setInstrument(RhythmChannelSettings::Instrument(clamped(rhythm->instrument(), 0, 4)));
    } else if (auto* pcm = dynamic_cast<PCMChannelSettings*>(&settings)) {
        QMap<int, int>& mappings = pcm->keySampleMappings();
        // The loop header has no increment because erase already returns the entry after the
        // removed one. Advancing the erased iterator instead would be invalid.
        for (auto entry = mappings.begin(); entry != mappings.end();) {
            entry = entry.value() < 0 ? mappings.erase(entry) : std::next(entry);
        }
    }
}

bool LoadCheck::noteItem(Track::Item& item)
{
    float start = item.time();
    float duration = item.duration();
    // Both numbers are tested before anything is written, so a refused item keeps its stored
    // values.
    if (!time(start) || !time(duration)) {
        return false;
    }
    item.setTime(start);
    item.setDuration(duration);
    // The key is set through the item's row: a note's row on the timeline is its key.
    item.setRow(clamped(item.note().key(), 0, kMaxKey));
    item.setVelocity(clamped(item.velocity(), 0, kMaxPercent));
    return true;
}

bool LoadCheck::pitchChange(Track::PitchChange& change)
{
    float start = change.time();
    const float pitch = change.pitch();
    if (!time(start) || !std::isfinite(pitch)) {
        return false;
    }
    // The change is replaced as a whole by one built from the repaired values; a pitch of 1.5
    // becomes 1.
    change = Track::PitchChange(start, std::clamp(pitch, -1.0f, 1.0f));
    return true;
}

bool LoadCheck::playlistItem(Playlist::Item& item, int patternCount)
{
    float start = item.time();
    // With 4 patterns the indices 0 to 3 pass, and with none every item is refused. A bad index is
    // not clamped, because that would place a different pattern.
    if (!time(start) || item.pattern() < 0 || item.pattern() >= patternCount) {
        return false;
    }
    item.setTime(start);
    return true;
}

LoadCheck::Dropped LoadCheck::track(Track& track)
{
    Dropped dropped;
    dropped.notes = dropUnless(track.items(), [](Track::Item* item) { return noteItem(*item); });
    dropped.others += dropUnless(track.settingsChanges(), [](Track::SettingsChange* change) {
        float start = change->time();
        // A change without settings is dropped here, before the code below dereferences them.
        if (!time(start) || change->settings() == nullptr) {
            return false;
        }
        change->setTime(start);
        settings(*change->settings());
        return true;
    });
    dropped.others += dropUnless(track.pitchChanges(), [](Track::PitchChange* change) { return pitchChange(*change); });
    return dropped;
}

int LoadCheck::playlist(Playlist& playlist, int patternCount)
{
    // Refused items are only collected during the walk, so that the list is not altered while it
    // is being iterated.
    QList<Playlist::Item*> unusable;
    for (Playlist::Item* item : playlist.items()) {
        if (!playlistItem(*item, patternCount)) {
            unusable.append(item);
        }
    }
    // The items leave the playlist before they are deleted, so it never holds a pointer to a
    // deleted one.
    playlist.removeItems(unusable);
    qDeleteAll(unusable);
    // qDeleteAll deletes the items but does not empty the list, so its size is still the number
    // dropped.
    int dropped = int(unusable.size());

    float loop = playlist.loopOffset();
    // time() is not used here because it would turn a negative offset into 0; negative offsets
    // pass unchanged, and an unusable one becomes -1.
    if (!std::isfinite(loop) || loop > kMaxBeats) {
        loop = -1.0f;
    }
    playlist.setLoopOffset(loop);

    dropped += checkNumberChanges(playlist.lfoChanges(), kMaxLfoMode);
    dropped += checkNumberChanges(playlist.noiseFrequencyChanges(), kMaxSsgNoiseFrequency);
    dropped += checkNumberChanges(playlist.envelopeFrequencyChanges(), kMaxSsgEnvelopeFrequency);
    dropped += checkChangeTimes(playlist.envelopeShapeChanges());
    dropped += checkChangeTimes(playlist.userToneChanges());
    // Runs after the time check, so only the tones of the remaining changes are visited.
    for (Playlist::UserToneChange* change : playlist.userToneChanges()) {
        userTone(change->userTone());
    }
    return dropped;
}

LoadCheck::Dropped LoadCheck::project(Project& project)
{
    Dropped dropped;
    for (int i = 0; i < project.channelCount(); ++i) {
        settings(*project.getChannel(i).settings());
    }
    const int channelCount = project.channelCount();
    for (Pattern* pattern : project.patterns()) {
        // The loop walks its own copy of the map, so taking a track out of the pattern does not
        // invalidate the iterators.
        const QMap<int, Track*> tracks = pattern->tracks();
        for (auto entry = tracks.cbegin(); entry != tracks.cend(); ++entry) {
            if (entry.key() < 0 || entry.key() >= channelCount) {
                // No channel plays it, and nothing could ever reach it again.
                delete pattern->takeTrack(entry.key());
                // A whole track counts as one dropped element, however many notes it held.
                ++dropped.others;
                continue;
            }
            const Dropped inTrack = LoadCheck::track(*entry.value());
            dropped.notes += inTrack.notes;
            dropped.others += inTrack.others;
        }
    }
    const int patternCount = int(project.patterns().size());
    dropped.others += playlist(project.playlist(), patternCount);
    // Without patterns the upper bound would be -1, below the lower one; std::max keeps it at 0.
    project.setFrontPattern(clamped(project.frontPattern(), 0, std::max(0, patternCount - 1)));
    // Tempo and beats per bar start at 1, so neither can become a zero divisor.
    project.setTempo(clamped(project.tempo(), 1, kMaxTempo));
    project.setBeatsPerBar(clamped(project.beatsPerBar(), 1, kMaxBeatsPerBar));
    project.setLFOMode(clamped(project.lfoMode(), 0, kMaxLfoMode));
    project.setSSGNoiseFrequency(clamped(project.ssgNoiseFrequency(), 0, kMaxSsgNoiseFrequency));
    project.setSSGEnvelopeFrequency(clamped(project.ssgEnvelopeFrequency(), 0, kMaxSsgEnvelopeFrequency));
    userTone(project.userTone());
    return dropped;
}
