// Values no editor makes but a damaged file can hold: every write stays a well-formed command inside its
// register field, and nothing hangs.
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/Project.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vgmtest;

namespace {

// SN76489 data bytes (after a tone frequency latch: 0x80, 0xA0, 0xC0) never carry bit 7, or they would latch
// another register.
void expectWellFormed(const QByteArray& out)
{
    const Commands commands = decode(out);
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        EXPECT_NE(commands[i].rfind("??", 0), 0u);
    }
    for (int i = 0; i + 3 < out.size(); ++i) {
        const quint8 latch = quint8(out[i + 1]);
        const bool toneFrequency = (latch & 0x90) == 0x80 && (latch & 0x60) != 0x60;
        if (quint8(out[i]) == 0x50 && toneFrequency && quint8(out[i + 2]) == 0x50) {
            EXPECT_EQ(quint8(out[i + 3]) & 0x80, 0) << "data byte after latch " << int(latch);
        }
    }
}

} // namespace

TEST(Limits, OutOfRangeSettingsAndNotesStayInTheirFields)
{
    Project project;
    ToneChannelSettings tone;
    SSGChannelSettings ssg;
    FMChannelSettings fm;
    MelodyChannelSettings melody;
    NoiseChannelSettings noise;
    for (ChannelSettings* settings : std::initializer_list<ChannelSettings*>{&tone, &ssg, &fm, &melody, &noise})
        settings->setVolume(1000);
    melody.setPatch(99);
    fm.algorithm().setAlgorithm(42);
    fm.operators()[0].setMul(99);
    struct Case {
        Channel::Type type;
        const ChannelSettings* settings;
    };
    const Case cases[] = {{Channel::TONE, &tone}, {Channel::SSG, &ssg}, {Channel::FM, &fm},
                          {Channel::MELODY, &melody}, {Channel::NOISE, &noise}};
    for (const Case& c : cases) {
        for (int octaveOffset : {INT_MIN, -40, 0, 40, INT_MAX}) {
            for (int key : {INT_MIN, -1, 0, 127, INT_MAX}) {
                for (int velocity : {-50, 0, 100, 500}) {
                    SCOPED_TRACE(testing::Message() << "type " << c.type << " offset " << octaveOffset << " key "
                                                    << key << " velocity " << velocity);
                    const_cast<ChannelSettings*>(c.settings)->setOctaveOffset(octaveOffset);
                    VGMStream stream(Vellophone_Studio::GenesisPreset);
                    QByteArray out = encodeSettings(stream, project, 0, c.settings, velocity);
                    out += encodeNote(stream, project, c.type, 0, Note(key, 1.0f, velocity), c.settings);
                    VGMStream::StreamPitchItem pitch(0.0f, c.type, nullptr, -7.5f, INT_MAX, octaveOffset);
                    pitch.setChannel(0);
                    stream.encodePitchItem(&pitch, Note(key, 1.0f, velocity), out);
                    expectWellFormed(out);
                }
            }
        }
    }
}

TEST(Limits, TempoOfZeroAndTimesOutOfOrderGiveNoRunawayWaits)
{
    Project project;
    project.setTempo(0);
    Items items;
    items.add(new VGMStream::StreamLFOItem(2.0f, 1));
    items.add(new VGMStream::StreamLFOItem(1.0f, 1)); // before the previous item: no wait
    items.add(new VGMStream::StreamEndItem(3.0f));
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    QByteArray out;
    const int total = stream.encode(project, items.list, out, 0.0f, nullptr, 0.0f, nullptr, false);
    // A tempo below 1 counts as 1 beat per minute; an item before the previous one waits nothing, and the
    // stream ends at the end item's own time: 3 minutes.
    EXPECT_EQ(total, 3 * 60 * 44100);
    EXPECT_EQ(waitedSamples(out), total);
}

TEST(Limits, SampleCountsPastTheSignedRangeStayExact)
{
    // A file may hold a tempo of 1: a beat is then 2,646,000 samples, and a song of twelve placements 100 beats
    // apart lasts 2.9 billion samples, more than a signed 32-bit count holds but not the header's field.
    SongBuilder song;
    song.project.setTempo(1);
    const int tone = song.channel(Channel::TONE);
    song.note(0, tone, 0.0f, 57, 1.0f);
    for (int i = 0; i < 12; ++i)
        song.place(0, 100.0f * float(i));
    song.project.playlist().setLoopOffset(500.0f);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    int loop = 0;
    const QByteArray file = stream.compile(song.project, false, &loop, -1.0f, -1.0f, 0.0f, nullptr);
    const long long total = waitedSamples(body(file));
    EXPECT_EQ(total, 2921184000LL); // 1104 beats
    EXPECT_EQ(u32(file, 0x18), quint32(total));
    EXPECT_EQ(u32(file, 0x20), quint32(total - waitedSamples(file.mid(0x80, loop - 0x80))));
}
