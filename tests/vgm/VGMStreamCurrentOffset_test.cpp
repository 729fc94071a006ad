// Playing from a point inside the song: what is reloaded where playback starts.
#include "model/FMChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <gtest/gtest.h>

using namespace vgmtest;
using Kind = VGMStream::StreamSettingsItem::Kind;

namespace {

// Checks what a stream sends first when playback begins part-way through a song. The early tests
// hand-build an item list, call addSettingsAtCurrentOffset and read the added items back as flat
// Reload records, which gtest can compare and print. The compile tests build a small song, pass a
// start beat and decode the bytes from the offset that compile returns, so they see the chip
// commands playback would begin with. The last test leaves playback aside and holds mergeSorted to
// the order that sortItems gives the same items.
struct Reload {
    float time;
    int channel;
    const ChannelSettings* settings;
    int velocity;
    Kind kind;
    // Settings are compared by address, so an equal copy of an instrument would not match. The
    // exact float compare works because the expected time is the same literal that the test passed
    // as the start.
    bool operator==(const Reload& o) const
    {
        return time == o.time && channel == o.channel && settings == o.settings && velocity == o.velocity
            && kind == o.kind;
    }
};

std::ostream& operator<<(std::ostream& os, const Reload& r)
{
    return os << "{" << r.time << ", v" << r.channel << ", " << r.settings << ", e" << r.velocity << ", kind "
              << int(r.kind) << "}";
}

// The reloads that addSettingsAtCurrentOffset put into the list.
std::vector<Reload> reloadsIn(const QList<VGMStream::StreamItem*>& items)
{
    std::vector<Reload> reloads;
    for (const auto* item : items) {
        // Notes and other item types cast to null and drop out; loads that a test placed itself
        // are dropped by kind, which leaves the additions in list order.
        const auto* settings = dynamic_cast<const VGMStream::StreamSettingsItem*>(item);
        if (settings && settings->kind() != Kind::Load)
            reloads.push_back({settings->time(), settings->channel(), settings->channelSettings(), settings->velocity(),
                               settings->kind()});
    }
    return reloads;
}

} // namespace

TEST(CurrentOffset, ReloadsEachVoiceWithWhatIsInForceThere)
{
    FMChannelSettings fm, otherFm;
    otherFm.algorithm().setAlgorithm(5);
    ToneChannelSettings tone;
    VGMStream stream(Vellophone_Studio::MSX2Preset);

    {
        SCOPED_TRACE("a sounding FM note: its settings and velocity");
        Items items;
        // Sounds from beat 2 to beat 6, across the start at 4. No settings item precedes it, so
        // the instrument and velocity 80 can come only from the note.
        items.note(2.0f, Channel::FM, 3, Note(60, 4.0f, 80), &fm);
        stream.addSettingsAtCurrentOffset(items.list, 4.0f);
        EXPECT_EQ(reloadsIn(items.list), (std::vector<Reload>{{4.0f, 3, &fm, 80, Kind::Reload}}));
    }
    {
        SCOPED_TRACE("a sounding tone note: its velocity too");
        Items items;
        items.note(2.0f, Channel::TONE, 1, Note(60, 4.0f, 60), &tone);
        stream.addSettingsAtCurrentOffset(items.list, 4.0f);
        EXPECT_EQ(reloadsIn(items.list), (std::vector<Reload>{{4.0f, 1, &tone, 60, Kind::Reload}}));
    }
    {
        SCOPED_TRACE("a note that ended at T: the voice's last instrument, silently");
        Items items;
        items.add(new VGMStream::StreamSettingsItem(1.0f, 2, &fm, 100));
        items.add(new VGMStream::StreamSettingsItem(3.0f, 2, &otherFm, 100));
        // Runs from 2 to 4, and a note's end is exclusive, so it no longer sounds at 4. The reload
        // therefore takes the latest load before 4, the one at beat 3, with that load's velocity
        // 100 rather than the note's 80.
        items.note(2.0f, Channel::FM, 2, Note(60, 2.0f, 80), &otherFm);
        stream.addSettingsAtCurrentOffset(items.list, 4.0f);
        EXPECT_EQ(reloadsIn(items.list), (std::vector<Reload>{{4.0f, 2, &otherFm, 100, Kind::SilentReload}}));
    }
    {
        SCOPED_TRACE("items exactly at T are not in force before it; T = 0 adds nothing");
        Items items;
        items.add(new VGMStream::StreamSettingsItem(4.0f, 0, &fm, 100));
        items.note(4.0f, Channel::FM, 0, Note(60, 2.0f, 80), &fm);
        // Over by beat 2 and with no load on voice 1, so the call at 4 finds nothing to restore
        // for that voice either.
        items.note(0.0f, Channel::FM, 1, Note(60, 2.0f, 80), &fm);
        stream.addSettingsAtCurrentOffset(items.list, 4.0f);
        stream.addSettingsAtCurrentOffset(items.list, 0.0f);
        EXPECT_EQ(reloadsIn(items.list), std::vector<Reload>{});
    }
    {
        SCOPED_TRACE("a note of another chip on the same voice number does not count");
        Items items;
        items.note(2.0f, Channel::TONE, 0, Note(60, 4.0f, 60), &tone);
        items.add(new VGMStream::StreamSettingsItem(1.0f, 0, &tone, 100));
        stream.addSettingsAtCurrentOffset(items.list, 4.0f);
        const auto reloads = reloadsIn(items.list);
        // The load at 1 and the note sounding from 2 to 6 share voice 0 and must give one reload,
        // not two. The assert also guards the index below.
        ASSERT_EQ(reloads.size(), 1u);
        EXPECT_EQ(reloads[0].settings, &tone);
    }
}

