/*
 * Builds small MIDI files from event lists and checks the training sets that the dataset builders
 * make of a folder of them. A Dataset is a pair with one entry per sample: first holds the input
 * windows, four earlier rows each with zero rows in front where history is short, and second holds
 * the target rows. A folder that yields no sample gives an undefined tensor, so the tests assert
 * defined() before they read values. The last two tests give hand-made tensors to
 * phrases_by_chord, which deals phrase rows out to chords by length.
 */
#include "songmaker/Datasets.h"

#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <gtest/gtest.h>

using namespace DidadUdude;
using namespace SongmakerTest;

namespace {

// Flattens every dimension after the first and converts to float, so integer and float tensors
// compare with the same literals. The tensor needs at least one row: with no elements the -1 in
// reshape is ambiguous and ATen throws.
std::vector<std::vector<float>> rowsOf(const at::Tensor& tensor)
{
    std::vector<std::vector<float>> rows;
    const at::Tensor values = tensor.to(at::kFloat).reshape({tensor.size(0), -1});
    for (int64_t i = 0; i < values.size(0); ++i) {
        // values[i] is a temporary view, but its pointer leads into the storage of values, which
        // outlives the copy.
        rows.emplace_back(values[i].data_ptr<float>(), values[i].data_ptr<float>() + values.size(1));
    }
    return rows;
}

// The chord notes at delta 0, then all their key-offs, the first after length ticks.
std::vector<Event> chord(const std::vector<int>& keys, int length = 1920)
{
    std::vector<Event> events;
    for (int key : keys) {
        events.push_back(keyOn(0, key));
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        events.push_back(keyOff(i == 0 ? length : 0, keys[i]));
    }
    return events;
}

std::vector<Event> join(std::initializer_list<std::vector<Event>> parts)
{
    std::vector<Event> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace

TEST(ChordRow, WorkedRows)
{
    // sorted holds four pitch classes in rising order, with 0 for a missing key. The last value of
    // each expected row is the largest of them, 11 for {4, 4, 8, 11}.
    struct Case {
        std::array<int, 4> sorted;
        std::array<int, 4> row;
    };
    const Case cases[] = {
        {{0, 0, 4, 7}, {0, 0, 0, 7}},    // C C E G: the doubled C lands first, so not major
        {{0, 5, 5, 9}, {5, 0, 1, 9}},    // F A C F
        {{0, 4, 9, 9}, {4, 0, 1, 9}},    // A A C E
        {{2, 2, 6, 9}, {2, 1, 1, 9}},    // D D F# A
        {{4, 4, 8, 11}, {8, 0, 2, 11}},  // E E G# B
        {{2, 7, 7, 11}, {7, 0, 1, 11}},  // G G B D
        {{0, 0, 0, 0}, {0, 0, 0, 0}},    // no keys
        {{0, 4, 7, 11}, {4, 0, 1, 11}},  // C E G B: B comes first in letter order
        {{2, 5, 9, 11}, {9, 0, 2, 11}},  // B D F A: A, B, D, F
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sorted));
        EXPECT_EQ(chordRow(c.sorted), c.row);
    }
}

