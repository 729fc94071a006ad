// The 33 ms frame of the main window on a large project: what one frame costs while a song plays (the
// transport bar, the position display and every open window's cursor), painting included. The project
// has 64 patterns of 16 channels with 1,000 notes each. Prints the mean and the worst frame.
#include "device/Vellophone.h"
#include "model/Project.h"
#include "ui/main/MainWindow.h"

#include "BenchTiming.h"
#include "BenchWindow.h"
#include "LargeProject.h"

#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 600;
// Beats the song moves on per frame at tempo 120: 33 ms.
constexpr float kBeatsPerFrame = 0.066f;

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
        bench::fillLargeProject(app.project());
        app.project().setPlayMode(Project::SONG);
        app.project().setTempo(120);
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
    std::printf("frames %d, project %d patterns x %d channels x %d notes\n", kFrames, bench::kPatterns,
                bench::kChannels, bench::kNotesPerTrack);
    std::printf("99th percentile %.3f ms; the worst was frame %d\n", p99, worstIndex);
    std::printf("frame update: mean %.3f ms, worst %.3f ms\n", mean, worst);
    return 0;
}
