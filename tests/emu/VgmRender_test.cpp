// Compiled projects rendered by the engine: pitch, PCM fidelity, loops and the end of the stream.
#include "emu/cme.h"
#include "emu/support/SignalAnalysis.h"
#include "emu/support/VgmTestUtil.h"

#include "settings/VellophoneStudio.h"
#include "model/Channel.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "vgm/VGMStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace vgmtest;
namespace sa = signal_analysis;

namespace {

// Builds small songs in memory, compiles them to VGM bytes for a hardware profile, plays those
// bytes in the engine and measures the sound that comes out. A test fills a Song in a fixed order:
// add a channel, make its instrument audible, add notes, place the pattern, then compile. Most
// checks then work on the left channel, by Goertzel amplitude for pitch and loops or by
// correlation for PCM, while others use the RMS of the interleaved stereo output. The last test
// feeds the engine each prefix of a compiled file instead. Sample counts throughout assume 44,100
// frames per second.
const double kRate = 44100.0;

// Key 57 is the 440 Hz reference here, so numbers sit an octave below MIDI's: key 45 gives 220 Hz
// and key 69 gives 880 Hz.
double equal_tempered(int key)
{
    return 440.0 * std::pow(2.0, (key - 57) / 12.0);
}

// Holds one project under construction. Times and lengths are in beats, and the tests count two
// beats to the second since none of them sets a tempo.
struct Song {
    Project project;

    // Returns the index of the channel just appended, which the other helpers take. The count is
    // read after addChannel, so the first call returns 0.
    int channel(Channel::Type type)
    {
        project.addChannel();
        int index = project.channelCount() - 1;
        project.getChannel(index).setType(type);
        return index;
    }
    void note(int pattern, int channel, float time, int key, float beats, int velocity = 100)
    {
        project.getPattern(pattern)->getTrack(channel)->addItem(time, Note(key, beats, velocity));
    }
    void place(int pattern, float time) { project.playlist().addItem(time, pattern); }
    // Casting to a reference makes a wrong Settings type throw std::bad_cast rather than yield a
    // null pointer. The channel must already have the matching type.
    template <class Settings>
    Settings& settings(int channel)
    {
        return dynamic_cast<Settings&>(*project.getChannel(channel).settings());
    }
    // Instruments that sound (the defaults of FM and melody channels attack at rate 0, the SSG's
    // has its tone off): a sine from operator 4 alone, a YM2413
    // instrument without vibrato (so that the pitch holds still), the SSG's square.
    void audible(int channel)
    {
        // The choice follows the channel's current type, so call this after channel(). Types not
        // listed, such as tone, noise and PCM, are left as they are.
        Channel::Type type = project.getChannel(channel).type();
        if (type == Channel::FM) {
            auto& fm = settings<FMChannelSettings>(channel);
            // In algorithm 7 all four operators go straight to the output with none modulating
            // another. That is why three of them have to be turned down in the loop for a single
            // sine to remain.
            fm.algorithm().setAlgorithm(7);
            for (int op = 0; op < 4; op++) {
                fm.operators()[op].setMul(1);
                fm.operators()[op].envelopeSettings().setAr(31);
                fm.operators()[op].envelopeSettings().setRr(15);
                fm.operators()[op].envelopeSettings().setT1l(op == 3 ? 0 : 127);
            }
        } else if (type == Channel::MELODY) {
            settings<MelodyChannelSettings>(channel).setPatch(8);
        } else if (type == Channel::SSG) {
            settings<SSGChannelSettings>(channel).setTone(true);
        }
    }