TEST(ChordDataset, ChordsCloseAtTheFirstTimedChannelEvent)
{
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<std::vector<float>> rows; // the targets, in order
    };
    // In the fifth-note case, 60 64 67 72 are complete when 74 arrives. Key 74 is pitch class 2
    // beside three empty slots, so it reads as 0 0 0 2 and gives the row {0, 0, 0, 2}. A chord's
    // later key-offs have delta 0 and add no rows.
    const std::vector<Case> cases = {
        {"four note-ons and a timed key-off make one row",
         join({chord({60, 64, 67, 72}), chord({65, 69, 72, 77})}),
         {{0, 0, 0, 7}, {5, 0, 1, 9}}},
        {"a fifth note-on starts the next chord",
         join({chord({60, 64, 67, 72, 74}), chord({60, 64, 67, 72})}),
         {{0, 0, 0, 7}, {0, 0, 0, 2}, {0, 0, 0, 7}}},
        {"a three-note chord reads C in its empty slot",
         join({chord({62, 66, 69}), chord({60, 64, 67, 72})}),
         {{2, 1, 1, 9}, {0, 0, 0, 7}}}, // 0 2 6 9: D F# A over C reads as D major
        {"a meta event's delta closes nothing",
         join({{keyOn(0, 60), keyOn(0, 64), trackName(480, "x"), keyOn(0, 67), keyOn(0, 72)},
               {keyOff(1920, 60)}, chord({60, 64, 67, 72})}),
         {{0, 0, 0, 7}, {0, 0, 0, 7}}},
        {"a control change with a delta closes like a key-off",
         join({{keyOn(0, 65), keyOn(0, 69), keyOn(0, 72), keyOn(0, 77), controlChange(960, 7, 100)},
               chord({60, 64, 67, 72})}),
         {{5, 0, 1, 9}, {0, 0, 0, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        folder.add("a.mid", midiFile(c.events));
        const Dataset set = build_chords_dataset(folder.path());
        if (c.rows.empty()) {
            EXPECT_FALSE(set.first.defined());
            continue;
        }
        ASSERT_TRUE(set.first.defined());
        EXPECT_EQ(set.first.sizes().vec(), (std::vector<int64_t>{int64_t(c.rows.size()), 4, 4}));
        EXPECT_EQ(set.first.scalar_type(), at::kFloat);
        EXPECT_EQ(set.second.scalar_type(), at::kInt);
        EXPECT_EQ(rowsOf(set.second), c.rows);
    }
}

TEST(ChordDataset, WindowsHoldTheFourRowsBefore)
{
    // Eight chords in one file, each closed by its first key-off.
    const int roots[] = {60, 65, 67, 69, 62, 64, 71, 60};
    std::vector<Event> events;
    for (int root : roots) {
        const auto part = chord({root, root + 4, root + 7, root + 12});
        events.insert(events.end(), part.begin(), part.end());
    }
    Folder folder;
    folder.add("song.mid", midiFile(events));
    const Dataset set = build_chords_dataset(folder.path());
    ASSERT_TRUE(set.first.defined());
    // Eight chords give eight samples, because even the first chord, with nothing before it, is a
    // target.
    ASSERT_EQ(set.first.size(0), 8);
    EXPECT_TRUE(at::equal(set.first[0], at::zeros({4, 4})));
    // The sample whose target is R4 has the inputs R0 … R3.
    const at::Tensor rows = set.second.to(at::kFloat);
    EXPECT_TRUE(at::equal(set.first[4], rows.slice(0, 0, 4)));
    // The sample whose target is R2 starts with two zero rows.
    EXPECT_TRUE(at::equal(set.first[2].slice(0, 0, 2), at::zeros({2, 4})));
    // Padding sits in front and the newest row comes last, so R0 and R1 take places 2 and 3.
    EXPECT_TRUE(at::equal(set.first[2].slice(0, 2, 4), rows.slice(0, 0, 2)));
}

TEST(ChordDataset, ContextAndOpenChordRunOnAcrossFiles)
{
    // Two files that end on a chord left open: whichever is listed first, its chord is closed by the other
    // file's fifth key, and the last file's chord is never closed.
    Folder folder;
    folder.add("one.mid", midiFile({keyOn(0, 60), keyOn(0, 64), keyOn(0, 67), keyOn(0, 72)}));
    folder.add("two.mid", midiFile({keyOn(0, 65), keyOn(0, 69), keyOn(0, 72), keyOn(0, 77)}));
    const Dataset set = build_chords_dataset(folder.path());
    ASSERT_TRUE(set.first.defined());
    // None of the listed events has a delta above 0, so only a fifth note-on can close a chord,
    // and with eight in all that happens once.
    ASSERT_EQ(set.first.size(0), 1);
    const auto target = rowsOf(set.second)[0];
    EXPECT_TRUE(target == (std::vector<float>{0, 0, 0, 7}) || target == (std::vector<float>{5, 0, 1, 9}));
}

TEST(ChordDataset, FolderWithoutUsableFilesGivesTheEmptyResult)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> files;
    };
    // On its own this file gives two chord rows, so an undefined chord set below means that one
    // unreadable file voids the whole folder.
    const QByteArray good = midiFile(join({chord({60, 64, 67, 72}), chord({65, 69, 72, 77})}));
    const std::vector<Case> cases = {
        {"a text file among MIDI files", {{"a.mid", good}, {"notes.txt", "not a MIDI file"}, {"b.mid", good}}},
        {"an empty file", {{"a.mid", good}, {"empty.mid", QByteArray()}}},
        {"a header without a track", {{"a.mid", good}, {"head.mid", good.left(14)}}},
        {"no files at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        for (const auto& [name, bytes] : c.files) {
            folder.add(name, bytes);
        }
        EXPECT_FALSE(build_chords_dataset(folder.path()).first.defined());
        EXPECT_FALSE(build_phrases_dataset(folder.path()).first.defined());
        EXPECT_FALSE(build_times_dataset(folder.path()).first.defined());
    }
    EXPECT_FALSE(build_chords_dataset("/no/such/folder").first.defined());
    EXPECT_FALSE(build_chords_dataset("").first.defined());
}

