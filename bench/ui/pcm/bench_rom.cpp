// The optimizer on 2,000 samples (a 60 MB ROM) and 16 PCM channels x 64 patterns x 500 notes, of which
// a tenth of the samples are played; then the ROM builder's table of 1,000 rows painted offscreen.
#include "commands/support/CountingHost.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/pcm/ROMBuilderDialog.h"
#include "ui/pcm/ROMOptimizer.h"

#include <QByteArray>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QTableView>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>

namespace {

// Paints the builder's table with 1,000 rows (sizes known from the files) and gives the slowest of a
// few paints in milliseconds.
double builderRepaintMs(const QString& folder)
{
    constexpr int kRows = 1000;
    ROMBuilderDialog builder;
    builder.resize(700, 900);
    for (int row = 0; row < kRows; ++row) {
        const QString path = folder + QStringLiteral("/s%1.pcm").arg(row);
        QFile file(path);
        // A negative time can't come from the timer, so -1 tells main that a sample file could not
        // be created and the run ends with exit code 1.
        if (!file.open(QIODevice::WriteOnly)) {
            return -1;
        }
        file.write(QByteArray(100 + row, 'p'));
        // Closing flushes the bytes, so the file has its full size on disk (100 bytes for row 0,
        // 1,099 for row 999) before the builder gets its path.
        file.close();
        builder.add_(path);
    }
    QTableView* table = builder.findChild<QTableView*>(QStringLiteral("tableView"));
    builder.show();
    double slowest = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        // grab() renders the viewport at once into a pixmap, so the timer spans a complete paint
        // without waiting for the event loop. The view draws just the rows that fit in it, not all
        // 1,000.
        table->viewport()->grab();
        slowest = std::max(slowest, timer.nsecsElapsed() / 1e6);
    }
    return slowest;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    constexpr int kSamples = 2000;
    constexpr int kSampleBytes = 30000;
    constexpr int kChannels = 16;
    constexpr int kPatterns = 64;
    constexpr int kNotes = 500;

    QTemporaryDir dir;
    const QString romPath = dir.filePath(QStringLiteral("big.rom"));
    {
        QByteArray header;
        QDataStream out(&header, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out << quint16(kSamples);
        // The count takes 2 bytes and each entry 10: offset, five-character name, one zero byte.
        // That makes 20,002, so sample 0 starts there and sample 1 at 50,002.
        const quint32 headerBytes = 2 + kSamples * (4 + 5 + 1);
        for (int i = 0; i < kSamples; ++i) {
            out << quint32(headerBytes + quint32(i) * kSampleBytes);
            // Starting at 10000 keeps every name at exactly five digits (10000 to 11999), and
            // writeRawData adds no length prefix that would shift the entries.
            out.writeRawData(QByteArray::number(10000 + i).constData(), 5);
            out << quint8(0);
        }
        // The file closes at the end of this block, so the ROM is complete on disk before the
        // project is pointed at it.
        QFile file(romPath);
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        file.write(header);
        const QByteArray sample(kSampleBytes, 'x');
        for (int i = 0; i < kSamples; ++i) {
            file.write(sample);
        }
    }

    CountingHost host;
    Project& project = host.project();
    project.setPCMFile(romPath);
    for (int c = 0; c < kChannels; ++c) {
        project.addChannel();
        project.getChannel(c).setType(Channel::PCM);
        auto* settings = dynamic_cast<PCMChannelSettings*>(project.getChannel(c).settings());
        for (int key = 0; key < 128; ++key) {
            // Keys 0 to 12 reach every tenth sample; the rest are never played.
            settings->setSample(key, key < 13 ? (key * 10 + c * 130) % kSamples : (key * 17 + c) % kSamples);
        }
    }
    for (int p = 0; p < kPatterns; ++p) {
        auto* pattern = new Pattern;
        for (int c = 0; c < kChannels; ++c) {
            Track* track = pattern->addTrack(c);
            for (int n = 0; n < kNotes; ++n) {
                // The modulo keeps notes on keys 0 to 12, the ones mapped to every tenth sample.
                track->addItem(float(n), Note(n % 13, 1, 100));
            }
        }
        project.insertPattern(p, pattern);
    }

    QUndoStack stack;
    QElapsedTimer timer;
    timer.start();
    const ROMOptimizer::Result result =
        ROMOptimizer::optimize(&host, project, stack, dir.filePath(QStringLiteral("small.rom")));
    // Read before the result is checked, so the figure covers the optimizer alone.
    const qint64 ms = timer.elapsed();
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result.message));
        return 1;
    }
    const double paintMs = builderRepaintMs(dir.path());
    if (paintMs < 0) {
        return 1;
    }
    std::printf("bench_rom: builder table of 1000 rows painted in %.2f ms\n", paintMs);
    std::printf("bench_rom: optimizer on %d samples, %d channels x %d patterns x %d notes: %lld ms\n", kSamples,
                kChannels, kPatterns, kNotes, static_cast<long long>(ms));
    return 0;
}
