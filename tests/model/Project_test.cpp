#include "model/Project.h"

#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Track.h"


#include <gtest/gtest.h>

#include <memory>

namespace {

// Each channel gets a track holding one note whose key names the channel, in every given pattern.
void markTracks(Project& project, int patterns)
{
    for (int p = 0; p < patterns; ++p) {
        for (int c = 0; c < project.channelCount(); ++c) {
            project.getPattern(p)->getTrack(c)->addItem(0.0f, Note(100 * p + c, 1.0f, 100));
        }
    }
}

// channel index -> key of its note in the pattern; -1 for a track without notes.
QMap<int, int> trackKeys(const Pattern& pattern)
{
    QMap<int, int> keys;
    const QMap<int, Track*> tracks = pattern.tracks();
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        keys.insert(it.key(), it.value()->items().isEmpty() ? -1 : it.value()->items().first()->note().key());
    }
    return keys;
}

// (time, pattern) of every playlist item in list order.
QList<QPair<float, int>> placements(const Project& project)
{
    QList<QPair<float, int>> result;
    for (const Playlist::Item* item : project.playlist().items()) {
        result.append({item->time(), item->pattern()});
    }
    return result;
}

// Three named patterns A, B, C; A at 0, B at 8 and C at 16 in the playlist.
void threePatterns(Project& project)
{
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        project.getPattern(i)->setName(names[i]);
        project.playlist().addItem(8.0f * i, i);
    }
}

QStringList names(const Project& project)
{
    QStringList result;
    for (const Pattern* pattern : project.patterns()) {
        result.append(pattern->name());
    }
    return result;
}

}

TEST(Project, NewProjectDefaults)
{
    const Project project;
    EXPECT_EQ(project.tempo(), 120);
    EXPECT_EQ(project.beatsPerBar(), 4);
    EXPECT_EQ(project.playMode(), Project::PATTERN);
    EXPECT_EQ(project.frontPattern(), 0);
    EXPECT_EQ(project.channelCount(), 0);
    EXPECT_TRUE(project.patterns().isEmpty());
    EXPECT_FALSE(project.playlist().doesLoop());
    EXPECT_EQ(project.playlist().project(), &project);
    EXPECT_TRUE(project.pcmFile().isEmpty());
    EXPECT_TRUE(project.path().isEmpty());
    EXPECT_EQ(project.opllType(), OPLL::STANDARD);
    EXPECT_EQ(project.info().releaseDate(), QDate::currentDate());
    EXPECT_FALSE(project.showInfoOnOpen());
    EXPECT_EQ(project.lfoMode(), 0);
    EXPECT_EQ(project.ssgEnvelopeShape(), SSGEnvelopeSettings());
    EXPECT_EQ(project.userTone(), OPLSettings());
    EXPECT_EQ(project.getFrontPattern(), nullptr);
}

TEST(Project, PatternsAreMadeOnDemand)
{
    Project project;
    Pattern* front = project.getFrontPattern();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(project.patterns().size(), 1);
    EXPECT_EQ(project.getPattern(0), front);
    project.getPattern(3);
    EXPECT_EQ(project.patterns().size(), 4);
    const Project& constant = project;
    EXPECT_EQ(constant.getPattern(9), nullptr);
    EXPECT_EQ(project.patterns().size(), 4);
}

TEST(Project, AddChannelNamesItAfterTheCount)
{
    Project project;
    project.addChannel();
    project.addChannel();
    project.addChannel();
    EXPECT_EQ(project.channelCount(), 3);
    EXPECT_EQ(project.getChannel(2).name(), "Channel 3");
    EXPECT_EQ(project.getChannel(2).type(), Channel::TONE);
    EXPECT_TRUE(project.getChannel(2).enabled());
}

