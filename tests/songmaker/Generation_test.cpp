/*
 * Runs the song generation stages with small random models on the CPU and checks rules that must
 * hold whatever is sampled: exact total length, value ranges, contours and chord tones. Chords,
 * phrases and durations are each drawn from a model of their own; phrases_by_chord then deals the
 * phrases out to the chords, and NoteGenerationWorker walks over the pairs with the durations to
 * make [key, length] rows. Weights and samples come from ATen's shared generator, so seeding it
 * makes a run repeatable. The MelodyWalk tests use hand-made pairs instead of models, so that
 * their numbers can be worked out by hand.
 */
#include "songmaker/Datasets.h"
#include "songmaker/GenerationWorker.h"
#include "songmaker/NoteGenerationWorker.h"

#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <QObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace DidadUdude;
using namespace SongmakerTest;

namespace {

Model chordModel()
{
    // The 16 inputs are a flattened window of four rows with four columns. In the same way phrases
    // need 4 x 5 = 20 and durations, one value a row, need 4.
    return randomModel(16, chordClasses(), {8});
}

Model phraseModel()
{
    return randomModel(20, phraseClasses(), {8});
}

Model durationModel()
{
    return randomModel(4, durationClasses(), {8});
}

int sumColumn(const std::vector<at::Tensor>& rows, int column)
{
    int total = 0;
    for (const at::Tensor& row : rows) {
        total += int(row[column].item<float>());
    }
    return total;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

using Pairs = std::vector<std::pair<at::Tensor, at::Tensor>>;

at::Tensor chordOf(int root, int major, int rotation, int length)
{
    return at::tensor({float(root), float(major), float(rotation), float(length)});
}

// Phrase rows of [direction, count, time, first key, contour], given as (direction, count) pairs.
at::Tensor phrasesOf(const std::vector<std::pair<int, int>>& rows)
{
    std::vector<float> values;
    for (const auto& [direction, count] : rows) {
        // The time of 240 is a filler: the totals expected of the walk follow the chord lengths
        // and the durations.
        values.insert(values.end(), {float(direction), float(count), 240.f, 60.f, 0.f});
    }
    // The 5 is spelled out so that an empty list still gives a 0 x 5 tensor; with no elements a -1
    // could not be resolved.
    return at::tensor(values).view({int64_t(rows.size()), 5});
}

struct Note {
    int key;
    int length;
};

std::vector<Note> notesOf(const at::Tensor& melody)
{
    // Holds for an empty melody too: with no chords the result has zero rows but still two
    // dimensions.
    EXPECT_EQ(melody.dim(), 2);
    std::vector<Note> notes;
    for (int64_t i = 0; i < melody.size(0); ++i) {
        notes.push_back({melody[i][0].item<int>(), melody[i][1].item<int>()});
    }
    return notes;
}

// The checks every melody passes over its chords.
void expectMelodyFits(const std::vector<Note>& notes, const Pairs& pairs)
{
    std::vector<int> ends;
    int end = 0;
    for (const auto& pair : pairs) {
        // Lengths become running ends: 960, 960 and 1920 give 960, 1920 and 3840.
        end += int(pair.first[3].item<float>());
        ends.push_back(end);
    }
    int start = 0;
    size_t chord = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(notes[i].length, 0);
        // A note that starts exactly on an end belongs to the next chord, hence >=.
        while (chord < ends.size() && start >= ends[chord]) {
            ++chord;
        }
        ASSERT_LT(chord, ends.size());
        EXPECT_LE(start + notes[i].length, ends[chord]) << "a note crosses a chord's end";
        EXPECT_GE(notes[i].key, NoteGenerationWorker::kLowestKey);
        EXPECT_LE(notes[i].key, NoteGenerationWorker::kHighestKey);
        // Every note is a tone of its chord, in some octave.
        const at::Tensor& c = pairs[chord].first;
        const std::vector<int> tones =
            NoteGenerationWorker::chordTones(int(c[0].item<float>()), c[1].item<float>() != 0, int(c[2].item<float>()));
        // A multiple of 12 leaves remainder 0 whatever its sign, so the tone may lie above or
        // below the key.
        const bool chordTone = std::any_of(tones.begin(), tones.end(),
                                           [&](int tone) { return (tone - notes[i].key) % 12 == 0; });
        EXPECT_TRUE(chordTone) << notes[i].key;
        // Within six semitones of the note before, except where a walk that drifted to the edge of the range
        // is folded back into it by an octave.
        if (i > 0) {
            const bool folded = std::min(notes[i].key, notes[i - 1].key) < NoteGenerationWorker::kLowestKey + 12 ||
                                std::max(notes[i].key, notes[i - 1].key) > NoteGenerationWorker::kHighestKey - 12;
            if (!folded) {
                EXPECT_LE(std::abs(notes[i].key - notes[i - 1].key), 6);
            } else {
                // A step of one semitone over the edge, folded back by 12, shows as a leap of 11,
                // while a step of 6 stays 6.
                EXPECT_LE(std::abs(notes[i].key - notes[i - 1].key), 11);
            }
        }
        start += notes[i].length;
    }
}

} // namespace

