// Physical voices: which note gets which hardware voice, and when an instrument must be loaded.
#include "model/FMChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/ToneChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"

#include <gtest/gtest.h>

using namespace vgmtest;

namespace {

// The tests hand notes to a stream's voice allocation and check the voice each one gets and the
// settings items appended when a voice has to load an instrument. Allocator drives this one note
// at a time, and patch() supplies FM instruments that differ by algorithm. What a voice is busy
// with and which instrument it holds live in the stream, so the order of calls within a test
// matters. The later tests compile whole songs and check the count of notes left without a voice
// and the status texts.
FMChannelSettings patch(int algorithm)
{
    FMChannelSettings settings;
    settings.algorithm().setAlgorithm(algorithm);
    return settings;
}

// Keeps one stream across calls, so each assignment sees the voices and instruments left by those
// before it. Loads pile up in the item list until takeSettingsItems() empties it; a test that
// skips that call finds older loads in its next check.
struct Allocator {
    Project project;
    VGMStream stream{Vellophone_Studio::GenesisPreset};
    Items items;
    // Owned through pointers, so a note keeps its address when the vector grows and can still be
    // encoded after its assignment.
    std::vector<std::unique_ptr<VGMStream::StreamNoteItem>> notes;

    // Assigns a note and returns its channel; settingsItems receives what allocation appended.
    int assign(Channel::Type type, float time, float duration, const ChannelSettings* settings)
    {
        // Key and velocity are the same for every note, which leaves type, time, duration and
        // settings to decide the voice.
        notes.push_back(std::make_unique<VGMStream::StreamNoteItem>(time, type, nullptr, Note(60, duration, 100),
                                                                    settings));
        stream.assignChannel(project, notes.back().get(), items.list);
        return notes.back()->channel();
    }

    // The settings items appended so far, as (time, channel) pairs, and forgets them.
    std::vector<std::pair<float, int>> takeSettingsItems()
    {
        std::vector<std::pair<float, int>> loaded;
        for (auto* item : items.list) {
            // Allocation may append settings items and nothing else. Another kind of item fails
            // the check and is left out of the result, but is still deleted below.
            auto* settings = dynamic_cast<VGMStream::StreamSettingsItem*>(item);
            EXPECT_NE(settings, nullptr);
            if (settings) {
                EXPECT_EQ(settings->velocity(), 100);
                loaded.emplace_back(settings->time(), settings->channel());
            }
        }
        // The items are deleted here, and the list is cleared at once so that no dangling pointer
        // stays for the next allocation.
        qDeleteAll(items.list);
        items.list.clear();
        return loaded;
    }
};

using Loads = std::vector<std::pair<float, int>>;

} // namespace

TEST(Voices, NotesTogetherTakeVoicesInOrderAndReuseAFreeVoiceWithTheirInstrument)
{
    Allocator a;
    const FMChannelSettings piano = patch(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.assign(Channel::FM, 0.0f, 2.0f, &piano), i);
    // The four notes share one instrument, yet each voice needs its own load, at the time of its
    // note.
    EXPECT_EQ(a.takeSettingsItems(), (Loads{{0.0f, 0}, {0.0f, 1}, {0.0f, 2}, {0.0f, 3}}));

    // After all four ended: voice 0 again, and it already holds the instrument.
    EXPECT_EQ(a.assign(Channel::FM, 3.0f, 1.0f, &piano), 0);
    EXPECT_EQ(a.takeSettingsItems(), Loads{});
}

