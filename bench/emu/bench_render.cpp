// Renders two three-minute songs, built in memory and compiled, through the engine's C interface:
// a Genesis song (six FM channels, three tone channels, noise and PCM drums) and an MSX2 song (six
// melody channels with rhythm, three SSG channels). Prints seconds of audio per second of CPU.
//
//   bench_render                 figures only
//   bench_render <folder>        also writes genesis.vgm, msx2.vgm, genesis.wav and msx2.wav there
//   bench_render <file.vgm>...   renders each file to a WAV file beside it
#include "emu/cme.h"

#include "settings/VellophoneStudio.h"
#include "model/Channel.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/Track.h"
#include "vgm/VGMStream.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Builds two songs note by note, compiles them to VGM bytes and times how fast the engine plays
// them. Drum samples are written to a ROM file first, because the Genesis song refers to that file
// by path. Each compiled song then goes to render, which opens it, plays it block by block against
// the processor clock and, if asked, keeps the samples for a WAV file. When the first argument is
// not a folder, the song building is skipped and the named files go through the same render step.
const int kRate = 44100;
const int kSongBeats = 360; // three minutes at 120 beats per minute
const int kPatternBeats = 16;

// A minor-key progression, one chord per bar: roots as MIDI keys.
const int kRoots[4] = {45, 41, 48, 43};
// Semitones above the root, in the order root, third, fifth.
const int kMinorChord[3] = {0, 3, 7};
const int kMajorChord[3] = {0, 4, 7};

// A project with short helpers for filling it. Channels come first, since notes and settings are
// addressed by the index that channel() returns; all notes go into pattern 0, and arrange() then
// repeats that pattern along the playlist.
struct Song {
    Project project;

    int channel(Channel::Type type)
    {
        project.addChannel();
        int index = project.channelCount() - 1;
        project.getChannel(index).setType(type);
        return index;
    }
    template <class Settings>
    Settings& settings(int channel)
    {
        // The cast is to a reference, so asking for settings that don't match the channel's type
        // throws std::bad_cast. The type must therefore be set before this is called.
        return dynamic_cast<Settings&>(*project.getChannel(channel).settings());
    }
    void note(int channel, float time, int key, float beats, int velocity = 100)
    {
        // Times and lengths are in beats, counted from the start of the pattern.
        project.getPattern(0)->getTrack(channel)->addItem(time, Note(key, beats, velocity));
    }
    // The pattern over and over until the song is three minutes long.
    void arrange()
    {
        // 360 beats are not a whole number of 16-beat patterns: this places 23 copies, at 0 to
        // 352, and the last runs to beat 368. The time limit given to render cuts the song at
        // three minutes.
        for (int t = 0; t < kSongBeats; t += kPatternBeats)
            project.playlist().addItem((float)t, 0);
        project.setPlayMode(Project::SONG);
    }
};

const int* chord(int bar)
{
    // Bar 2, on root 48, is the one major chord; the other three bars are minor.
    return bar == 2 ? kMajorChord : kMinorChord;
}

// A YM2612 patch of the algorithm, with carrier and modulator envelopes that sustain.
void fm_patch(FMChannelSettings& fm, int algorithm, int feedback, int modulator_level)
{
    fm.algorithm().setAlgorithm(algorithm);
    fm.algorithm().setFeedback(feedback);
    for (int op = 0; op < 4; op++) {
        OPNOperatorSettings& o = fm.operators()[op];
        // Operator 1 runs at twice the note's frequency, the others at the note's own.
        o.setMul(op == 1 ? 2 : 1);
        o.envelopeSettings().setAr(31);
        o.envelopeSettings().setD1r(6 + op);
        o.envelopeSettings().setT2l(3);
        o.envelopeSettings().setD2r(2);
        o.envelopeSettings().setRr(8);
        // The last operator gets 0, which is full volume because the level is an attenuation; the
        // other three get modulator_level, so a larger value makes them weaker.
        o.envelopeSettings().setT1l(op == 3 ? 0 : modulator_level);
    }
}