TEST(Forward, ChordNetworkGivesOneProbabilityRowPerHead)
{
    at::manual_seed(1);
    const Model model = chordModel();
    GenerationWorker worker(Worker::CPU, nullptr);
    const std::vector<at::Tensor> out = worker.forward(model, at::zeros({1, 4, 4}));
    ASSERT_EQ(out.size(), 4u);
    // The length head's 1921 classes reach index 1920, the longest chord that the generation test
    // accepts.
    const int64_t classes[] = {12, 2, 4, 1921};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k].sizes().vec(), (std::vector<int64_t>{1, classes[k]}));
        // Each head is normalised on its own, so its row sums to 1 whatever its width.
        EXPECT_NEAR(out[k].sum().item<float>(), 1.0f, 1e-4);
        EXPECT_GT(out[k].min().item<float>(), 0.0f);
    }
    // Two hidden layers and a batch of three samples.
    const Model deep = randomModel(16, chordClasses(), {8, 16});
    const auto batch = worker.forward(deep, at::randn({3, 4, 4}));
    EXPECT_EQ(batch[3].sizes().vec(), (std::vector<int64_t>{3, 1921}));
}

TEST(ChordGeneration, FillsTheBarsExactly)
{
    // 99 is the largest bar count that GenerationWorker::problem accepts.
    for (int bars : {1, 4, 32, 99}) {
        SCOPED_TRACE(bars);
        at::manual_seed(uint64_t(bars));
        const Model model = chordModel();
        ChordGenerationWorker worker(Worker::CPU, nullptr);
        std::vector<int> progress;
        // Context object of the connection. It is declared after progress and so destroyed first,
        // which cuts the connection before the vector that the lambda writes to is gone.
        QObject receiver;
        QObject::connect(&worker, &ChordGenerationWorker::progressUpdated, &receiver,
                         [&](int value) { progress.push_back(value); });
        const std::vector<at::Tensor> chords = worker.generate_chords(model, bars);
        EXPECT_EQ(sumColumn(chords, 3), bars * kTicksPerBar);
        for (const at::Tensor& chord : chords) {
            const int root = int(chord[0].item<float>());
            EXPECT_GE(root, 36);
            EXPECT_LE(root, 47);
            EXPECT_TRUE(chord[1].item<float>() == 0 || chord[1].item<float>() == 1);
            EXPECT_GE(chord[2].item<float>(), 0);
            EXPECT_LE(chord[2].item<float>(), 3);
            const int length = int(chord[3].item<float>());
            // The head has 1921 classes, yet only 960 and 1920 may come out, so the total has to
            // be met in steps of 960.
            EXPECT_TRUE(length == 960 || length == 1920) << length;
        }
        // Progress rises strictly, never reports 0 and ends at 100.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        EXPECT_GT(progress.front(), 0);
        for (size_t i = 1; i < progress.size(); ++i) {
            EXPECT_GT(progress[i], progress[i - 1]);
        }
    }
}

TEST(ChordGeneration, SameSeedSameChords)
{
    at::manual_seed(9);
    const Model model = chordModel();
    ChordGenerationWorker worker(Worker::CPU, nullptr);
    // Drawing moves the generator on, so it is set back before each run. Equal results also show
    // that the worker carries nothing over from the first run that alters the second.
    at::manual_seed(42);
    const auto first = worker.generate_chords(model, 8);
    at::manual_seed(42);
    const auto second = worker.generate_chords(model, 8);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(at::equal(first[i], second[i]));
    }
}

