/*
 * Turns plain chords and melody notes into track items, then builds a project from them, mostly
 * through commands on the undo stack. The static functions do the musical arithmetic without
 * touching a project; the others edit the target's. Writing runs in two steps: writeChords loads
 * the empty template and adds the first channel, then writeMelodyAndDrums adds the other two and
 * fills the playlist. voiceChords may change the roots of the chords passed to it, so a melody
 * built on those roots has to be made after it. Track items travel as raw pointers until setTrack
 * hands them over.
 */
#include "ui/songmaker/SongWriter.h"

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "commands/ChannelSettingsCommands.h"
#include "commands/CommandHost.h"
#include "commands/NoteCommands.h"
#include "commands/PlaylistItemCommands.h"
#include "commands/ProjectCommands.h"
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/LoadCheck.h"
#include "model/OPM.h"
#include "model/Pattern.h"

#include <QFile>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

const QString SongWriter::kChordsName = QStringLiteral("Chords");
const QString SongWriter::kMelodyName = QStringLiteral("Melody");
const QString SongWriter::kDrumsName = QStringLiteral("Drums");
const QString SongWriter::kChordsBank = QStringLiteral(":/factory/dx100_1_1.opm");
// Looked up by exact name in the bank; a name the bank lacks gives default FM settings, not an
// error.
const char* const SongWriter::kChordsPatch = "IvoryEbony";
const QString SongWriter::kMelodyBank = QStringLiteral(":/factory/dx100_3_2.opm");
const char* const SongWriter::kMelodyPatch = "Pan Floot";
const QString SongWriter::kDrumRom = QStringLiteral(":/factory/drums.rom");
const QString SongWriter::kDrumLayout = QStringLiteral(":/factory/drums.lay");

namespace {

// Each part has a pattern of its own; the playlist places them.
constexpr int kChordsPattern = 0;
// playlist() writes these pattern numbers as the literals 0, 1 and 2, so both places have to
// change together.
constexpr int kMelodyPattern = 1;
constexpr int kDrumsPattern = 2;
// Voices further apart than this move an octave toward the previous chord's.
constexpr int kLeadingDistance = 6;

int midiKey(int key)
{
    return std::clamp(key, 0, 127);
}

} // namespace

SongWriter::SongWriter(SongTarget target)
    : target(std::move(target))
{
}

std::vector<int> SongWriter::voicing(const GeneratedChord& chord)
{
    const int third = chord.major ? 4 : 3;
    const int triad[3] = {chord.root, chord.root + third, chord.root + 7};
    // Each rotation step moves the lowest remaining tone up an octave. C major on 60 with rotation
    // 1 gives 64, 67, 72 and then 76 on top; rotation 3 lifts the whole triad, giving 72, 76, 79,
    // 84.
    const int rotation = std::clamp(chord.rotation, 0, 3);
    std::vector<int> notes;
    for (int i = rotation; i < 3; ++i)
        notes.push_back(triad[i]);
    for (int i = 0; i < rotation; ++i)
        notes.push_back(triad[i] + 12);
    notes.push_back(notes.front() + 12);
    return notes;
}

QList<Track::Item*> SongWriter::voiceChords(std::vector<GeneratedChord>& chords)
{
    QList<Track::Item*> items;
    int start = 0;
    std::vector<int> previous;
    for (GeneratedChord& chord : chords) {
        std::vector<int> notes = voicing(chord);
        // Only the bass decides whether a chord is led; when it is near enough, the upper voices
        // stay as voiced. Every voicing has four notes, so previous[i] exists for each i.
        if (!previous.empty() && std::abs(notes[0] - previous[0]) > kLeadingDistance) {
            for (size_t i = 0; i < notes.size(); ++i) {
                // Each voice moves by itself until it is at most 6 semitones from its predecessor.
                // After 60, 64, 67, 72, a G major voiced 67, 71, 74, 79 lies 7 above in every
                // voice and drops to 55, 59, 62, 67, and its root becomes 55. A step of 12 turns a
                // distance of 7 into 5, so the loop cannot swing back and forth.
                while (std::abs(notes[i] - previous[i]) >= kLeadingDistance + 1)
                    notes[i] += notes[i] > previous[i] ? -12 : 12;
            }
            // In root position the bass is the root itself.
            if (chord.rotation == 0)
                chord.root = notes[0];
        }
        const float length = float(chord.length) / kTicksPerBeat;
        for (int key : notes)
            items.append(new Track::Item(float(start), Note(midiKey(key), length, kVelocity)));
        // The next start is cut to a whole beat while the notes keep their full length: after 960
        // ticks from beat 0 it is beat 2, after 720 ticks beat 1.
        start = int(float(start) + length);
        previous = notes;
    }
    return items;
}