// FM has six voices. The notes start 0.1 apart and last 4 beats, so the first voice comes free at
// 4.0 and a note at 1.0 finds none. It gets channel -1 and no load.
TEST(Voices, ANoteWithNoFreeVoiceIsDropped)
{
    Allocator a;
    const FMChannelSettings piano = patch(4);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a.assign(Channel::FM, float(i) * 0.1f, 4.0f, &piano), i);
    // Discards the six expected loads, so that the check after the dropped note sees that note's
    // loads alone.
    a.takeSettingsItems();
    EXPECT_EQ(a.assign(Channel::FM, 1.0f, 1.0f, &piano), -1);
    EXPECT_EQ(a.takeSettingsItems(), Loads{});

    // The dropped note writes nothing, its note-off neither.
    QByteArray out;
    a.stream.encodeNoteItem(a.project, a.notes.back().get(), true, out, nullptr);
    // The copy carries the channel -1 over to the note-off, which is what keeps it from writing to
    // a voice.
    VGMStream::StreamNoteItem off(*a.notes.back());
    off.setOn(false);
    a.stream.encodeNoteItem(a.project, &off, true, out, nullptr);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Voices, PrefersTheVoiceHoldingTheInstrumentElseLoadsTheFirstFree)
{
    Allocator a;
    const FMChannelSettings instrumentA = patch(1), instrumentB = patch(2), instrumentC = patch(3);
    EXPECT_EQ(a.assign(Channel::FM, 0.0f, 1.0f, &instrumentA), 0);
    EXPECT_EQ(a.assign(Channel::FM, 0.0f, 1.0f, &instrumentB), 1);
    a.takeSettingsItems();

    // Voice 0 is free as well at this time, so taking voice 1 shows that a matching instrument
    // goes before voice order.
    EXPECT_EQ(a.assign(Channel::FM, 2.0f, 1.0f, &instrumentB), 1);
    EXPECT_EQ(a.takeSettingsItems(), Loads{});
    // No voice holds C, and voice 1 is busy over [2, 3), so the first free voice is loaded, at the
    // time of the note.
    EXPECT_EQ(a.assign(Channel::FM, 2.0f, 1.0f, &instrumentC), 0);
    EXPECT_EQ(a.takeSettingsItems(), (Loads{{2.0f, 0}}));
    // Voice 0 now holds C: a later C note takes it without a load.
    EXPECT_EQ(a.assign(Channel::FM, 4.0f, 1.0f, &instrumentC), 0);
    EXPECT_EQ(a.takeSettingsItems(), Loads{});

    // Volume is not part of the sound: a louder copy of B still reuses voice 1 (free again at 3).
    FMChannelSettings louderB = instrumentB;
    louderB.setVolume(40);
    EXPECT_EQ(a.assign(Channel::FM, 3.0f, 1.0f, &louderB), 1);
    EXPECT_EQ(a.takeSettingsItems(), Loads{});
}

