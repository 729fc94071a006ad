/*
 * Pushes project-level undo commands on a QUndoStack and reads the project back after the push,
 * after undo and, for the plain value commands, after redo. QUndoStack::push runs a command's redo
 * at once, so its effect can be checked on the next line. The fixture gives each test a new host,
 * stack and project, and the host's update count shows how often a command reported a change. The
 * last two tests also put a device on the host and take it off again before that device is
 * destroyed.
 */
#include "commands/NoteCommands.h"
#include "commands/ProjectCommands.h"
#include "commands/support/CountingHost.h"
#include "commands/support/RecordingEngine.h"

#include "device/Vellophone_Dual.h"
#include "device/Vellophone_Emu.h"
#include "device/Vellophone_Standin.h"
#include "model/Track.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

struct ProjectCommandsTest : testing::Test {
    CountingHost host;
    // Declared after the host so that it is destroyed first: the commands it deletes hold a
    // pointer to the host.
    QUndoStack stack;
    Project& project = host.project();
};

TEST_F(ProjectCommandsTest, ValueCommandsSetAndRestoreTheirValue)
{
    struct ValueCase {
        const char* name;
        std::function<QUndoCommand*()> make;
        std::function<int()> read;
        int before;
        int after;
    };
    // The cases share one project and one stack, so each works on a different property, and its
    // before value must be what the project holds at the start. The first three commands are
    // handed the old value; the last three get the project and the new value.
    const ValueCase cases[] = {
        {"tempo", [&] { return new SetProjectTempoCommand(&host, 120, 140); }, [&] { return project.tempo(); }, 120,
         140},
        {"beats per bar", [&] { return new SetProjectBeatsPerBarCommand(&host, 4, 3); },
         [&] { return project.beatsPerBar(); }, 4, 3},
        {"play mode", [&] { return new SetProjectModeCommand(&host, Project::PATTERN, Project::SONG); },
         [&] { return int(project.playMode()); }, Project::PATTERN, Project::SONG},
        {"LFO mode", [&] { return new EditProjectLFOModeCommand(&host, project, 5); },
         [&] { return project.lfoMode(); }, 0, 5},
        {"noise frequency", [&] { return new EditProjectNoiseFrequencyCommand(&host, project, 17); },
         [&] { return project.ssgNoiseFrequency(); }, 0, 17},
        {"envelope frequency", [&] { return new EditProjectEnvelopeFrequencyCommand(&host, project, 300); },
         [&] { return project.ssgEnvelopeFrequency(); }, 0, 300},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.updates = 0;
        EXPECT_EQ(c.read(), c.before);
        stack.push(c.make());
        EXPECT_EQ(c.read(), c.after);
        stack.undo();
        EXPECT_EQ(c.read(), c.before);
        stack.redo();
        EXPECT_EQ(c.read(), c.after);
        // One update each for the push, the undo and the redo. The counter is reset per case, so a
        // command that reports twice or not at all fails under its own name.
        EXPECT_EQ(host.updates, 3);
    }
}

TEST_F(ProjectCommandsTest, ATempoOrBarOfZeroNeverReachesTheProject)
{
    stack.push(new SetProjectTempoCommand(&host, 120, 0));
    stack.push(new SetProjectBeatsPerBarCommand(&host, 4, 0));
    // A lower bound leaves open which value replaces the zero.
    EXPECT_GE(project.tempo(), 1);
    EXPECT_GE(project.beatsPerBar(), 1);
}

TEST_F(ProjectCommandsTest, InfoAndShowOnOpenAreRestoredTogether)
{
    project.info().setTitle("Old");
    project.showInfoOnOpen(true);
    Project::Info info;
    info.setTitle("New");
    info.setAuthor("Me");
    stack.push(new SetProjectInfoCommand(&host, project, info, false));
    EXPECT_EQ(project.info().title(), "New");
    EXPECT_FALSE(project.showInfoOnOpen());
    stack.undo();
    EXPECT_EQ(project.info().title(), "Old");
    // The new info carried an author and the old one did not, so this fails if undo puts back the
    // title alone.
    EXPECT_EQ(project.info().author(), "");
    EXPECT_TRUE(project.showInfoOnOpen());
}

