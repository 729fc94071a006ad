// A long random walk through the history: commands of every kind pushed on whatever the project holds at
// that moment, mixed with undos and redos. At the end the project must equal a fresh one on which only the
// commands still in effect were pushed, in order. Commands that fail to put back the very objects they
// took out send later commands to the wrong objects, and the two projects part. Under AddressSanitizer
// the run also finds every object freed twice or never.

#include "commands/ChannelCommands.h"
#include "commands/ChannelLoadingCommands.h"
#include "commands/ChannelSettingsCommands.h"
#include "commands/NoteCommands.h"
#include "commands/PatternCommands.h"
#include "commands/PlaylistChangeCommands.h"
#include "commands/PlaylistItemCommands.h"
#include "commands/ProjectCommands.h"
#include "commands/TrackChangeCommands.h"
#include "commands/support/CountingHost.h"

#include "model/BSON.h"
#include "model/Pattern.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUndoStack>

#include <algorithm>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

// Builds a command against whatever project it is given, finding its targets there by index or value.
using Maker = std::function<QUndoCommand*(CommandHost&)>;

// The one source of chance for the walk. Every draw advances the same engine, so a seed repeats a
// walk only while the order and number of draws stay the same: adding a draw in one kind of
// command changes all the steps after it.
class Rng
{
public:
    explicit Rng(unsigned seed)
        : _engine(seed)
    {
    }
    // The distribution includes both ends, so a count of 3 gives 0, 1 or 2. The count must be at
    // least 1; callers check for empty lists first.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(_engine); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(_engine) < p; }
    // Eight times from 0 to 3.5 in steps of 0.5. Floats hold these exactly, so targets can be
    // found again with ==, and so few values make commands often meet at the same time.
    float time() { return 0.5f * float(pick(8)); }
    // Keys 60 to 63, two durations and two velocities make 16 different notes, few enough for
    // equal notes to land on one track, which is where mixing up objects would show.
    Note note() { return Note(60 + pick(4), 0.5f * float(1 + pick(2)), pick(2) ? 100 : 50); }

private:
    std::mt19937 _engine;
};

// The common starting point of the walked project, the replays and the final undo check. It must
// not draw random numbers, or the projects would differ before the first command.
void setUpProject(CommandHost& host)
{
    Project& project = host.project();
    for (Channel::Type type : {Channel::TONE, Channel::FM, Channel::PCM}) {
        project.addChannel();
        project.getChannel(project.channelCount() - 1).setType(type);
    }
    for (int p = 0; p < 2; ++p) {
        Pattern* pattern = project.getPattern(p);
        pattern->setName(QString("P%1").arg(p));
        for (int c = 0; c < 3; ++c) {
            // Each track gets one note at the time of its channel number, so in both patterns
            // channel 2 starts with a note at 2.0; key 60 or 61 tells the patterns apart.
            pattern->getTrack(c)->addItem(float(c), Note(60 + p, 1.0f, 100));
        }
    }
    project.playlist().addItem(0.0f, 0);
    project.playlist().addItem(4.0f, 1);
}

// The project as text, with every list that commands may reorder sorted; empty tracks left out.
QString dump(const Project& project)
{
    QString text;
    QTextStream out(&text);
    // Settings are compared through their encoded bytes, so this function needs no list of their
    // fields. A field that the encoding leaves out would not be compared.
    const auto settingsText = [](const Settings& settings) { return QString(BSON::encodeSettings(&settings).toHex()); };
    out << "tempo " << project.tempo() << " bar " << project.beatsPerBar() << " mode " << project.playMode()
        << " lfo " << project.lfoMode() << " noise " << project.ssgNoiseFrequency() << " env "
        << project.ssgEnvelopeFrequency() << " opll " << project.opllType() << " front " << project.frontPattern()
        << " title " << project.info().title() << " shape " << settingsText(project.ssgEnvelopeShape()) << " tone "
        << settingsText(project.userTone()) << "\n";
    // Channels and patterns are written in project order, unsorted, because moving them is among
    // the commands under test.
    for (const Channel& channel : project.channels()) {
        out << "channel " << channel.name() << " " << channel.type() << " " << channel.enabled() << " "
            << settingsText(*channel.settings()) << "\n";
    }
    for (const Pattern* pattern : project.patterns()) {
        out << "pattern " << pattern->name() << "\n";
        const QMap<int, Track*> tracks = pattern->tracks();
        // QMap iterates by ascending key, so the tracks come out in a fixed order however they
        // were added.
        for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
            const Track& track = *it.value();
            // Walk::next() asks the live project for a track even when no command comes of it,
            // while a replay does not. A track without contents must therefore not count as a
            // difference.
            if (track.items().isEmpty() && track.settingsChanges().isEmpty() && track.pitchChanges().isEmpty()) {
                continue;
            }
            QStringList lines;
            // Equal notes give equal lines, and each is kept, so a lost or doubled note shows up
            // even when a twin remains.
            for (const Track::Item* item : track.items()) {
                lines << QString("item %1 %2 %3 %4").arg(item->time()).arg(item->note().key()).arg(item->duration()).arg(item->velocity());
            }
            for (const Track::SettingsChange* change : track.settingsChanges()) {
                lines << QString("settings %1 %2").arg(change->time()).arg(settingsText(*change->settings()));
            }
            for (const Track::PitchChange* change : track.pitchChanges()) {
                lines << QString("pitch %1 %2").arg(change->time()).arg(change->pitch());
            }
            // Sorted as text, so 10 comes before 2. That does no harm, as both dumps are sorted
            // the same way and are only compared with each other.
            lines.sort();
            out << " track " << it.key() << "\n  " << lines.join("\n  ") << "\n";
        }
    }
    const Playlist& playlist = project.playlist();
    QStringList lines;
    for (const Playlist::Item* item : playlist.items()) {
        lines << QString("item %1 %2").arg(item->time()).arg(item->pattern());
    }
    for (const auto* change : playlist.lfoChanges()) {
        lines << QString("lfo %1 %2").arg(change->time()).arg(change->mode());
    }
    for (const auto* change : playlist.noiseFrequencyChanges()) {
        lines << QString("noise %1 %2").arg(change->time()).arg(change->frequency());
    }
    for (const auto* change : playlist.envelopeFrequencyChanges()) {
        lines << QString("envelope %1 %2").arg(change->time()).arg(change->frequency());
    }
    for (const auto* change : playlist.envelopeShapeChanges()) {
        lines << QString("shape %1 %2").arg(change->time()).arg(settingsText(change->shape()));
    }
    for (const auto* change : playlist.userToneChanges()) {
        lines << QString("tone %1 %2").arg(change->time()).arg(settingsText(change->userTone()));
    }
    lines.sort();
    out << "playlist\n  " << lines.join("\n  ") << "\n";
    return text;
}