TEST(Project, RemovingAndReinsertingAChannelKeepsTracksWithTheirChannels)
{
    Project project;
    for (int i = 0; i < 3; ++i) {
        project.addChannel();
    }
    markTracks(project, 2);
    ChannelSettings* settings = project.getChannel(1).settings();
    Track* track0 = project.getPattern(0)->getTrack(1);

    QMap<Pattern*, Track*> taken;
    const Channel removed = project.removeChannel(1, &taken);
    EXPECT_EQ(project.channelCount(), 2);
    EXPECT_EQ(removed.name(), "Channel 2");
    EXPECT_EQ(removed.settings(), settings);
    EXPECT_EQ(trackKeys(*project.getPattern(0)), (QMap<int, int> {{0, 0}, {1, 2}}));
    EXPECT_EQ(trackKeys(*project.getPattern(1)), (QMap<int, int> {{0, 100}, {1, 102}}));
    EXPECT_EQ(taken.value(project.getPattern(0)), track0);
    EXPECT_EQ(taken.size(), 2);

    // Undo: the very same channel, settings object and tracks come back.
    project.addChannel(1, removed, taken);
    EXPECT_EQ(project.getChannel(1).settings(), settings);
    EXPECT_EQ(project.getChannel(2).name(), "Channel 3");
    EXPECT_EQ(trackKeys(*project.getPattern(0)), (QMap<int, int> {{0, 0}, {1, 1}, {2, 2}}));
    EXPECT_EQ(trackKeys(*project.getPattern(1)), (QMap<int, int> {{0, 100}, {1, 101}, {2, 102}}));
    EXPECT_EQ(project.getPattern(0)->getTrack(1), track0);
}

TEST(Project, InsertingASavedChannelWithoutTracksMovesTheLaterOnesUp)
{
    Project project;
    for (int i = 0; i < 3; ++i) {
        project.addChannel();
    }
    markTracks(project, 1);
    const Channel saved = project.removeChannel(1);
    EXPECT_EQ(trackKeys(*project.getPattern(0)), (QMap<int, int> {{0, 0}, {1, 2}}));
    project.addChannel(1, saved);
    EXPECT_EQ(project.channelCount(), 3);
    EXPECT_FALSE(project.getPattern(0)->hasTrack(1));
    EXPECT_EQ(trackKeys(*project.getPattern(0)), (QMap<int, int> {{0, 0}, {2, 2}}));
    EXPECT_EQ(project.getChannel(1).settings(), saved.settings());
}

TEST(Project, MovingChannelsSwapsTheirTracksToo)
{
    Project project;
    for (int i = 0; i < 3; ++i) {
        project.addChannel();
    }
    markTracks(project, 2);
    project.moveChannelUp(0);
    project.moveChannelDown(2);
    EXPECT_EQ(project.getChannel(0).name(), "Channel 1");
    project.moveChannelUp(2);
    EXPECT_EQ(project.getChannel(1).name(), "Channel 3");
    EXPECT_EQ(project.getChannel(2).name(), "Channel 2");
    EXPECT_EQ(trackKeys(*project.getPattern(0)), (QMap<int, int> {{0, 0}, {1, 2}, {2, 1}}));
    EXPECT_EQ(trackKeys(*project.getPattern(1)), (QMap<int, int> {{0, 100}, {1, 102}, {2, 101}}));
    project.moveChannelDown(1);
    EXPECT_EQ(trackKeys(*project.getPattern(0)), (QMap<int, int> {{0, 0}, {1, 1}, {2, 2}}));
}

TEST(Project, IndexOfChannelComparesIdentity)
{
    Project project;
    project.addChannel();
    project.addChannel();
    EXPECT_EQ(project.indexOfChannel(project.getChannel(1)), 1);
    const Channel copy = project.getChannel(1);
    EXPECT_EQ(project.indexOfChannel(copy), -1);
}

