// Pushes note commands on a track of 10,000 notes, undoes them all and redoes them all: 10,000 commands,
// then 100,000. The commands cycle through an edit, an added note and the removal of that note, so the
// track keeps its size and a command costs the same at any point; the time per command must therefore not
// grow with the length of the history.
// Prints "<n> commands: <µs> µs per command" for both runs, then "commands: ratio <100k / 10k>".
#include "commands/CommandHost.h"
#include "commands/NoteCommands.h"
#include "model/Project.h"

#include <QUndoStack>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kTrackNotes = 10000;

// A host without windows: refreshes cost nothing.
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

double microsecondsPerCommand(int commands)
{
    BenchHost host;
    Track track;
    for (int i = 0; i < kTrackNotes; ++i) {
        track.addItems({new Track::Item(float(i) * 0.25f, Note(36 + i % 48, 0.25f, 100))});
    }
    QUndoStack stack;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < commands; ++i) {
        const float time = float(kTrackNotes + i) * 0.25f;
        switch (i % 3) {
        case 0: {
            Track::Item* item = track.items().at((i * 7919) % kTrackNotes);
            Note note = item->note();
            note.setVelocity(1 + i % 100);
            stack.push(new EditNoteCommand(&host, item, item->time(), note));
            break;
        }
        case 1:
            stack.push(new AddNoteCommand(&host, track, time, Note(60, 0.25f, 100)));
            break;
        default:
            stack.push(new RemoveNoteCommand(&host, track, float(kTrackNotes + i - 1) * 0.25f + 0.1f, Note(60, 0.25f, 100)));
            break;
        }
    }
    while (stack.canUndo()) {
        stack.undo();
    }
    while (stack.canRedo()) {
        stack.redo();
    }
    const auto end = std::chrono::steady_clock::now();
    // Each command was pushed (one redo), undone and redone.
    return std::chrono::duration<double, std::micro>(end - start).count() / double(commands);
}

} // namespace

int main()
{
    const double small = microsecondsPerCommand(10000);
    std::printf("10000 commands: %.3f µs per command\n", small);
    const double large = microsecondsPerCommand(100000);
    std::printf("100000 commands: %.3f µs per command\n", large);
    std::printf("commands: ratio %.2f\n", large / small);
    return 0;
}
