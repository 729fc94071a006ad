// Wall time of one song render of 1, 2, 4 and 8 tracks at 1600 pixels. The strips are drawn one thread
// each, so with free cores the time should grow far less than the number of tracks.
//
//   bench_song_render
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/composer/SongRenderer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>

#include <cstdio>

namespace {

constexpr int kWidth = 1600;
constexpr int kRuns = 3;

double renderMs(SongRenderer::SongRenderer& renderer, const Project& project)
{
    double best = 0.0;
    for (int run = 0; run < kRuns; ++run) {
        QEventLoop loop;
        QObject::connect(&renderer, &SongRenderer::SongRenderer::finished, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        renderer.render(&project, kWidth, 600, 1.0f, 0.0f, 0.0f);
        loop.exec();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (run == 0 || ms < best)
            best = ms;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SongRenderer::SongRenderer renderer;
    double oneMs = 0.0;
    double eightMs = 0.0;
    for (int tracks : {1, 2, 4, 8}) {
        Project project;
        for (int channel = 0; channel < tracks; ++channel)
            project.getFrontPattern()->getTrack(channel)->addItem(0.0f, Note(60, 1.0f, 100));
        const double ms = renderMs(renderer, project);
        std::printf("%d track(s): %8.1f ms\n", tracks, ms);
        if (tracks == 1)
            oneMs = ms;
        if (tracks == 8)
            eightMs = ms;
    }
    // Last line: the time of 8 tracks over the time of 1 (8 would mean no parallelism at all).
    std::printf("song render 8 tracks / 1 track: %.2f\n", eightMs / oneMs);
    return 0;
}