// Drum samples, unsigned 8-bit at 44,100 Hz: a falling sine kick, a noise snare, a short hat.
std::vector<QByteArray> drum_samples()
{
    std::vector<QByteArray> samples(3);
    // A fixed seed gives the same drums on each run, so results stay comparable. The lambda holds
    // the state by reference, and the hat carries on where the snare left off.
    uint32_t noise = 0x12345;
    auto next_noise = [&]() {
        noise = noise * 1103515245u + 12345u;
        // Uses bits 16 to 23, because the low bits of a generator with a power-of-two modulus
        // repeat quickly. The result lies between -128 and 127.
        return (int)((noise >> 16) & 0xFF) - 128;
    };
    for (int i = 0; i < 6000; i++) {
        double env = std::exp(-i / 1500.0);
        // This is the running sum of a falling pitch, not pitch times time: the frequency starts
        // at 110 Hz and sinks towards 50 Hz, passing about 72 Hz at sample 800. Multiplying a
        // changing frequency by i would bend the sweep wrongly.
        double phase = 2 * M_PI * (50.0 * i / kRate + 60.0 * (1 - std::exp(-i / 800.0)) * 800.0 / kRate);
        // Silence is 128 in unsigned samples. A swing of at most 120 keeps values within 8 to 248,
        // so the byte can't wrap.
        samples[0].append(char(128 + (int)(120 * env * std::sin(phase))));
    }
    // Scaling by 0.9 limits the noise to -115 to 114 before the 128 is added, so this stays within
    // a byte too.
    for (int i = 0; i < 5000; i++)
        samples[1].append(char(128 + (int)(next_noise() * 0.9 * std::exp(-i / 1200.0))));
    for (int i = 0; i < 1500; i++)
        samples[2].append(char(128 + (int)(next_noise() * 0.6 * std::exp(-i / 300.0))));
    return samples;
}