TEST(PhraseGeneration, FillsTheBarsWithContoursTwoBack)
{
    for (int bars : {1, 4, 32, 99}) {
        SCOPED_TRACE(bars);
        at::manual_seed(uint64_t(100 + bars));
        const Model model = phraseModel();
        PhraseGenerationWorker worker(Worker::CPU, nullptr);
        const at::Tensor phrases = worker.generate_phrases(model, bars);
        ASSERT_EQ(phrases.dim(), 2);
        ASSERT_EQ(phrases.size(1), 5);
        EXPECT_EQ(int(phrases.select(1, 2).sum().item<float>()), bars * kTicksPerBar);
        for (int64_t i = 0; i < phrases.size(0); ++i) {
            const int direction = int(phrases[i][0].item<float>());
            EXPECT_TRUE(direction >= -1 && direction <= 1);
            EXPECT_GE(phrases[i][1].item<float>(), 0);
            EXPECT_LE(phrases[i][1].item<float>(), 7);
            const int contour = int(phrases[i][4].item<float>());
            // The first two rows have nothing two places back and read 0. After first keys 60 and
            // 64, a third of 62 gives +1, since it is compared with 60.
            const int expected = i < 2 ? 0 : sign(int(phrases[i][3].item<float>() - phrases[i - 2][3].item<float>()));
            EXPECT_EQ(contour, expected) << "row " << i;
        }
    }
}

TEST(PhraseGeneration, PhrasesOfNoTimeStillEnd)
{
    // A time head of one class draws 0 ticks every time: the song must still be filled.
    at::manual_seed(4);
    // The heads follow the columns: direction, count, time, first key, contour. Time has only
    // class 0, so adding up drawn times alone would never reach the two bars.
    const Model model = randomModel(20, {3, 8, 1, 88, 3}, {4});
    PhraseGenerationWorker worker(Worker::CPU, nullptr);
    const at::Tensor phrases = worker.generate_phrases(model, 2);
    EXPECT_EQ(int(phrases.select(1, 2).sum().item<float>()), 2 * kTicksPerBar);
}

TEST(TimeGeneration, WholeSixteenthsThatFillTheBars)
{
    for (int bars : {1, 4, 32, 99}) {
        SCOPED_TRACE(bars);
        at::manual_seed(uint64_t(200 + bars));
        const Model model = durationModel();
        TimeGenerationWorker worker(Worker::CPU, nullptr);
        const at::Tensor times = worker.generate_times(model, bars);
        EXPECT_EQ(times.scalar_type(), at::kInt);
        EXPECT_EQ(times.sum().item<int>(), bars * kTicksPerBar);
        for (int64_t i = 0; i < times.size(0); ++i) {
            const int d = times[i].item<int>();
            // 120 ticks are a sixteenth at 480 per beat. The last duration, which has to meet the
            // exact total, must keep to the same 120 to 720 as the others.
            EXPECT_EQ(d % 120, 0);
            EXPECT_GE(d, 120);
            EXPECT_LE(d, 720);
        }
    }
}

