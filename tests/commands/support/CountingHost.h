/*
 * Lets commands run against a real project and keeps what they asked of the interface. The
 * counters and the last status text are public, so a test can read them right after a push, undo
 * or redo. Nothing in the class resets them, so counts add up over a test.
 */
#pragma once

#include "commands/CommandHost.h"
#include "model/Project.h"

// A host without windows: the channel and pattern operations act on its own project, and the two refresh
// calls are counted.
class CountingHost : public CommandHost
{
public:
    Project& project() override { return _project; }
    // Null until a test sets one; the host keeps only the pointer and does not delete it.
    Vellophone* vellophone() override { return _vellophone; }
    void setVellophone(Vellophone* vellophone) { _vellophone = vellophone; }

    // Also raised by this host's own type change and pattern operations, so a caller that
    // refreshes after one of them counts twice.
    void doUpdate() override { ++updates; }
    void channelSettingsUpdated() override { ++settingsUpdates; }

    void moveChannelUp(int index) override;
    void moveChannelDown(int index) override;
    Channel deleteChannel(int index, ChannelTracks* tracks) override;
    void addChannel(int index, const Channel& channel, const ChannelTracks& tracks) override;
    void addChannel() override;
    int getChannelVolume(int index) override;
    void setChannelVolume(int index, int volume) override;
    void setChannelType(int index, Channel::Type type, const std::shared_ptr<ChannelSettings>& settings,
                        TrackSettingsChanges* removed) override;
    int channels() const override { return _project.channelCount(); }

    void movePatternUp(int index) override;
    void movePatternDown(int index) override;
    Pattern* deletePattern(int index, QList<Playlist::Item*>& items) override;
    void insertPattern(int index, Pattern* pattern, const QList<Playlist::Item*>& items) override;

    void setStatusMessage(const QString& text) override { statusMessage = text; }

    int updates = 0;
    int settingsUpdates = 0;
    QString statusMessage;

private:
    Project _project;
    Vellophone* _vellophone = nullptr;
};