// Finders: the same target in whichever project the command is built for.
Track& trackOf(CommandHost& host, int pattern, int channel)
{
    // Looks the track up by indices at the time of the call, so a maker can be run on any project
    // that has reached the same state.
    return *host.project().getPattern(pattern)->getTrack(channel);
}

// Returns the first note that matches in time and in value, or null. With equal notes on a track
// it does not matter which one is found, since the dump cannot tell them apart.
Track::Item* findItem(Track& track, float time, const Note& note)
{
    for (Track::Item* item : track.items()) {
        if (item->time() == time && item->note() == note) {
            return item;
        }
    }
    return nullptr;
}

// Returns the first element that satisfies the predicate, or null. The predicate sees a const
// object but the result is the list's own mutable pointer, so it can be handed to a command that
// will change or remove it.
template <typename T, typename Equal>
T* findIn(const QList<T*>& list, Equal equal)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), [&](const T* x) { return equal(*x); });
    return it == list.cend() ? nullptr : *it;
}

Playlist::Item* findPlaylistItem(Playlist& playlist, float time, int pattern)
{
    return findIn(playlist.items(), [&](const Playlist::Item& item) { return item.time() == time && item.pattern() == pattern; });
}

// Turns the present state of the live project into makers. All choices are drawn while next()
// runs; the returned closure keeps only values and indices and looks up its objects in the host it
// is given. That lets one maker run on the walked project and again on a replay. A closure that
// drew a number or kept a pointer into the live project would break the comparison.
class Walk
{
public:
    // midiPath: a MIDI file of two note tracks at 150 quarter notes per minute.
    Walk(Rng& rng, Project& project, const QString& midiPath)
        : _rng(rng)
        , _project(project)
        , _midiPath(midiPath)
    {
    }