TEST(PhraseDataset, SegmentsCloseWhenTheStepTurns)
{
    Folder folder;
    // The steps are up, up, down, down, up. The two rises make a row of count 2 whose key is 62,
    // the note the first rise reaches. The step that turns closes the row and is not counted in
    // the next, so the second row begins with 62 to 60, count 1 and key 60, until the last rise
    // closes it. With notes of 240 the times are 3 x 240 - 1 = 719 and 2 x 240 - 1 = 479.
    folder.add("a.mid", midiFile(melody({60, 62, 64, 62, 60, 62}, {240})));
    const Dataset one = build_phrases_dataset(folder.path());
    ASSERT_TRUE(one.first.defined());
    // Two closed rows give one sample: unlike a first chord, the first phrase row is an input and
    // not a target.
    ASSERT_EQ(one.first.size(0), 1);
    // Rows [+1, 2, 719, 62, 0] and [−1, 1, 479, 60, 0]: the first is in the window, the second is the target.
    EXPECT_EQ(rowsOf(one.first[0]), (std::vector<std::vector<float>>{
                                        {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 2, 719, 62, 0}}));
    // The target's direction names a class: falling is 0; the input keeps −1.
    EXPECT_EQ(rowsOf(one.second), (std::vector<std::vector<float>>{{0, 1, 479, 60, 0}}));
    EXPECT_EQ(one.first.scalar_type(), at::kFloat);
    EXPECT_EQ(one.second.scalar_type(), at::kFloat);
}

TEST(PhraseDataset, RowsFollowTheReadingRules)
{
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<int> lengths;
        std::vector<std::vector<float>> targets;
    };
    // Targets hold the direction shifted up by one, so level reads 1, while the contour keeps its
    // sign, as the -1 in the last case shows. There three rows close, at the steps 64 to 62, 60 to
    // 63 and 62 to 65, and the first of them is no target.
    const std::vector<Case> cases = {
        {"a repeated key after a rise closes a segment and starts a level one", {60, 62, 64, 64, 64, 60}, {240},
         {{1, 1, 479, 64, 0}}}, // rows [+1, 2, 719, 62, 0] and [0, 1, 479, 64, 0]
        {"every step rising closes nothing", {60, 62, 64, 65, 67}, {240}, {}},
        {"the third row's contour compares with the first", {60, 64, 62, 60, 63, 62, 65}, {120},
         {{0, 1, 239, 60, 0}, {0, 1, 239, 62, -1}}}, // first keys 64, 60, 62: 62 lies below 64
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        folder.add("m.mid", midiFile(melody(c.keys, c.lengths)));
        const Dataset set = build_phrases_dataset(folder.path());
        // A run without a turn leaves its segment open, and the builder then gives an undefined
        // tensor, not one with zero rows.
        if (c.targets.empty()) {
            EXPECT_FALSE(set.first.defined());
            continue;
        }
        ASSERT_TRUE(set.second.defined());
        EXPECT_EQ(rowsOf(set.second), c.targets);
    }
}

