/*
 * Checks that cloning a project gives an equal but independent copy. One helper fills a project
 * with values away from their defaults; the tests clone it, compare the two field by field, and
 * then compare the addresses of the objects they own. The original is also edited and partly
 * deleted, after which the clone must still match a freshly filled project. A field added to the
 * project needs a value in the helper, or a clone that forgets it goes unnoticed.
 */
#include "model/Project.h"

#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "support/ProjectCompare.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every field of the project away from its default, and something in every list.
void fillEveryField(Project& project)
{
    project.setPath(QStringLiteral("/music/songs/tune.vlp"));
    project.setPCMFile(QStringLiteral("/music/songs/drums.rom"));
    project.setTempo(137);
    project.setBeatsPerBar(3);
    project.setLFOMode(5);
    SSGEnvelopeSettings shape;
    shape.setCont(true);
    shape.setAlt(true);
    project.setSSGEnvelopeSettings(shape);
    project.setSSGNoiseFrequency(17);
    project.setSSGEnvelopeFrequency(300);
    project.userTone().setFb(5);
    project.setOpllType(OPLL::OPLL_X);
    project.info().setTitle(QStringLiteral("Title"));
    project.info().setGame(QStringLiteral("Game"));
    project.info().setAuthor(QStringLiteral("Author"));
    project.info().setReleaseDate(QDate(1991, 4, 26));
    project.info().setNotes(QStringLiteral("Notes"));
    project.showInfoOnOpen(true);

    project.addChannel();
    project.addChannel();
    project.getChannel(0).setType(Channel::FM);
    // The cast is unchecked and relies on setType(Channel::FM) above having given the channel FM
    // settings.
    static_cast<FMChannelSettings*>(project.getChannel(0).settings())->algorithm().setAlgorithm(4);
    project.getChannel(0).settings()->setVolume(70);
    project.getChannel(1).setType(Channel::SSG);
    project.getChannel(1).setEnabled(false);
    project.getChannel(1).setName(QStringLiteral("Noise"));

    for (int p = 0; p < 2; ++p) {
        Pattern* pattern = project.getPattern(p);
        pattern->setName(QStringLiteral("P%1").arg(p));
        for (int channel = 0; channel < 2; ++channel) {
            Track* track = pattern->getTrack(channel);
            // Times, keys and velocities vary so that mixed-up tracks or notes show in a
            // comparison. Pattern 1, channel 1, beat 3 gives time 3.5, key 52 and velocity 63.
            for (int beat = 0; beat < 4; ++beat)
                track->addItem(float(beat) + 0.5f * p, Note(48 + beat + channel, 0.75f, 60 + beat));
        }
        pattern->getTrack(0)->addPitchChange(1.0f, 0.5f);
        // The change gets its own copy, so later edits to the channel's settings do not reach it.
        pattern->getTrack(0)->addSettingsChange(2.0f, project.getChannel(0).settings()->copy());
    }
    project.setFrontPattern(1);
    project.setPlayMode(Project::SONG);
    project.playlist().addItem(0.0f, 0);
    project.playlist().addItem(4.0f, 1);
    project.playlist().setLoopOffset(4.0f);
    project.playlist().addLFOChange(1.0f, 2);
    project.playlist().addNoiseFrequencyChange(2.0f, 9);
    project.playlist().addEnvelopeFrequencyChange(3.0f, 1000);
    project.playlist().addEnvelopeShapeChange(4.0f, shape);
    OPLSettings tone;
    tone.setFb(3);
    project.playlist().addUserToneChange(5.0f, tone);
}

} // namespace

TEST(ProjectClone, HoldsEveryFieldOfTheOriginal)
{
    Project project;
    fillEveryField(project);
    const std::unique_ptr<Project> copy = project.clone();

    file_test::expectSameProject(project, *copy);
    // The two the project file leaves out.
    EXPECT_EQ(copy->path(), project.path());
    EXPECT_EQ(copy->opllType(), OPLL::OPLL_X);
    EXPECT_EQ(copy->pcmFile(), project.pcmFile());
}

TEST(ProjectClone, SharesNothingWithTheOriginal)
{
    Project project;
    fillEveryField(project);
    const std::unique_ptr<Project> copy = project.clone();

    for (int i = 0; i < project.channelCount(); ++i)
        EXPECT_NE(copy->getChannel(i).settings(), project.getChannel(i).settings()) << "channel " << i;
    for (int p = 0; p < project.patterns().size(); ++p) {
        SCOPED_TRACE(testing::Message() << "pattern " << p);
        const Pattern* original = project.patterns()[p];
        const Pattern* copied = copy->patterns()[p];
        EXPECT_NE(copied, original);
        for (int channel : original->tracks().keys()) {
            const Track* track = original->tracks()[channel];
            const Track* copiedTrack = copied->tracks()[channel];
            EXPECT_NE(copiedTrack, track);
            for (int i = 0; i < track->settingsChanges().size(); ++i)
                EXPECT_NE(copiedTrack->settingsChanges()[i]->settings(), track->settingsChanges()[i]->settings());
        }
    }
    for (int i = 0; i < project.playlist().items().size(); ++i) {
        EXPECT_NE(copy->playlist().items()[i], project.playlist().items()[i]);
        // An item computes its length through its project pointer. Left on the original, it would
        // read the wrong patterns, and a deleted project once the original is gone.
        EXPECT_EQ(copy->playlist().items()[i]->project(), copy.get());
    }
    EXPECT_NE(copy->playlist().lfoChanges().first(), project.playlist().lfoChanges().first());
    EXPECT_NE(copy->playlist().userToneChanges().first(), project.playlist().userToneChanges().first());

    // Edits and deletions in the original leave the copy as it was taken.
    Project expected;
    // The original is about to change and can no longer serve as the reference, so the same values
    // are built a second time.
    fillEveryField(expected);
    project.getChannel(0).settings()->setVolume(10);
    project.setTempo(60);
    project.info().setTitle(QStringLiteral("Changed"));
    project.playlist().lfoChanges().first()->setMode(0);
    project.userTone().setFb(0);
    QList<Playlist::Item*> removedItems;
    // takePattern hands over the pattern and, through the list, the playlist items that used it,
    // so both are freed here. If the clone shared these objects, the comparison below would read
    // freed memory.
    delete project.takePattern(0, removedItems);
    qDeleteAll(removedItems);
    file_test::expectSameProject(expected, *copy);
}

TEST(ProjectClone, OfAnEmptyProjectIsAnEmptyProject)
{
    const Project project;
    const std::unique_ptr<Project> copy = project.clone();
    file_test::expectSameProject(project, *copy);
    EXPECT_EQ(copy->channelCount(), 0);
    // Even without items the playlist must belong to the copy, since items added later take their
    // project from it.
    EXPECT_EQ(copy->playlist().project(), copy.get());
}