TEST(GenerationWorkers, ModelsThatCannotBeSampledAreRefused)
{
    const Model chords = chordModel();
    const Model phrases = phraseModel();
    Model partial = chords;
    partial.W2.pop_back();
    struct Case {
        const char* name;
        const Model* model;
        int bars;
    };
    const Model empty;
    const Case cases[] = {
        {"no model", nullptr, 4},     {"an untrained model", &empty, 4}, {"a partial model", &partial, 4},
        {"the wrong network", &phrases, 4}, {"no bars", &chords, 0},    {"too many bars", &chords, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text means that the model can be used. 16 is the input width of chordModel();
        // phraseModel() is built with 20.
        EXPECT_FALSE(GenerationWorker::problem(c.model, c.bars, 3, 16).isEmpty());
    }
    EXPECT_TRUE(GenerationWorker::problem(&chords, 99, 3, 16).isEmpty());
}

TEST(ChordTones, RotatedTriadWithTheFirstToneAnOctaveUp)
{
    struct Case {
        int root;
        bool major;
        int rotation;
        std::vector<int> tones;
    };
    // Major is the root, +4, +7 and +12, and minor has +3 in place of +4. Each rotation drops the
    // lowest tone and adds the next chord tone on top: 40 44 47 52 becomes 44 47 52 56, and three
    // rotations give the root position an octave up.
    const Case cases[] = {
        {40, true, 0, {40, 44, 47, 52}}, {40, true, 1, {44, 47, 52, 56}}, {40, true, 2, {47, 52, 56, 59}},
        {40, true, 3, {52, 56, 59, 64}}, {40, false, 0, {40, 43, 47, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        EXPECT_EQ(NoteGenerationWorker::chordTones(c.root, c.major, c.rotation), c.tones);
    }
}

TEST(MelodyWalk, FirstNoteIsTheTopToneOfTheFirstChord)
{
    NoteGenerationWorker worker(Worker::CPU, nullptr);
    for (int length : {960, 1920}) {
        const Pairs pairs = {{chordOf(40, 1, 0, length), phrasesOf({{1, 4}})}};
        const auto notes = notesOf(worker.generate_notes(pairs, at::tensor({480, 480, 480, 480}, at::kInt)));
        ASSERT_FALSE(notes.empty());
        // 52 is the top of 40 44 47 52; the rising phrase does not move the first note.
        EXPECT_EQ(notes[0].key, 52);
    }
}

TEST(MelodyWalk, NotesStopAtChordEndsAndCarryTheCutOn)
{
    NoteGenerationWorker worker(Worker::CPU, nullptr);
    const Pairs pairs = {{chordOf(40, 1, 0, 960), phrasesOf({{1, 3}, {-1, 3}})},
                         {chordOf(45, 0, 1, 960), phrasesOf({{-1, 2}})},
                         {chordOf(43, 1, 2, 1920), phrasesOf({{1, 1}, {0, 2}})}};
    // 720 crosses 960 after the first 720: it is cut to 240 and the next grows by 480.
    const auto notes = notesOf(worker.generate_notes(pairs, at::tensor({720, 720, 480, 480, 720, 720}, at::kInt)));
    int total = 0;
    for (const Note& note : notes) {
        total += note.length;
    }
    // The three chords and the six durations both add up to 3840, so whatever is cut at a chord's
    // end has to come back in a later note.
    EXPECT_EQ(total, 3840);
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes[0].length, 720);
    EXPECT_EQ(notes[1].length, 240);
    // 480 of its own plus the 480 carried over, which just fills the second chord from 960 to
    // 1920.
    EXPECT_EQ(notes[2].length, 960);
    expectMelodyFits(notes, pairs);
}

TEST(MelodyWalk, PhrasesWithoutNotesAndRunningOut)
{
    NoteGenerationWorker worker(Worker::CPU, nullptr);
    struct Case {
        const char* name;
        Pairs pairs;
        std::vector<int> durations;
        int total;
    };
    // The total is the smaller of what the chords and the durations hold. In the first case the
    // phrases count two notes of 240, but the chord is still filled to 960. Two durations of 480
    // reach only 960 of a 1920 chord, while 480 + 720 is cut from 1200 to 960 and no later note
    // takes the other 240.
    const std::vector<Case> cases = {
        {"a count of 0 places nothing", {{chordOf(40, 1, 0, 960), phrasesOf({{1, 0}, {-1, 2}})}}, {240, 240, 240, 240},
         960},
        {"a chord whose phrases place no note holds its top tone",
         {{chordOf(40, 1, 0, 960), phrasesOf({{1, 4}})}, {chordOf(45, 1, 0, 960), phrasesOf({{1, 0}, {-1, 0}})}},
         {480, 480, 480, 480},
         1920},
        {"a chord without phrases likewise", {{chordOf(40, 1, 0, 960), phrasesOf({})}}, {480, 480}, 960},
        {"durations that run out end the melody", {{chordOf(40, 1, 0, 1920), phrasesOf({{1, 4}})}}, {480, 480}, 960},
        {"the last duration's cut-off part is dropped", {{chordOf(40, 1, 0, 960), phrasesOf({{1, 4}})}}, {480, 720},
         960},
        {"no chords", {}, {480}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto notes = notesOf(worker.generate_notes(c.pairs, at::tensor(c.durations, at::kInt)));
        int total = 0;
        for (const Note& note : notes) {
            total += note.length;
        }
        EXPECT_EQ(total, c.total);
        expectMelodyFits(notes, c.pairs);
    }
    // The held chord sounds its top tone, 57 for A major in root position, folded near the note before.
    const auto held = notesOf(worker.generate_notes(cases[1].pairs, at::tensor({480, 480, 480, 480}, at::kInt)));
    ASSERT_EQ(held.size(), 4u);
    // Compared by pitch class, since folding may shift the octave: 57 % 12 is 9. Index 2 is the
    // first note of the second chord, after two notes of 480 in the first.
    EXPECT_EQ(held[2].key % 12, 57 % 12);
}

TEST(MelodyWalk, LevelPhrasesPickEitherDirection)
{
    // From 52 over G major (43 47 50 55): a rising step finds 55, a falling one 50.
    const Pairs pairs = {{chordOf(40, 1, 0, 120), phrasesOf({{1, 1}})}, {chordOf(43, 1, 0, 120), phrasesOf({{0, 1}})}};
    NoteGenerationWorker worker(Worker::CPU, nullptr);
    int up = 0;
    int down = 0;
    // Each chord has room for one note of 120, so notes[1] shows the direction picked for the
    // level phrase. Fixed seeds make the counts repeatable.
    for (int seed = 0; seed < 200; ++seed) {
        at::manual_seed(uint64_t(seed));
        const auto notes = notesOf(worker.generate_notes(pairs, at::tensor({120, 120}, at::kInt)));
        ASSERT_EQ(notes.size(), 2u);
        up += notes[1].key == 55;
        down += notes[1].key == 50;
    }
    EXPECT_EQ(up + down, 200);
    // With even odds the mean is 100 and the standard deviation about 7, so a bound of 60 leaves
    // wide room.
    EXPECT_GT(up, 60);
    EXPECT_GT(down, 60);
}

TEST(SongGeneration, SeededStagesMakeAMelodyOverTheChords)
{
    for (int bars : {1, 4, 32, 99}) {
        SCOPED_TRACE(bars);
        at::manual_seed(uint64_t(300 + bars));
        const Model chords = chordModel();
        const Model phrases = phraseModel();
        const Model durations = durationModel();
        ChordGenerationWorker chordWorker(Worker::CPU, nullptr);
        PhraseGenerationWorker phraseWorker(Worker::CPU, nullptr);
        TimeGenerationWorker timeWorker(Worker::CPU, nullptr);
        NoteGenerationWorker noteWorker(Worker::CPU, nullptr);
        // The weights and these stages draw from the generator seeded above, so another order of
        // calls gives another song, though the rules checked stay the same.
        const auto chordRows = chordWorker.generate_chords(chords, bars);
        const at::Tensor phraseRows = phraseWorker.generate_phrases(phrases, bars);
        const at::Tensor times = timeWorker.generate_times(durations, bars);
        const Pairs pairs = phrases_by_chord(chordRows, phraseRows);
        ASSERT_EQ(pairs.size(), chordRows.size());
        for (const auto& pair : pairs) {
            if (pair.second.size(0) > 0) {
                // Both stages total bars * kTicksPerBar, so the split has enough phrase time to
                // fill each chord to its exact length.
                EXPECT_EQ(int(pair.second.select(1, 2).sum().item<float>()), int(pair.first[3].item<float>()));
            }
        }
        const auto notes = notesOf(noteWorker.generate_notes(pairs, times));
        int total = 0;
        for (const Note& note : notes) {
            // Durations are multiples of 120 and chord ends multiples of 960, so cuts and carried
            // remainders stay multiples of 120.
            EXPECT_EQ(note.length % 120, 0);
            total += note.length;
        }
        EXPECT_EQ(total, bars * kTicksPerBar);
        // The first note is the first chord's top tone.
        const at::Tensor& first = chordRows.front();
        EXPECT_EQ(notes.front().key, NoteGenerationWorker::chordTones(int(first[0].item<float>()),
                                                                      first[1].item<float>() != 0,
                                                                      int(first[2].item<float>()))
                                         .back());
        expectMelodyFits(notes, pairs);
    }
}
