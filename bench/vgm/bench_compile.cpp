// Compile time of a busy 5-minute song for every device profile, of the same song four times as long, and of
// one whose patterns are four times as long (with as many more instrument changes and bends).
//
//   bench_compile [--only=<profile>] [--runs=N] [output folder]
//
// With a folder, each profile's compiled file of the 5-minute song is written there as <profile>.vgm. --only
// times one profile (for a profiler); --runs sets how many runs each figure is the best of (7).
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

#include "BenchTiming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

namespace {

constexpr int kTempo = 120;
constexpr int kPatternBeats = 32; // 8 bars of 4
constexpr int kPatterns = 4;
constexpr float kNoteBeats = 0.25f; // 240 notes a minute per channel at 120 bpm

QString writeRom(const QString& path)
{
    // Eight drum samples of 2000 to 9000 bytes.
    QByteArray header, data;
    const int count = 8;
    const int headerSize = 2 + count * (4 + 3);
    header.append(char(count));
    header.append(char(0));
    for (int i = 0; i < count; ++i) {
        const quint32 offset = quint32(headerSize + data.size());
        for (int shift = 0; shift < 32; shift += 8)
            header.append(char((offset >> shift) & 0xFF));
        header.append("d" + QByteArray::number(i));
        header.append('\0');
        for (int n = 0; n < 2000 + i * 1000; ++n)
            data.append(char(128 + ((n * (i + 3)) % 64) - 32));
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(header + data);
    return path;
}

void buildSong(Project& project, const QString& romPath, int placements, int patternBeats = kPatternBeats)
{
    project.setTempo(kTempo);
    project.setPCMFile(romPath);
    const Channel::Type types[16] = {Channel::TONE, Channel::TONE, Channel::TONE, Channel::NOISE,
                                     Channel::FM,   Channel::FM,   Channel::FM,   Channel::FM,
                                     Channel::SSG,  Channel::SSG,  Channel::MELODY, Channel::MELODY,
                                     Channel::MELODY, Channel::RHYTHM, Channel::RHYTHM, Channel::PCM};
    for (int c = 0; c < 16; ++c) {
        project.addChannel();
        project.getChannel(c).setType(types[c]);
        ChannelSettings* settings = project.getChannel(c).settings();
        if (auto* pcm = dynamic_cast<PCMChannelSettings*>(settings))
            for (int key = 36; key < 44; ++key)
                pcm->setSample(key, key - 36);
        if (auto* rhythm = dynamic_cast<RhythmChannelSettings*>(settings))
            rhythm->setInstrument(RhythmChannelSettings::Instrument(c % 5));
        if (auto* ssg = dynamic_cast<SSGChannelSettings*>(settings))
            ssg->setTone(true);
    }
    for (int p = 0; p < kPatterns; ++p) {
        Pattern* pattern = project.getPattern(p);
        for (int c = 0; c < 16; ++c) {
            Track* track = pattern->getTrack(c);
            const Channel::Type type = types[c];
            for (int step = 0; step * kNoteBeats < patternBeats; ++step) {
                const int key = type == Channel::PCM ? 36 + (step + p) % 8 : 36 + (step * 7 + c * 5 + p * 3) % 48;
                track->addItem(step * kNoteBeats, Note(key, kNoteBeats * (1 + step % 2), 60 + (step * 13) % 41));
            }
            // An instrument change every 16 beats.
            for (float at = 8.0f; at < float(patternBeats); at += 16.0f) {
                ChannelSettings* change = project.getChannel(c).settings()->copy();
                if (auto* fm = dynamic_cast<FMChannelSettings*>(change))
                    fm->algorithm().setAlgorithm((p + int(at)) % 8);
                if (auto* melody = dynamic_cast<MelodyChannelSettings*>(change))
                    melody->setPatch((p + int(at)) % 16);
                if (auto* noise = dynamic_cast<NoiseChannelSettings*>(change))
                    noise->setNoiseType(NoiseChannelSettings::NoiseType(int(at) % 2));
                change->setVolume(80 + int(at) % 20);
                track->addSettingsChange(at + 0.1f, change);
            }
            if (project.getChannel(c).settings()->supportsPitchChanges())
                for (int bend = 0; bend * 2 < patternBeats; ++bend)
                    track->addPitchChange(bend * 2.0f + 0.125f, float(bend % 5 - 2) / 2.0f);
        }
    }
    for (int i = 0; i < placements; ++i)
        project.playlist().addItem(float(i * patternBeats), i % kPatterns);
    project.playlist().setLoopOffset(float(patternBeats));
    project.playlist().addLFOChange(16.0f, 3);
    project.playlist().addNoiseFrequencyChange(20.0f, 7);
}

struct Named {
    const char* name;
    Vellophone_Studio::Profile profile;
};

const Named kProfiles[] = {
    {"lumen", Vellophone_Studio::VellophoneLumenPreset},
    {"lumenDirect", Vellophone_Studio::VellophoneLumenDirectPreset},
    {"apex", Vellophone_Studio::VellophoneApexPreset},
    {"apexDirect", Vellophone_Studio::VellophoneApexDirectPreset},
    {"genesis", Vellophone_Studio::GenesisPreset},
    {"msx2", Vellophone_Studio::MSX2Preset},
};

double compileMs(Project& project, const Vellophone_Studio::Profile& profile, QByteArray* file)
{
    // Processor time: the machine is shared, and a compile runs on one core.
    const double begin = bench::threadCpuMs();
    VGMStream stream(profile);
    QByteArray compiled = stream.compile(project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    const double ms = bench::threadCpuMs() - begin;
    if (file)
        *file = std::move(compiled);
    return ms;
}

// The best of a few runs of a song and of one four times as large, in milliseconds of CPU time. A run of
// the song is four compiles back to back, counted as their mean, so that every timed sample lasts about as
// long as one of the large song: on a shared machine a short sample slips into a quiet moment more easily
// than a long one, and the best of short samples would make the ratio look worse than the work is. The
// runs alternate, so a busy stretch falls on both alike, and both get as many runs.
std::pair<double, double> timePair(Project& song, Project& large, const Vellophone_Studio::Profile& profile,
                                   QByteArray* file, int runs)
{
    constexpr int kBatch = 4;
    double best = 1e30, largeBest = 1e30;
    for (int run = 0; run < runs; ++run) {
        double batch = 0.0;
        for (int i = 0; i < kBatch; ++i)
            batch += compileMs(song, profile, run == 0 && i == 0 ? file : nullptr);
        best = std::min(best, batch / kBatch);
        largeBest = std::min(largeBest, compileMs(large, profile, nullptr));
    }
    return {best, largeBest};
}

int countNotes(const Project& project)
{
    int notes = 0;
    for (const Playlist::Item* item : project.playlist().items())
        for (const Track* track : project.getPattern(item->pattern())->tracks())
            notes += int(track->items().size());
    return notes;
}

} // namespace

int main(int argc, char** argv)
{
    QString only;
    QString folder;
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--only=")))
            only = arg.mid(7);
        else if (arg.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, arg.mid(7).toInt());
        else
            folder = arg;
    }
    QTemporaryDir dir;
    const QString romPath = writeRom(dir.filePath("drums.rom"));
    const int placements = (5 * 60 * kTempo / 60 + kPatternBeats - 1) / kPatternBeats; // 5 minutes
    Project song;
    buildSong(song, romPath, placements);
    Project longSong;
    buildSong(longSong, romPath, placements * 4);
    Project longPatterns;
    buildSong(longPatterns, romPath, placements, kPatternBeats * 4);
    const double seconds = song.getLength() / kTempo * 60.0;
    std::printf("song: %.0f s, %d notes on 16 channels; long song: %d notes\n", seconds, countNotes(song),
                countNotes(longSong));

    double genesisMs = 0.0;
    for (const Named& p : kProfiles) {
        if (!only.isEmpty() && only != QLatin1String(p.name))
            continue;
        QByteArray file;
        const auto [ms, longMs] = timePair(song, longSong, p.profile, &file, runs);
        std::printf("%-12s %8.2f ms  (4x song: %8.2f ms, ratio %.2f)  %lld bytes\n", p.name, ms, longMs, longMs / ms,
                    (long long)file.size());
        if (p.profile == Vellophone_Studio::GenesisPreset)
            genesisMs = ms;
        if (!folder.isEmpty()) {
            QFile out(QDir(folder).filePath(QString::fromLatin1(p.name) + ".vgm"));
            if (out.open(QIODevice::WriteOnly))
                out.write(file);
        }
    }
    if (!only.isEmpty() && only != QLatin1String("genesis"))
        return 0;
    double longPatternsMs = 0.0;
    std::tie(genesisMs, longPatternsMs) = timePair(song, longPatterns, Vellophone_Studio::GenesisPreset, nullptr, runs);
    std::printf("genesis, patterns 4x as long: %8.2f ms, ratio %.2f\n", longPatternsMs, longPatternsMs / genesisMs);
    // Last line: Genesis milliseconds per song, and seconds of music per millisecond of compile.
    std::printf("compile: %.2f ms, %.2f\n", genesisMs, seconds / genesisMs);
    return 0;
}