TEST(DurationDataset, LengthsWithoutTheRestsBetween)
{
    Folder folder;
    folder.add("m.mid", midiFile({keyOn(0, 60), keyOff(240, 60), keyOn(480, 62), keyOff(240, 62), keyOn(120, 64),
                                  keyOff(480, 64)}));
    const Dataset set = build_times_dataset(folder.path());
    ASSERT_TRUE(set.first.defined());
    EXPECT_EQ(set.first.scalar_type(), at::kInt);
    EXPECT_EQ(set.second.scalar_type(), at::kInt);
    // The note lengths are 240, 240 and 480; the rests of 480 and 120 ticks appear nowhere. The
    // first length is input only, which leaves two samples.
    EXPECT_EQ(rowsOf(set.first), (std::vector<std::vector<float>>{{0, 0, 0, 240}, {0, 0, 240, 240}}));
    EXPECT_EQ(rowsOf(set.second), (std::vector<std::vector<float>>{{240}, {480}}));
}

TEST(DurationDataset, AFileOfOneLengthGivesNoSample)
{
    Folder folder;
    folder.add("one.mid", midiFile(melody({60}, {480})));
    EXPECT_FALSE(build_times_dataset(folder.path()).first.defined());
    folder.add("two.mid", midiFile(melody({60, 62}, {480, 240})));
    const Dataset set = build_times_dataset(folder.path());
    ASSERT_TRUE(set.first.defined());
    // The lengths are 480 in one file and 480, 240 in the other. A window running on across files
    // would give two samples; a single one shows that each file starts afresh.
    EXPECT_EQ(set.first.size(0), 1);
}

TEST(PhrasesByChord, GroupsFillEachChordExactly)
{
    const at::Tensor phrases = at::tensor({1.f, 2.f, 480.f, 60.f, 0.f,    //
                                           -1.f, 1.f, 240.f, 62.f, 0.f,   //
                                           1.f, 3.f, 480.f, 64.f, 1.f,    //
                                           0.f, 2.f, 960.f, 65.f, -1.f})
                                   .view({4, 5});
    // Each chord is [root, major, rotation, length]. Its length is filled from the time column of
    // the phrases, here 480, 240, 480 and 960.
    const std::vector<at::Tensor> chords = {at::tensor({36.f, 1.f, 0.f, 960.f}), at::tensor({41.f, 0.f, 1.f, 1920.f})};
    const auto groups = phrases_by_chord(chords, phrases);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(at::equal(groups[0].first, chords[0]));
    // 480 + 240 + 480 passes 960: the third row is cut to 240 and its other 240 opens the next chord.
    EXPECT_EQ(rowsOf(groups[0].second),
              (std::vector<std::vector<float>>{{1, 2, 480, 60, 0}, {-1, 1, 240, 62, 0}, {1, 3, 240, 64, 1}}));
    // A cut row keeps its other columns in both halves. Here 240 + 960 covers just 1200 of the
    // 1920 ticks, because the phrase rows have run out.
    EXPECT_EQ(rowsOf(groups[1].second), (std::vector<std::vector<float>>{{1, 3, 240, 64, 1}, {0, 2, 960, 65, -1}}));
}

TEST(PhrasesByChord, NeverReadsPastTheLastRow)
{
    const at::Tensor phrases = at::tensor({1.f, 2.f, 480.f, 60.f, 0.f}).view({1, 5});
    const std::vector<at::Tensor> chords = {at::tensor({36.f, 1.f, 0.f, 1920.f}), at::tensor({38.f, 0.f, 0.f, 960.f})};
    const auto groups = phrases_by_chord(chords, phrases);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].second.size(0), 1);
    // A chord left without phrases gets a 0 x 5 tensor, so its columns can still be selected.
    EXPECT_EQ(groups[1].second.sizes().vec(), (std::vector<int64_t>{0, 5}));
    EXPECT_EQ(phrases_by_chord(chords, at::Tensor()).size(), 2u);
}