TEST_F(ProjectCommandsTest, PcmFileUndoRestoresTheStoredFormOfARomBesideTheProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path is set before the ROM, because the stored form depends on it: a file in the
    // project's own directory is kept as its bare name.
    project.setPath(dir.filePath("song.vlp"));
    for (const char* name : {"old.rom", "new.rom"}) {
        QFile rom(dir.filePath(name));
        ASSERT_TRUE(rom.open(QIODevice::WriteOnly));
    }
    project.setPCMFile(dir.filePath("old.rom"));
    ASSERT_EQ(project.storedPCMFile(), "old.rom");
    stack.push(new SetProjectPCMFileCommand(&host, project, dir.filePath("new.rom")));
    EXPECT_EQ(project.storedPCMFile(), "new.rom");
    stack.undo();
    EXPECT_EQ(project.storedPCMFile(), "old.rom");
}

TEST_F(ProjectCommandsTest, VelocityChangeOfTwentyNotesIsOneStepAndOneRefresh)
{
    Track track;
    QList<QUndoCommand*> edits;
    for (int i = 0; i < 20; ++i) {
        Track::Item* item = track.addItem(float(i), Note(60, 1.0f, 100));
        edits.append(new EditNoteCommand(&host, item, item->time(), Note(60, 1.0f, 50), true));
    }
    stack.push(new UpdateGroupCommand(&host, edits));
    EXPECT_EQ(stack.count(), 1);
    // Twenty edits count as one update, and the undo below brings the total to two.
    EXPECT_EQ(host.updates, 1);
    for (const Track::Item* item : track.items()) {
        EXPECT_EQ(item->velocity(), 50);
    }
    stack.undo();
    EXPECT_EQ(host.updates, 2);
    for (const Track::Item* item : track.items()) {
        EXPECT_EQ(item->velocity(), 100);
    }
}

TEST_F(ProjectCommandsTest, OpllTypeReachesTheEmulatedDeviceAtOnce)
{
    // Starts at -1 so that a value written by the engine can be told from none.
    std::atomic<int> patchset {-1};
    Vellophone_Emu device(project, 64, std::make_unique<RecordingEngine>(patchset));
    host.setVellophone(&device);
    const OPLL::Type before = project.opllType();
    // Picks a type that differs from the present one, whatever the project starts with, so the
    // push is a real change.
    const OPLL::Type after = before == OPLL::STANDARD ? OPLL::OPLL_X : OPLL::STANDARD;
    stack.push(new EditProjectOPLLTypeCommand(&host, project, after));
    EXPECT_EQ(project.opllType(), after);
    EXPECT_EQ(patchset, int(after));
    stack.undo();
    EXPECT_EQ(project.opllType(), before);
    EXPECT_EQ(patchset, int(before));
    // The host is a fixture member and outlives the local device, so its pointer has to be cleared
    // here.
    host.setVellophone(nullptr);
}

TEST_F(ProjectCommandsTest, OpllTypeReachesTheEmulatorOfAPairAndSkipsTheStandIn)
{
    std::atomic<int> patchset {-1};
    auto* emulator = new Vellophone_Emu(project, 64, std::make_unique<RecordingEngine>(patchset));
    Vellophone_Dual pair(new Vellophone_Standin(project), emulator);
    host.setVellophone(&pair);
    stack.push(new EditProjectOPLLTypeCommand(&host, project, OPLL::OPLL_X));
    EXPECT_EQ(patchset, 1);
    host.setVellophone(nullptr);

    // A stand-in alone: only the project changes.
    Vellophone_Standin standin(project);
    host.setVellophone(&standin);
    stack.push(new EditProjectOPLLTypeCommand(&host, project, OPLL::STANDARD));
    EXPECT_EQ(project.opllType(), OPLL::STANDARD);
    // Still the 1 left by the push on the pair, so the second command did not reach the emulator
    // that is no longer on the host.
    EXPECT_EQ(patchset, 1);
    host.setVellophone(nullptr);
}

} // namespace
