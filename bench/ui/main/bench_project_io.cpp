// Opening and saving a large project in the main window, as Open and Save do it: the file is decoded
// and replaces the open project (windows, history, title), and Save writes it back through a save file.
// The project has 64 patterns of 16 channels with 1,000 notes each (about 1 M notes).
// Prints the file size, the document's own share, then "project io: open <s> s, save <s> s".
#include "model/BSON.h"
#include "model/Project.h"
#include "ui/main/MainWindow.h"

#include "BenchWindow.h"
#include "LargeProject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    // Outside the temporary folder: a project opened from there has no path, and Save would ask for one.
    QTemporaryDir work(QDir::current().filePath(QStringLiteral("bench-project-io-XXXXXX")));
    bench::OffscreenApplication app(argc, argv);
    const QString path = work.filePath(QStringLiteral("large.vlp"));
    {
        Project large;
        bench::fillLargeProject(large);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(BSON::encode(large)) <= 0)
            return 1;
    }
    double openSeconds = 0.0;
    double saveSeconds = 0.0;
    {
        MainWindow window(nullptr, &app);
        app.setWindow(&window);
        QElapsedTimer timer;
        timer.start();
        if (!window.load(path))
            return 1;
        openSeconds = double(timer.nsecsElapsed()) / 1e9;
        if (app.project().channelCount() != bench::kChannels || app.project().path() != path)
            return 1;
        timer.restart();
        window.saveTriggered();
        saveSeconds = double(timer.nsecsElapsed()) / 1e9;
        app.setWindow(nullptr);
    }
    // Where the time goes: the document alone, without the window or the disk.
    QElapsedTimer parts;
    parts.start();
    const Project decoded = BSON::decode(path);
    const double decodeSeconds = double(parts.nsecsElapsed()) / 1e9;
    parts.restart();
    const QByteArray encoded = BSON::encode(decoded);
    const double encodeSeconds = double(parts.nsecsElapsed()) / 1e9;
    std::printf("project %d patterns x %d channels x %d notes, file %lld bytes\n", bench::kPatterns, bench::kChannels,
                bench::kNotesPerTrack, static_cast<long long>(encoded.size()));
    std::printf("of which the document: decode %.3f s, encode %.3f s\n", decodeSeconds, encodeSeconds);
    std::printf("project io: open %.3f s, save %.3f s\n", openSeconds, saveSeconds);
    return 0;
}
