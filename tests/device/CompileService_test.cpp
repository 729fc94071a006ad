// Play, render and upload compile through one service: what a job compiles follows the project it was
// taken from, and the workers of each purpose are counted and waited for apart, so that setting a device
// up never waits for a long render.
#include "device/CompileService.h"
#include "device/support/DeviceTestSupport.h"

#include "model/Pattern.h"
#include "model/Track.h"
#include "vgm/VGMStream.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Two patterns that differ, the second in front, and a playlist that plays the first.
Project twoPatterns(Project::PlayMode mode)
{
    Project project;
    project.addChannel();
    project.getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 1.0f, 100));
    project.getPattern(1)->getTrack(0)->addItem(0.0f, Note(72, 2.0f, 100));
    project.setFrontPattern(1);
    project.playlist().addItem(0.0f, 0);
    project.setPlayMode(mode);
    return project;
}

// Holds worker bodies until released.
class Gate
{
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _released.wait(lock, [this] { return _open; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _released.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _released;
    bool _open = false;
};

} // namespace

TEST(CompileService, ASnapshotCompilesWhatThePlayModePlays)
{
    const Vellophone_Studio::Profile profile = Vellophone_Studio::VellophoneApexPreset;
    for (Project::PlayMode mode : {Project::PATTERN, Project::SONG}) {
        SCOPED_TRACE(int(mode));
        Project project = twoPatterns(mode);
        VGMStream stream(profile);
        const QByteArray expected = mode == Project::PATTERN
            ? stream.compile(project, *project.getFrontPattern(), true, nullptr, -1, -1, 0, nullptr)
            : stream.compile(project, true, nullptr, -1, -1, 0, nullptr);

        CompileService::Job job = CompileService::snapshot(project, profile);
        job.gd3 = true;
        // Edits after the snapshot do not reach the compile.
        project.getPattern(1)->getTrack(0)->addItem(4.0f, Note(40, 1.0f, 100));
        project.getPattern(0)->getTrack(0)->addItem(4.0f, Note(40, 1.0f, 100));
        const CompileService::Result result = CompileService::compile(job);
        EXPECT_EQ(result.bytes, expected);
    }
}

TEST(CompileService, EachPurposeIsWaitedForApart)
{
    ensureCoreApplication();
    CompileService service;
    Gate gate;
    bool rendered = false;
    service.start(CompileService::Purpose::File, [&] {
        gate.wait();
        rendered = true;
    });
    EXPECT_EQ(service.running(CompileService::Purpose::File), 1);
    EXPECT_EQ(service.running(CompileService::Purpose::Play), 0);
    // Nothing plays: this returns while the render is still held.
    service.wait(CompileService::Purpose::Play);
    EXPECT_EQ(service.running(CompileService::Purpose::File), 1);

    gate.open();
    service.wait(CompileService::Purpose::File);
    EXPECT_TRUE(rendered);
    EXPECT_EQ(service.running(CompileService::Purpose::File), 0);
}

TEST(CompileService, GoingAwayJoinsTheWorkersStillRunning)
{
    ensureCoreApplication();
    Gate gate;
    bool finished = false;
    {
        CompileService service;
        service.start(CompileService::Purpose::Play, [&] {
            gate.wait();
            finished = true;
        });
        gate.open();
    }
    EXPECT_TRUE(finished);
}
