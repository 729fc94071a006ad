// Gaps as wait commands, and gaps that play PCM in each device profile's own way.
#include "model/Timing.h"
#include "vgm/VGMStream.h"
#include "vgm/support/DeviceProfiles.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"
#include "vgm/support/VgmCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <random>
#include <vector>

using namespace vgmtest;
using Vellophone_Studio::PCMStrategy;
using Vellophone_Studio::Profile;

namespace {

const Profile kNonVellophoneInline{PCMStrategy::Inline, false, false, false};

// The devices' profiles, and a plain target that plays PCM inline without the device's shorthand.
std::vector<NamedProfile> profilesAndPlainInline()
{
    std::vector<NamedProfile> profiles(std::begin(kDeviceProfiles), std::end(kDeviceProfiles));
    profiles.push_back({"Inline without shorthand", kNonVellophoneInline});
    return profiles;
}

const std::vector<NamedProfile> kProfiles = profilesAndPlainInline();

} // namespace

TEST(Waits, PlainWaitsUseTheShortestCommands)
{
    struct WaitCase {
        unsigned int samples;
        const char* bytes;
    };
    const WaitCase cases[] = {
        {0, ""},
        {1, "70"},
        {16, "7F"},
        {17, "61 11 00"},
        {735, "62"},
        {882, "63"},
        {1000, "61 E8 03"},
        {65535, "61 FF FF"},
        {70000, "61 FF FF 61 71 11"},
        {66270, "61 FF FF 62"},
        {65535 + 16, "61 FF FF 7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.samples);
        for (const NamedProfile& p : kProfiles) {
            SCOPED_TRACE(p.name);
            VGMStream stream(p.profile);
            QByteArray out;
            EXPECT_EQ(stream.encodeDelay(c.samples, out, false), c.samples);
            EXPECT_EQ(hex(out), c.bytes);
        }
    }
}

TEST(Waits, PcmPlayingWaitsOfEveryProfile)
{
    // Five samples of PCM from a buffer of seven bytes.
    struct PcmCase {
        const char* profile;
        Profile settings;
        const char* bytes;
        const char* pcmLeft;
    };
    const PcmCase cases[] = {
        {"Lumen: device ticks", Vellophone_Studio::VellophoneLumenPreset, "96 05 00 00 00", "10 11 12 13 14 15 16"},
        // Every second byte, one level per two samples; the odd fifth sample follows as a DAC write.
        {"Lumen Direct: levels in the stream", Vellophone_Studio::VellophoneLumenDirectPreset,
         "97 FE 02 00 00 00 10 12 52 2A 14 70", "15 16"},
        {"Apex: device ticks", Vellophone_Studio::VellophoneApexPreset, "96 05 00 00 00", "10 11 12 13 14 15 16"},
        {"Apex Direct: device ticks", Vellophone_Studio::VellophoneApexDirectPreset, "96 05 00 00 00",
         "10 11 12 13 14 15 16"},
        {"Genesis: DAC from the data bank", Vellophone_Studio::GenesisPreset, "81 81 81 81 81",
         "10 11 12 13 14 15 16"},
        {"MSX2: DAC from the data bank", Vellophone_Studio::MSX2Preset, "81 81 81 81 81", "10 11 12 13 14 15 16"},
        {"Inline without shorthand: one DAC write per sample", kNonVellophoneInline,
         "52 2A 10 70 52 2A 11 70 52 2A 12 70 52 2A 13 70 52 2A 14 70", "15 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        VGMStream stream(c.settings);
        stream.pcmData() = bytes("10 11 12 13 14 15 16");
        QByteArray out;
        EXPECT_EQ(stream.encodeDelay(5, out, true), 5u);
        EXPECT_EQ(hex(out), c.bytes);
        EXPECT_EQ(hex(stream.pcmData()), c.pcmLeft);
    }
}

TEST(Waits, EvenInlineRunHasNoTrailingWrite)
{
    VGMStream stream(Vellophone_Studio::VellophoneLumenDirectPreset);
    stream.pcmData() = bytes("10 11 12 13 14");
    QByteArray out;
    stream.encodeDelay(4, out, true);
    EXPECT_EQ(hex(out), "97 FE 02 00 00 00 10 12");
    EXPECT_EQ(hex(stream.pcmData()), "14");
}

TEST(Waits, InlineRunPastTheBufferPlaysSilence)
{
    // The mix is normally as long as the PCM stretches; if it is not, the levels past it are silence
    // (0x80), never bytes from beyond the buffer.
    VGMStream stream(Vellophone_Studio::VellophoneLumenDirectPreset);
    stream.pcmData() = bytes("10 11 12");
    QByteArray out;
    stream.encodeDelay(7, out, true);
    EXPECT_EQ(hex(out), "97 FE 03 00 00 00 10 12 80 52 2A 80 70");
    EXPECT_TRUE(stream.pcmData().isEmpty());

    VGMStream plain(kNonVellophoneInline);
    QByteArray plainOut;
    plain.encodeDelay(1, plainOut, true);
    EXPECT_EQ(hex(plainOut), "52 2A 80 70");
}

TEST(Waits, ReturnedLengthAlwaysEqualsTheSamplesWaited)
{
    std::mt19937 random(4);
    std::uniform_int_distribution<unsigned int> sizes(1, 140000);
    std::vector<unsigned int> counts = {1, 2, 3, 15, 16, 17, 734, 735, 736, 881, 882, 883, 65535, 65536, 65537, 131071};
    for (int i = 0; i < 40; ++i)
        counts.push_back(sizes(random));
    for (const NamedProfile& p : kProfiles) {
        SCOPED_TRACE(p.name);
        for (bool pcm : {false, true}) {
            for (unsigned int samples : counts) {
                // PCM waits on plain targets write one command per sample; keep those short.
                if (pcm && !p.profile.isVellophone() && samples > 3000)
                    continue;
                SCOPED_TRACE(samples);
                VGMStream stream(p.profile);
                stream.pcmData() = QByteArray(int(samples) + 1, char(0x90));
                QByteArray out;
                const unsigned int written = stream.encodeDelay(samples, out, pcm);
                EXPECT_EQ(written, samples);
                EXPECT_EQ(waitedSamples(out), (long long)samples);
            }
        }
    }
}

TEST(Waits, ItemsSitAtTheirOwnTimeConvertedOnceHoweverLongTheSong)
{
    // 10,000 beats at tempo 133 (75 minutes) with notes at uneven times: gaps converted one by one would
    // lose a fraction of a sample each.
    constexpr int kTempo = 133;
    constexpr float kStep = 1.37f;
    SongBuilder song;
    song.project.setTempo(kTempo);
    const int tone = song.channel(Channel::TONE);
    std::vector<float> starts;
    for (int k = 0; float(k) * kStep + 0.5f <= 10000.0f; ++k) {
        starts.push_back(float(k) * kStep);
        song.note(0, tone, starts.back(), 57 + k % 12, 0.5f);
    }
    song.place(0, 0.0f);
    ASSERT_EQ(song.project.getLength(), 10000.0f);

    VGMStream stream(Vellophone_Studio::MSX2Preset);
    const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    const int64_t length = Timing::beatsToSamples64(10000.0f, kTempo);
    EXPECT_EQ(headerU32(file, 0x18), quint32(length));

    // Every note-on (its frequency latch, SN 8x) at its own start converted once; the waits add up to the
    // length converted once.
    int64_t at = 0;
    size_t note = 0;
    for (const std::string& command : decode(body(file))) {
        if (command.rfind("WAIT ", 0) == 0) {
            at += std::stoll(command.substr(5));
        } else if (command.rfind("SN 8", 0) == 0) {
            ASSERT_LT(note, starts.size());
            ASSERT_EQ(at, Timing::beatsToSamples64(starts[note], kTempo)) << "note " << note;
            ++note;
        }
    }
    EXPECT_EQ(note, starts.size());
    EXPECT_EQ(at, length);
}

namespace {

// floor(beats x 60 x 44100 / tempo) in integers: beats is a float, so a whole number over a power of two.
int64_t exactSamples(float beats, int tempo)
{
    int exponent = 0;
    const double mantissa = std::frexp(double(beats), &exponent);
    const int64_t whole = int64_t(std::ldexp(mantissa, 24)); // beats = whole x 2^(exponent - 24)
    __int128 numerator = __int128(whole) * 2646000;
    __int128 denominator = tempo;
    if (exponent >= 24)
        numerator <<= (exponent - 24);
    else
        denominator <<= (24 - exponent);
    return int64_t(numerator / denominator);
}

} // namespace

TEST(Waits, SongLengthIsExactToTheSampleAtEveryTempo)
{
    // Songs of about 17 minutes and 2 hours placed a fraction of a beat late, so that their lengths in
    // beats are not whole and their lengths in samples run to tens and hundreds of millions.
    for (int minutes : {17, 120}) {
        SCOPED_TRACE(minutes);
        std::vector<std::string> wrong;
        for (int tempo = 40; tempo <= 320; ++tempo) {
            const int beats = (minutes * tempo + 3) / 4 * 4;
            SongBuilder song;
            song.project.setTempo(tempo);
            const int tone = song.channel(Channel::TONE);
            song.note(0, tone, float(beats - 1), 60, 1.0f);
            song.place(0, 0.05f + 0.137f * float(tempo % 11));
            const float length = song.project.getLength();
            ASSERT_GT(length, float(beats));

            VGMStream stream(Vellophone_Studio::MSX2Preset);
            const QByteArray file = stream.compile(song.project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
            const int64_t exact = exactSamples(length, tempo);
            const int64_t header = headerU32(file, 0x18);
            const long long waited = waitedSamples(body(file));
            if (header != exact || waited != exact) {
                wrong.push_back("tempo " + std::to_string(tempo) + ": header " + std::to_string(header) + ", waits "
                                + std::to_string(waited) + ", exact " + std::to_string(exact));
            }
        }
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " tempos off, first: " << wrong.front();
    }
}