    // A command for the present state of the project; empty when the chosen kind has no target now.
    Maker next()
    {
        // Counted anew on each call, because the previous step may have added or removed channels
        // and patterns.
        const int channels = _project.channelCount();
        const int patterns = int(_project.patterns().size());
        // Kinds 0 to 48 have a case; 49 to 52 fall to the default and make an idle step. A new
        // case can take one of those numbers without changing this draw.
        const int kind = _rng.pick(53);
        // Without channels there is no track to work on and pick(0) would have an empty range, so
        // the walk adds a channel to get going again.
        if (channels == 0) {
            return [](CommandHost& h) { return new AddChannelCommand(&h); };
        }
        const int c = channels ? _rng.pick(channels) : 0;
        const int p = _rng.pick(patterns);
        Track& track = *_project.getPattern(p)->getTrack(c);
        // Time and note are drawn for every kind, including those that ignore them, so these draws
        // do not depend on the switch.
        const float time = _rng.time();
        const Note note = _rng.note();
        switch (kind) {
        case 0:
            return [=](CommandHost& h) { return new AddNoteCommand(&h, trackOf(h, p, c), time, note); };
        case 1: {
            if (track.items().isEmpty()) {
                return {};
            }
            const Track::Item* item = track.items().at(_rng.pick(int(track.items().size())));
            // The middle of the note, as a click on it would give: a note at 1.0 lasting 0.5 is
            // aimed at with 1.25. The note value goes along to say which one is meant.
            const float click = item->time() + item->duration() / 2;
            const Note target = item->note();
            return [=](CommandHost& h) { return new RemoveNoteCommand(&h, trackOf(h, p, c), click, target); };
        }
        case 2:
        // Two numbers share this case, so note edits come up twice as often as a kind with a
        // single number.
        case 3: {
            if (track.items().isEmpty()) {
                return {};
            }
            const Track::Item* item = track.items().at(_rng.pick(int(track.items().size())));
            const float oldTime = item->time();
            const Note oldNote = item->note();
            Note newNote = oldNote;
            // A third of the edits change only the duration, a third only the key, and the rest
            // the whole note. The drawn time is used in all three, so most edits also move the
            // note.
            switch (_rng.pick(3)) {
            case 0: newNote.setDuration(note.duration()); break;
            case 1: newNote.setKey(note.key()); break;
            default: newNote = note; break;
            }
            return [=](CommandHost& h) {
                // The note is looked up by its old time and value when the maker runs. A replay
                // has pushed the same commands up to here, so it holds an equal note.
                return new EditNoteCommand(&h, findItem(trackOf(h, p, c), oldTime, oldNote), time, newNote);
            };
        }
        case 4: {
            const bool relative = _rng.chance(0.5);
            const int count = _rng.pick(3);
            // Kept as values, not as items. Each run of the maker creates its own objects, because
            // the walked project and a replay must not share them. The count may be 0, which tries
            // the command with no notes.
            QList<std::pair<float, Note>> notes;
            for (int i = 0; i < count; ++i) {
                notes.append({_rng.time(), _rng.note()});
            }
            const bool withPitch = _rng.chance(0.3);
            return [=](CommandHost& h) {
                QList<Track::Item*> items;
                for (const auto& [t, n] : notes) {
                    items.append(new Track::Item(t, n));
                }
                QList<Track::PitchChange*> pitches;
                if (withPitch) {
                    // Falls between the multiples of 0.5 that time() gives: with a time of 1.5 the
                    // pitch change is made at 1.75.
                    pitches.append(new Track::PitchChange(time + 0.25f, 0.5f));
                }
                return new AddTrackItemsCommand(&h, trackOf(h, p, c), time, items, pitches, relative);
            };
        }
        case 5: {
            // A random part of the track, possibly nothing at all, noted by value so that it can
            // be found again in another project.
            QList<std::pair<float, Note>> chosen;
            for (const Track::Item* item : track.items()) {
                if (_rng.chance(0.5)) {
                    chosen.append({item->time(), item->note()});
                }
            }
            QList<Track::PitchChange> pitches;
            for (const Track::PitchChange* change : track.pitchChanges()) {
                if (_rng.chance(0.5)) {
                    pitches.append(*change);
                }
            }
            return [=](CommandHost& h) {
                Track& t = trackOf(h, p, c);
                QList<Track::Item*> items;
                QList<Track::Item*> taken;
                for (const auto& [time, n] : chosen) {
                    // Equal notes are interchangeable: take each one once.
                    for (Track::Item* item : t.items()) {
                        // Suppose two equal notes were chosen. The first round takes the first
                        // object, the second skips it and takes its twin. Without the check the
                        // same pointer would be listed twice and the twin left on the track.
                        if (item->time() == time && item->note() == n && !taken.contains(item)) {
                            taken.append(item);
                            break;
                        }
                    }
                }
                items = taken;
                QList<Track::PitchChange*> changes;
                for (const Track::PitchChange& value : pitches) {
                    // The lookup returns the first match each time, so two equal values lead to
                    // the same object. The test for contains keeps it from being listed twice.
                    if (auto* change = findIn(t.pitchChanges(), [&](const Track::PitchChange& x) { return x == value; });
                        change && !changes.contains(change)) {
                        changes.append(change);
                    }
                }
                return new RemoveTrackItemsCommand(&h, t, items, changes);
            };
        }
        case 6:
            return [=](CommandHost& h) {
                return new ReplaceTrackItemsCommand(&h, trackOf(h, p, c), {new Track::Item(time, note)});
            };
        case 7:
            return [=](CommandHost& h) {
                // The settings come from the channel of the host being built for, as they are at
                // that moment, so a replay records its own channel's settings rather than the live
                // project's.
                return new AddTrackSettingsChangeCommand(&h, trackOf(h, p, c), time,
                                                         h.project().getChannel(c).settings());
            };
        case 8: {
            if (track.settingsChanges().isEmpty()) {
                return {};
            }
            const float at = track.settingsChanges().at(_rng.pick(int(track.settingsChanges().size())))->time();
            return [=](CommandHost& h) {
                Track& t = trackOf(h, p, c);
                // The time alone identifies the change, so if several share a time, the first in
                // the list is removed.
                auto* change = findIn(t.settingsChanges(), [&](const Track::SettingsChange& x) { return x.time() == at; });
                return new RemoveTrackSettingsChangeCommand(&h, t, change);
            };
        }
        case 9:
            return [=](CommandHost& h) { return new AddPitchChangeCommand(&h, trackOf(h, p, c), time, 0.25f); };
        case 10:
        case 11: {
            if (track.pitchChanges().isEmpty()) {
                return {};
            }
            const Track::PitchChange value = *track.pitchChanges().at(_rng.pick(int(track.pitchChanges().size())));
            // Steps of 0.125 from 0 to 0.875, again exact as floats, because later steps find a
            // change by comparing its value. A draw of 3 gives 0.375.
            const float pitch = 0.125f * float(_rng.pick(8));
            // Kinds 10 and 11 choose their target in the same way; 11 removes it and 10 goes on to
            // edit it.
            if (kind == 11) {
                return [=](CommandHost& h) {
                    Track& t = trackOf(h, p, c);
                    auto* change = findIn(t.pitchChanges(), [&](const Track::PitchChange& x) { return x == value; });
                    return new RemovePitchChangeCommand(&h, t, change);
                };
            }
            // The selection handed to the edit is every pitch change on the track, including the
            // one being edited. They are copied here and turned back into pointers for each host.
            QList<Track::PitchChange> selection;
            for (const Track::PitchChange* change : track.pitchChanges()) {
                selection.append(*change);
            }
            return [=](CommandHost& h) {
                Track& t = trackOf(h, p, c);
                auto* change = findIn(t.pitchChanges(), [&](const Track::PitchChange& x) { return x == value; });
                QList<Track::PitchChange*> selected;
                for (const Track::PitchChange& v : selection) {
                    selected.append(findIn(t.pitchChanges(), [&](const Track::PitchChange& x) { return x == v; }));
                }
                return new EditPitchChangeCommand(&h, change, time, pitch, selected);
            };
        }
        case 12:
            // The first channel has nowhere to go up and, below, the last has nowhere to go down.
            // With a single channel both kinds yield no command.
            if (c == 0) {
                return {};
            }
            return [=](CommandHost& h) { return new MoveChannelUpCommand(&h, c); };
        case 13:
            if (c == channels - 1) {
                return {};
            }
            return [=](CommandHost& h) { return new MoveChannelDownCommand(&h, c); };
        case 14:
            // The channel and its index are both passed and must belong together. After the push
            // the later channels have moved down by one, which is why indices are drawn afresh at
            // each step.
            return [=](CommandHost& h) { return new DeleteChannelCommand(&h, h.project().getChannel(c), c); };
        case 15:
            return [](CommandHost& h) { return new AddChannelCommand(&h); };
        case 16: {
            const auto type = Channel::Type(_rng.pick(7));
            return [=](CommandHost& h) { return new SetChannelTypeCommand(&h, h.project().getChannel(c), type); };
        }
        case 17: {
            // Five names for all channels, so a channel is sometimes renamed to what it is already
            // called.
            const QString name = QString("N%1").arg(_rng.pick(5));
            return [=](CommandHost& h) { return new SetChannelNameCommand(&h, h.project().getChannel(c), name); };
        }
        case 18: {
            const bool enabled = _rng.chance(0.5);
            // Drawn separately from the new state, so that runs of this command may or may not
            // join the undo step below. The test's history has to follow either outcome.
            const bool merge = _rng.chance(0.5);
            return [=](CommandHost& h) {
                return new SetChannelEnabledCommand(&h, h.project().getChannel(c), enabled, merge);
            };
        }
        case 19: {
            const int range = 1 + _rng.pick(12);
            return [=](CommandHost& h) { return new SetChannelPitchRangeCommand(&h, h.project().getChannel(c), range); };
        }
        case 20: {
            // Gives offsets from -2 to 2, so negative values are tried as well.
            const int offset = _rng.pick(5) - 2;
            return [=](CommandHost& h) {
                return new SetChannelOctaveOffsetCommand(&h, h.project().getChannel(c), offset);
            };
        }
        case 21: {
            const int volume = 10 * _rng.pick(11);
            return [=](CommandHost& h) { return new EditChannelVolumeCommand(&h, c, volume); };
        }
        case 22:
        case 23: {
            FMChannelSettings fm;
            fm.algorithm().setAlgorithm(_rng.pick(8));
            const QString name = _rng.chance(0.5) ? QString() : QString("FM%1").arg(_rng.pick(3));
            // Both kinds build the same instrument; 23 puts it on a new channel and 22 on an
            // existing one. The settings are captured by value, so each run starts from the same
            // instrument.
            if (kind == 23) {
                return [=](CommandHost& h) { return new AddFMChannelCommand(&h, fm, name); };
            }
            return [=](CommandHost& h) { return new SetFMChannelCommand(&h, h.project().getChannel(c), fm, name); };
        }
        case 24:
        case 25: {
            PCMChannelSettings pcm;
            pcm.setSample(36 + _rng.pick(3), _rng.pick(4));
            const QString name = _rng.chance(0.5) ? QString() : QString("PCM%1").arg(_rng.pick(3));
            if (kind == 25) {
                return [=](CommandHost& h) { return new AddPCMChannelCommand(&h, pcm, name); };
            }
            return [=](CommandHost& h) { return new SetPCMChannelCommand(&h, h.project().getChannel(c), pcm, name); };
        }
        case 26:
            // The items are allocated inside the closure, so each run passes its own objects to
            // the command.
            return [=](CommandHost& h) {
                return new AddTrackCommand(&h, {new Track::Item(time, note)}, {new Track::PitchChange(time, 0.5f)},
                                           QString("T%1").arg(c));
            };
        case 27: {
            const QString name = QString("P%1").arg(_rng.pick(5));
            return [=](CommandHost& h) { return new SetPatternNameCommand(&h, *h.project().getPattern(p), name); };
        }
        case 28:
            // Unlike the channel moves, the pattern moves are not filtered: index 0 can reach this
            // command and the last index the next one, so both have to cope with the edges.
            return [=](CommandHost& h) { return new MovePatternUpCommand(&h, p); };
        case 29:
            return [=](CommandHost& h) { return new MovePatternDownCommand(&h, p); };
        case 30:
            return [=](CommandHost& h) { return new DeletePatternCommand(&h, p); };
        case 31: {
            // One more position than there are patterns, so that inserting after the last is
            // possible: with 2 patterns the index is 0, 1 or 2.
            const int at = _rng.pick(patterns + 1);
            return [=](CommandHost& h) { return new InsertPatternCommand(&h, at); };
        }
        case 32:
            return [=](CommandHost& h) { return new DuplicatePatternCommand(&h, p); };
        case 33:
        case 34:
        case 35: {
            // Edits of whatever instrument the channel has, as its editor would push them.
            const Channel::Type type = _project.getChannel(c).type();
            // Drawn before the type is looked at, so each type uses up the same three numbers. The
            // type is tested here once; the casts inside the closures rely on the channel having
            // that same type whenever the maker is run.
            const int op = _rng.pick(4);
            const int value = _rng.pick(16);
            const int which = _rng.pick(3);
            if (type == Channel::FM) {
                // The return type is spelled out because the three branches return different
                // command classes, from which a lambda cannot deduce a common type.
                return [=](CommandHost& h) -> QUndoCommand* {
                    auto* fm = static_cast<FMChannelSettings*>(h.project().getChannel(c).settings());
                    if (which == 0) {
                        OPNOperatorSettings edited = fm->operators()[op];
                        // An odd value sets one field and an even value the other: 5 goes to
                        // setAr, 6 to setMul.
                        if (value % 2) {
                            edited.envelopeSettings().setAr(value);
                        } else {
                            edited.setMul(value);
                        }
                        return new EditOPNOperatorSettingsCommand(&h, fm->operators()[op], edited);
                    }
                    if (which == 1) {
                        AlgorithmSettings edited = fm->algorithm();
                        // Reduced to 0 to 7 first, which keeps the parity: 13 is odd and gives a
                        // feedback of 5, while 6 gives algorithm 6.
                        value % 2 ? edited.setFeedback(value % 8) : edited.setAlgorithm(value % 8);
                        return new EditAlgorithmSettingsCommand(&h, fm->algorithm(), edited);
                    }
                    LFOSettings edited = fm->lfo();
                    edited.setAMS(value % 4);
                    return new EditLFOSettingsCommand(&h, fm->lfo(), edited);
                };
            }
            if (type == Channel::PCM) {
                const bool merge = _rng.chance(0.5);
                return [=](CommandHost& h) {
                    auto* pcm = static_cast<PCMChannelSettings*>(h.project().getChannel(c).settings());
                    // The change is made on a copy. The command receives the live settings and the
                    // edited copy, so the old state is still there when the command is built.
                    PCMChannelSettings edited = *pcm;
                    edited.setSample(36 + op, value);
                    return new SetPCMChannelSettingsCommand(&h, *pcm, edited, merge);
                };
            }
            if (type == Channel::NOISE) {
                return [=](CommandHost& h) {
                    auto* noise = static_cast<NoiseChannelSettings*>(h.project().getChannel(c).settings());
                    NoiseChannelSettings edited = *noise;
                    edited.setVolume(value);
                    return new EditNoiseChannelSettingsCommand(&h, *noise, edited);
                };
            }
            if (type == Channel::SSG) {
                return [=](CommandHost& h) {
                    auto* ssg = static_cast<SSGChannelSettings*>(h.project().getChannel(c).settings());
                    SSGChannelSettings edited = *ssg;
                    // Keeps the offset between 0 and 2; a value of 11 gives 2.
                    edited.setOctaveOffset(value % 3);
                    return new EditSSGChannelSettingsCommand(&h, *ssg, edited);
                };
            }
            if (type == Channel::MELODY) {
                return [=](CommandHost& h) {
                    auto* melody = static_cast<MelodyChannelSettings*>(h.project().getChannel(c).settings());
                    MelodyChannelSettings edited = *melody;
                    edited.setPitchRange(value);
                    return new EditMelodyChannelSettingsCommand(&h, *melody, edited);
                };
            }
            if (type == Channel::RHYTHM) {
                return [=](CommandHost& h) {
                    auto* rhythm = static_cast<RhythmChannelSettings*>(h.project().getChannel(c).settings());
                    RhythmChannelSettings edited = *rhythm;
                    edited.setVolume(value);
                    return new EditRhythmChannelSettingsCommand(&h, *rhythm, edited);
                };
            }
            // A channel type that none of the branches handles offers nothing to edit, so the step
            // stays idle.
            return {};
        }
        case 36: {
            const int value = _rng.pick(16);
            const int op = _rng.pick(2);
            return [=](CommandHost& h) {
                // A reference to the project's own tone, since that is the object the command must
                // change; the edit itself is prepared on the copy below.
                OPLSettings& tone = h.project().userTone();
                OPLSettings edited = tone;
                edited.operators()[op].envelopeSettings().setDr(value);
                return new EditOPLSettingsCommand(&h, tone, edited);
            };
        }
        case 37: {
            const bool hold = _rng.chance(0.5);
            return [=](CommandHost& h) {
                SSGEnvelopeSettings edited = h.project().ssgEnvelopeShape();
                edited.setHold(hold);
                return new EditSSGEnvelopeSettingsCommand(&h, h.project().ssgEnvelopeShape(), edited);
            };
        }
        case 38: {
            const Playlist& playlist = _project.playlist();
            if (playlist.items().isEmpty()) {
                return {};
            }
            QList<std::pair<float, int>> selection;
            for (const Playlist::Item* item : playlist.items()) {
                if (_rng.chance(0.5)) {
                    selection.append({item->time(), item->pattern()});
                }
            }
            const Playlist::Item* moved = playlist.items().at(_rng.pick(int(playlist.items().size())));
            const std::pair<float, int> target {moved->time(), moved->pattern()};
            // Makes sure that the moved item is part of the selection. If the draw had already
            // picked it, it is named twice.
            selection.append(target);
            // One of 0, 4, 8 up to 20, the grid on which the other playlist kinds place and look
            // for items too. Items therefore often end up at the same time.
            const float to = 4.0f * float(_rng.pick(6));
            return [=](CommandHost& h) {
                Playlist& pl = h.project().playlist();
                QList<Playlist::Item*> selected;
                for (const auto& [t, pattern] : selection) {
                    selected.append(findPlaylistItem(pl, t, pattern));
                }
                return new EditPlaylistCommand(&h, findPlaylistItem(pl, target.first, target.second), to, selected);
            };
        }
        case 39: {
            const float at = 4.0f * float(_rng.pick(6));
            return [=](CommandHost& h) { return new AddPlaylistItemCommand(&h, h.project().playlist(), at, p); };
        }
        case 40: {
            // One beyond a grid time, so the position is inside an item rather than at its start:
            // 9 for an item at 8. Nothing checks that an item is there, so the command is also
            // tried on empty places.
            const float at = 4.0f * float(_rng.pick(6)) + 1.0f;
            return [=](CommandHost& h) { return new RemovePlaylistItemCommand(&h, h.project().playlist(), at, p); };
        }
        case 41: {
            const float at = 4.0f * float(_rng.pick(6));
            return [=](CommandHost& h) {
                Project* project = &h.project();
                // The items are made with the project of the host at hand, so they cannot be
                // prepared outside the closure.
                return new AddPlaylistItemsCommand(&h, project->playlist(), at,
                                                   {new Playlist::Item(project, 8.0f, p), new Playlist::Item(project, 12.0f, 0)});
            };
        }
        case 42: {
            QList<std::pair<float, int>> chosen;
            for (const Playlist::Item* item : _project.playlist().items()) {
                if (_rng.chance(0.4)) {
                    chosen.append({item->time(), item->pattern()});
                }
            }
            return [=](CommandHost& h) {
                Playlist& pl = h.project().playlist();
                QList<Playlist::Item*> items;
                for (const auto& [t, pattern] : chosen) {
                    for (Playlist::Item* item : pl.items()) {
                        // The same rule as for notes: an item already taken is skipped, so two
                        // equal items yield two different pointers.
                        if (item->time() == t && item->pattern() == pattern && !items.contains(item)) {
                            items.append(item);
                            break;
                        }
                    }
                }
                return new RemovePlaylistItemsCommand(&h, pl, items);
            };
        }
        case 43:
            return playlistChange(time);
        case 44:
        case 45: {
            const int value = _rng.pick(8);
            switch (_rng.pick(4)) {
            case 0: return [=](CommandHost& h) { return new EditProjectLFOModeCommand(&h, h.project(), value); };
            case 1: return [=](CommandHost& h) { return new EditProjectNoiseFrequencyCommand(&h, h.project(), value); };
            case 2: return [=](CommandHost& h) { return new EditProjectEnvelopeFrequencyCommand(&h, h.project(), value); };
            default:
                return [=](CommandHost& h) {
                    // The remainder brings 0 to 7 into the range of three types; 7 becomes type 1.
                    return new EditProjectOPLLTypeCommand(&h, h.project(), OPLL::Type(value % 3));
                };
            }
        }
        case 46: {
            // One number serves several commands: 75 is a tempo of 75, or the title Song 75 with
            // the flag on, or the odd one of the two play modes.
            const int value = 60 + _rng.pick(100);
            const int bar = 2 + _rng.pick(4);
            switch (_rng.pick(4)) {
            case 0:
                // The old tempo is read from the host when the command is built, so undo returns
                // to what that project had at the time.
                return [=](CommandHost& h) { return new SetProjectTempoCommand(&h, h.project().tempo(), value); };
            case 1:
                return [=](CommandHost& h) {
                    return new SetProjectBeatsPerBarCommand(&h, h.project().beatsPerBar(), bar);
                };
            case 2:
                return [=](CommandHost& h) {
                    return new SetProjectModeCommand(&h, h.project().playMode(), Project::PlayMode(value % 2));
                };
            default:
                return [=](CommandHost& h) {
                    Project::Info info;
                    info.setTitle(QString("Song %1").arg(value));
                    return new SetProjectInfoCommand(&h, h.project(), info, value % 2);
                };
            }
        }
        case 47: {
            // All the notes of the track go into one group, so an empty track gives a group
            // without edits.
            QList<std::pair<float, Note>> chosen;
            for (const Track::Item* item : track.items()) {
                chosen.append({item->time(), item->note()});
            }
            const int velocity = 10 * (1 + _rng.pick(10));
            return [=](CommandHost& h) {
                Track& t = trackOf(h, p, c);
                QList<QUndoCommand*> edits;
                QList<Track::Item*> used;
                for (const auto& [time, n] : chosen) {
                    for (Track::Item* item : t.items()) {
                        // The edits are only built here and take effect when the group is pushed.
                        // Until then each note keeps its old value, so looking it up by time and
                        // note works for the whole list.
                        if (item->time() == time && item->note() == n && !used.contains(item)) {
                            used.append(item);
                            Note changed = n;
                            changed.setVelocity(velocity);
                            edits.append(new EditNoteCommand(&h, item, time, changed, true));
                            break;
                        }
                    }
                }
                return new UpdateGroupCommand(&h, edits);
            };
        }
        case 48: {
            // A local copy for the closure to capture. Using the member inside the lambda would
            // capture this instead, and the maker would depend on the Walk object.
            const QString path = _midiPath;
            return [=](CommandHost& h) { return new LoadMultiTrackMIDICommand(&h, path); };
        }
        default:
            return {};
        }
    }

private:
    // Picks one of the five lists of playlist changes, then removes, edits or adds. On a list with
    // entries, removal has a chance of 0.4 and is tested first, an edit gets half of the remaining
    // 0.6, and adding the other half, so 0.4, 0.3 and 0.3. An empty list leaves nothing to remove
    // or edit, so a change is added.
    Maker playlistChange(float time)
    {
        Playlist& playlist = _project.playlist();
        const int value = _rng.pick(16);
        const bool remove = _rng.chance(0.4);
        const bool edit = _rng.chance(0.5);
        switch (_rng.pick(5)) {
        case 0:
            if (!playlist.lfoChanges().isEmpty() && (remove || edit)) {
                // The target is drawn at random here, whereas the other lists use their first or
                // last change. What is captured is its time, by which each host finds its own
                // object.
                const float at = playlist.lfoChanges().at(_rng.pick(int(playlist.lfoChanges().size())))->time();
                return [=](CommandHost& h) -> QUndoCommand* {
                    Playlist& pl = h.project().playlist();
                    auto* change = findIn(pl.lfoChanges(), [&](const Playlist::LFOChange& x) { return x.time() == at; });
                    if (remove) {
                        return new RemovePlaylistLFOChangeCommand(&h, pl, change);
                    }
                    // Limits the mode to 0 to 8; a value of 15 becomes 6.
                    return new EditPlaylistLFOChangeCommand(&h, change, value % 9);
                };
            }
            return [=](CommandHost& h) { return new AddPlaylistLFOChangeCommand(&h, h.project().playlist(), time, value % 9); };
        case 1:
            if (!playlist.noiseFrequencyChanges().isEmpty() && (remove || edit)) {
                const float at = playlist.noiseFrequencyChanges().first()->time();
                return [=](CommandHost& h) -> QUndoCommand* {
                    Playlist& pl = h.project().playlist();
                    auto* change = findIn(pl.noiseFrequencyChanges(),
                                          [&](const Playlist::NoiseFrequencyChange& x) { return x.time() == at; });
                    if (remove) {
                        return new RemovePlaylistNoiseFrequencyChangeCommand(&h, pl, change);
                    }
                    return new EditPlaylistNoiseFrequencyChangeCommand(&h, change, value);
                };
            }
            return [=](CommandHost& h) {
                return new AddPlaylistNoiseFrequencyChangeCommand(&h, h.project().playlist(), time, value);
            };
        case 2:
            if (!playlist.envelopeFrequencyChanges().isEmpty() && (remove || edit)) {
                // The last change, where the noise list above uses the first, so that both ends of
                // a list are worked on.
                const float at = playlist.envelopeFrequencyChanges().last()->time();
                return [=](CommandHost& h) -> QUndoCommand* {
                    Playlist& pl = h.project().playlist();
                    auto* change = findIn(pl.envelopeFrequencyChanges(),
                                          [&](const Playlist::EnvelopeFrequencyChange& x) { return x.time() == at; });
                    if (remove) {
                        return new RemovePlaylistEnvelopeFrequencyChangeCommand(&h, pl, change);
                    }
                    return new EditPlaylistEnvelopeFrequencyChangeCommand(&h, change, value);
                };
            }
            return [=](CommandHost& h) {
                return new AddPlaylistEnvelopeFrequencyChangeCommand(&h, h.project().playlist(), time, value);
            };
        case 3:
            if (!playlist.envelopeShapeChanges().isEmpty() && remove) {
                const float at = playlist.envelopeShapeChanges().first()->time();
                // Removing and editing get separate closures here because the edit first has to
                // build a changed copy of the shape.
                return [=](CommandHost& h) {
                    Playlist& pl = h.project().playlist();
                    return new RemovePlaylistEnvelopeShapeChangeCommand(
                        &h, pl, findIn(pl.envelopeShapeChanges(), [&](const Playlist::EnvelopeShapeChange& x) { return x.time() == at; }));
                };
            }
            if (!playlist.envelopeShapeChanges().isEmpty() && edit) {
                const float at = playlist.envelopeShapeChanges().first()->time();
                return [=](CommandHost& h) {
                    Playlist& pl = h.project().playlist();
                    auto* change = findIn(pl.envelopeShapeChanges(), [&](const Playlist::EnvelopeShapeChange& x) { return x.time() == at; });
                    // The change is used without a null check: its time was read from the live
                    // list, and a replay has reached the same state by the time this maker runs.
                    SSGEnvelopeSettings edited = change->shape();
                    edited.setAtt(value % 2);
                    return new EditSSGEnvelopeSettingsCommand(&h, change->shape(), edited);
                };
            }
            return [=](CommandHost& h) { return new AddPlaylistEnvelopeShapeChangeCommand(&h, h.project().playlist(), time); };
        default:
            if (!playlist.userToneChanges().isEmpty() && remove) {
                const float at = playlist.userToneChanges().first()->time();
                return [=](CommandHost& h) {
                    Playlist& pl = h.project().playlist();
                    return new RemovePlaylistUserToneChangeCommand(
                        &h, pl, findIn(pl.userToneChanges(), [&](const Playlist::UserToneChange& x) { return x.time() == at; }));
                };
            }
            if (!playlist.userToneChanges().isEmpty() && edit) {
                const float at = playlist.userToneChanges().first()->time();
                return [=](CommandHost& h) {
                    Playlist& pl = h.project().playlist();
                    auto* change = findIn(pl.userToneChanges(), [&](const Playlist::UserToneChange& x) { return x.time() == at; });
                    OPLSettings edited = change->userTone();
                    edited.setTl(value);
                    // The command is given the tone stored inside the change, not the project's
                    // own user tone, so the same command class is tried on both owners.
                    return new EditOPLSettingsCommand(&h, change->userTone(), edited);
                };
            }
            return [=](CommandHost& h) { return new AddPlaylistUserToneChangeCommand(&h, h.project().playlist(), time); };
        }
    }

