// A MIDI drop as the main window makes it, without windows: a host whose refreshes cost nothing, a MIDI file
// of one track of many notes, and the load command it becomes. Shared by the benchmarks that undo such drops.
#pragma once

#include "commands/ChannelLoadingCommands.h"
#include "commands/CommandHost.h"
#include "midi/MIDIFile.h"
#include "model/Project.h"

#include <QByteArray>

#include <memory>

class BenchHost : public CommandHost
{
public:
    Project& project() override { return _project; }
    Vellophone* vellophone() override { return nullptr; }
    void doUpdate() override {}
    void channelSettingsUpdated() override {}
    void moveChannelUp(int) override {}
    void moveChannelDown(int) override {}
    Channel deleteChannel(int index, ChannelTracks* tracks) override
    {
        return deleteChannelInProject(_project, index, tracks);
    }
    void addChannel(int index, const Channel& channel, const ChannelTracks& tracks) override
    {
        _project.addChannel(index, channel, tracks);
    }
    void addChannel() override { _project.addChannel(); }
    int getChannelVolume(int) override { return 0; }
    void setChannelVolume(int, int) override {}
    void setChannelType(int, Channel::Type, const std::shared_ptr<ChannelSettings>&, TrackSettingsChanges*) override {}
    int channels() const override { return _project.channelCount(); }
    void movePatternUp(int) override {}
    void movePatternDown(int) override {}
    Pattern* deletePattern(int, QList<Playlist::Item*>&) override { return nullptr; }
    void insertPattern(int, Pattern*, const QList<Playlist::Item*>&) override {}
    void setStatusMessage(const QString&) override {}

private:
    Project _project;
};

// A format 0 file of one track: notes sixteenth notes apart on MIDI channel 0, each a note-on and a
// note-on of velocity 0 in running status.
inline QByteArray oneTrackMidi(int notes)
{
    auto be32 = [](QByteArray& out, quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((value >> shift) & 0xFF));
    };
    QByteArray events;
    events.reserve(qsizetype(notes) * 8 + 8);
    events.append("\x00\x90", 2);
    for (int i = 0; i < notes; ++i) {
        const char key = char(36 + i % 48);
        if (i > 0)
            events.append(char(0x18)); // 24 ticks after the last note's end
        events.append(key).append(char(100));
        events.append(char(0x18)).append(key).append(char(0));
    }
    events.append("\x00\xFF\x2F\x00", 4);
    QByteArray file("MThd", 4);
    be32(file, 6);
    file.append("\x00\x00\x00\x01\x00\x60", 6);
    file.append("MTrk", 4);
    be32(file, quint32(events.size()));
    return file + events;
}

// The command a drop of the file pushes.
inline std::unique_ptr<LoadMultiTrackMIDICommand> dropCommand(CommandHost* host, const QByteArray& file)
{
    auto midi = std::make_unique<MIDIFile>();
    midi->readData(file);
    return std::make_unique<LoadMultiTrackMIDICommand>(host, std::move(midi));
}