TEST(Project, ChipUse)
{
    struct Case {
        Channel::Type type;
        bool pcm, opn, ssg, opl, rhythm;
    };
    const Case cases[] = {
        {Channel::TONE, false, false, false, false, false},   {Channel::NOISE, false, false, false, false, false},
        {Channel::FM, false, true, false, false, false},      {Channel::SSG, false, false, true, false, false},
        {Channel::MELODY, false, false, false, true, false},  {Channel::RHYTHM, false, false, false, true, true},
        {Channel::PCM, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Project project;
        project.addChannel();
        project.getChannel(0).setType(c.type);
        EXPECT_EQ(project.hasPCM(), c.pcm);
        EXPECT_EQ(project.usesOPN(), c.opn);
        EXPECT_EQ(project.usesSSG(), c.ssg);
        EXPECT_EQ(project.usesOPL(), c.opl);
        EXPECT_EQ(project.usesRhythm(), c.rhythm);
    }
}

TEST(Project, MovingPatternsKeepsPlaylistRowsAndTheFrontPatternOnTheirPatterns)
{
    Project project;
    threePatterns(project);
    project.setFrontPattern(1);
    project.movePatternUp(1);
    EXPECT_EQ(names(project), (QStringList {"B", "A", "C"}));
    EXPECT_EQ(placements(project), (QList<QPair<float, int>> {{0.0f, 1}, {8.0f, 0}, {16.0f, 2}}));
    EXPECT_EQ(project.frontPattern(), 0);
    project.movePatternDown(0);
    EXPECT_EQ(names(project), (QStringList {"A", "B", "C"}));
    EXPECT_EQ(placements(project), (QList<QPair<float, int>> {{0.0f, 0}, {8.0f, 1}, {16.0f, 2}}));
    EXPECT_EQ(project.frontPattern(), 1);

    // Refusals.
    project.movePatternUp(0);
    project.movePatternDown(2);
    project.movePatternUp(7);
    EXPECT_EQ(names(project), (QStringList {"A", "B", "C"}));
}

TEST(Project, SwapPatternsLeavesThePlaylistAlone)
{
    Project project;
    threePatterns(project);
    project.setFrontPattern(2);
    project.swapPatterns(0, 2);
    EXPECT_EQ(names(project), (QStringList {"C", "B", "A"}));
    EXPECT_EQ(project.frontPattern(), 0);
    EXPECT_EQ(placements(project), (QList<QPair<float, int>> {{0.0f, 0}, {8.0f, 1}, {16.0f, 2}}));
}

TEST(Project, InsertingPatternsKeepsPlaylistRowsAndTheFrontPatternOnTheirPatterns)
{
    struct Case {
        int index;
        int front;
        QStringList names;
        QList<QPair<float, int>> placements;
        int frontAfter;
    };
    const QList<QPair<float, int>> unchanged {{0.0f, 0}, {8.0f, 1}, {16.0f, 2}};
    const Case cases[] = {
        {2, 0, {"A", "B", "", "C"}, {{0.0f, 0}, {8.0f, 1}, {16.0f, 3}}, 0},
        {2, 2, {"A", "B", "", "C"}, {{0.0f, 0}, {8.0f, 1}, {16.0f, 3}}, 3},
        // The front pattern above the insertion follows its pattern too.
        {0, 1, {"", "A", "B", "C"}, {{0.0f, 1}, {8.0f, 2}, {16.0f, 3}}, 2},
        {3, 2, {"A", "B", "C", ""}, unchanged, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Project project;
        threePatterns(project);
        project.setFrontPattern(c.front);
        project.insertPattern(c.index, nullptr);
        EXPECT_EQ(names(project), c.names);
        EXPECT_EQ(placements(project), c.placements);
        EXPECT_EQ(project.frontPattern(), c.frontAfter);
    }

    Project project;
    threePatterns(project);
    auto* pattern = new Pattern;
    pattern->setName("P");
    project.insertPattern(3, pattern);
    EXPECT_EQ(names(project), (QStringList {"A", "B", "C", "P"}));
    EXPECT_EQ(project.getPattern(3), pattern);
}

TEST(Project, DeletingPatternsHandsBackTheirItemsAndRenumbersTheRest)
{
    Project single;
    single.getPattern(0)->setName("only");
    single.playlist().addItem(0.0f, 0);
    EXPECT_TRUE(single.deletePattern(0).isEmpty());
    EXPECT_EQ(names(single), (QStringList {"only"}));
    EXPECT_EQ(single.playlist().items().size(), 1);

    Project project;
    threePatterns(project);
    project.playlist().addItem(24.0f, 0);
    Playlist::Item* a0 = project.playlist().items().at(0);
    Playlist::Item* a24 = project.playlist().items().at(3);
    const QList<Playlist::Item*> items = project.deletePattern(0);
    EXPECT_EQ(items, (QList<Playlist::Item*> {a0, a24}));
    EXPECT_EQ(names(project), (QStringList {"B", "C"}));
    EXPECT_EQ(placements(project), (QList<QPair<float, int>> {{8.0f, 0}, {16.0f, 1}}));
    qDeleteAll(items);
}

TEST(Project, DeletingPatternsKeepsTheFrontPatternOnItsPatternClamped)
{
    struct Case {
        int index;
        int front;
        int frontAfter;
    };
    const Case cases[] = {{0, 2, 1}, {2, 0, 0}, {1, 1, 1}, {2, 2, 1}, {0, 9, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index * 10 + c.front);
        Project project;
        threePatterns(project);
        project.setFrontPattern(c.front);
        qDeleteAll(project.deletePattern(c.index));
        EXPECT_EQ(project.frontPattern(), c.frontAfter);
    }
}

TEST(Project, TakenPatternComesBackWithItsItemsOnUndo)
{
    Project project;
    threePatterns(project);
    project.playlist().addItem(32.0f, 1);
    project.setFrontPattern(2);
    Pattern* b = project.getPattern(1);

    QList<Playlist::Item*> items;
    Pattern* taken = project.takePattern(1, items);
    ASSERT_EQ(taken, b);
    EXPECT_EQ(items.size(), 2);
    EXPECT_EQ(project.frontPattern(), 1);
    EXPECT_EQ(placements(project), (QList<QPair<float, int>> {{0.0f, 0}, {16.0f, 1}}));

    project.insertPattern(1, taken);
    project.playlist().addItems(items);
    EXPECT_EQ(project.getPattern(1), b);
    EXPECT_EQ(names(project), (QStringList {"A", "B", "C"}));
    EXPECT_EQ(project.frontPattern(), 2);
    EXPECT_EQ(placements(project), (QList<QPair<float, int>> {{0.0f, 0}, {16.0f, 2}, {8.0f, 1}, {32.0f, 1}}));

    QList<Playlist::Item*> none;
    EXPECT_EQ(project.takePattern(5, none), nullptr);
    EXPECT_TRUE(none.isEmpty());
}

TEST(Project, PCMFileBesideTheProjectTravelsWithIt)
{
    Project project;
    project.setPath("/songs/tune.vlp");
    project.setPCMFile("/songs/drums.rom");
    EXPECT_EQ(project.storedPCMFile(), "drums.rom");
    EXPECT_EQ(project.pcmFile(), "/songs/drums.rom");
    project.setPCMFile("/roms/drums.rom");
    EXPECT_EQ(project.storedPCMFile(), "/roms/drums.rom");
    EXPECT_EQ(project.pcmFile(), "/roms/drums.rom");
    // The project moved: the bare name follows it.
    project.setPCMFile("/songs/drums.rom");
    project.setPath("/elsewhere/tune.vlp");
    EXPECT_EQ(project.pcmFile(), "/elsewhere/drums.rom");
    project.setPCMFile("");
    EXPECT_TRUE(project.pcmFile().isEmpty());

    Project unsaved;
    unsaved.setPCMFile("/roms/drums.rom");
    EXPECT_EQ(unsaved.pcmFile(), "/roms/drums.rom");
}

TEST(Project, MoveAssignmentInstallsALoadedProject)
{
    Project loaded;
    loaded.setPath("/songs/loaded.vlp");
    loaded.addChannel();
    loaded.getChannel(0).setType(Channel::FM);
    ChannelSettings* settings = loaded.getChannel(0).settings();
    threePatterns(loaded);
    Pattern* a = loaded.getPattern(0);
    loaded.setFrontPattern(2);
    loaded.setPlayMode(Project::SONG);
    loaded.setTempo(97);
    loaded.setBeatsPerBar(3);
    loaded.setLFOMode(4);
    loaded.setSSGEnvelopeFrequency(300);
    loaded.setSSGNoiseFrequency(12);
    loaded.userTone().setFb(5);
    loaded.ssgEnvelopeShape().setHold(true);
    loaded.setPCMFile("/roms/a.rom");
    loaded.info().setTitle("Title");
    loaded.showInfoOnOpen(true);
    loaded.playlist().setLoopOffset(8.0f);
    loaded.setOpllType(OPLL::OPLL_X);

    // The application's project, with patterns of its own that must be freed (checked by the leak
    // checker of the sanitizer build).
    Project project;
    project.setOpllType(OPLL::OPLL_B);
    project.getPattern(1)->getTrack(0)->addItem(0.0f, Note(1, 1.0f, 1));
    project.playlist().addItem(0.0f, 0);
    project.playlist().addLFOChange(0.0f, 1);

    project = std::move(loaded);
    EXPECT_EQ(project.opllType(), OPLL::OPLL_B);
    EXPECT_EQ(project.path(), "/songs/loaded.vlp");
    EXPECT_EQ(project.channelCount(), 1);
    EXPECT_EQ(project.getChannel(0).settings(), settings);
    EXPECT_EQ(names(project), (QStringList {"A", "B", "C"}));
    EXPECT_EQ(project.getPattern(0), a);
    EXPECT_TRUE(loaded.patterns().isEmpty());
    EXPECT_EQ(project.frontPattern(), 2);
    EXPECT_EQ(project.playMode(), Project::SONG);
    EXPECT_EQ(project.tempo(), 97);
    EXPECT_EQ(project.beatsPerBar(), 3);
    EXPECT_EQ(project.lfoMode(), 4);
    EXPECT_EQ(project.ssgEnvelopeFrequency(), 300);
    EXPECT_EQ(project.ssgNoiseFrequency(), 12);
    EXPECT_EQ(project.userTone().fb(), 5);
    EXPECT_TRUE(project.ssgEnvelopeShape().hold());
    EXPECT_EQ(project.pcmFile(), "/roms/a.rom");
    EXPECT_EQ(project.info().title(), "Title");
    EXPECT_TRUE(project.showInfoOnOpen());
    EXPECT_EQ(project.playlist().loopOffset(), 8.0f);
    EXPECT_TRUE(project.playlist().lfoChanges().isEmpty());
    EXPECT_EQ(placements(project), (QList<QPair<float, int>> {{0.0f, 0}, {8.0f, 1}, {16.0f, 2}}));
    for (const Playlist::Item* item : project.playlist().items()) {
        EXPECT_EQ(item->project(), &project);
    }
    EXPECT_EQ(project.playlist().project(), &project);
    // Bar lengths now come from this project's patterns and bar size.
    EXPECT_EQ(project.playlist().loopOffsetSamples(), 218226);
}

TEST(Project, MoveConstructionPointsThePlaylistAtTheNewProject)
{
    auto source = std::make_unique<Project>();
    source->setOpllType(OPLL::OPLL_B);
    source->getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 5.0f, 100));
    source->playlist().addItem(0.0f, 0);
    Project project(std::move(*source));
    source.reset();
    EXPECT_EQ(project.opllType(), OPLL::STANDARD);
    EXPECT_EQ(project.playlist().project(), &project);
    ASSERT_EQ(project.playlist().items().size(), 1);
    EXPECT_EQ(project.playlist().items().first()->project(), &project);
    EXPECT_EQ(project.playlist().items().first()->duration(), 8.0f);
}
