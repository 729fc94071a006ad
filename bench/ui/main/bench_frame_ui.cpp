// The 33 ms frame of the main window on a large project: what one frame costs while a song plays (the
// transport bar, the position display and every open window's cursor), painting included. The project
// has 64 patterns of 16 channels with 1,000 notes each. Prints the mean and the worst frame.
#include "device/Vellophone.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/main/MainWindow.h"

#include "BenchTiming.h"
#include "BenchWindow.h"

#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPatterns = 64;
constexpr int kChannels = 16;
constexpr int kNotesPerTrack = 1000;
constexpr int kFrames = 600;
// Beats the song moves on per frame at tempo 120: 33 ms.
constexpr float kBeatsPerFrame = 0.066f;

void fillLargeProject(Project& project)
{
    while (project.channelCount() < kChannels)
        project.addChannel();
    for (int p = 0; p < kPatterns; ++p) {
        Pattern* pattern = project.getPattern(p);
        for (int c = 0; c < kChannels; ++c) {
            Track* track = pattern->getTrack(c);
            for (int n = 0; n < kNotesPerTrack; ++n)
                track->addItem(float(n) * 0.25f, Note(48 + (n + c) % 36, 0.25f, 100));
        }
        project.playlist().addItem(float(p) * 250.0f, p);
    }
    project.setPlayMode(Project::SONG);
    project.setTempo(120);
}

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenApplication app(argc, argv);
    double mean = 0.0;
    double worst = 0.0;
    double p99 = 0.0;
    int worstIndex = 0;
    {
        MainWindow window(nullptr, &app);
        if (!bench::showMainWindow(app, window, {1900, 1123}))
            return 1;
        QTest::qWait(50);
        fillLargeProject(app.project());
        window.doUpdate();
        QCoreApplication::processEvents();

        std::vector<double> frames;
        frames.reserve(kFrames);
        float position = 0.0f;
        for (int i = 0; i < kFrames; ++i) {
            position += kBeatsPerFrame;
            // The song moves on between frames, as the audio thread moves it.
            app.vellophone()->setPosition(position);
            frames.push_back(bench::wallMs([&] {
                window.frame();
                // The repaints the frame asked for.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }));
        }
        const bench::Figures f = bench::figures(frames);
        mean = f.mean;
        worst = f.worst;
        worstIndex = f.worstIndex;
        p99 = f.p99;
        app.setWindow(nullptr);
    }
    std::printf("frames %d, project %d patterns x %d channels x %d notes\n", kFrames, kPatterns, kChannels,
                kNotesPerTrack);
    std::printf("99th percentile %.3f ms; the worst was frame %d\n", p99, worstIndex);
    std::printf("frame update: mean %.3f ms, worst %.3f ms\n", mean, worst);
    return 0;
}
