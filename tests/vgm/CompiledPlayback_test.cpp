// Compiled files played by the program's own engine: every profile and channel type is heard, and the
// engine reads the length and the tag the compiler wrote.
#include "emu/Vgm_Emu_Impl.h"
#include "emu/cme.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/DeviceProfiles.h"
#include "vgm/support/Render.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/SongBuilder.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vgmtest;
using Vellophone_Studio::Profile;

namespace {

struct Played {
    int lengthMs = -1;
    std::string title;
    int peak = 0;
};

// Loads the file as the emulator device does and plays one second.
Played play(const QByteArray& file, const Profile& profile)
{
    Played played;
    cme_emu_t* emu = nullptr;
    const vorple_err_t opened = cme_open_data(file.constData(), long(file.size()), &emu, 44100);
    EXPECT_EQ(opened, nullptr) << opened;
    if (!emu)
        return played;
    if (auto* vgm = dynamic_cast<Vgm_Emu_Impl*>(emu))
        vgm->set_pcm_discrete(profile.discretePCM());
    cme_info_t* info = nullptr;
    if (!cme_track_info(emu, &info, 0) && info) {
        played.lengthMs = info->length_ms;
        played.title = info->song_name ? info->song_name : "";
        cme_free_info(info);
    }
    EXPECT_EQ(cme_start_track(emu, 0), nullptr);
    std::vector<short> samples(2 * 44100);
    EXPECT_EQ(cme_play(emu, int(samples.size()), samples.data()), nullptr);
    for (short sample : samples)
        played.peak = std::max(played.peak, std::abs(int(sample)));
    cme_delete(emu);
    return played;
}

} // namespace

TEST(CompiledPlayback, DrumsRingOutTheirReleaseAfterTheKeyOff)
{
    // A top cymbal of one beat (key-off at 0.5 s, 22,050 frames) and nothing after it in a two-second bar.
    SongBuilder song;
    const int channel = song.channel(Channel::RHYTHM);
    song.settings<RhythmChannelSettings>(channel).setInstrument(RhythmChannelSettings::TopCymbal);
    song.note(0, channel, 0.0f, 60, 1.0f);
    song.place(0, 0.0f);
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    const std::vector<int> out = render(stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr),
                                        44100);
    ASSERT_EQ(out.size(), 44100u);
    const int keyOff = 22050;
    const int ms = 441 / 10;
    const double held = rms(out, keyOff - 50 * ms, 50 * ms);
    // RMS of 10 ms windows from the key-off on.
    std::vector<double> release;
    std::printf("cymbal RMS: held %.0f; after key-off by 10 ms:", held);
    for (int window = 0; window < 10; ++window) {
        release.push_back(rms(out, keyOff + window * 10 * ms, 10 * ms));
        std::printf(" %.0f", release.back());
    }
    std::printf("\n");
    ASSERT_GT(held, 100.0);
    // Still sounding 20 to 30 ms after the key-off, and fading from there rather than cut.
    EXPECT_GT(release[2], held * 0.25);
    EXPECT_GT(release[3], 0.0);
    EXPECT_LT(release[4], release[2]);
}

TEST(CompiledPlayback, EveryChannelTypeSoundsOnEveryProfile)
{
    QTemporaryDir dir;
    // A square wave sample: loud whatever path it takes.
    QByteArray square;
    for (int i = 0; i < 20000; ++i)
        square.append(char((i / 50) % 2 ? 0xF0 : 0x10));
    const QString romPath = writeRom(dir.filePath("square.rom"), {square});
    const Channel::Type types[] = {Channel::TONE, Channel::NOISE,  Channel::FM, Channel::SSG,
                                   Channel::MELODY, Channel::RHYTHM, Channel::PCM};
    for (const auto& [name, profile] : kDeviceProfiles) {
        for (Channel::Type type : types) {
            SCOPED_TRACE(testing::Message() << name << ", " << qPrintable(Channel::channelTypeToString(type)));
            SongBuilder song;
            const int channel = song.channel(type);
            if (type == Channel::PCM) {
                song.project.setPCMFile(romPath);
                song.settings<PCMChannelSettings>(channel).setSample(57, 0);
            }
            // Instruments that sound: the defaults' attack rates of 0 never start an FM envelope.
            if (type == Channel::SSG)
                song.settings<SSGChannelSettings>(channel).setTone(true);
            if (type == Channel::FM) {
                auto& patch = song.settings<FMChannelSettings>(channel);
                patch.algorithm().setAlgorithm(7);
                for (auto& op : patch.operators())
                    op.envelopeSettings().setAr(31);
            }
            if (type == Channel::MELODY)
                song.settings<MelodyChannelSettings>(channel).setPatch(1);
            song.note(0, channel, 0.0f, 57, 1.0f);
            song.place(0, 0.0f);
            song.project.info().setTitle(QStringLiteral("Played"));
            VGMStream stream(profile);
            const Played played = play(stream.compile(song.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr), profile);
            EXPECT_EQ(played.lengthMs, 2000); // one bar at 120 bpm
            EXPECT_EQ(played.title, "Played");
            EXPECT_GT(played.peak, 500);
        }
    }
}
