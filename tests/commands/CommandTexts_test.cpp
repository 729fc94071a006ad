/*
 * Checks the text that undo commands carry, which Qt shows in undo and redo menu entries. A small
 * project is given the objects that the constructors need, a table pairs a factory with the
 * expected text, and a loop builds, reads and destroys one command at a time. Since redo and undo
 * never run, the rows can share the same channel, note and playlist in any order. The checks at
 * the end hold constructors and destructors to leaving the project and the host's refresh counts
 * alone.
 */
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

#include "model/Pattern.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Every command is built (never pushed) and only its text is read: building changes nothing.
TEST(CommandTexts, EveryCommandCarriesItsTextOrNone)
{
    // Declared first so that it is destroyed last: the project, channel, pattern, track and
    // playlist below are references into it, and the commands are built with its address.
    CountingHost host;
    Project& project = host.project();
    // The set-up changes the model directly instead of through commands, so the host's counts are
    // still 0 when the loop starts; the checks at the end depend on that. This channel also
    // supplies the channel 0 and track 0 fetched next.
    project.addChannel();
    Channel& channel = project.getChannel(0);
    Pattern& pattern = *project.getPattern(0);
    Track& track = *pattern.getTrack(0);
    // The rows that edit or remove an existing note need a real one. The item stays in the track
    // throughout, because the remove commands built with it are never run. RemoveNote is the
    // exception in form: it is given a time and a note value instead of this pointer.
    Track::Item* item = track.addItem(0.0f, Note(60, 1.0f, 100));
    Track::PitchChange* pitch = track.addPitchChange(0.0f, 0.5f);
    // The change is given its own copy of the settings, so that the track and the channel do not
    // share one object.
    Track::SettingsChange* settingsChange = track.addSettingsChange(1.0f, channel.settings()->copy());
    Playlist& playlist = project.playlist();
    // Must come before the next line, since first() requires a list that is not empty.
    playlist.addItem(0.0f, 0);
    Playlist::Item* playlistItem = playlist.items().first();
    // These five changes, all at time 0, stand in the playlist for the rows that edit or remove
    // one. The LFO, noise and envelope frequency changes each serve an edit row and a remove row,
    // the shape and tone changes a remove row alone. The rows that add a change use time 1
    // instead.
    auto* lfo = playlist.addLFOChange(0.0f, 1);
    auto* noise = playlist.addNoiseFrequencyChange(0.0f, 1);
    auto* envelope = playlist.addEnvelopeFrequencyChange(0.0f, 1);
    auto* shape = playlist.addEnvelopeShapeChange(0.0f, SSGEnvelopeSettings());
    auto* tone = playlist.addUserToneChange(0.0f, OPLSettings());
    // Default values are enough here. Rows such as EditOPNOperatorSettings pass one object both as
    // the target and as the new value, which would be an edit without effect if it ran, but the
    // text does not depend on it. The objects have to live until the loop ends, because the
    // factories capture them by reference.
    NoiseChannelSettings noiseSettings;
    OPNOperatorSettings opn;
    AlgorithmSettings algorithm;
    LFOSettings lfoSettings;
    FMChannelSettings fm;
    PCMChannelSettings pcm;
    SSGChannelSettings ssg;
    MelodyChannelSettings melody;
    RhythmChannelSettings rhythm;
    SSGEnvelopeSettings shapeSettings;
    OPLSettings opl;
    // Typed as the base class, so the rows are built against the host interface and not against
    // the counting host of the tests.
    CommandHost* w = &host;

    // std::function gives the factories one common type: each lambda returns a pointer to its own
    // command class, which converts to QUndoCommand*. Filling the table builds no command; that
    // happens when the loop calls make.
    struct TextCase {
        // Names the row in a failure message. The text could not do that, since several commands
        // share one: both SetFMChannel and SetPCMChannel expect "set channel settings".
        const char* command;
        std::function<QUndoCommand*()> make;
        const char* text;
    };
    // Nothing collects commands on its own, so a new command is checked only once it has a row
    // here, and a changed text has to be changed here too. The LoadMultiTrackMIDI row names a file
    // that this test never writes: its text must be there without any file being read.
    const TextCase cases[] = {
        {"AddNote", [&] { return new AddNoteCommand(w, track, 1.0f, Note(60, 1.0f, 100)); }, "add note"},
        {"RemoveNote", [&] { return new RemoveNoteCommand(w, track, 0.5f, Note(60, 1.0f, 100)); }, "delete note"},
        {"EditNote", [&] { return new EditNoteCommand(w, item, 0.0f, Note(61, 1.0f, 100)); }, "edit note"},
        {"AddTrackItems", [&] { return new AddTrackItemsCommand(w, track, 0.0f, {}, true); }, "paste notes"},
        {"RemoveTrackItems", [&] { return new RemoveTrackItemsCommand(w, track, {item}, {}); }, "remove notes"},
        {"ReplaceTrackItems", [&] { return new ReplaceTrackItemsCommand(w, track, {}); }, "load track"},
        {"AddTrackSettingsChange",
         [&] { return new AddTrackSettingsChangeCommand(w, track, 2.0f, channel.settings()); },
         "add track settings change"},
        {"RemoveTrackSettingsChange",
         [&] { return new RemoveTrackSettingsChangeCommand(w, track, settingsChange); },
         "remove track settings change"},
        {"AddPitchChange", [&] { return new AddPitchChangeCommand(w, track, 1.0f, 0.0f); }, "add pitch change"},
        {"EditPitchChange", [&] { return new EditPitchChangeCommand(w, pitch, 1.0f, 0.0f, {}); },
         "edit pitch change"},
        {"RemovePitchChange", [&] { return new RemovePitchChangeCommand(w, track, pitch); }, "remove pitch change"},
        {"MoveChannelUp", [&] { return new MoveChannelUpCommand(w, 0); }, "move channel up"},
        {"MoveChannelDown", [&] { return new MoveChannelDownCommand(w, 0); }, "move channel down"},
        {"DeleteChannel", [&] { return new DeleteChannelCommand(w, channel, 0); }, "delete channel"},
        {"AddChannel", [&] { return new AddChannelCommand(w); }, "add channel"},
        {"SetChannelType", [&] { return new SetChannelTypeCommand(w, channel, Channel::FM); }, "set channel type"},
        {"SetChannelName", [&] { return new SetChannelNameCommand(w, channel, "Lead"); }, "set channel name"},
        {"SetChannelEnabled", [&] { return new SetChannelEnabledCommand(w, channel, false, false); },
         "set channel enabled"},
        {"SetChannelPitchRange", [&] { return new SetChannelPitchRangeCommand(w, channel, 12); },
         "set channel pitch range"},
        {"SetChannelOctaveOffset", [&] { return new SetChannelOctaveOffsetCommand(w, channel, 1); },
         "set channel octave offset"},
        {"EditChannelVolume", [&] { return new EditChannelVolumeCommand(w, 0, 50); }, "edit volume"},
        {"SetFMChannel", [&] { return new SetFMChannelCommand(w, channel, fm, "FM"); }, "set channel settings"},
        {"SetPCMChannel", [&] { return new SetPCMChannelCommand(w, channel, pcm, "PCM"); }, "set channel settings"},
        {"AddFMChannel", [&] { return new AddFMChannelCommand(w, fm, "FM"); }, "add FM channel"},
        {"AddPCMChannel", [&] { return new AddPCMChannelCommand(w, pcm, "PCM"); }, "add PCM channel"},
        {"AddTrack", [&] { return new AddTrackCommand(w, {}, "Track"); }, "add track"},
        {"LoadMultiTrackMIDI", [&] { return new LoadMultiTrackMIDICommand(w, "missing.mid"); }, "load MIDI file"},
        {"SetPatternName", [&] { return new SetPatternNameCommand(w, pattern, "Verse"); }, "set pattern name"},
        {"MovePatternUp", [&] { return new MovePatternUpCommand(w, 0); }, "move pattern up"},
        {"MovePatternDown", [&] { return new MovePatternDownCommand(w, 0); }, "move pattern down"},
        {"DeletePattern", [&] { return new DeletePatternCommand(w, 0); }, "delete pattern"},
        {"InsertPattern", [&] { return new InsertPatternCommand(w, 0); }, "insert pattern"},
        {"DuplicatePattern", [&] { return new DuplicatePatternCommand(w, 0); }, "duplicate pattern"},
        {"EditNoiseChannelSettings", [&] { return new EditNoiseChannelSettingsCommand(w, noiseSettings, noiseSettings); },
         "edit channel settings"},
        {"EditOPNOperatorSettings", [&] { return new EditOPNOperatorSettingsCommand(w, opn, opn); },
         "edit channel settings"},
        {"EditAlgorithmSettings", [&] { return new EditAlgorithmSettingsCommand(w, algorithm, algorithm); },
         "edit channel settings"},
        {"EditLFOSettings", [&] { return new EditLFOSettingsCommand(w, lfoSettings, lfoSettings); },
         "edit channel settings"},
        {"SetFMChannelSettings", [&] { return new SetFMChannelSettingsCommand(w, fm, fm); }, "set channel settings"},
        {"SetPCMChannelSettings", [&] { return new SetPCMChannelSettingsCommand(w, pcm, pcm, false); },
         "set channel settings"},
        {"EditPCMChannelSettings", [&] { return new EditPCMChannelSettingsCommand(w, pcm, pcm); },
         "edit channel settings"},
        {"EditSSGChannelSettings", [&] { return new EditSSGChannelSettingsCommand(w, ssg, ssg); }, ""},
        {"EditMelodyChannelSettings", [&] { return new EditMelodyChannelSettingsCommand(w, melody, melody); }, ""},
        {"EditRhythmChannelSettings", [&] { return new EditRhythmChannelSettingsCommand(w, rhythm, rhythm); }, ""},
        {"EditSSGEnvelopeSettings", [&] { return new EditSSGEnvelopeSettingsCommand(w, shapeSettings, shapeSettings); },
         "edit SSG envelope shape"},
        {"EditOPLSettings", [&] { return new EditOPLSettingsCommand(w, opl, opl); }, "edit user tone"},
        {"EditPlaylist", [&] { return new EditPlaylistCommand(w, playlistItem, 4.0f, {}); }, "edit playlist"},
        {"AddPlaylistItem", [&] { return new AddPlaylistItemCommand(w, playlist, 4.0f, 0); }, "add playlist item"},
        {"RemovePlaylistItem", [&] { return new RemovePlaylistItemCommand(w, playlist, 0.0f, 0); },
         "delete playlist item"},
        {"AddPlaylistItems", [&] { return new AddPlaylistItemsCommand(w, playlist, 0.0f, {}); },
         "add playlist items"},
        {"RemovePlaylistItems", [&] { return new RemovePlaylistItemsCommand(w, playlist, {}); },
         "delete playlist items"},
        {"AddPlaylistLFOChange", [&] { return new AddPlaylistLFOChangeCommand(w, playlist, 1.0f, 0); },
         "add LFO change"},
        {"RemovePlaylistLFOChange", [&] { return new RemovePlaylistLFOChangeCommand(w, playlist, lfo); },
         "remove LFO change"},
        {"EditPlaylistLFOChange", [&] { return new EditPlaylistLFOChangeCommand(w, lfo, 2); }, "edit LFO change"},
        {"AddPlaylistNoiseFrequencyChange",
         [&] { return new AddPlaylistNoiseFrequencyChangeCommand(w, playlist, 1.0f, 0); },
         "add noise frequency change"},
        {"RemovePlaylistNoiseFrequencyChange",
         [&] { return new RemovePlaylistNoiseFrequencyChangeCommand(w, playlist, noise); },
         "remove noise frequency change"},
        {"EditPlaylistNoiseFrequencyChange",
         [&] { return new EditPlaylistNoiseFrequencyChangeCommand(w, noise, 2); }, "edit noise frequency change"},
        {"AddPlaylistEnvelopeFrequencyChange",
         [&] { return new AddPlaylistEnvelopeFrequencyChangeCommand(w, playlist, 1.0f, 0); },
         "add envelope frequency change"},
        {"RemovePlaylistEnvelopeFrequencyChange",
         [&] { return new RemovePlaylistEnvelopeFrequencyChangeCommand(w, playlist, envelope); },
         "remove envelope frequency change"},
        {"EditPlaylistEnvelopeFrequencyChange",
         [&] { return new EditPlaylistEnvelopeFrequencyChangeCommand(w, envelope, 2); },
         "edit envelope frequency change"},
        {"AddPlaylistEnvelopeShapeChange",
         [&] { return new AddPlaylistEnvelopeShapeChangeCommand(w, playlist, 1.0f); }, "add envelope shape change"},
        {"RemovePlaylistEnvelopeShapeChange",
         [&] { return new RemovePlaylistEnvelopeShapeChangeCommand(w, playlist, shape); },
         "remove envelope shape change"},
        {"AddPlaylistUserToneChange", [&] { return new AddPlaylistUserToneChangeCommand(w, playlist, 1.0f); },
         "add user tone change"},
        {"RemovePlaylistUserToneChange",
         [&] { return new RemovePlaylistUserToneChangeCommand(w, playlist, tone); }, "remove user tone change"},
        {"EditProjectLFOMode", [&] { return new EditProjectLFOModeCommand(w, project, 1); }, "edit LFO mode"},
        {"EditProjectNoiseFrequency", [&] { return new EditProjectNoiseFrequencyCommand(w, project, 1); },
         "edit SSG noise frequency"},
        {"EditProjectEnvelopeFrequency", [&] { return new EditProjectEnvelopeFrequencyCommand(w, project, 1); },
         "edit SSG envelope frequency"},
        {"EditProjectOPLLType", [&] { return new EditProjectOPLLTypeCommand(w, project, OPLL::STANDARD); },
         "edit melody implementation"},
        {"SetProjectInfo", [&] { return new SetProjectInfoCommand(w, project, Project::Info(), true); },
         "set project info"},
        {"SetProjectPCMFile", [&] { return new SetProjectPCMFileCommand(w, project, "rom.bin"); }, ""},
        {"SetProjectTempo", [&] { return new SetProjectTempoCommand(w, 120, 140); }, "set tempo"},
        {"SetProjectBeatsPerBar", [&] { return new SetProjectBeatsPerBarCommand(w, 4, 3); }, "set beats per bar"},
        {"SetProjectMode", [&] { return new SetProjectModeCommand(w, Project::PATTERN, Project::SONG); },
         "set play mode"},
        {"UpdateGroup", [&] { return new UpdateGroupCommand(w, {}); }, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.command);
        // The unique_ptr destroys the command at the end of the round, still unpushed. A command
        // built to remove something must not delete it then, because the project still holds it:
        // RemoveTrackItems and RemovePitchChange, for example, are given pointers to objects that
        // remain in the track.
        std::unique_ptr<QUndoCommand> command(c.make());
        EXPECT_EQ(command->text(), QString(c.text));
    }
    // Building changed nothing and refreshed nothing.
    EXPECT_EQ(host.updates, 0);
    // The host counts settings refreshes apart from general ones, so both counters have to be
    // looked at.
    EXPECT_EQ(host.settingsUpdates, 0);
    // This is the channel from the set-up. An AddChannel, AddTrack or AddFMChannel constructor
    // that did its work at once, instead of leaving it to redo, would raise the count.
    EXPECT_EQ(project.channelCount(), 1);
    // The note from the set-up must still be in its track, although AddNote, RemoveNote and
    // RemoveTrackItems commands were built on that track and destroyed.
    EXPECT_EQ(track.items().size(), 1);
    // The same holds for the playlist, after the rows that add or remove its items.
    EXPECT_EQ(playlist.items().size(), 1);
}

} // namespace