TEST(CurrentOffset, ReloadsComeBeforeANoteStartingThereWithItsOwnInstrument)
{
    FMChannelSettings old, fresh;
    fresh.algorithm().setAlgorithm(7);
    Items items;
    items.add(new VGMStream::StreamSettingsItem(1.0f, 0, &old, 100));
    items.note(1.0f, Channel::FM, 0, Note(60, 1.0f, 100), &old);
    items.add(new VGMStream::StreamSettingsItem(4.0f, 0, &fresh, 100));
    items.note(4.0f, Channel::FM, 0, Note(62, 1.0f, 100), &fresh);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    stream.addSettingsAtCurrentOffset(items.list, 4.0f);
    VGMStream::sortItems(items.list);
    // After the sort the list runs load and note at 1, then reload, load and note at 4, so
    // positions 2 and 3 are the pair in question. In the opposite order the old instrument would
    // overwrite the fresh one just before its note.
    const auto* reload = dynamic_cast<const VGMStream::StreamSettingsItem*>(items.list[2]);
    const auto* load = dynamic_cast<const VGMStream::StreamSettingsItem*>(items.list[3]);
    ASSERT_TRUE(reload && load);
    EXPECT_EQ(reload->channelSettings(), &old);
    EXPECT_EQ(load->channelSettings(), &fresh);
}

TEST(CurrentOffset, SongWideValuesInForceStartThePlayback)
{
    struct LfoCase {
        float from;
        int mode;
    };
    // The song starts in mode 7 and changes to 2 at beat 1 and to 5 at beat 3. A change exactly at
    // the start already counts, so 3.0 gives 5, while 2.5 still gives 2 and 0.5 gives 7.
    const LfoCase cases[] = {{3.0f, 5}, {2.5f, 2}, {0.5f, 7}, {0.0f, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SongBuilder song;
        const int fm = song.channel(Channel::FM);
        song.note(0, fm, 0.0f, 60, 8.0f);
        song.place(0, 0.0f);
        song.project.setLFOMode(7);
        // Added out of time order, so the value in force has to be found by time and not by
        // position.
        song.project.playlist().addLFOChange(3.0f, 5);
        song.project.playlist().addLFOChange(1.0f, 2);
        VGMStream stream(Vellophone_Studio::MSX2Preset);
        int current = 0;
        const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, c.from, &current);
        // One register write is three bytes, so this decodes just the first command. The value is
        // the enable bit 08 plus the mode less one: mode 5 gives 0C. The formula holds only for
        // modes from 1 up.
        EXPECT_EQ(decode(file.mid(current, 3)), (Commands{"OPN0 22 " + hex(QByteArray(1, char(0x08 | (c.mode - 1))))}));
    }
}

TEST(CurrentOffset, SilentVoicesStaySilentAndSoundingOnesGetTheirLevel)
{
    SongBuilder song;
    const int tone = song.channel(Channel::TONE);
    const int noise = song.channel(Channel::NOISE);
    const int ssg = song.channel(Channel::SSG);
    const int fm = song.channel(Channel::FM);
    song.settings<SSGChannelSettings>(ssg).setEnvelope(true);
    song.settings<SSGChannelSettings>(ssg).setTone(true);
    song.settings<NoiseChannelSettings>(noise).setNoiseType(NoiseChannelSettings::WHITE);
    // These three notes end at beat 1, before the start at 2; only the FM note, four beats long,
    // is still sounding there.
    song.note(0, tone, 0.0f, 57, 1.0f);
    song.note(0, noise, 0.0f, 57, 1.0f);
    song.note(0, ssg, 0.0f, 57, 1.0f);
    song.note(0, fm, 0.0f, 57, 4.0f, 50);
    song.place(0, 0.0f);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int current = 0;
    const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 2.0f, &current);
    // The returned offset counts from the start of the file, but body begins 0x80 bytes in, hence
    // the subtraction.
    const Commands fromCurrent = decode(body(file).mid(current - 0x80));
    // The song-wide values come first, then the reloads in voice order: noise, FM, SSG. The tone voice never
    // had an instrument loaded, so it gets nothing.
    const Commands expected = {
        "OPN0 22 00", "AY 06 00", "AY 0B 00", "AY 0C 00", "AY 0D 00",
        "SN E4", "SN FF", // noise: white, silent
        "OPN0 30 01", "OPN0 40 28", "OPN0 50 1F", "OPN0 60 0A", "OPN0 70 03", "OPN0 80 47", // FM operator 1
    };
    // Without this check a short result would push the end iterator below past the end of the
    // commands.
    ASSERT_GE(fromCurrent.size(), expected.size());
    EXPECT_EQ(Commands(fromCurrent.begin(), fromCurrent.begin() + expected.size()), expected);
    // The FM note still sounds: its carriers get the note's own level (level 16 at velocity 50: 71).
    EXPECT_NE(std::find(fromCurrent.begin(), fromCurrent.end(), "OPN0 4C 47"), fromCurrent.end());
    // The SSG voice: tone enabled, but neither level nor envelope bit.
    const auto mixer = std::find(fromCurrent.begin(), fromCurrent.end(), "AY 07 08");
    ASSERT_NE(mixer, fromCurrent.end());
    EXPECT_EQ(*(mixer + 1), "AY 08 00");
}