QList<Track::Item*> SongWriter::melodyItems(const std::vector<MelodyNote>& notes)
{
    QList<Track::Item*> items;
    float start = 0.0f;
    for (const MelodyNote& note : notes) {
        const float length = float(note.length) / kTicksPerBeat;
        items.append(new Track::Item(start, Note(midiKey(note.key), length, kVelocity)));
        start += length;
    }
    return items;
}

QList<Track::Item*> SongWriter::drumItems(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    MIDIFile midi;
    if (!midi.readFile(file))
        return {};
    const MIDIHeader* header = nullptr;
    const MIDITrack* track = nullptr;
    for (const MIDIChunk* chunk : midi.chunks()) {
        // The cast gives null for other kinds of chunk, so the first header and the first track
        // are kept and later tracks are ignored.
        if (!header)
            header = dynamic_cast<const MIDIHeader*>(chunk);
        if (!track)
            track = dynamic_cast<const MIDITrack*>(chunk);
    }
    if (!header || !track)
        return {};
    QList<Track::Item*> items = MIDI::toTrackItems(*track, header->division());
    // A track holds no more notes than the project reader opens; the first ones stay.
    if (items.size() > LoadCheck::kMaxTrackItems) {
        // Resizing the list only drops the pointers, so the surplus items are deleted first.
        qDeleteAll(items.begin() + LoadCheck::kMaxTrackItems, items.end());
        items.resize(LoadCheck::kMaxTrackItems);
    }
    return items;
}

int SongWriter::lengthInBeats(const QList<Track::Item*>& items)
{
    if (items.isEmpty())
        return 0;
    // The last item in list order sets the end, so the items are expected in time order.
    const Track::Item* last = items.last();
    const float end = last->time() + last->duration();
    if (!std::isfinite(end) || end <= 0.0f)
        return 0;
    // The cap keeps the conversion to int in range. The fraction is dropped: an end at 7.5 beats
    // counts as 7.
    return int(std::min(end, 1.0e6f));
}

std::vector<Placement> SongWriter::playlist(int melodyBeats, int drumBeats)
{
    std::vector<Placement> placements;
    const bool drums = drumBeats >= 1;
    // Past this test both lengths are at least 1, so the divisions below cannot be by zero.
    if (melodyBeats < 1 || !drums || melodyBeats == drumBeats) {
        placements = {{0.0f, 0}, {0.0f, 1}};
        if (drums)
            placements.push_back({0.0f, 2});
    } else if (melodyBeats < drumBeats) {
        // No more placements than the project reader opens (a long drum file against a one-beat melody).
        const int repeats = std::min(drumBeats / melodyBeats, (LoadCheck::kMaxPlaylistItems - 1) / 2);
        // Whole repeats only: a melody of 4 beats against drums of 10 is placed at 0 and 4, and
        // beats 8 to 10 have drums alone. Each repeat takes two placements and the drums one,
        // hence the form of the limit.
        for (int k = 0; k < repeats; ++k) {
            placements.push_back({float(k * melodyBeats), 0});
            placements.push_back({float(k * melodyBeats), 1});
        }
        placements.push_back({0.0f, 2});
    } else {
        placements = {{0.0f, 0}, {0.0f, 1}};
        // The 2 leaves room for the chords and the melody. Drums of 4 beats under a melody of 16
        // are placed at 0, 4, 8 and 12.
        const int repeats = std::min(melodyBeats / drumBeats, LoadCheck::kMaxPlaylistItems - 2);
        for (int k = 0; k < repeats; ++k)
            placements.push_back({float(k * drumBeats), 2});
    }
    return placements;
}