    Rng& _rng;
    Project& _project;
    QString _midiPath;
};

// A MIDI file small enough to write out by hand. At 400,000 µs per quarter the tempo is 60,000,000
// / 400,000 = 150, the number the test expects after loading. Each chunk states its length ahead
// of its data, so an event added here also means a new length.
QByteArray twoTrackMidiFile()
{
    // Format 1, 96 ticks per quarter; a tempo track (400,000 µs per quarter) and two one-note tracks.
    return QByteArray::fromHex("4d546864" "00000006" "0001" "0003" "0060"
                               "4d54726b" "0000000b" "00ff5103061a80" "00ff2f00"
                               "4d54726b" "0000000c" "00903c64" "60803c00" "00ff2f00"
                               "4d54726b" "0000000c" "00914064" "60814000" "00ff2f00");
}

// Walks one project at random while keeping a list of makers in step with the undo stack. It then
// runs the makers still in effect on a new project and compares the two, and finally undoes
// everything and compares with an untouched start. The first comparison covers redo and the order
// of commands, the second covers undo.
TEST(RandomHistory, EndsEqualToAReplayOfTheCommandsInEffect)
{
    constexpr int kSteps = 6000;
    // WALK_SEED walks another path; WALK_CHECK_EVERY_STEP compares after every step, to find the first
    // step at which the two projects part.
    const bool checkEveryStep = qEnvironmentVariableIsSet("WALK_CHECK_EVERY_STEP");
    // A fixed default seed makes a failing run repeatable without noting anything down.
    Rng rng(qEnvironmentVariableIsSet("WALK_SEED") ? unsigned(qEnvironmentVariableIntValue("WALK_SEED")) : 20261216u);
    CountingHost host;
    setUpProject(host);
    QUndoStack stack;
    // Must last until the end of the test, because each run of a MIDI maker, including those in
    // the replays, reads the file again.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile midi(dir.filePath("two.mid"));
    ASSERT_TRUE(midi.open(QIODevice::WriteOnly));
    midi.write(twoTrackMidiFile());
    // Closing writes out what QFile still buffers, so the loader finds the complete file.
    midi.close();
    {
        // Tries the file once on a host of its own. If loading did nothing, it would do nothing in
        // the walk and in the replay alike, and the comparison could not notice. The command is
        // run directly, without a stack, and goes away with its host.
        CountingHost scratch;
        LoadMultiTrackMIDICommand load(&scratch, midi.fileName());
        load.redo();
        ASSERT_EQ(scratch.project().channelCount(), 2);
        ASSERT_EQ(scratch.project().tempo(), 150);
    }
    Walk walk(rng, host.project(), midi.fileName());

    // One entry per undo step of the stack: the makers of the commands merged into it, in push order.
    QList<QList<Maker>> history;
    int pushes = 0;
    for (int step = 0; step < kSteps; ++step) {
        // Of ten values, 0 and 1 ask for undo, 2 and 3 for redo, and 4 to 9 for a push. A request
        // that cannot be met falls through: at the first step a 1 finds nothing to undo or redo
        // and pushes instead.
        const int action = rng.pick(10);
        if (action < 2 && stack.canUndo()) {
            stack.undo();
        } else if (action < 4 && stack.canRedo()) {
            stack.redo();
        } else if (Maker maker = walk.next()) {
            // Read before the push, which changes it. It is the number of steps in effect, and so
            // also the place where a new step will land.
            const int index = stack.index();
            stack.push(maker(host));
            ++pushes;
            // A push drops the undone steps; a merged command joins the step below.
            history.erase(history.begin() + index, history.end());
            // With index 5 and 8 steps, the push drops 3. If the command stands alone the count
            // becomes 6 and a new entry is added; if it merged, the count stays 5 and its maker
            // joins the last entry.
            if (stack.count() == index + 1) {
                history.append(QList<Maker> {maker});
            } else {
                history.last().append(maker);
            }
            // The replay is only meaningful while the list and the stack have the same steps, so
            // the test stops as soon as they differ.
            ASSERT_EQ(history.size(), stack.count()) << "step " << step;
        }
        // Each check rebuilds the project from the start, so the cost grows with the history; that
        // is why it has to be asked for.
        if (checkEveryStep) {
            CountingHost r;
            setUpProject(r);
            QUndoStack rs;
            // Stops at the index, as the steps above it are undone and have no part in the present
            // state.
            for (int i = 0; i < stack.index(); ++i) {
                for (const Maker& maker : history[i]) {
                    rs.push(maker(r));
                }
            }
            // An assertion rather than an expectation, so that the run ends at the first
            // difference and names the step and the command before it.
            ASSERT_EQ(dump(host.project()).toStdString(), dump(r.project()).toStdString()) << "step " << step << " action " << action << " last " << (stack.index() ? stack.command(stack.index() - 1)->text().toStdString() : "");
        }
    }
    // Of 6000 steps more than 3000 must have pushed something. Otherwise too many idle steps,
    // undos and redos could let the test pass without having tried much.
    ASSERT_GT(pushes, kSteps / 2);

    CountingHost replayed;
    setUpProject(replayed);
    QUndoStack replayStack;
    for (int i = 0; i < stack.index(); ++i) {
        // A merged step holds several makers. They are pushed one by one in their first order, so
        // that merging is gone through again as well.
        for (const Maker& maker : history[i]) {
            replayStack.push(maker(replayed));
        }
    }
    // Compared as std::string, which GoogleTest prints as text when the two differ.
    EXPECT_EQ(dump(host.project()).toStdString(), dump(replayed.project()).toStdString());

    // Everything undone gives the starting project back.
    while (stack.canUndo()) {
        // Starts from the present index, so steps that the walk had already undone are not touched
        // again.
        stack.undo();
    }
    // A new project, because the replayed one still has its commands in effect.
    CountingHost fresh;
    setUpProject(fresh);
    EXPECT_EQ(dump(host.project()).toStdString(), dump(fresh.project()).toStdString());
}

} // namespace