TEST(CurrentOffset, ASoundingToneNoteKeepsItsOwnLoudness)
{
    // The stream is played from its start and skipped to the play position, so the reload there is heard: a
    // soft note must not jump to the channel's full level half-way.
    SongBuilder song;
    const int tone = song.channel(Channel::TONE);
    song.note(0, tone, 0.0f, 57, 4.0f, 60);
    song.place(0, 0.0f);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int current = 0;
    const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 2.0f, &current);
    const Commands all = decode(body(file));
    const Commands fromCurrent = decode(body(file).mid(current - 0x80));
    // Volume 100, velocity 60: attenuation 6 at the note-on, and again where playback starts (then the
    // note-off's 15).
    auto toneLevels = [](const Commands& commands) {
        Commands levels;
        for (const std::string& c : commands)
            if (c.rfind("SN 9", 0) == 0)
                levels.push_back(c);
        return levels;
    };
    // The whole stream holds the level twice, at the note-on and at the reload. Decoding from the
    // offset must still include the second, so the mark has to lie before the reload.
    EXPECT_EQ(toneLevels(all), (Commands{"SN 96", "SN 96", "SN 9F"}));
    EXPECT_EQ(toneLevels(fromCurrent), (Commands{"SN 96", "SN 9F"}));
}

TEST(CurrentOffset, ItemsAddedAfterTheSortLandWhereAFullSortPutsThem)
{
    // Many items on few distinct times, so equal keys are common; extras go in front (song-wide values) and
    // behind (the end, reloads) of what is already there.
    FMChannelSettings fm;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        unsigned state = seed;
        // A small fixed generator makes each seed reproduce the same list, so the traced seed is
        // enough to repeat a failure. The high bits are used because the low bits of such a
        // generator repeat quickly.
        auto next = [&state](unsigned range) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % range;
        };
        Items items;
        for (int i = 0; i < 200; ++i) {
            // Twelve possible times, 0 to 5.5, for 200 items: about 17 share each one.
            const float time = float(next(12)) / 2.0f;
            switch (next(4)) {
            case 0:
                items.note(time, Channel::FM, int(next(6)), Note(60, 1.0f, 100), &fm)->setOn(next(2) == 0);
                break;
            case 1:
                items.add(new VGMStream::StreamSettingsItem(time, int(next(6)), &fm, 100));
                break;
            case 2:
                items.add(new VGMStream::StreamPitchItem(time, Channel::FM, nullptr, 0.5f, 2, 0));
                break;
            default:
                items.add(new VGMStream::StreamLFOItem(time, int(next(8))));
                break;
            }
        }
        VGMStream::sortItems(items.list);
        QList<VGMStream::StreamItem*> front, back;
        for (int i = 0; i < 4; ++i) {
            const float time = float(next(12)) / 2.0f;
            // The extras keep the order they were drawn in, so mergeSorted is given additions that
            // are not sorted by time.
            front.append(items.add(new VGMStream::StreamLFOItem(time, int(next(8)))));
            back.append(items.add(new VGMStream::StreamSettingsItem(time, int(next(6)), &fm, 100,
                                                                    VGMStream::StreamSettingsItem::Reload)));
        }
        // Adding also appended the eight extras to the list. Cutting back to 200 leaves the sorted
        // part alone, while front and back keep the pointers.
        items.list.resize(200);

        // The concatenation fixes how ties fall: among equal keys, front items go first and back
        // items last. The flag passed to mergeSorted below must reproduce that, true for front and
        // false for back.
        QList<VGMStream::StreamItem*> expected = front + items.list + back;
        VGMStream::sortItems(expected);
        QList<VGMStream::StreamItem*> merged = items.list;
        VGMStream::mergeSorted(merged, back, false);
        VGMStream::mergeSorted(merged, front, true);
        // Compares pointers, so two items with equal keys in swapped places fail the test.
        EXPECT_EQ(merged, expected);
        // Puts all 208 items back into the list, including the extras that the resize cut off.
        items.list = merged;
    }
}