// A voice is busy from the start of its note up to, but not including, the end, so back-to-back
// notes can share it.
TEST(Voices, BusyIntervalsAreHalfOpen)
{
    struct IntervalCase {
        const char* what;
        float time;
        int channel;
    };
    // The first note holds voice 0 over [1, 3).
    const IntervalCase cases[] = {
        {"inside", 2.0f, 1},
        {"at the start", 1.0f, 1},
        {"just before the end", 2.999f, 1},
        {"exactly at the end", 3.0f, 0},
        {"after the end", 4.0f, 0},
        {"before the start", 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh allocator for each case, or the notes of earlier cases would hold voices too.
        Allocator a;
        const ToneChannelSettings tone;
        ASSERT_EQ(a.assign(Channel::TONE, 1.0f, 2.0f, &tone), 0);
        // The start time of the new note decides. The last case covers [0.5, 1.5) and runs into
        // the first note, yet gets voice 0 because the voice is not busy at 0.5.
        EXPECT_EQ(a.assign(Channel::TONE, c.time, 1.0f, &tone), c.channel);
    }
}

// A duration of 0 marks a note whose end is not known yet. It holds its voice at any later time
// until releaseChannel() is called with the right type and channel.
TEST(Voices, LiveNotesHoldTheirVoiceUntilReleased)
{
    Allocator a;
    const NoiseChannelSettings noise;
    EXPECT_EQ(a.assign(Channel::NOISE, 0.0f, 0.0f, &noise), 0);
    // Held for good: even a much later note finds no voice.
    EXPECT_EQ(a.assign(Channel::NOISE, 100.0f, 1.0f, &noise), -1);

    // Channels out of range, another type and a value outside the enum all have to be ignored. The
    // one noise voice stays held after the four calls, as the next assignment shows.
    a.stream.releaseChannel(Channel::NOISE, -1);
    a.stream.releaseChannel(Channel::NOISE, 1);
    a.stream.releaseChannel(Channel::FM, 0);
    a.stream.releaseChannel(Channel::Type(42), 0);
    EXPECT_EQ(a.assign(Channel::NOISE, 200.0f, 1.0f, &noise), -1);

    a.stream.releaseChannel(Channel::NOISE, 0);
    // Drops the load of the very first note, so the empty result below speaks for the note after
    // the release.
    a.takeSettingsItems();
    EXPECT_EQ(a.assign(Channel::NOISE, 0.0f, 0.0f, &noise), 0);
    EXPECT_EQ(a.takeSettingsItems(), Loads{}); // the instrument is still loaded
}

// Unlike a release, which keeps the loaded instrument, a reset forgets both the held note and the
// load. The same settings go in before and after it, so a stream that still trusted its memory
// would append no second load.
TEST(Voices, ResetForgetsWhatWasLoaded)
{
    Allocator a;
    const FMChannelSettings defaults;
    EXPECT_EQ(a.assign(Channel::FM, 0.0f, 0.0f, &defaults), 0);
    EXPECT_EQ(a.takeSettingsItems(), (Loads{{0.0f, 0}}));

    a.stream.reset();
    // Free again (the held note is forgotten), and the voice's remembered instrument equals the defaults again, yet nothing is on the chip.
    EXPECT_EQ(a.assign(Channel::FM, 0.0f, 1.0f, &defaults), 0);
    EXPECT_EQ(a.takeSettingsItems(), (Loads{{0.0f, 0}}));
}

// Tone has three voices and PCM four, and one note more of each gets -1. The list is read once at
// the end, so it covers all nine assignments.
TEST(Voices, ToneAndPcmNeverLoadInstruments)
{
    Allocator a;
    const ToneChannelSettings tone;
    const PCMChannelSettings pcm;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.assign(Channel::TONE, 0.0f, 1.0f, &tone), i);
    EXPECT_EQ(a.assign(Channel::TONE, 0.0f, 1.0f, &tone), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.assign(Channel::PCM, 0.0f, 1.0f, &pcm), i);
    EXPECT_EQ(a.assign(Channel::PCM, 0.0f, 1.0f, &pcm), -1);
    EXPECT_EQ(a.takeSettingsItems(), Loads{});
}

// Settings of another class and null settings are both refused before a voice is taken. Had a
// refused note held voice 0, the valid note at the end would get voice 1.
TEST(Voices, SettingsOfTheWrongClassGetNoVoice)
{
    Allocator a;
    const ToneChannelSettings tone;
    EXPECT_EQ(a.assign(Channel::FM, 0.0f, 1.0f, &tone), -1);
    EXPECT_EQ(a.assign(Channel::FM, 0.0f, 1.0f, nullptr), -1);
    EXPECT_EQ(a.takeSettingsItems(), Loads{});
    // Nothing was taken: the first real note loads its instrument into voice 0.
    const FMChannelSettings defaults;
    EXPECT_EQ(a.assign(Channel::FM, 0.0f, 1.0f, &defaults), 0);
    EXPECT_EQ(a.takeSettingsItems(), (Loads{{0.0f, 0}}));
}

