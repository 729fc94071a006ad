// Reads MIDI files and converts every track to track items.
// Usage: bench_midi [file.mid ...]; without files, a generated file of 100,000 notes.
// Prints each file's track count and the note count of each track, then "midi: <notes per ms>".
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kGeneratedNotes = 100000;
constexpr int kDivision = 480;
constexpr int kRuns = 5;

// Chords and runs over four octaves, every note a sixteenth to a half note long.
QByteArray generatedFile()
{
    Track track;
    for (int i = 0; i < kGeneratedNotes; ++i) {
        const float time = float(i / 3) * 0.25f;
        const int key = 36 + (i * 7) % 48;
        const float duration = 0.25f * float(1 + i % 8);
        track.addItems({new Track::Item(time, Note(key, duration, 40 + i % 60))});
    }
    MIDIFile file;
    MIDI::fromTrack(track, file, kDivision);
    return file.encode();
}

struct Result {
    int tracks = 0;
    QList<int> notesPerTrack;
    long long notes = 0;
};

// A named file is read from disk each time; the generated one from memory.
Result readAndConvert(const QString& path, const QByteArray& generated)
{
    MIDIFile file;
    if (path.isEmpty()) {
        QBuffer buffer;
        buffer.setData(generated);
        file.readFile(buffer);
    } else {
        QFile input(path);
        file.readFile(input);
    }
    Result result;
    int division = 0;
    for (const MIDIChunk* chunk : file.chunks()) {
        if (const auto* header = dynamic_cast<const MIDIHeader*>(chunk)) {
            if (division == 0)
                division = header->division();
        } else if (const auto* track = dynamic_cast<const MIDITrack*>(chunk)) {
            const QList<Track::Item*> items = MIDI::toTrackItems(*track, division);
            ++result.tracks;
            result.notesPerTrack.append(int(items.size()));
            result.notes += items.size();
            qDeleteAll(items);
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Path (empty for the generated file) and its bytes when generated.
    QList<QPair<QString, QByteArray>> inputs;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (!QFileInfo(path).isReadable()) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            return 1;
        }
        inputs.append({path, QByteArray()});
    }
    if (inputs.isEmpty())
        inputs.append({QString(), generatedFile()});

    long long totalNotes = 0;
    double totalMs = 0.0;
    for (const auto& input : inputs) {
        Result result;
        double bestMs = 0.0;
        // The best of several runs: the machine is shared.
        for (int run = 0; run < kRuns; ++run) {
            const auto start = std::chrono::steady_clock::now();
            result = readAndConvert(input.first, input.second);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (run == 0 || ms < bestMs)
                bestMs = ms;
        }
        QStringList counts;
        for (int notes : result.notesPerTrack)
            counts.append(QString::number(notes));
        const QString name = input.first.isEmpty() ? QStringLiteral("generated (%1 notes)").arg(kGeneratedNotes)
                                                   : QFileInfo(input.first).fileName();
        std::printf("%s: %d tracks, notes per track: %s (%.1f ms)\n", qPrintable(name), result.tracks,
                    qPrintable(counts.join(QLatin1Char(' '))), bestMs);
        totalNotes += result.notes;
        totalMs += bestMs;
    }
    std::printf("midi: %.0f\n", totalMs > 0.0 ? double(totalNotes) / totalMs : 0.0);
    return 0;
}
