/*
 * Checks the MIDI material embedded as Qt resources under :/rozevu: which folders and files are
 * there, that the dataset builders can make training sets of them, and that their timing is
 * uniform. The first test fixes names and counts, and the later ones reach the files through
 * entries(). Progressions go to build_chords_dataset and melodies to the phrase and duration
 * builders, after which expectInsideHeads holds each target column against the class count of its
 * head. Drum patterns are read event by event through MIDIFile instead.
 */
#include "songmaker/Datasets.h"

#include "songmaker/support/SongmakerTestSupport.h"

#include "midi/MIDIChunk.h"
#include "midi/MIDIEvent.h"
#include "midi/MIDIFile.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "midi/MIDITrackEvent.h"

#include <ATen/ATen.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace DidadUdude;

namespace {

// A folder that does not exist gives an empty list, not an error.
QStringList entries(const QString& path, QDir::Filters filters)
{
    return QDir(path).entryList(filters | QDir::NoDotAndDotDot); // sorted by name, as a combo box lists them
}

// Every target value lies inside its head's classes (−1 counting as the last class).
void expectInsideHeads(const Dataset& set, const std::vector<int>& classes)
{
    // A failed ASSERT leaves this helper, while the test that called it runs on.
    ASSERT_TRUE(set.first.defined());
    const at::Tensor targets = set.second.to(at::kDouble);
    ASSERT_EQ(targets.size(1), int64_t(classes.size()));
    for (size_t k = 0; k < classes.size(); ++k) {
        const at::Tensor column = targets.select(1, int64_t(k));
        // Negative values count back from the end, so a head of 3 classes admits -3 to 2, and -1
        // means class 2.
        EXPECT_GE(column.min().item<double>(), -classes[k]) << "head " << k;
        EXPECT_LT(column.max().item<double>(), classes[k]) << "head " << k;
    }
}

} // namespace

TEST(EmbeddedSets, FoldersAndFilesAsListed)
{
    // Names and order are both compared; the names are also the parts from which the other tests
    // build their paths.
    EXPECT_EQ(entries(":/rozevu/progressions", QDir::Dirs),
              QStringList({"01 - C Major - A Minor", "02 - Db Major - Bb Minor", "03 - D Major - B Minor",
                           "04 - Eb Major - C Minor", "05 - E Major - C# Minor", "06 - F Major - D Minor",
                           "07 - Gb Major - Eb Minor", "08 - G Major - E Minor", "09 - Ab Major - F Minor",
                           "10 - A Major - F# Minor", "11 - Bb Major - G Minor", "12 - B Major - G# Minor"}));
    for (const QString& key : entries(":/rozevu/progressions", QDir::Dirs)) {
        SCOPED_TRACE(key.toStdString());
        const QString keyPath = ":/rozevu/progressions/" + key;
        EXPECT_EQ(entries(keyPath, QDir::Dirs), QStringList({"advanced", "diatonic triads"}));
        for (const char* set : {"advanced", "diatonic triads"}) {
            EXPECT_EQ(entries(keyPath + "/" + set, QDir::Dirs), QStringList({"major", "minor"}));
            for (const char* mode : {"major", "minor"}) {
                // 24 files in each of 12 x 2 x 2 folders, 1152 in all.
                EXPECT_EQ(entries(keyPath + "/" + set + "/" + mode, QDir::Files).size(), 24);
            }
        }
    }
    EXPECT_EQ(entries(":/rozevu/melodies", QDir::Files).size(), 12);
    EXPECT_EQ(entries(":/rozevu/drumkits", QDir::Files),
              QStringList({"Crown.mid", "Deity.mid", "Prevail.mid", "Savage.mid", "Truth.mid"}));
}