void SongWriter::push(QUndoCommand* command)
{
    // The stack takes ownership and runs the command at once, so the following code already sees
    // its effect on the project.
    target.undoStack->push(command);
}

int SongWriter::addChannel(const QString& name, Channel::Type type)
{
    push(new AddChannelCommand(target.host));
    Project& project = target.host->project();
    // The new channel is the last one, so its index is known only after the push.
    const int index = project.channelCount() - 1;
    push(new SetChannelNameCommand(target.host, project.getChannel(index), name));
    push(new SetChannelTypeCommand(target.host, project.getChannel(index), type));
    return index;
}

void SongWriter::setFMPatch(int channel, const QString& bank, const char* patch)
{
    const std::map<std::string, FMChannelSettings> patches = OPM::parseOPM(bank);
    const auto found = patches.find(patch);
    const FMChannelSettings settings = found != patches.end() ? found->second : FMChannelSettings();
    // Null unless the channel is already of FM type, which is why addChannel sets the type before
    // a patch is applied.
    auto* fm = dynamic_cast<FMChannelSettings*>(target.host->project().getChannel(channel).settings());
    if (fm)
        push(new SetFMChannelSettingsCommand(target.host, *fm, settings));
}

void SongWriter::setTrack(int pattern, int channel, const QList<Track::Item*>& items)
{
    Track* track = target.host->project().getPattern(pattern)->getTrack(channel);
    push(new ReplaceTrackItemsCommand(target.host, *track, items));
    track->usePianoRoll();
}

bool SongWriter::writeChords(const QList<Track::Item*>& chordItems)
{
    // Loading comes first because it replaces the whole project. The items are owned here from the
    // call on, so a failure has to delete them.
    if (!target.loadEmptyProject || !target.loadEmptyProject()) {
        qDeleteAll(chordItems);
        return false;
    }
    const int channel = addChannel(kChordsName, Channel::FM);
    setFMPatch(channel, kChordsBank, kChordsPatch);
    // After the patch, whose own volume is 100.
    target.host->setChannelVolume(channel, kChordsVolume);
    setTrack(kChordsPattern, channel, chordItems);
    return true;
}

void SongWriter::writeMelodyAndDrums(const QList<Track::Item*>& melody, const QString& drumFile)
{
    // Measured before setTrack hands the items over; the drums below follow the same order.
    const int melodyBeats = lengthInBeats(melody);
    const int melodyChannel = addChannel(kMelodyName, Channel::FM);
    setFMPatch(melodyChannel, kMelodyBank, kMelodyPatch);
    target.host->setChannelVolume(melodyChannel, kMelodyVolume);
    setTrack(kMelodyPattern, melodyChannel, melody);

    const int drumsChannel = addChannel(kDrumsName, Channel::PCM);
    Project& project = target.host->project();
    push(new SetProjectPCMFileCommand(target.host, project, kDrumRom));
    // The layout is read from memory: no temporary file of a name another instance could be using.
    QFile layout(kDrumLayout);
    if (layout.open(QIODevice::ReadOnly)) {
        try {
            const std::unique_ptr<PCMChannelSettings> settings(BSON::decodePCMLayoutData(layout.readAll()));
            push(new SetPCMChannelCommand(target.host, project.getChannel(drumsChannel), *settings, QString()));
        } catch (const char*) {
            // The drums then keep the new channel's empty key map.
        }
    }
    // Without a usable drum file the list is empty: the channel still gets its track, but
    // playlist() then places no drum pattern.
    const QList<Track::Item*> drums = drumItems(drumFile);
    const int drumBeats = lengthInBeats(drums);
    setTrack(kDrumsPattern, drumsChannel, drums);

    for (const Placement& placement : playlist(melodyBeats, drumBeats))
        push(new AddPlaylistItemCommand(target.host, project.playlist(), placement.time, placement.pattern));
    project.playlist().setLoopOffset(0.0f);
    if (target.setPlayMode)
        target.setPlayMode(Project::SONG);
}
