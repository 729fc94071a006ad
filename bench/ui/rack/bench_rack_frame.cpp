// What the channel rack costs while a song plays: the 33 ms frame (every row's lamps, step lights and
// mini-roll cursor, and the step cursor, painting included), the full refresh after an edit (every row
// redrawn from the model) and the refresh after an instrument settings edit (one per step of a dial in an
// instrument editor). 16 channels, half of them in the piano roll, 1,000 notes a track.
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "ui/main/MainWindow.h"
#include "ui/rack/ChannelsWidget.h"

#include "BenchTiming.h"
#include "BenchWindow.h"

#include <QTest>

#include <cstdio>
#include <vector>

namespace {

constexpr int kChannels = 16;
constexpr int kNotesPerTrack = 1000;
constexpr int kFrames = 600;
constexpr int kFullRefreshes = 100;
constexpr int kSettingsRefreshes = 300;
constexpr float kBeatsPerFrame = 0.066f;

void fillProject(Project& project)
{
    while (project.channelCount() < kChannels)
        project.addChannel();
    Pattern* pattern = project.getFrontPattern();
    for (int c = 0; c < kChannels; ++c) {
        Track* track = pattern->getTrack(c);
        for (int n = 0; n < kNotesPerTrack; ++n)
            track->addItem(float(n) * 0.25f, Note(48 + (n + c) % 36, 0.25f, 100));
        if (c % 2)
            track->usePianoRoll();
    }
    project.setPlayMode(Project::PATTERN);
}

} // namespace

int main(int argc, char** argv)
{
    bench::OffscreenApplication app(argc, argv);
    std::vector<double> frames;
    std::vector<double> refreshes;
    std::vector<double> settingsRefreshes;
    {
        MainWindow window(nullptr, &app);
        if (!bench::showMainWindow(app, window, {1900, 1123}))
            return 1;
        QTest::qWait(50);
        if (!window.channelRack())
            window.showChannelsWindow();
        fillProject(app.project());
        ChannelsWidget* rack = window.channelRack();
        rack->rebuild();
        window.doUpdate();
        QTest::qWait(50);

        float position = 0.0f;
        for (int i = 0; i < kFrames; ++i) {
            position += kBeatsPerFrame;
            frames.push_back(bench::wallMs([&] {
                rack->doUpdate(position, false);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }));
        }
        for (int i = 0; i < kFullRefreshes; ++i) {
            refreshes.push_back(bench::wallMs([&] {
                rack->doUpdate(position, true);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }));
        }
        for (int i = 0; i < kSettingsRefreshes; ++i) {
            settingsRefreshes.push_back(bench::wallMs([&] {
                window.channelSettingsUpdated();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }));
        }
        app.setWindow(nullptr);
    }
    const bench::Figures frame = bench::figures(frames);
    std::printf("%d channels x %d notes, %d frames, %d full refreshes\n", kChannels, kNotesPerTrack, kFrames,
                kFullRefreshes);
    std::printf("frame 99th percentile %.3f ms\n", frame.p99);
    std::printf("settings refresh: mean %.3f ms\n", bench::figures(settingsRefreshes).mean);
    std::printf("rack frame: mean %.3f ms; full refresh: mean %.3f ms\n", frame.mean, bench::figures(refreshes).mean);
    return 0;
}