TEST(EmbeddedSets, EveryProgressionSetTrainsTheChordNetwork)
{
    for (const QString& key : entries(":/rozevu/progressions", QDir::Dirs)) {
        for (const char* set : {"advanced", "diatonic triads"}) {
            for (const char* mode : {"major", "minor"}) {
                const QString path = ":/rozevu/progressions/" + key + "/" + set + "/" + mode;
                SCOPED_TRACE(path.toStdString());
                // The path starts with :/, which standard C++ streams cannot open, so the builder
                // has to read through Qt's file classes.
                const Dataset chords = build_chords_dataset(path.toStdString());
                expectInsideHeads(chords, chordClasses());
                // A few hundred chord rows per set.
                EXPECT_GE(chords.first.size(0), 200);
                EXPECT_LE(chords.first.size(0), 1000);
            }
        }
    }
}

TEST(EmbeddedSets, MelodiesTrainThePhraseAndDurationNetworks)
{
    const Dataset phrases = build_phrases_dataset(":/rozevu/melodies");
    expectInsideHeads(phrases, phraseClasses());
    EXPECT_GE(phrases.first.size(0), 100);
    const Dataset durations = build_times_dataset(":/rozevu/melodies");
    expectInsideHeads(durations, durationClasses());
    EXPECT_GE(durations.first.size(0), 300);
    // The head check admits 0 and below; a note length must also be at least one tick.
    EXPECT_GE(durations.second.min().item<int>(), 1);
}

TEST(EmbeddedSets, EveryFileIsOneTrackAt480TicksPerBeat)
{
    QStringList paths;
    for (const QString& name : entries(":/rozevu/melodies", QDir::Files)) {
        paths << ":/rozevu/melodies/" + name;
    }
    for (const QString& name : entries(":/rozevu/drumkits", QDir::Files)) {
        paths << ":/rozevu/drumkits/" + name;
    }
    // One of the 48 progression folders stands for the rest here, its 24 files beside 12 melodies
    // and 5 drum kits.
    const QString someSet = ":/rozevu/progressions/07 - Gb Major - Eb Minor/advanced/minor/";
    for (const QString& name : entries(someSet, QDir::Files)) {
        paths << someSet + name;
    }
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        const MIDIFile midi(file);
        int headers = 0;
        int tracks = 0;
        for (const MIDIChunk* chunk : midi.chunks()) {
            if (const auto* header = dynamic_cast<const MIDIHeader*>(chunk)) {
                ++headers;
                EXPECT_EQ(header->division(), 480);
            }
            tracks += dynamic_cast<const MIDITrack*>(chunk) != nullptr;
        }
        EXPECT_EQ(headers, 1);
        EXPECT_EQ(tracks, 1);
    }
}

TEST(EmbeddedSets, DrumPatternsLastSixteenBeatsOnChannelTen)
{
    for (const QString& name : entries(":/rozevu/drumkits", QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        QFile file(":/rozevu/drumkits/" + name);
        const MIDIFile midi(file);
        const MIDITrack* track = nullptr;
        for (const MIDIChunk* chunk : midi.chunks()) {
            if (!track) {
                track = dynamic_cast<const MIDITrack*>(chunk);
            }
        }
        ASSERT_TRUE(track);
        int tick = 0;
        int lastEnd = 0;
        int notes = 0;
        for (int i = 0; i < track->events(); ++i) {
            const MIDITrackEvent event = track->event(i);
            // Added before the type check, because the delta of a meta event moves the time of all
            // that follows it.
            tick += int(event.deltaTime());
            const auto* message = dynamic_cast<const MIDIEvent*>(event.event());
            if (!message) {
                continue;
            }
            // Channels are stored from 0 in the low four bits, so 9 is channel ten.
            EXPECT_EQ(message->status() & 0x0F, 9);
            // 35 to 81 is the General MIDI range of percussion keys.
            EXPECT_GE(message->data1(), 35);
            EXPECT_LE(message->data1(), 81);
            notes += message->isKeyOn();
            // The last key-off marks the end, so an end-of-track event placed later does not
            // lengthen the pattern.
            if (message->isKeyOff()) {
                lastEnd = std::max(lastEnd, tick);
            }
        }
        // 16 beats of 480 ticks, 7680.
        EXPECT_EQ(lastEnd, 16 * 480);
        EXPECT_GT(notes, 30);
    }
}
