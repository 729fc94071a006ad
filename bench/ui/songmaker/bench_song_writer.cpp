// The longest song the songmaker writes (99 bars of chords and melody, a drum track, the playlist) put
// into a project through the edit commands, as the window does on the GUI thread when the last stage
// reports. Figure: songs written per second.
#include "commands/ProjectCommands.h"
#include "commands/support/CountingHost.h"
#include "model/BSON.h"
#include "model/Pattern.h"
#include "resources/VelloResources.h"
#include "ui/songmaker/SongWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QUndoStack>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kBars = 99;
constexpr int kRounds = 20;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VelloResources::init();
    QFile empty(QStringLiteral(":/templates/empty.vlp"));
    if (!empty.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray emptyProject = empty.readAll();

    // A steady song: chords of two and four beats, eighth notes over them.
    std::vector<GeneratedChord> chords;
    for (int bar = 0; bar < kBars; ++bar) {
        chords.push_back({36 + bar % 12, bar % 2 == 0, bar % 4, 960});
        chords.push_back({40 + bar % 7, bar % 3 == 0, (bar + 1) % 4, 960});
    }
    std::vector<MelodyNote> melody;
    for (int note = 0; note < kBars * 8; ++note)
        melody.push_back({60 + (note * 5) % 12, 240});

    double seconds = 0;
    size_t items = 0;
    for (int round = 0; round < kRounds; ++round) {
        CountingHost host;
        QUndoStack stack;
        SongTarget target;
        target.host = &host;
        target.undoStack = &stack;
        target.loadEmptyProject = [&] {
            host.project() = BSON::decodeData(emptyProject);
            stack.clear();
            return true;
        };
        target.setPlayMode = [&](Project::PlayMode mode) {
            stack.push(new SetProjectModeCommand(&host, host.project().playMode(), mode));
        };
        std::vector<GeneratedChord> song = chords;
        const auto start = std::chrono::steady_clock::now();
        SongWriter writer(target);
        writer.writeChords(SongWriter::voiceChords(song));
        writer.writeMelodyAndDrums(SongWriter::melodyItems(melody), QStringLiteral(":/rozevu/drumkits/Deity.mid"));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        items = size_t(host.project().getPattern(0)->getTrack(0)->items().size()
                       + host.project().getPattern(1)->getTrack(1)->items().size());
    }
    std::printf("notes per song: %zu, playlist of %d bars\n", items, kBars);
    std::printf("songs of %d bars written per second: %.1f\n", kBars, kRounds / seconds);
    return 0;
}