    Bytes compile(const Vellophone_Studio::Profile& profile)
    {
        // Set on each compile, so the result follows the playlist filled by place(). This changes
        // the project, which is why compile is not const.
        project.setPlayMode(Project::SONG);
        VGMStream stream(profile);
        QByteArray file = stream.compile(project, false, nullptr, -1, -1, 0, nullptr);
        return Bytes(file.begin(), file.end());
    }
};

// The strongest frequency within a semitone of the expected one, to a tenth of a cent.
double measured_pitch(const std::vector<double>& samples, double expected)
{
    // Starting below any possible amplitude lets the first probe always replace these values.
    double best = expected;
    double best_amp = -1;
    for (double c = -100; c <= 100; c += 1.0) {
        double f = expected * std::pow(2.0, c / 1200);
        double a = sa::goertzelAmplitude(samples, f, kRate);
        if (a > best_amp) {
            best_amp = a;
            best = f;
        }
    }
    // The fine pass is centred on a saved copy because best moves during the loop; stepping from
    // best itself would shift the window with each hit. best_amp carries over, so a fine probe
    // wins only if it beats the coarse peak. The answer can lie at most 101 cents from expected.
    double coarse = best;
    for (double c = -1; c <= 1; c += 0.1) {
        double f = coarse * std::pow(2.0, c / 1200);
        double a = sa::goertzelAmplitude(samples, f, kRate);
        if (a > best_amp) {
            best_amp = a;
            best = f;
        }
    }
    return best;
}

// A range running past the end is shortened, but from itself must not exceed v.size().
std::vector<double> slice(const std::vector<double>& v, size_t from, size_t n)
{
    return std::vector<double>(v.begin() + from, v.begin() + std::min(v.size(), from + n));
}

struct PitchCase {
    const char* what;
    Channel::Type type;
    const Vellophone_Studio::Profile* profile;
    // Largest deviation allowed either way, in cents.
    double cents;
};

TEST(VgmRender, NotesSoundAtEqualTemperament)
{
    const PitchCase cases[] = {
        {"tone", Channel::TONE, &Vellophone_Studio::GenesisPreset, 3},
        {"fm", Channel::FM, &Vellophone_Studio::GenesisPreset, 3},
        {"fm on a vellophone", Channel::FM, &Vellophone_Studio::VellophoneLumenPreset, 3},
        {"ssg", Channel::SSG, &Vellophone_Studio::MSX2Preset, 3},
        {"melody", Channel::MELODY, &Vellophone_Studio::MSX2Preset, 15},
    };
    for (const PitchCase& c : cases) {
        for (int key : {45, 57, 69}) {
            SCOPED_TRACE(testing::Message() << c.what << " key " << key);
            Song song;
            int ch = song.channel(c.type);
            song.audible(ch);
            song.note(0, ch, 0, key, 2); // one second at 120 bpm
            song.place(0, 0);
            EmuPtr emu = open_vgm(song.compile(*c.profile));
            std::vector<double> left = channel(render(emu.get(), 44100), 0);
            // Skips the first 0.2 s, where the attack would disturb the measurement, and keeps 0.6
            // s. The window ends at frame 35,280, well before the one-second note does.
            std::vector<double> steady = slice(left, 8820, 26460);
            double rms = 0;
            for (double s : steady)
                rms += s * s;
            // A silent render has no pitch to find, so loudness is settled before the search.
            ASSERT_GT(std::sqrt(rms / (double)steady.size()), 200.0);
            double f = measured_pitch(steady, equal_tempered(key));
            EXPECT_NEAR(sa::cents(f, equal_tempered(key)), 0.0, c.cents) << f;
        }
    }
}

TEST(VgmRender, UnpitchedVoicesSoundAndStop)
{
    struct Case {
        const char* what;
        Channel::Type type;
        const Vellophone_Studio::Profile* profile;
        int key;
    };
    const Case cases[] = {
        {"noise", Channel::NOISE, &Vellophone_Studio::GenesisPreset, 60},
        {"rhythm", Channel::RHYTHM, &Vellophone_Studio::MSX2Preset, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song song;
        int ch = song.channel(c.type);
        song.note(0, ch, 0, c.key, 1);
        song.place(0, 0);
        Bytes file = song.compile(*c.profile);
        EmuPtr emu(cme_new_emu(cme_vgm_type, 44100));
        ASSERT_EQ(cme_load_data(emu.get(), file.data(), (long)file.size()), nullptr);
        ASSERT_EQ(cme_start_track(emu.get(), 0), nullptr);
        std::vector<int16_t> out = render(emu.get(), 22050);
        // The output is interleaved stereo, so 11,025 values are about the first eighth of a
        // second, inside the half-second note.
        EXPECT_GT(rms(out, 0, 11025), 200.0);
        // This output is discarded; the ten seconds only give the engine time to reach the end and
        // report it.
        render(emu.get(), 44100 * 10);
        EXPECT_TRUE(cme_track_ended(emu.get()));
    }
}

TEST(VgmRender, RenderingStopsWhenTheStreamEnds)
{
    for (const auto* profile : {&Vellophone_Studio::GenesisPreset, &Vellophone_Studio::MSX2Preset}) {
        Song song;
        int ch = song.channel(profile == &Vellophone_Studio::GenesisPreset ? Channel::FM : Channel::MELODY);
        song.audible(ch);
        song.note(0, ch, 0, 57, 1);
        song.place(0, 0);
        Bytes file = song.compile(*profile);
        EmuPtr emu(cme_new_emu(cme_vgm_type, 44100));
        ASSERT_EQ(cme_load_data(emu.get(), file.data(), (long)file.size()), nullptr);
        ASSERT_EQ(cme_start_track(emu.get(), 0), nullptr);
        std::vector<int16_t> out = render(emu.get(), 44100 * 8);
        // 44,100 interleaved values are half a second, the length of the one-beat note.
        EXPECT_GT(rms(out, 0, 44100), 200.0);
        // Half a second of release at most, then silence until the engine ends the track.
        EXPECT_LT(rms(out, 2 * 44100 * 2), 5.0);
        EXPECT_TRUE(cme_track_ended(emu.get()));
    }
}

TEST(VgmRender, LoopingSongPlaysItsIntroOnce)
{
    Song song;
    int ch = song.channel(Channel::TONE);
    song.note(0, ch, 0, 57, 4); // intro: A4 for two seconds
    song.note(1, ch, 0, 69, 2); // loop: A5 for one second, one second of rest
    song.place(0, 0);
    song.place(1, 4);
    // The loop point equals the start of pattern 1, beat 4 or two seconds in, so pattern 0 is
    // heard only on the first pass.
    song.project.playlist().setLoopOffset(4);
    EmuPtr emu = open_vgm(song.compile(Vellophone_Studio::GenesisPreset));
    std::vector<double> left = channel(render(emu.get(), 44100 * 12), 0);
    // Each window is 0.2 s long and holds 88 whole cycles of 440 Hz or 176 of 880 Hz. Whole cycles
    // keep one tone from leaking into the measurement of the other.
    auto strength = [&](double second, double freq) {
        return sa::goertzelAmplitude(slice(left, (size_t)(second * kRate), 8820), freq, kRate);
    };
    EXPECT_GT(strength(0.5, 440), 1000);
    EXPECT_LT(strength(0.5, 880), 100);
    EXPECT_GT(strength(1.5, 440), 1000);
    // Five two-second passes after the two-second intro fill the 12 seconds rendered. In each, 0.3
    // s falls in the A5 and 1.5 s in the rest; the last window ends at 11.7 s.
    for (int pass = 0; pass < 5; pass++) {
        SCOPED_TRACE(pass);
        double start = 2 + 2 * pass;
        EXPECT_GT(strength(start + 0.3, 880), 1000);
        EXPECT_LT(strength(start + 0.3, 440), 100);
        EXPECT_LT(strength(start + 1.5, 880), 100);
    }
}

// A ROM of samples in the model's format: count, then offset and name of each, then the data.
QString write_rom(const QString& path, const std::vector<Bytes>& samples)
{
    QByteArray file;
    // Low byte first. Only 16 bits are kept, so the sample count must stay below 65,536.
    auto u16 = [&](uint32_t v) {
        file.append(char(v & 0xFF));
        file.append(char(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            file.append(char((v >> s) & 0xFF));
    };
    // The header size must be known before the first offset is written, because offsets count from
    // the start of the file. An entry takes 4 offset bytes, the letter s, the digits and a zero
    // byte: one sample gives 2 + 4 + 1 + 2 = 9, so its data starts at byte 9.
    int header = 2;
    for (size_t i = 0; i < samples.size(); i++)
        header += 4 + (int)QByteArray::number((int)i).size() + 2;
    u16((uint32_t)samples.size());
    uint32_t offset = (uint32_t)header;
    for (size_t i = 0; i < samples.size(); i++) {
        u32(offset);
        file.append("s" + QByteArray::number((int)i));
        // The char overload appends the terminator counted in the header size; an empty or "\0"
        // string literal would append nothing and shift the data against its offsets.
        file.append('\0');
        offset += (uint32_t)samples[i].size();
    }
    for (const Bytes& s : samples)
        file.append(reinterpret_cast<const char*>(s.data()), (int)s.size());
    QFile out(path);
    // EXPECT is used because ASSERT returns without a value and cannot compile in a function
    // returning QString. The QFile closes on leaving the function, so the data is flushed before
    // the caller uses the path.
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    return path;
}

TEST(VgmRender, PcmReproducesTheSample)
{
    // Half a second of two sines; 100 bytes of silence lead in so that the DAC's first level is 128.
    Bytes sample(22050);
    for (size_t i = 0; i < sample.size(); i++) {
        // The amplitudes add up to at most 0.9, so the bytes stay between 13 and 243 and never
        // wrap. At i = 0 the level is exactly 128.
        double v = 0.6 * std::sin(2 * M_PI * 220 * i / kRate) + 0.3 * std::sin(2 * M_PI * 330 * i / kRate);
        sample[i] = (uint8_t)std::lround(128 + 127 * v);
    }
    const std::pair<const char*, const Vellophone_Studio::Profile*> profiles[] = {
        {"genesis", &Vellophone_Studio::GenesisPreset},
        {"lumen", &Vellophone_Studio::VellophoneLumenPreset},
        {"lumen direct", &Vellophone_Studio::VellophoneLumenDirectPreset},
        {"apex", &Vellophone_Studio::VellophoneApexPreset},
    };
    QTemporaryDir dir;
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.first);
        Song song;
        song.project.setPCMFile(write_rom(dir.filePath("pcm.rom"), {sample}));
        int ch = song.channel(Channel::PCM);
        auto& settings = dynamic_cast<PCMChannelSettings&>(*song.project.getChannel(ch).settings());
        // Only key 60 gets a sample. Key 61 has none assigned here, so its later note lengthens
        // the song without a second sample in the measured range.
        settings.setSample(60, 0);
        song.note(0, ch, 0.5f, 60, 1.0f); // from 11,025 samples on, for longer than the sample
        song.note(0, ch, 3.0f, 61, 0.5f); // keep the song going
        song.place(0, 0);
        EmuPtr emu = open_vgm(song.compile(*p.second), nullptr, p.second->discretePCM());
        std::vector<double> left = channel(render(emu.get(), 44100), 0);

        // The best correlation over small delays (the band-limited steps lag a little).
        const size_t start = 11025 + 2000, n = 15000;
        double best = -1;
        // A negative lag wraps when converted to size_t, but adding it to start + i wraps back to
        // the intended index. Forty samples are a fifth of the 220 Hz period of about 200, too
        // short a delay for an inverted copy to line up and pass.
        for (int lag = -4; lag <= 40; lag++) {
            double sxy = 0, sxx = 0, syy = 0, mx = 0, my = 0;
            for (size_t i = 0; i < n; i++) {
                mx += sample[2000 + i];
                my += left[start + i + lag];
            }
            // Removing the means cancels the bytes' offset of 128, and dividing by both energies
            // cancels the output gain, so only the waveform's shape counts. The small constant
            // gives a silent output a correlation of 0 instead of a division by zero.
            mx /= n;
            my /= n;
            for (size_t i = 0; i < n; i++) {
                double x = sample[2000 + i] - mx, y = left[start + i + lag] - my;
                sxy += x * y;
                sxx += x * x;
                syy += y * y;
            }
            best = std::max(best, sxy / std::sqrt(sxx * syy + 1e-9));
        }
        EXPECT_GT(best, 0.99);
    }
}

TEST(VgmHostile, EveryTruncationOfACompiledSongLoadsOrFailsCleanly)
{
    // Two fixtures that use every kind of command the compiler writes: FM, tone, noise and PCM
    // voices with data block and shorthand commands; melody, rhythm and SSG.
    QTemporaryDir dir;
    Bytes drum(300);
    for (size_t i = 0; i < drum.size(); i++)
        drum[i] = (uint8_t)(128 + 100 * std::sin(i * 0.3) * (1 - i / 300.0));
    QString rom = write_rom(dir.filePath("drum.rom"), {drum});

    Song genesis;
    genesis.project.setPCMFile(rom);
    int fm = genesis.channel(Channel::FM);
    genesis.audible(fm);
    int tone = genesis.channel(Channel::TONE);
    int noise = genesis.channel(Channel::NOISE);
    int pcm = genesis.channel(Channel::PCM);
    genesis.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    genesis.note(0, fm, 0, 57, 0.25f);
    genesis.note(0, tone, 0.05f, 64, 0.1f);
    genesis.note(0, noise, 0.1f, 60, 0.05f);
    genesis.note(0, pcm, 0, 36, 0.02f);
    genesis.note(0, pcm, 0.1f, 36, 0.02f);
    genesis.place(0, 0);
    // The loop starts inside the pattern, where the noise note and second drum hit begin, so cut
    // files also carry a loop point.
    genesis.project.playlist().setLoopOffset(0.1f);

    Song msx2;
    int melody = msx2.channel(Channel::MELODY);
    msx2.audible(melody);
    int rhythm = msx2.channel(Channel::RHYTHM);
    msx2.settings<RhythmChannelSettings>(rhythm).setInstrument(RhythmChannelSettings::SnareDrum);
    int ssg = msx2.channel(Channel::SSG);
    msx2.audible(ssg);
    msx2.note(0, melody, 0, 57, 0.1f);
    msx2.note(0, rhythm, 0.02f, 60, 0.1f);
    msx2.note(0, ssg, 0.05f, 69, 0.1f);
    msx2.place(0, 0);

    const std::pair<Song*, const Vellophone_Studio::Profile*> fixtures[] = {
        {&genesis, &Vellophone_Studio::GenesisPreset},
        {&genesis, &Vellophone_Studio::VellophoneApexPreset},
        {&msx2, &Vellophone_Studio::MSX2Preset},
    };
    for (const auto& f : fixtures) {
        Bytes file = f.first->compile(*f.second);
        SCOPED_TRACE(file.size());
        // Each length is loaded and rendered separately, so the work grows with the file size; the
        // limit keeps the fixtures small.
        ASSERT_LT(file.size(), 2000u);
        // One emulator takes all the prefixes of a fixture, so each load must also replace
        // whatever the previous cut left behind.
        EmuPtr emu(cme_new_emu(cme_vgm_type, 44100));
        cme_ignore_silence(emu.get(), 1);
        for (size_t n = 0; n <= file.size(); n++) {
            // The copy holds exactly n bytes, so the engine is not handed a buffer in which the
            // rest of the song still follows the cut.
            Bytes cut(file.begin(), file.begin() + n);
            const char* err = cme_load_data(emu.get(), cut.data(), (long)cut.size());
            // Up to and including 64 bytes the load must be refused, and there is no track to
            // start. From 65 bytes on it must succeed, even if the cut falls inside a command.
            if (n <= 64) {
                EXPECT_STREQ(err, "Wrong file type for this emulator");
                continue;
            }
            ASSERT_EQ(err, nullptr) << n;
            ASSERT_EQ(cme_start_track(emu.get(), 0), nullptr);
            render(emu.get(), 2000);
        }
    }
}

} // namespace