TEST(Voices, CompileCountsTheNotesThatFoundNoVoice)
{
    // Notes sounding together on one pool; with a drum, the YM2413 has six melody voices instead of nine.
    struct Case {
        const char* name;
        Channel::Type type;
        int notes;
        bool drum;
        // Notes lost at one moment. Both moments lose the same number, so the expected count is
        // twice this.
        int dropped;
    };
    const Case cases[] = {
        {"nine melody notes", Channel::MELODY, 9, false, 0},
        {"nine melody notes and a drum", Channel::MELODY, 9, true, 3},
        {"seven FM notes", Channel::FM, 7, false, 1},
        {"four tone notes", Channel::TONE, 4, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder song;
        for (int i = 0; i < c.notes; ++i) {
            // Each note has a song channel of its own, but channels of one type draw on the same
            // voices: seven FM channels still share six.
            const int channel = song.channel(c.type);
            // Twice per channel: the count is of notes, not of channels.
            song.note(0, channel, 0.0f, 60 + i, 1.0f);
            song.note(0, channel, 2.0f, 60 + i, 1.0f);
        }
        // The drum sounds at beat 0 only, yet six lost notes are expected, three of them at beat
        // 2. The smaller melody pool therefore holds for the whole song and not just while the
        // drum sounds.
        if (c.drum)
            song.note(0, song.channel(Channel::RHYTHM), 0.0f, 36, 1.0f);
        song.place(0, 0.0f);
        VGMStream stream(Vellophone_Studio::MSX2Preset);
        stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
        EXPECT_EQ(stream.notesWithoutVoice(), 2 * c.dropped);
        EXPECT_EQ(stream.voiceStatus(), c.dropped ? QStringLiteral("%1 notes had no free voice.").arg(2 * c.dropped)
                                                  : QString());
        // The pattern compile counts the same way.
        stream.compile(song.project, *song.project.getPattern(0), false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
        // The stream was not reset after the first compile, so the count has to start over with
        // each one: with the drum it is six again, not twelve.
        EXPECT_EQ(stream.notesWithoutVoice(), 2 * c.dropped);
    }
}

// The first song has seven FM notes for six voices and loses one. The same stream then compiles a
// song that fits, and neither the count nor the status text may keep anything from before.
TEST(Voices, ACompileCountsOnlyItsOwnDroppedNotes)
{
    SongBuilder crowded;
    for (int i = 0; i < 7; ++i)
        crowded.note(0, crowded.channel(Channel::FM), 0.0f, 60 + i, 1.0f);
    crowded.place(0, 0.0f);
    SongBuilder roomy;
    roomy.note(0, roomy.channel(Channel::FM), 0.0f, 60, 1.0f);
    roomy.place(0, 0.0f);
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    stream.compile(crowded.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    ASSERT_EQ(stream.notesWithoutVoice(), 1);
    stream.reset();
    stream.compile(roomy.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    EXPECT_EQ(stream.notesWithoutVoice(), 0);
    EXPECT_TRUE(stream.voiceStatus().isEmpty());
}

// FM is silent only when it shares the project with a melody or rhythm channel, in either order;
// melody alone silences nothing. The songs have channels but no notes, so the channels present
// decide, not what is played.
TEST(Voices, FMIsSilencedExactlyWhileOPLLChannelsShareTheProject)
{
    struct Case {
        std::vector<Channel::Type> types;
        bool silenced;
    };
    const Case cases[] = {
        {{Channel::FM}, false},
        {{Channel::MELODY}, false},
        {{Channel::FM, Channel::SSG, Channel::TONE, Channel::PCM}, false},
        {{Channel::FM, Channel::MELODY}, true},
        {{Channel::RHYTHM, Channel::FM}, true},
    };
    for (const Case& c : cases) {
        SongBuilder song;
        for (Channel::Type type : c.types)
            song.channel(type);
        SCOPED_TRACE(c.types.size());
        EXPECT_EQ(VGMStream::silencesFM(song.project), c.silenced);
        // The status text has to follow the same rule as the flag and stay empty when FM can
        // sound.
        EXPECT_EQ(VGMStream::chipStatus(song.project),
                  c.silenced ? QStringLiteral("FM channels are silent while the project has OPLL channels.") : QString());
    }
}