// The PCM sample ROM file of the model: count, then offset and name of each sample, then the data.
bool write_rom(const QString& path, const std::vector<QByteArray>& samples)
{
    QByteArray file;
    // Low byte first, as in u32 below.
    auto u16 = [&](uint32_t v) {
        file.append(char(v & 0xFF));
        file.append(char(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            file.append(char((v >> s) & 0xFF));
    };
    // Offsets count from the start of the file, so the size of the whole table must be known
    // before the first one is written. An entry takes 4 bytes of offset, the digits of its index,
    // and 2 bytes for the letter d and the closing zero. Three samples give 2 + 3 * 7 = 23, and
    // the offsets become 23, 6023 and 11023.
    int header = 2;
    for (size_t i = 0; i < samples.size(); i++)
        header += 4 + (int)QByteArray::number((int)i).size() + 2;
    u16((uint32_t)samples.size());
    uint32_t offset = (uint32_t)header;
    for (size_t i = 0; i < samples.size(); i++) {
        u32(offset);
        file.append("d" + QByteArray::number((int)i));
        // Appending a QByteArray leaves out its terminator, so the zero that ends the name is
        // added here; the header size already counts it.
        file.append('\0');
        offset += (uint32_t)samples[i].size();
    }
    for (const QByteArray& s : samples)
        file.append(s);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

QByteArray genesis_song(const QString& rom_path)
{
    Song song;
    int fm[6];
    for (int i = 0; i < 6; i++) {
        fm[i] = song.channel(Channel::FM);
        // The channels get algorithms 2, 4, 4, 4, 3 and 4, feedback 0 to 3 and then 0 and 1, and
        // modulator levels from 20 to 40, so the six voices differ in the work they give the chip.
        fm_patch(song.settings<FMChannelSettings>(fm[i]), i % 2 ? 4 : 2 + i % 3, i % 4, 20 + 4 * i);
    }
    int tone[3];
    for (int& t : tone)
        t = song.channel(Channel::TONE);
    int noise = song.channel(Channel::NOISE);
    song.settings<NoiseChannelSettings>(noise).setNoiseType(NoiseChannelSettings::WHITE);
    int pcm = song.channel(Channel::PCM);
    song.project.setPCMFile(rom_path);
    auto& drums = song.settings<PCMChannelSettings>(pcm);
    // Ties keys to samples by their order in the ROM: 36 is the kick, 38 the snare, 42 the hat.
    // The drum notes below use these same keys.
    drums.setSample(36, 0);
    drums.setSample(38, 1);
    drums.setSample(42, 2);

    // Four bars of four beats fill the 16-beat pattern exactly. A change to the bar count must go
    // together with kPatternBeats, or repeats will overlap or leave gaps.
    for (int bar = 0; bar < 4; bar++) {
        float b = bar * 4.0f;
        int root = kRoots[bar];
        const int* c = chord(bar);
        // FM 1-3: sustained chord; FM 4: bass in eighths; FM 5: melody; FM 6: counter-line.
        for (int v = 0; v < 3; v++)
            song.note(fm[v], b, root + 12 + c[v], 3.5f, 80);
        // Each fourth eighth note rises a fifth. The length of 0.45 is shorter than the half-beat
        // step, so a note ends before the next begins.
        for (int e = 0; e < 8; e++)
            song.note(fm[3], b + e * 0.5f, root - 12 + (e % 4 == 3 ? 7 : 0), 0.45f, 100);
        // Steps through the chord by two places, starting one place later in each bar: bar 0 takes
        // tones 0, 2, 1, 0 and so on. Notes 2 and 5 jump up an octave.
        for (int q = 0; q < 8; q++)
            song.note(fm[4], b + q * 0.5f, root + 24 + c[(q * 2 + bar) % 3] + (q % 3 == 2 ? 12 : 0), 0.4f, 90);
        for (int h = 0; h < 4; h++)
            song.note(fm[5], b + h, root + 19 + c[h % 3], 0.9f, 70);
        // Tone channels: an arpeggio in sixteenths, split over the three voices.
        for (int s = 0; s < 16; s++)
            song.note(tone[s % 3], b + s * 0.25f, root + 24 + c[s % 3] + 12 * (s / 8), 0.2f, 60);
        // Noise: off-beat hats; PCM: kick, snare and hats.
        for (int e = 0; e < 8; e++) {
            if (e % 2)
                song.note(noise, b + e * 0.5f, 60, 0.1f, 50);
            // Kick on beats 0 and 2, snare on 1 and 3, hat on the half beats between them.
            song.note(pcm, b + e * 0.5f, e % 4 == 0 ? 36 : e % 4 == 2 ? 38 : 42, 0.45f, 100);
        }
    }
    song.arrange();
    VGMStream stream(Vellophone_Studio::GenesisPreset);
    return stream.compile(song.project, true, nullptr, -1, -1, 0, nullptr);
}

// Plays much the same four bars as the Genesis song, with the parts moved to this chip set: six
// melody voices take the FM parts, without the octave jumps, the SSG voices take the arpeggio, and
// rhythm channels replace the PCM drums. It needs no sample file.
QByteArray msx2_song()
{
    Song song;
    const int patches[6] = {1, 3, 6, 7, 11, 14};
    int melody[6];
    for (int i = 0; i < 6; i++) {
        melody[i] = song.channel(Channel::MELODY);
        song.settings<MelodyChannelSettings>(melody[i]).setPatch(patches[i]);
    }
    int rhythm[3];
    // The order matters: the drum loop below picks a channel by its position here.
    const RhythmChannelSettings::Instrument kits[3] = {
        RhythmChannelSettings::BassDrum, RhythmChannelSettings::SnareDrum, RhythmChannelSettings::HighHat};
    for (int i = 0; i < 3; i++) {
        rhythm[i] = song.channel(Channel::RHYTHM);
        song.settings<RhythmChannelSettings>(rhythm[i]).setInstrument(kits[i]);
    }
    int ssg[3];
    for (int& s : ssg) {
        s = song.channel(Channel::SSG);
        song.settings<SSGChannelSettings>(s).setTone(true);
    }

    for (int bar = 0; bar < 4; bar++) {
        float b = bar * 4.0f;
        int root = kRoots[bar];
        const int* c = chord(bar);
        for (int v = 0; v < 3; v++)
            song.note(melody[v], b, root + 12 + c[v], 3.5f, 80);
        for (int e = 0; e < 8; e++)
            song.note(melody[3], b + e * 0.5f, root - 12 + (e % 4 == 3 ? 7 : 0), 0.45f, 100);
        for (int q = 0; q < 8; q++)
            song.note(melody[4], b + q * 0.5f, root + 24 + c[(q * 2 + bar) % 3], 0.4f, 90);
        for (int h = 0; h < 4; h++)
            song.note(melody[5], b + h, root + 19 + c[h % 3], 0.9f, 70);
        // s % 3 picks both the voice and the chord tone, so a voice repeats one tone of the chord
        // every 0.75 beats. From s = 8 on, s / 8 lifts the line an octave.
        for (int s = 0; s < 16; s++)
            song.note(ssg[s % 3], b + s * 0.25f, root + 24 + c[s % 3] + 12 * (s / 8), 0.2f, 60);
        for (int e = 0; e < 8; e++) {
            // The channel, not the key, selects the drum, so all hits share key 60. Bass drum
            // falls on e = 0 and 4, snare on 2 and 6, hat on the odd steps.
            song.note(rhythm[e % 4 == 0 ? 0 : e % 4 == 2 ? 1 : 2], b + e * 0.5f, 60, 0.4f, 100);
        }
    }
    song.arrange();
    VGMStream stream(Vellophone_Studio::MSX2Preset);
    return stream.compile(song.project, true, nullptr, -1, -1, 0, nullptr);
}

// Writes the lowest byte first, as WAV headers require: 44100 in 4 bytes becomes 44 AC 00 00 in
// hex.
void put_le(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.append(char((value >> (8 * i)) & 0xFF));
}

bool write_wav(const QString& path, const std::vector<short>& samples)
{
    QByteArray file("RIFF");
    uint32_t data_size = (uint32_t)(samples.size() * 2);
    // The RIFF size leaves out its own 8-byte opening. The 36 is made of 4 bytes for WAVE, 24 for
    // the format chunk and 8 for the data chunk's header.
    put_le(file, 36 + data_size, 4);
    file.append("WAVEfmt ");
    put_le(file, 16, 4);
    put_le(file, 1, 2); // PCM
    put_le(file, 2, 2); // stereo
    put_le(file, kRate, 4);
    // Bytes per second, 176,400: two channels of two bytes each. The next two fields, 4 bytes per
    // pair and 16 bits per sample, must agree with it.
    put_le(file, kRate * 4, 4);
    put_le(file, 4, 2);
    put_le(file, 16, 2);
    file.append("data");
    put_le(file, data_size, 4);
    // Copies the samples as they lie in memory, which matches the format on a little-endian
    // machine.
    file.append(reinterpret_cast<const char*>(samples.data()), (int)data_size);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// Renders the track for at most max_ms (or until it ends); returns audio seconds per CPU second.
double render(const QByteArray& file, long max_ms, std::vector<short>* keep)
{
    cme_emu_t* emu = nullptr;
    // A non-null result is the error text; null means success.
    if (vorple_err_t err = cme_open_data(file.constData(), file.size(), &emu, kRate)) {
        std::fprintf(stderr, "open: %s\n", err);
        return 0;
    }
    if (vorple_err_t err = cme_start_track(emu, 0)) {
        std::fprintf(stderr, "start: %s\n", err);
        cme_delete(emu);
        return 0;
    }
    const int block = 4096;
    std::vector<short> buf(block);
    // Counts single samples, two per pair. The product is taken in double because 180,000 * 44,100
    // would overflow a 32-bit long.
    long total = (long)((double)max_ms * kRate / 1000) * 2;
    long done = 0;
    // Starts after opening and starting the track, so loading is not timed. Copying into keep is
    // inside the loop and does count.
    std::clock_t begin = std::clock();
    // Plays whole blocks: three minutes need 3876 of them, 96 samples past the limit. A track that
    // ends early stops the loop, and the audio length below comes from done, not from max_ms.
    while (done < total && !cme_track_ended(emu)) {
        cme_play(emu, block, buf.data());
        if (keep)
            keep->insert(keep->end(), buf.begin(), buf.end());
        done += block;
    }
    double cpu = (double)(std::clock() - begin) / CLOCKS_PER_SEC;
    cme_delete(emu);
    double audio = done / 2.0 / kRate;
    // A run too short for the clock to register reports 0 instead of dividing by zero.
    return cpu > 0 ? audio / cpu : 0;
}

bool write_file(const QString& path, const QByteArray& data)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

// A file that can't be read or whose WAV can't be written is counted and the rest still run; the
// exit code is 1 if there was such a failure.
int render_files(int argc, char** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; i++) {
        QFile in(QString::fromLocal8Bit(argv[i]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: cannot read\n", argv[i]);
            ++failures;
            continue;
        }
        QByteArray file = in.readAll();
        // Used when the length can't be read from the file.
        long length_ms = 150000;
        cme_emu_t* info_emu = nullptr;
        if (!cme_open_data(file.constData(), file.size(), &info_emu, cme_info_only)) {
            cme_info_t* info = nullptr;
            if (!cme_track_info(info_emu, &info, 0)) {
                // Copied out before the info is freed.
                length_ms = info->play_ms;
                cme_free_info(info);
            }
        }
        cme_delete(info_emu);
        std::vector<short> samples;
        double speed = render(file, length_ms, &samples);
        QFileInfo fi(in.fileName());
        // Drops the last suffix alone, so a.b.vgm becomes a.b.wav. A file already there is
        // overwritten.
        QString wav = fi.dir().filePath(fi.completeBaseName() + ".wav");
        if (!write_wav(wav, samples)) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(wav));
            ++failures;
        }
        std::printf("render: %s %.1f\n", qPrintable(fi.fileName()), speed);
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    // An argument that is not an existing folder counts as a file, so a mistyped folder name ends
    // in the "cannot read" message.
    if (argc > 1 && !QFileInfo(QString::fromLocal8Bit(argv[1])).isDir())
        return render_files(argc, argv);
    QString out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();

    // The folder is deleted when this object goes out of scope, so it has to outlive the compiling
    // of the Genesis song, which is given a path inside it.
    QTemporaryDir temp;
    QString rom = temp.filePath("drums.rom");
    if (!write_rom(rom, drum_samples())) {
        std::fprintf(stderr, "cannot write the drum ROM\n");
        return 1;
    }
    // Both songs are compiled before any timing begins.
    const QByteArray songs[2] = {genesis_song(rom), msx2_song()};
    const char* names[2] = {"genesis", "msx2"};
    // At 120 beats per minute a beat lasts 500 ms, which makes 180,000 ms.
    const long song_ms = kSongBeats * 500L;
    double speed[2];
    for (int i = 0; i < 2; i++) {
        std::vector<short> samples;
        // Without an output folder no samples are kept, so the figure covers playing alone.
        speed[i] = render(songs[i], song_ms, out_dir.isEmpty() ? nullptr : &samples);
        std::printf("%s: %d bytes, %.1f s of audio\n", names[i], (int)songs[i].size(), song_ms / 1000.0);
        if (!out_dir.isEmpty()) {
            QDir dir(out_dir);
            if (!write_file(dir.filePath(QString(names[i]) + ".vgm"), songs[i])
                || !write_wav(dir.filePath(QString(names[i]) + ".wav"), samples)) {
                std::fprintf(stderr, "cannot write to %s\n", qPrintable(out_dir));
                return 1;
            }
        }
    }
    std::printf("render: genesis %.1f msx2 %.1f\n", speed[0], speed[1]);
    return 0;
}
