// Writing a generated song, without widgets: the voicing of the chords, the playlist's repetitions, the
// drum track read from a MIDI file, and the whole song written through the commands onto a bare project.
#include "ui/songmaker/SongWriter.h"

#include "commands/ProjectCommands.h"
#include "commands/support/CountingHost.h"
#include "midi/MIDI.h"
#include "midi/MIDIFile.h"
#include "model/BSON.h"
#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/LoadCheck.h"
#include "model/PCMChannelSettings.h"
#include "model/OPM.h"
#include "model/Pattern.h"
#include "resources/VelloResources.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

namespace {

// Gives the rows of count items beginning at from. voiceChords makes four items per chord, so 4
// and 4 read the second chord; the range has to lie inside the list.
std::vector<int> keys(const QList<Track::Item*>& items, int from, int count)
{
    std::vector<int> result;
    for (int i = from; i < from + count; ++i)
        result.push_back(int(items[i]->row()));
    return result;
}

// A bare project that the song is written into, the template loaded from the resources as the main
// window loads it.
class SongWriterTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test: the resources have to be registered before the
    // template's ":/" path can be opened.
    static void SetUpTestSuite() { VelloResources::init(); }

    void SetUp() override
    {
        target.host = &host;
        target.undoStack = &stack;
        target.loadEmptyProject = [this] {
            QFile empty(QStringLiteral(":/templates/empty.vlp"));
            if (!empty.open(QIODevice::ReadOnly))
                return false;
            host.project() = BSON::decodeData(empty.readAll());
            // The old commands belong to the project just replaced; undoing them on the template
            // would act on channels and patterns that are no longer there.
            stack.clear();
            ++templatesLoaded;
            return true;
        };
        target.setPlayMode = [this](Project::PlayMode mode) {
            stack.push(new SetProjectModeCommand(&host, host.project().playMode(), mode));
        };
    }

    // Chords of the given lengths in ticks, C major in root position.
    static std::vector<GeneratedChord> chords(const std::vector<int>& lengths)
    {
        std::vector<GeneratedChord> result;
        for (int length : lengths)
            result.push_back({36, true, 0, length});
        return result;
    }

    // Sorted by pattern and then by time, so a test can write its expected list without knowing
    // the order in which the playlist holds its items. The row of an item is its pattern.
    std::vector<Placement> placements()
    {
        std::vector<Placement> result;
        for (const Playlist::Item* item : host.project().playlist().items())
            result.push_back({item->time(), int(item->row())});
        std::sort(result.begin(), result.end(), [](const Placement& a, const Placement& b) {
            return std::tie(a.pattern, a.time) < std::tie(b.pattern, b.time);
        });
        return result;
    }

    // The order of these members matters: they are destroyed from the bottom up, so the stack and
    // its commands, which are given a pointer to the host, go before the host does.
    CountingHost host;
    QUndoStack stack;
    SongTarget target;
    int templatesLoaded = 0;
};

} // namespace

TEST(SongWriterVoicing, TriadTurnedByItsRotationAndToppedByAnOctave)
{
    struct Case { GeneratedChord chord; std::vector<int> notes; };
    // A chord is its root, major or minor, rotation and length. Each rotation moves the lowest
    // note up an octave, and the fourth voice doubles the new lowest one: rotation 1 turns 40, 44,
    // 47 into 44, 47, 52 and adds 44 + 12 = 56. Three rotations give the root position an octave
    // higher. Minor lowers only the third, 44 to 43.
    const Case cases[] = {
        {{40, true, 0, 1920}, {40, 44, 47, 52}},
        {{40, true, 1, 1920}, {44, 47, 52, 56}},
        {{40, true, 2, 1920}, {47, 52, 56, 59}},
        {{40, true, 3, 1920}, {52, 56, 59, 64}},
        {{40, false, 0, 1920}, {40, 43, 47, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chord.rotation);
        EXPECT_EQ(SongWriter::voicing(c.chord), c.notes);
    }
}

TEST(SongWriterVoicing, ChordsStartOnWholeBeatsAndLeadTowardThePreviousVoicing)
{
    // 36 then 47 in root position: the bass would leap 11 semitones, so every voice drops an octave.
    std::vector<GeneratedChord> song = {{36, true, 0, 960}, {47, true, 0, 1920}, {43, false, 1, 960}};
    // The song is changed as well as read: a chord moved by an octave gets its new root written
    // back, which the checks on the roots below rely on.
    const QList<Track::Item*> items = SongWriter::voiceChords(song);
    ASSERT_EQ(items.size(), 12);
    EXPECT_EQ(keys(items, 0, 4), (std::vector<int>{36, 40, 43, 48}));
    EXPECT_EQ(keys(items, 4, 4), (std::vector<int>{35, 39, 42, 47}));
    // The moved bass is the root that the melody builds on; a turned chord keeps its root.
    EXPECT_EQ(song[1].root, 35);
    EXPECT_EQ(song[2].root, 43);
    // Each chord starts where the one before it ends, at 480 ticks a beat: 960 ticks are 2 beats
    // and 1920 are 4, so 0, 2 and 2 + 4 = 6.
    const float starts[] = {0, 2, 6};
    for (int chord = 0; chord < 3; ++chord) {
        for (int voice = 0; voice < 4; ++voice) {
            const Track::Item* item = items[chord * 4 + voice];
            EXPECT_EQ(item->time(), starts[chord]);
            EXPECT_EQ(item->duration(), song[size_t(chord)].length / 480.0f);
            EXPECT_EQ(item->velocity(), 100);
        }
    }
    // The items come as plain pointers that the caller owns, so a test that does not hand them to
    // a project deletes them.
    qDeleteAll(items);
}

TEST(SongWriterMelody, NotesFollowOneAnotherInQuarterBeats)
{
    // The second note starts at 120 / 480 = 0.25 and the third at (120 + 360) / 480 = 1; that one
    // lasts 1440 / 480 = 3 beats and ends at 4.
    const QList<Track::Item*> items = SongWriter::melodyItems({{60, 120}, {62, 360}, {64, 1440}});
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->time(), 0.25f);
    EXPECT_EQ(items[2]->time(), 1.0f);
    EXPECT_EQ(items[2]->duration(), 3.0f);
    EXPECT_EQ(SongWriter::lengthInBeats(items), 4);
    EXPECT_EQ(SongWriter::lengthInBeats({}), 0);
    qDeleteAll(items);
}

