// Writes small valid files of one kind into a folder, as the starting corpus of a fuzz target: the fuzzers
// then mutate real projects, patches, layouts, ROMs, OPM banks, MIDI files, compiled VGM files and
// clipboard documents instead of starting from nothing.
//   make_fuzz_seeds <project|patch|layout|rom|opm|midi|vgm|vgmfile|clipboard> <folder>
// The files are made by the program's own writers, so they follow the formats as the program writes them.

#include "midi/MIDIFile.h"
#include "midi/MIDI.h"
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "vgm/VGMStream.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>

namespace {

// Success is a bool so that the seed functions can chain calls with &&, where the first failure
// skips the rest. The reason goes to stderr here, as callers pass on nothing but false.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // If open() fails the || skips the write. A short write counts as a failure too, since the
    // returned count must equal the full size.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Lowest byte first, whatever the host's byte order: 85 becomes 55 00 00 00 in hex.
void appendU32(QByteArray& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

// A ROM as the builder writes it: the header, then the samples back to back.
QByteArray romBytes(const QList<QPair<QByteArray, QByteArray>>& samples)
{
    // Offsets count from the start of the file, so the whole header must be measured before the
    // first one is written. It is 2 bytes for the count, then per sample 4 for the offset, the
    // name and 1 for its terminator. "kick" and "snare" give 2 + 9 + 10 = 21.
    int headerBytes = 2;
    for (const auto& sample : samples) {
        headerBytes += 4 + int(sample.first.size()) + 1;
    }
    QByteArray bytes;
    bytes.append(char(samples.size() & 0xFF));
    bytes.append(char(samples.size() >> 8));
    // The first sample starts right after the header, and each later one where the previous ends.
    // With a header of 21 and a first sample of 64 bytes, the offsets are 21 and 85.
    uint32_t offset = uint32_t(headerBytes);
    for (const auto& sample : samples) {
        appendU32(bytes, offset);
        bytes += sample.first + '\0';
        offset += uint32_t(sample.second.size());
    }
    // The data must follow in the same order as the table above, or the offsets would point at the
    // wrong samples.
    for (const auto& sample : samples) {
        bytes += sample.second;
    }
    return bytes;
}

// Makes a sawtooth around the midpoint 128. The mask wraps values past either end: step 3 reaches
// 257 at i = 43 and stores 1, and step -5 reaches -2 at i = 26 and stores 254.
QByteArray ramp(int length, int step)
{
    QByteArray bytes;
    for (int i = 0; i < length; ++i) {
        bytes.append(char((128 + i * step) & 0xFF));
    }
    return bytes;
}

// A project of every channel type with notes, pitch bends, settings changes and playlist changes.
Project fullProject(const QString& romPath)
{
    // The code below addresses channels by number, so it depends on this list's order and on a new
    // project having no channels: 0 is FM, 1 TONE, 2 NOISE, 3 PCM and 4 SSG.
    Project project;
    const Channel::Type types[] = {Channel::FM, Channel::TONE, Channel::NOISE, Channel::PCM, Channel::SSG};
    for (Channel::Type type : types) {
        project.addChannel();
        project.getChannel(project.channelCount() - 1).setType(type);
    }
    // The cast is unchecked. It holds only because channel 0 was given the FM type above, so
    // reordering the types means changing these indices too.
    auto* fm = static_cast<FMChannelSettings*>(project.getChannel(0).settings());
    fm->algorithm().setAlgorithm(4);
    fm->algorithm().setFeedback(3);
    for (OPNOperatorSettings& op : fm->operators()) {
        op.envelopeSettings().setAr(31);
        op.envelopeSettings().setRr(7);
    }
    // Keys 36 and 38 play samples 0 and 1, which are "kick" and "snare" in the ROMs that the VGM
    // seeds write. The notes on channel 3 below use these same two keys.
    static_cast<PCMChannelSettings*>(project.getChannel(3).settings())->setSample(36, 0);
    static_cast<PCMChannelSettings*>(project.getChannel(3).settings())->setSample(38, 1);
    Pattern* pattern = project.getPattern(0);
    for (int channel = 0; channel < project.channelCount(); ++channel) {
        Track* track = pattern->getTrack(channel);
        // The PCM channel gets its mapped keys. The others start on 57 + channel, so FM plays 57
        // and SSG 61, and then all play 60.
        track->addItem(0.0f, Note(channel == 3 ? 36 : 57 + channel, 0.5f, 100));
        track->addItem(0.5f, Note(channel == 3 ? 38 : 60, 0.25f, 70));
    }
    pattern->getTrack(0)->addPitchChange(0.25f, 0.5f);
    // The change gets the result of copy(), not the channel's own settings pointer.
    pattern->getTrack(0)->addSettingsChange(0.5f, project.getChannel(0).settings()->copy());
    project.getPattern(1)->setName("B");
    project.getPattern(1)->getTrack(1)->addItem(0.0f, Note(64, 1.0f, 100));
    // The second placement starts at 1.0, which is also the loop offset. The LFO and user tone
    // changes at 0.5 and 0.75 therefore fall before the loop point.
    project.playlist().addItem(0.0f, 0);
    project.playlist().addItem(1.0f, 1);
    project.playlist().setLoopOffset(1.0f);
    project.playlist().addLFOChange(0.5f, 3);
    project.playlist().addUserToneChange(0.75f, OPLSettings());
    project.setTempo(240);
    project.setPlayMode(Project::SONG);
    project.info().setTitle("Seed");
    project.info().setAuthor("Fuzz");
    // The project is given just a path. A caller that needs the samples themselves must write the
    // ROM there first, as vgmSeeds and vgmFileSeeds do.
    project.setPCMFile(romPath);
    return project;
}

// A short YM2413 project: melody, rhythm and SSG channels.
Project opllProject()
{
    Project project;
    const Channel::Type types[] = {Channel::MELODY, Channel::RHYTHM, Channel::SSG};
    for (Channel::Type type : types) {
        project.addChannel();
        project.getChannel(project.channelCount() - 1).setType(type);
    }
    Pattern* pattern = project.getPattern(0);
    for (int channel = 0; channel < project.channelCount(); ++channel) {
        // One note per channel, all at offset 0 and on different pitches: 60, 61 and 62.
        pattern->getTrack(channel)->addItem(0.0f, Note(60 + channel, 0.5f, 90));
    }
    project.playlist().addItem(0.0f, 0);
    project.setTempo(240);
    project.setPlayMode(Project::SONG);
    return project;
}

bool projectSeeds(const QDir& out)
{
    // Three cases: a project left as constructed, one using every feature of fullProject, and the
    // YM2413 one. The ROM is a bare file name, so no path of the machine that made the seeds gets
    // into them.
    Project empty;
    return write(out.filePath("default.vlp"), BSON::encode(empty))
        && write(out.filePath("full.vlp"), BSON::encode(fullProject("drums.rom")))
        && write(out.filePath("opll.vlp"), BSON::encode(opllProject()));
}

bool patchSeeds(const QDir& out)
{
    FMChannelSettings fm;
    FMChannelSettings bright;
    bright.algorithm().setAlgorithm(7);
    // Operators are indexed from 0, so this changes the fourth one and the next line the second.
    bright.operators()[3].setMul(3);
    bright.operators()[1].setAm(true);
    OPLSettings tone;
    tone.operators()[0].envelopeSettings().setAr(12);
    return write(out.filePath("default.opn"), BSON::encodeSettings(&fm))
        && write(out.filePath("bright.opn"), BSON::encodeSettings(&bright))
        && write(out.filePath("tone.opl"), BSON::encodeSettings(&tone));
}

bool layoutSeeds(const QDir& out)
{
    PCMChannelSettings layout;
    // Keys 35 to 44 map to samples 0 to 9.
    for (int key = 35; key < 45; ++key) {
        layout.setSample(key, key - 35);
    }
    PCMChannelSettings empty;
    return write(out.filePath("ten.lay"), BSON::encodeSettings(&layout))
        && write(out.filePath("empty.lay"), BSON::encodeSettings(&empty));
}

bool romSeeds(const QDir& out)
{
    // An empty list gives just the two zero bytes of the count. In names.rom the header takes 36
    // bytes and the offsets are 36, 52, 60 and 60: the unnamed sample has no data, so it shares
    // its offset with "last". The second name holds a two-byte UTF-8 character, which counts as
    // two in the header size.
    return write(out.filePath("empty.rom"), romBytes({}))
        && write(out.filePath("two.rom"), romBytes({{"kick", ramp(64, 3)}, {"snare", ramp(48, -5)}}))
        && write(out.filePath("names.rom"), romBytes({{"35_BD1", ramp(16, 1)}, {QByteArray("t\xC3\xB6n"), ramp(8, 9)},
                                                      {"", QByteArray()}, {"last", ramp(20, 2)}}));
}

bool opmSeeds(const QDir& out)
{
    // Line ends are mixed on purpose of coverage: the first patch ends its lines with LF, the
    // second with CR LF.
    const QByteArray bank = "//MiOPMdrv sound bank Paramer Ver2002.04.22\n"
                            "//LFO: LFRQ AMD PMD WF NFRQ\n"
                            "//CH: PAN FL CON AMS PMS SLOT NE\n"
                            "//[OPname]: AR D1R D2R RR D1L TL KS MUL DT1 DT2 AMS-EN\n"
                            "\n"
                            "@:0 Ivory Ebony\n"
                            "LFO: 0 0 0 0 0\n"
                            "CH: 64 5 2 0 0 120 0\n"
                            "M1: 24 1 1 3 15 41 1 1 2 0 0\n"
                            "C1: 31 6 0 7 2 0 1 1 3 0 0\n"
                            "M2: 24 1 1 3 15 41 1 1 2 0 0\n"
                            "C2: 31 6 0 7 2 0 1 1 3 0 128\n"
                            "\r\n"
                            "@:1 Pan Floot\r\n"
                            "LFO: 0 0 0 0 0\r\n"
                            "CH: 64 7 4 1 2 120 0\r\n"
                            "M1: 20 5 3 4 8 30 0 2 0 0 0\r\n"
                            "C1: 20 5 3 4 8 0 0 1 0 0 0\r\n"
                            "M2: 20 5 3 4 8 30 0 2 0 0 0\r\n"
                            "C2: 20 5 3 4 8 0 0 1 0 0 0\r\n";
    // The second file starts with a UTF-8 byte order mark and keeps 200 bytes of the bank. That
    // cuts it inside the first patch's CH line, after "CH: 64 5", so it has no operator lines.
    return write(out.filePath("bank.opm"), bank) && write(out.filePath("bom.opm"), "\xEF\xBB\xBF" + bank.mid(0, 200));
}

bool midiSeeds(const QDir& out)
{
    Track track;
    track.addItem(0.0f, Note(60, 1.0f, 100));
    track.addItem(0.5f, Note(64, 0.5f, 50));
    track.addItem(1.5f, Note(67, 0.25f, 1));
    MIDIFile file;
    MIDI::fromTrack(track, file, 480);
    // A format 1 file with tempo, name, program change, running status, sysex and meta events.
    static const char kFormat1[] =
        "MThd\0\0\0\6\0\1\0\2\0\140MTrk\0\0\0\23\0\377\3\4Bass\0\377\121\3\7\241\40\0\377\57\0"
        "MTrk\0\0\0\26\0\300\5\0\220\74\144\140\76\120\0\360\1\367\201\100\74\0\0\377\57\0";
    // The length is passed because the data holds zero bytes, at which a plain C string would end;
    // the - 1 drops the literal's own terminator. The escapes are octal: the track lengths \23 and
    // \26 are 19 and 22 bytes and must be updated with any edit. The tempo bytes \7\241\40 are
    // 500,000 microseconds per quarter note, or 120 beats per minute.
    const QByteArray format1(kFormat1, int(sizeof kFormat1) - 1);
    return write(out.filePath("exported.mid"), file.encode()) && write(out.filePath("format1.mid"), format1);
}

bool vgmSeeds(const QDir& out)
{
    // The fuzz target's first byte chooses how it reads the rest; 1 means "a whole file".
    const QByteArray wholeFile(1, '\x01');
    // The folder is deleted when dir goes out of scope, so it has to live until the last project
    // that names the ROM has been compiled.
    QTemporaryDir dir;
    const QString romPath = dir.filePath("drums.rom");
    if (!write(romPath, romBytes({{"kick", ramp(200, 3)}, {"snare", ramp(120, -5)}}))) {
        return false;
    }
    const struct {
        const char* name;
        Vellophone_Studio::Profile profile;
        bool opll;
    } targets[] = {
        {"genesis", Vellophone_Studio::GenesisPreset, false},
        {"apex", Vellophone_Studio::VellophoneApexPreset, false},
        {"lumen", Vellophone_Studio::VellophoneLumenPreset, false},
        {"lumen-direct", Vellophone_Studio::VellophoneLumenDirectPreset, false},
        {"msx2", Vellophone_Studio::MSX2Preset, true},
    };
    // Each target gets a newly built project and stream, so nothing carries over from one
    // compilation to the next.
    for (const auto& target : targets) {
        Project project = target.opll ? opllProject() : fullProject(romPath);
        VGMStream stream(target.profile);
        const QByteArray song = stream.compile(project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
        if (!write(out.filePath(QString("%1.vgm").arg(target.name)), wholeFile + song)) {
            return false;
        }
    }
    return true;
}

// Compiled files as they are on disk, for every device profile, one with YM2612 patches and PCM notes and
// one with YM2413 user tones, each with a GD3 tag.
bool vgmFileSeeds(const QDir& out)
{
    // Must outlive the loops below, as the ROM named by the projects is inside it.
    QTemporaryDir dir;
    const QString romPath = dir.filePath("drums.rom");
    if (!write(romPath, romBytes({{"kick", ramp(200, 3)}, {"snare", ramp(120, -5)}}))) {
        return false;
    }
    const struct {
        const char* name;
        Vellophone_Studio::Profile profile;
    } targets[] = {
        {"genesis", Vellophone_Studio::GenesisPreset},
        {"apex", Vellophone_Studio::VellophoneApexPreset},
        {"apex-direct", Vellophone_Studio::VellophoneApexDirectPreset},
        {"lumen", Vellophone_Studio::VellophoneLumenPreset},
        {"lumen-direct", Vellophone_Studio::VellophoneLumenDirectPreset},
        {"msx2", Vellophone_Studio::MSX2Preset},
    };
    for (const auto& target : targets) {
        // Both projects are compiled for each of the six profiles, making twelve files. The suffix
        // keeps the names apart: genesis.vgm and genesis-opll.vgm.
        for (const bool opll : {false, true}) {
            Project project = opll ? opllProject() : fullProject(romPath);
            VGMStream stream(target.profile);
            const QByteArray song = stream.compile(project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
            // Written without the leading mode byte that vgmSeeds adds, so the file begins with
            // the compiled data itself.
            if (!write(out.filePath(QString("%1%2.vgm").arg(target.name, opll ? "-opll" : "")), song)) {
                return false;
            }
        }
    }
    return true;
}

bool clipboardSeeds(const QDir& out)
{
    QTemporaryDir dir;
    Project project = fullProject(dir.filePath("drums.rom"));
    // These lists hold pointers obtained from the project, which therefore has to stay alive until
    // the encoding below is done.
    QList<Track::Item*> notes;
    for (int channel = 0; channel < project.channelCount(); ++channel) {
        notes += project.getPattern(0)->getTrack(channel)->items();
    }
    QList<Playlist::Item*> placements;
    for (Playlist::Item* item : project.playlist().items()) {
        placements.append(item);
    }
    // The empty list gives a clipboard document with no items as a corner case.
    return write(out.filePath("notes.bson"), BSON::encodeTrackClipboard(notes))
        && write(out.filePath("none.bson"), BSON::encodeTrackClipboard({}))
        && write(out.filePath("placements.bson"), BSON::encodePlaylistClipboard(placements));
}

} // namespace

int main(int argc, char** argv)
{
    const std::map<QString, std::function<bool(const QDir&)>> kinds = {
        {"project", projectSeeds}, {"patch", patchSeeds}, {"layout", layoutSeeds}, {"rom", romSeeds},
        {"opm", opmSeeds},         {"midi", midiSeeds},   {"vgm", vgmSeeds},   {"vgmfile", vgmFileSeeds},
        {"clipboard", clipboardSeeds},
    };
    // Checking the kind here is what lets kinds.at() below run without throwing. Wrong usage exits
    // with 2, a failure to make or write files with 1.
    if (argc != 3 || !kinds.count(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr,
                     "usage: make_fuzz_seeds <project|patch|layout|rom|opm|midi|vgm|vgmfile|clipboard> <folder>\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[2]));
    // Creates the folder itself along with missing parents, and also succeeds when it already
    // exists.
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "cannot make %s\n", argv[2]);
        return 1;
    }
    return kinds.at(QString::fromLocal8Bit(argv[1]))(out) ? 0 : 1;
}
