#include "support/AppTest.h"

#include "model/Pattern.h"

#include <QElapsedTimer>

#include <functional>

using namespace Vellophone_Studio;

namespace {

// Tempo edits made while one play request is under way, at the least.
constexpr int kEditsPerPlay = 250;
constexpr qint64 kStartTimeoutMs = 60000;

struct Layout {
    const char* name;
    int quantity;
    QString role1;
};

} // namespace

// The transport bar edits the tempo on the GUI thread while a play worker compiles its snapshot and hands
// the stream to the device. The worker and what it calls read nothing of the live project, so the
// ThreadSanitizer run of this test reports no race.
TEST_F(AppTest, PlayingWhileTheGUIThreadEditsTheTempoReadsOnlyTheSnapshot)
{
    const Layout layouts[] = {
        {"emulator", 1, Emulator},
        {"two emulators", 2, Emulator},
        {"direct link", 1, VellophoneDirect},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        store().clear();
        store().setValue(NumberOfVellophonesKey, layout.quantity);
        store().setValue(Vellophone1Key, layout.role1);
        makeApp();
        Project& project = app->project();
        fillSixteenBeatSong(project);
        Pattern* pattern = project.getPattern(0);

        const std::function<void()> requests[] = {
            [&] { app->play(); },
            [&] { app->play(2.0f, 6.0f); },
            [&] { app->play(*pattern, 4.0f, 8.0f); },
            [&] {
                project.setPlayMode(Project::SONG);
                app->play();
            },
        };
        int edits = 0;
        for (const auto& request : requests) {
            app->stop();
            request();
            QElapsedTimer waited;
            waited.start();
            // The edits go on until the worker has handed its stream to the device, and then some.
            for (int editsThisPlay = 0; !app->isPlaying() || editsThisPlay < kEditsPerPlay; ++editsThisPlay) {
                project.setTempo(60 + edits % 120);
                ++edits;
                (void)app->position();
                ASSERT_LT(waited.elapsed(), kStartTimeoutMs) << "the play request never started the device";
            }
            app->waitForWorkers();
            EXPECT_TRUE(app->isPlaying());
        }
        EXPECT_GE(edits, 1000);
        app.reset();
    }
}