TEST(SongWriterPlaylist, ShorterPartRepeatsToTheLongerOne)
{
    // Lengths are in beats, and a placement is a time and a pattern: 0 chords, 1 melody, 2 drums.
    // The shorter part is repeated, 16 / 4 = 4 or 128 / 16 = 8 times, with chords and melody as a
    // pair. The lists are compared in order, drums last.
    struct Case { int melody; int drums; std::vector<Placement> placements; };
    const Case cases[] = {
        // One bar against a drum track of 16 beats.
        {4, 16, {{0, 0}, {0, 1}, {4, 0}, {4, 1}, {8, 0}, {8, 1}, {12, 0}, {12, 1}, {0, 2}}},
        // Four bars: both parts are 16 beats long.
        {16, 16, {{0, 0}, {0, 1}, {0, 2}}},
        // 32 bars: the drums eight times.
        {128, 16, {{0, 0}, {0, 1}, {0, 2}, {16, 2}, {32, 2}, {48, 2}, {64, 2}, {80, 2}, {96, 2}, {112, 2}}},
        // An empty drum track, or one shorter than a beat, adds no drum placements and divides by nothing.
        {16, 0, {{0, 0}, {0, 1}}},
        {0, 16, {{0, 0}, {0, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.melody << " against " << c.drums);
        EXPECT_EQ(SongWriter::playlist(c.melody, c.drums), c.placements);
    }
}

// A long drum file against a one-beat melody (or the reverse) must not give a song that its own reader
// refuses: the repeats stop at the playlist's ceiling.
TEST(SongWriterPlaylist, RepeatsStopAtThePlaylistCeiling)
{
    for (const auto& [melody, drums] : {std::pair{1, 1000000}, std::pair{1000000, 1}}) {
        SCOPED_TRACE(testing::Message() << melody << " against " << drums);
        const std::vector<Placement> placements = SongWriter::playlist(melody, drums);
        EXPECT_LE(placements.size(), size_t(LoadCheck::kMaxPlaylistItems));
        // Chords and melody are added in pairs, so the count may stop one short of the ceiling
        // instead of meeting it exactly.
        EXPECT_GE(placements.size(), size_t(LoadCheck::kMaxPlaylistItems - 1));
    }
}

TEST(SongWriterDrums, FirstTrackOfTheFileOrNothing)
{
    VelloResources::init();
    const QList<Track::Item*> deity = SongWriter::drumItems(QStringLiteral(":/rozevu/drumkits/Deity.mid"));
    EXPECT_FALSE(deity.isEmpty());
    EXPECT_EQ(SongWriter::lengthInBeats(deity), 16);
    qDeleteAll(deity);

    QTemporaryDir dir;
    QFile garbage(dir.filePath(QStringLiteral("garbage.mid")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("MThd\x00\x00\x00\x06 not a MIDI file at all");
    garbage.close();
    // No path, a missing file, a file that is not MIDI and a folder: each gives an empty list,
    // which the writer accepts as a drum track without notes.
    for (const QString& path : {QString(), dir.filePath(QStringLiteral("missing.mid")), garbage.fileName(), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(SongWriter::drumItems(path).isEmpty());
    }
}

TEST_F(SongWriterTest, SongOfThreeChannelsWithItsPatchesRomAndPlaylist)
{
    std::vector<GeneratedChord> song = chords({1920, 960, 960, 1920, 1920});
    ASSERT_TRUE(SongWriter(target).writeChords(SongWriter::voiceChords(song)));
    EXPECT_EQ(templatesLoaded, 1);
    ASSERT_EQ(host.project().channelCount(), 1);

    std::vector<MelodyNote> melody;
    // Sixteen notes of one beat match the chords' 7680 / 480 = 16 beats, and the drums are as
    // long, so one placement of each pattern fills the song.
    for (int i = 0; i < 16; ++i)
        melody.push_back({60 + i % 5, 480});
    // A second SongWriter carries on from the first: what the two stages share is in the project
    // behind target, not in the writer.
    SongWriter(target).writeMelodyAndDrums(SongWriter::melodyItems(melody),
                                           QStringLiteral(":/rozevu/drumkits/Crown.mid"));

    Project& project = host.project();
    ASSERT_EQ(project.channelCount(), 3);
    struct Expected { const char* name; Channel::Type type; int volume; int pattern; };
    const Expected channels[] = {{"Chords", Channel::FM, SongWriter::kChordsVolume, 0},
                                 {"Melody", Channel::FM, SongWriter::kMelodyVolume, 1},
                                 {"Drums", Channel::PCM, 100, 2}};
    for (int index = 0; index < 3; ++index) {
        const Expected& expected = channels[index];
        SCOPED_TRACE(expected.name);
        const Channel& channel = project.getChannel(index);
        EXPECT_EQ(channel.name(), QString::fromUtf8(expected.name));
        EXPECT_EQ(channel.type(), expected.type);
        EXPECT_EQ(channel.settings()->volume(), expected.volume);
        Pattern* pattern = project.getPattern(expected.pattern);
        ASSERT_TRUE(pattern->hasTrack(index));
        EXPECT_TRUE(pattern->getTrack(index)->doesUsePianoRoll());
        EXPECT_FALSE(pattern->getTrack(index)->items().isEmpty());
    }
    // 5 chords of 4 voices each.
    EXPECT_EQ(project.getPattern(0)->getTrack(0)->items().size(), 20);
    EXPECT_EQ(project.getPattern(1)->getTrack(1)->items().size(), 16);

    // The factory sounds: the two FM patches (their own volume then overridden) and the drum layout.
    FMChannelSettings ivory = OPM::parseOPM(SongWriter::kChordsBank)[SongWriter::kChordsPatch];
    ivory.setVolume(SongWriter::kChordsVolume);
    EXPECT_TRUE(*dynamic_cast<const FMChannelSettings*>(project.getChannel(0).settings()) == ivory);
    FMChannelSettings flute = OPM::parseOPM(SongWriter::kMelodyBank)[SongWriter::kMelodyPatch];
    flute.setVolume(SongWriter::kMelodyVolume);
    EXPECT_TRUE(*dynamic_cast<const FMChannelSettings*>(project.getChannel(1).settings()) == flute);
    const auto* drums = dynamic_cast<const PCMChannelSettings*>(project.getChannel(2).settings());
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(drums->keySampleMappings().size(), 48);
    // The two ends of the layout: key 35 plays sample 0 and key 82 sample 47, which fits 48 keys
    // in a row. The default of -1 tells a missing key from sample 0.
    EXPECT_EQ(drums->keySampleMappings().value(35, -1), 0);
    EXPECT_EQ(drums->keySampleMappings().value(82, -1), 47);
    EXPECT_EQ(project.storedPCMFile(), SongWriter::kDrumRom);

    EXPECT_EQ(placements(), (std::vector<Placement>{{0, 0}, {0, 1}, {0, 2}}));
    EXPECT_EQ(project.playlist().loopOffset(), 0.0f);
    EXPECT_EQ(project.playMode(), Project::SONG);

    // The template is no command: undoing everything leaves the empty project, not the one before it.
    while (stack.canUndo())
        stack.undo();
    EXPECT_EQ(project.channelCount(), 0);
    EXPECT_EQ(project.playMode(), Project::PATTERN);
    while (stack.canRedo())
        stack.redo();
    EXPECT_EQ(project.channelCount(), 3);
    EXPECT_EQ(project.getChannel(2).name(), QStringLiteral("Drums"));
}

TEST_F(SongWriterTest, EmptyDrumTrackIsSafe)
{
    std::vector<GeneratedChord> song = chords({1920});
    ASSERT_TRUE(SongWriter(target).writeChords(SongWriter::voiceChords(song)));
    SongWriter(target).writeMelodyAndDrums(SongWriter::melodyItems({{60, 1920}}), QString());
    ASSERT_EQ(host.project().channelCount(), 3);
    // The channel and its pattern are made even without notes; only the placement is left out, so
    // the playlist has no pattern 2.
    EXPECT_TRUE(host.project().getPattern(2)->getTrack(2)->items().isEmpty());
    EXPECT_EQ(placements(), (std::vector<Placement>{{0, 0}, {0, 1}}));
}

TEST_F(SongWriterTest, NoTemplateNoSong)
{
    target.loadEmptyProject = [] { return false; };
    // Added directly and not through a command: the channel marks the project that has to survive
    // the failed load, and the stack stays at 0 for the last check.
    host.project().addChannel();
    std::vector<GeneratedChord> song = chords({1920});
    EXPECT_FALSE(SongWriter(target).writeChords(SongWriter::voiceChords(song)));
    EXPECT_EQ(host.project().channelCount(), 1);
    EXPECT_EQ(stack.count(), 0);
}
