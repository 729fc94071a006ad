/*
 * Checks that a project snapshot can be compiled in place of its original. A filled project is
 * compiled along two paths, the whole song and the front pattern, and the resulting bytes are
 * compared between snapshot and original. The same song bytes then serve as a reference while the
 * original is edited and partly deleted, which shows up any object the two still share. A last
 * test covers the paths and the stored ROM name, which are compared directly.
 */
#include "device/ProjectSnapshot.h"

#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "vgm/VGMStream.h"

#include <gtest/gtest.h>

namespace {

// Every field a compile reads set away from its default.
void fillProject(Project& project)
{
    project.setTempo(137);
    project.setBeatsPerBar(3);
    project.setLFOMode(5);
    project.setSSGNoiseFrequency(17);
    project.setSSGEnvelopeFrequency(300);
    project.setOpllType(OPLL::OPLL_X);
    project.userTone().setFb(5);
    project.info().setTitle(QStringLiteral("Snapshot"));
    project.info().setAuthor(QStringLiteral("Tester"));

    project.addChannel();
    project.addChannel();
    project.addChannel();
    // The type is set before the settings are touched: the cast below is valid only while the
    // channel holds FM settings.
    project.getChannel(0).setType(Channel::FM);
    static_cast<FMChannelSettings*>(project.getChannel(0).settings())->algorithm().setAlgorithm(4);
    project.getChannel(0).settings()->setVolume(70);
    project.getChannel(1).setType(Channel::SSG);
    project.getChannel(2).setType(Channel::MELODY);
    project.getChannel(2).setEnabled(false);

    for (int p = 0; p < 2; ++p) {
        Pattern* pattern = project.getPattern(p);
        pattern->setName(QStringLiteral("P%1").arg(p));
        for (int channel = 0; channel < 3; ++channel) {
            Track* track = pattern->getTrack(channel);
            // Times and notes differ by pattern, channel and beat, so a mix-up changes the bytes:
            // pattern 1, channel 2, beat 5 gives Note(65, 0.75, 65) at 5.5.
            for (int beat = 0; beat < 6; ++beat)
                track->addItem(float(beat) + 0.5f * p, Note(48 + beat * 3 + channel, 0.75f, 60 + beat));
        }
        pattern->getTrack(0)->addPitchChange(1.0f, 0.5f);
        // A copy, so that later edits to the channel's own settings do not reach this change.
        pattern->getTrack(0)->addSettingsChange(2.0f, project.getChannel(0).settings()->copy());
    }
    project.setFrontPattern(1);
    project.setPlayMode(Project::SONG);
    // Pattern 0 is placed twice, at 0 and 12, around pattern 1 at 6, where the loop offset also
    // lies.
    project.playlist().addItem(0.0f, 0);
    project.playlist().addItem(6.0f, 1);
    project.playlist().addItem(12.0f, 0);
    project.playlist().setLoopOffset(6.0f);
    project.playlist().addLFOChange(6.0f, 2);
    project.playlist().addNoiseFrequencyChange(3.0f, 9);
    project.playlist().addEnvelopeFrequencyChange(4.0f, 1000);
    project.playlist().addEnvelopeShapeChange(5.0f, SSGEnvelopeSettings());
    project.playlist().addUserToneChange(7.0f, OPLSettings());
}

QByteArray compileSong(Project& project)
{
    // A new compiler for each call, so nothing carries over from one compile to the next.
    VGMStream compiler(Vellophone_Studio::VellophoneApexPreset);
    return compiler.compile(project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
}

QByteArray compileFront(Project& project)
{
    VGMStream compiler(Vellophone_Studio::GenesisPreset);
    // The pattern is taken from the project passed in, so a snapshot is compiled with its own
    // front pattern.
    return compiler.compile(project, *project.getFrontPattern(), false, nullptr, -1.0f, -1.0f, 2.0f, nullptr);
}

} // namespace

TEST(ProjectSnapshot, CompilesToTheSameBytesAsTheOriginal)
{
    Project project;
    fillProject(project);
    std::unique_ptr<Project> snapshot = ProjectSnapshot::take(project);

    EXPECT_EQ(compileSong(*snapshot), compileSong(project));
    EXPECT_EQ(compileFront(*snapshot), compileFront(project));
    EXPECT_EQ(snapshot->frontPattern(), 1);
    EXPECT_EQ(snapshot->playMode(), Project::SONG);
    EXPECT_EQ(snapshot->opllType(), OPLL::OPLL_X);
    EXPECT_FALSE(snapshot->getChannel(2).enabled());
}

TEST(ProjectSnapshot, SharesNothingWithTheOriginal)
{
    Project project;
    fillProject(project);
    std::unique_ptr<Project> snapshot = ProjectSnapshot::take(project);
    // Taken before the edits, since afterwards the original can no longer supply the expected
    // bytes.
    const QByteArray before = compileSong(*snapshot);

    for (int i = 0; i < project.channelCount(); ++i)
        EXPECT_NE(snapshot->getChannel(i).settings(), project.getChannel(i).settings());
    for (int p = 0; p < project.patterns().size(); ++p)
        EXPECT_NE(snapshot->patterns()[p], project.patterns()[p]);
    // Items point back to their project; one still naming the original would tie the snapshot to
    // it.
    for (const Playlist::Item* item : snapshot->playlist().items())
        EXPECT_EQ(item->project(), snapshot.get());

    // The user edits the original (and deletes what it held) while the worker compiles the snapshot.
    project.getChannel(0).settings()->setVolume(10);
    project.getChannel(0).setType(Channel::TONE);
    project.setTempo(60);
    QList<Playlist::Item*> removedItems;
    // The caller deletes both the pattern and the playlist items handed back with it.
    delete project.takePattern(0, removedItems);
    qDeleteAll(removedItems);
    // Changed in place rather than replaced, so a snapshot holding the same object would see mode
    // 0 instead of 2.
    project.playlist().lfoChanges().first()->setMode(0);
    project.userTone().setFb(0);

    EXPECT_EQ(compileSong(*snapshot), before);
}

TEST(ProjectSnapshot, KeepsTheStoredROMNameAsItIs)
{
    Project project;
    project.setPath(QStringLiteral("/music/songs/tune.vlp"));
    project.setPCMFile(QStringLiteral("/music/songs/drums.rom"));
    // Makes sure the stored name is the bare file name, not the full path that was set, before the
    // snapshot is compared with it.
    ASSERT_EQ(project.storedPCMFile(), QStringLiteral("drums.rom"));
    std::unique_ptr<Project> snapshot = ProjectSnapshot::take(project);
    EXPECT_EQ(snapshot->storedPCMFile(), QStringLiteral("drums.rom"));
    EXPECT_EQ(snapshot->pcmFile(), project.pcmFile());
    EXPECT_EQ(snapshot->path(), project.path());
}
