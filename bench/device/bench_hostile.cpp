// Peak memory and time of every file reader on crafted files a user may be handed: a gzip bomb, /dev/zero,
// a FIFO, a folder, a project of 5 million empty channels, MIDI and OPM files above and at their ceilings,
// and a project file given to the patch readers. Each read runs in a child process of its own, so its peak
// resident size is its own; the figure printed is that peak less an idle child's.
// Also: a playlist paste of 300 MB, a project at the document ceiling that is one long title (opened, and compiled with its tags), a
// channel name of 200 MB, and model files nested 10,000 levels deep or holding a 1x4096x4096 tensor.
// Then what the program does with what opened: saving projects that open within every ceiling but would
// save past the document's (4 tracks of a million settings changes, 4 million empty notes), undoing the
// drop of a MIDI file of a million notes, and compiling for the Apex a project playing a 256 MiB ROM.
// Run on a Release build: build/bench/device/bench_hostile

#include "commands/BenchDrop.h"
#include "emu/cme.h"
#include "midi/MIDIFile.h"
#include "model/BSON.h"
#include "model/BSONFrame.h"
#include "model/FMChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/OPM.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/ROM.h"
#include "settings/VellophoneStudio.h"
#include "songmaker/ModelDocument.h"
#include "vgm/GD3.h"
#include "vgm/VGMStream.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using Reader = std::function<std::string(const QString&)>;

std::string tryDocument(const std::function<void()>& read)
{
    try {
        read();
        return "read";
    } catch (const char* error) {
        return error;
    } catch (const DidadUdude::ModelRefused& refused) {
        return std::string(BSON::DECODE_ERROR) + ": " + refused.reason;
    }
}

const struct {
    const char* name;
    Reader read;
} kReaders[] = {
    {"project", [](const QString& path) { return tryDocument([&] { BSON::decode(path); }); }},
    {"opn", [](const QString& path) { return tryDocument([&] { delete BSON::decodeOPNPatch(path); }); }},
    {"opl", [](const QString& path) { return tryDocument([&] { delete BSON::decodeOPLPatch(path); }); }},
    {"lay", [](const QString& path) { return tryDocument([&] { delete BSON::decodePCMLayout(path); }); }},
    {"rom", [](const QString& path) { return ROM::load(path).status().toStdString(); }},
    {"opm", [](const QString& path) { return std::to_string(OPM::parseOPM(path).size()) + " patches"; }},
    {"midi",
     [](const QString& path) {
         QFile file(path);
         MIDIFile midi;
         return std::string(midi.readFile(file) ? "read" : "refused");
     }},
    {"vgm",
     [](const QString& path) {
         cme_emu_t* emu = nullptr;
         const char* error = cme_open_file(QFile::encodeName(path).constData(), &emu, 44100);
         cme_delete(emu);
         return std::string(error ? error : "read");
     }},
    {"gd3", [](const QString& path) { return GD3::parseGd3(path).title().isEmpty() ? std::string("no tag") : "tag"; }},
    // Open a project, then compile it with its tags as Render does.
    {"compile",
     [](const QString& path) {
         return tryDocument([&] {
             Project project = BSON::decode(path);
             VGMStream stream(Vellophone_Studio::GenesisPreset);
             const QByteArray vgm = stream.compile(project, true, nullptr, -1, -1, 0, nullptr);
             std::printf("%lld bytes of VGM; ", static_cast<long long>(vgm.size()));
         });
     }},
    // The songmaker's Open model: the file's document, checked, then the chord network decoded.
    {"model",
     [](const QString& path) {
         return tryDocument([&] {
             const QByteArray bytes = DidadUdude::readModelDocument(path);
             bson_t document;
             BSONFrame::view(bytes, &document);
             bson_iter_t cursor;
             bson_iter_t chords;
             if (bson_iter_init_find(&cursor, &document, "chords") && BSON_ITER_HOLDS_DOCUMENT(&cursor)
                 && bson_iter_recurse(&cursor, &chords))
                 DidadUdude::decodeModel(chords, DidadUdude::chordsNetwork());
         });
     }},
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QByteArray le32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (8 * i));
    return bytes;
}

QByteArray be32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// A string element's bytes: type, key, length, the text and its zero.
QByteArray stringElement(const char* key, qint64 length, char fill)
{
    return QByteArray(1, '\x02') + QByteArray(key) + '\0' + le32(uint32_t(length + 1)) + QByteArray(length, fill) + '\0';
}

QByteArray document(const QByteArray& elements)
{
    return le32(uint32_t(4 + elements.size() + 1)) + elements + '\0';
}

// {"channels": [], "patterns": [], "info": {"title": <text>}} at exactly totalBytes.
QByteArray projectWithTitle(qint64 totalBytes)
{
    const QByteArray lists = QByteArray("\x04" "channels\0", 10) + document(QByteArray())
        + QByteArray("\x04" "patterns\0", 10) + document(QByteArray());
    const qint64 overhead = 4 + lists.size() + 1 + 5 + 4 + 1 + (1 + 6 + 4 + 1) + 1;
    const QByteArray info = document(stringElement("title", totalBytes - overhead, 't'));
    return document(lists + QByteArray("\x03" "info\0", 6) + info);
}

// One channel named by a text of nameBytes.
QByteArray projectWithChannelName(qint64 nameBytes)
{
    const QByteArray channel = document(stringElement("name", nameBytes, 'n'));
    const QByteArray channels = document(QByteArray("\x03" "0\0", 3) + channel);
    return document(QByteArray("\x04" "channels\0", 10) + channels + QByteArray("\x04" "patterns\0", 10)
                    + document(QByteArray()));
}

// {"chords": {"W1": [ [[[...4096 rows of 4096 numbers...]]] ]}}: one first-layer tensor of 1x4096x4096.
QByteArray modelWithWideTensor()
{
    bson_t* rows = bson_new();
    {
        bson_t tensor, plane;
        bson_append_array_begin(rows, "0", -1, &tensor);
        bson_append_array_begin(&tensor, "0", -1, &plane);
        char buffer[16];
        const char* key = nullptr;
        for (uint32_t r = 0; r < 4096; ++r) {
            bson_uint32_to_string(r, &key, buffer, sizeof buffer);
            bson_t row;
            bson_append_array_begin(&plane, key, -1, &row);
            char inner[16];
            const char* column = nullptr;
            for (uint32_t c = 0; c < 4096; ++c) {
                const size_t length = bson_uint32_to_string(c, &column, inner, sizeof inner);
                bson_append_double(&row, column, int(length), 0.5);
            }
            bson_append_array_end(&plane, &row);
        }
        bson_append_array_end(&tensor, &plane);
        bson_append_array_end(rows, &tensor);
    }
    bson_t* model = bson_new();
    bson_append_array(model, "W1", -1, rows);
    bson_t* file = bson_new();
    bson_append_document(file, "chords", -1, model);
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(file)), qsizetype(file->len));
    bson_destroy(rows);
    bson_destroy(model);
    bson_destroy(file);
    return bytes;
}

// {key: [[[...]]]} nested levels deep, built without recursion.
QByteArray nestedArrays(const QByteArray& key, int levels)
{
    constexpr int kLevelBytes = 8;
    const qint64 outer = qint64(levels - 1) * kLevelBytes + 5;
    QByteArray bytes = le32(uint32_t(4 + 1 + key.size() + 1 + outer + 1)) + '\x04' + key + '\0';
    for (int level = 0; level < levels - 1; ++level)
        bytes += le32(uint32_t(outer - qint64(level) * kLevelBytes)) + QByteArray("\x04" "0\0", 3);
    return bytes + le32(5) + QByteArray(levels + 1, '\0');
}

QByteArray manyEmptyChannels(int count)
{
    QByteArray elements(qsizetype(count) * 14, '\0');
    char* out = elements.data();
    for (int i = 0; i < count; ++i) {
        *out++ = '\x03';
        out += std::snprintf(out, 12, "%d", i) + 1;
        *out = '\x05';
        out += 5;
    }
    elements.truncate(out - elements.constData());
    const QByteArray array = le32(uint32_t(4 + elements.size() + 1)) + elements + '\0';
    const QByteArray body = QByteArray("\x04" "channels\0", 10) + array;
    return le32(uint32_t(4 + body.size() + 1)) + body + '\0';
}

// One track of program changes in running status, two bytes each (the densest events a file can hold),
// about totalBytes long in all (never more).
QByteArray denseMidi(qint64 totalBytes)
{
    const QByteArray header = QByteArray("MThd", 4) + be32(6) + QByteArray("\0\0\0\1\1\xE0", 6);
    const qint64 body = totalBytes - header.size() - 8;
    QByteArray events("\0\xC0\x05", 3);
    events.reserve(body);
    while (events.size() + 2 <= body)
        events.append("\0\x05", 2);
    return header + QByteArray("MTrk", 4) + be32(uint32_t(events.size())) + events;
}

// A header announcing every track it may, then `tracks` track chunks, each empty or holding one note.
QByteArray manyTracksMidi(int tracks, bool withNote)
{
    const QByteArray header = QByteArray("MThd", 4) + be32(6) + QByteArray("\0\1\xFF\xFF\1\xE0", 6);
    const QByteArray body = withNote ? QByteArray("\0\x90\x3C\x40\x60\x80\x3C\0\0\xFF\x2F\0", 12) : QByteArray();
    const QByteArray track = QByteArray("MTrk", 4) + be32(uint32_t(body.size())) + body;
    QByteArray bytes = header;
    bytes.reserve(header.size() + qsizetype(tracks) * track.size());
    for (int i = 0; i < tracks; ++i)
        bytes += track;
    return bytes;
}

// {"playlistItems": [{"time": i, "pattern": 0}, ...]} of about totalBytes (never more), built in one buffer.
QByteArray playlistClipboard(qint64 totalBytes)
{
    const QByteArray head = le32(0) + QByteArray("\x04" "playlistItems\0", 15) + le32(0);
    QByteArray bytes = head;
    bytes.reserve(totalBytes);
    char key[16];
    for (uint32_t i = 0;; ++i) {
        const int keyLength = std::snprintf(key, sizeof key, "%u", i);
        constexpr int kFields = 4 + (1 + 5 + 8) + (1 + 8 + 4) + 1;
        if (bytes.size() + 1 + keyLength + 1 + kFields + 2 > totalBytes)
            break;
        const double time = double(i % 60000);
        bytes += '\x03';
        bytes.append(key, keyLength + 1);
        bytes += le32(uint32_t(kFields));
        bytes.append("\x01" "time\0", 6).append(reinterpret_cast<const char*>(&time), 8);
        bytes.append("\x10" "pattern\0", 9).append(le32(0));
        bytes += '\0';
    }
    bytes += '\0'; // the array's end
    bytes += '\0'; // the document's end
    const QByteArray arrayLength = le32(uint32_t(bytes.size() - 1 - (head.size() - 4)));
    const QByteArray documentLength = le32(uint32_t(bytes.size()));
    std::memcpy(bytes.data() + head.size() - 4, arrayLength.constData(), 4);
    std::memcpy(bytes.data(), documentLength.constData(), 4);
    return bytes;
}

void writeGzipBomb(const QString& path, long size)
{
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "wb9");
    const std::vector<char> zeros(1 << 20, 0);
    for (long left = size; left > 0; left -= long(zeros.size()))
        gzwrite(gz, zeros.data(), unsigned(std::min<long>(left, long(zeros.size()))));
    gzclose(gz);
}

// A file of size bytes that starts like a ROM header of one sample at start and is text from there on: no
// terminator ends the name until the end of the file.
void writeEndlessRomName(const QString& path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const QByteArray head("\1\0\xF0\xFF\xFF\x0F", 6);
    file.write(head);
    const QByteArray text(1 << 20, 'x');
    for (qint64 left = size - head.size(); left > 0; left -= text.size())
        file.write(text.constData(), std::min<qint64>(left, text.size()));
}

// A sample ROM of size bytes: one sample "big" from the end of its header on.
void writeLargeRom(const QString& path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("\1\0\x0A\0\0\0big\0", 10));
    file.resize(size);
}

struct Measure {
    long peakKilobytes;
    double milliseconds;
    int status;
};

// Runs work in a child process; its peak resident size and wall time.
Measure inChild(const std::function<void()>& work)
{
    // Whatever waits in the buffer would otherwise be printed by the child as well.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        work();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {usage.ru_maxrss, ms, status};
}

// --- Saving what opened, undoing a large drop, compiling the largest ROM ---------------------------------

QByteArray textElement(const char* key, const QByteArray& text)
{
    return QByteArray(1, '\x02') + key + '\0' + le32(uint32_t(text.size() + 1)) + text + '\0';
}

// A project of `tracks` channels of the type, whose tracks in the first pattern each hold count copies of
// element under key ("items", "settingsChanges"): what a reader takes within every ceiling.
QByteArray projectOfLists(int tracks, const char* type, const char* key, const QByteArray& element, int count)
{
    const QByteArray channel = document(textElement("type", type));
    QByteArray channels;
    QByteArray trackDocuments;
    QByteArray list;
    list.reserve(qsizetype(count) * (element.size() + 9));
    char digits[16];
    for (int i = 0; i < count; ++i) {
        list.append('\x03');
        list.append(digits, std::snprintf(digits, sizeof digits, "%d", i) + 1);
        list.append(element);
    }
    const QByteArray array = document(list);
    list = QByteArray();
    const QByteArray track = document(QByteArray(1, '\x04') + key + '\0' + array);
    for (int i = 0; i < tracks; ++i) {
        const QByteArray index = QByteArray::number(i);
        channels += '\x03' + index + '\0' + channel;
        trackDocuments += '\x03' + index + '\0' + track;
    }
    const QByteArray pattern = document(QByteArray("\x03" "tracks\0", 8) + document(trackDocuments));
    return document(QByteArray("\x04" "channels\0", 10) + document(channels) + QByteArray("\x04" "patterns\0", 10)
                    + document(QByteArray("\x03" "0\0", 3) + pattern));
}

// A project of one PCM channel playing sample 0 of the ROM at path for a beat.
void writePCMProject(const QString& projectPath, const QString& romPath)
{
    Project project;
    project.addChannel();
    project.getChannel(0).setType(Channel::PCM);
    static_cast<PCMChannelSettings*>(project.getChannel(0).settings())->setSample(60, 0);
    project.getPattern(0)->getTrack(0)->addItem(0.0f, Note(60, 1.0f, 100));
    project.setPCMFile(romPath);
    writeFile(projectPath, BSON::encode(project));
}

// Peak and time of each case in a child of its own, as the readers above; the largest peak of them.
long savesDropsAndCompiles(const QTemporaryDir& dir, const Measure& idle)
{
    // {"time": 0.0, "settings": {"type": "FM"}}: a full FM settings document when saved again.
    const QByteArray settingsChange = document(QByteArray("\x01" "time\0", 6) + QByteArray(8, '\0')
                                               + QByteArray("\x03" "settings\0", 10)
                                               + document(textElement("type", "FM")));
    const QString settingsChanges = dir.filePath("settings-changes.vlp");
    writeFile(settingsChanges, projectOfLists(4, "FM", "settingsChanges", settingsChange, 1000000));
    const QString emptyNotes = dir.filePath("empty-notes.vlp");
    writeFile(emptyNotes, projectOfLists(4, "FM", "items", document(QByteArray()), 1000000));
    const QString pcmProject = dir.filePath("large-rom.vlp");
    writePCMProject(pcmProject, dir.filePath("large.rom"));

    // Opening alone, to tell what the save adds to what the project takes.
    auto open = [](const QString& path) {
        const Project project = BSON::decode(path);
        return std::string("opened");
    };
    auto save = [](const QString& path) {
        Project project = BSON::decode(path);
        const char* refused = nullptr;
        const QByteArray bytes = BSON::encode(project, &refused);
        return refused ? std::string("refused: ") + refused : std::to_string(bytes.size()) + " bytes written";
    };
    const struct {
        const char* name;
        std::function<std::string()> run;
    } cases[] = {
        {"open of 4 tracks of 1,000,000 settings changes", [&] { return open(settingsChanges); }},
        {"save of 4 tracks of 1,000,000 settings changes", [&] { return save(settingsChanges); }},
        {"open of 4,000,000 empty notes", [&] { return open(emptyNotes); }},
        {"save of 4,000,000 empty notes", [&] { return save(emptyNotes); }},
        {"undo of a MIDI drop of 1,000,000 notes in one track",
         [] {
             BenchHost host;
             host.project().addChannel();
             QUndoStack stack;
             stack.push(dropCommand(&host, oneTrackMidi(1000000)).release());
             const auto start = std::chrono::steady_clock::now();
             stack.undo();
             const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
             char text[64];
             std::snprintf(text, sizeof text, "undone in %.1f ms", ms);
             return std::string(text);
         }},
        {"compile for the Apex of a project playing a 256 MiB ROM",
         [&] {
             Project project = BSON::decode(pcmProject);
             VGMStream stream(Vellophone_Studio::VellophoneApexPreset);
             const QByteArray vgm = stream.compile(project, true, nullptr, -1, -1, 0, nullptr);
             return std::to_string(vgm.size()) + " bytes of VGM";
         }},
    };
    long worst = 0;
    for (const auto& each : cases) {
        std::printf("%s:\n", each.name);
        const Measure measure = inChild([&] { std::printf("  %-60s", each.run().c_str()); });
        if (measure.status != 0)
            std::printf("  %-60s", "the program died");
        const long peak = std::max(0L, measure.peakKilobytes - idle.peakKilobytes);
        worst = std::max(worst, peak);
        std::printf(" peak %7.1f MB  %8.1f ms\n", peak / 1024.0, measure.milliseconds);
    }
    return worst;
}

// Pasting 300 MB of "application/bson" into the playlist: the clipboard's bytes are the program's already
// (the figure includes them); the reader must take nothing more.
void measurePlaylistPaste(const Measure& idle)
{
    constexpr qint64 kBytes = qint64(300) << 20;
    const Measure measure = inChild([] {
        const QByteArray data = playlistClipboard(kBytes);
        Project project;
        const QList<Playlist::Item*> items = BSON::decodePlaylistClipboard(data, &project, 1);
        std::printf("playlist paste of %.1f MB of application/bson: %lld placements", data.size() / 1048576.0,
                    static_cast<long long>(items.size()));
        qDeleteAll(items);
    });
    const long peak = std::max(0L, measure.peakKilobytes - idle.peakKilobytes);
    std::printf(" peak %7.1f MB (the pasted data's own %.1f MB included)  %8.1f ms\n", peak / 1024.0,
                kBytes / 1048576.0, measure.milliseconds);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QDir(dir.path()).mkdir("folder");
    const QString bomb = dir.filePath("bomb.vgz");
    writeGzipBomb(bomb, 1L << 30); // 1 GiB of zeros
    writeFile(dir.filePath("channels.vlp"), manyEmptyChannels(5000000));
    writeFile(dir.filePath("project.vlp"), [] {
        Project project;
        for (int i = 0; i < 8; ++i)
            project.addChannel();
        return BSON::encode(project);
    }());
    writeFile(dir.filePath("too-large.mid"), denseMidi(MIDIFile::kMaxFileBytes + 3));
    writeFile(dir.filePath("dense.mid"), denseMidi(MIDIFile::kMaxFileBytes));
    // 16 MiB of empty track chunks, and as many one-note tracks as a header can announce.
    writeFile(dir.filePath("empty-tracks.mid"), manyTracksMidi(int((MIDIFile::kMaxFileBytes - 14) / 8), false));
    writeFile(dir.filePath("one-note-tracks.mid"), manyTracksMidi(MIDIFile::kMaxTracks, true));
    const QByteArray patchBlock = "@:0 A\nLFO: 0 0 0 0 0\nCH: 64 5 2 0 0 120 0\nM1: 24 1 1 3 15 41 1 1 2 0 0\n\n\n\n";
    QByteArray bank;
    for (int i = 0; bank.size() + patchBlock.size() + 16 < OPM::kMaxTextBytes; ++i)
        bank += "@:" + QByteArray::number(i) + " P" + QByteArray::number(i) + patchBlock.mid(5);
    writeFile(dir.filePath("dense.opm"), bank);
    writeFile(dir.filePath("too-large.opm"), bank + QByteArray(OPM::kMaxTextBytes - bank.size() + 1, ' '));
    writeFile(dir.filePath("title.vlp"), projectWithTitle(BSON::kMaxProjectBytes));
    writeFile(dir.filePath("channel-name.vlp"), projectWithChannelName(200000000));
    writeFile(dir.filePath("wide.mdl"), modelWithWideTensor());
    writeFile(dir.filePath("deep.mdl"), nestedArrays("chords", 10000));
    writeFile(dir.filePath("deeper.mdl"), nestedArrays("chords", 1000000));
    writeEndlessRomName(dir.filePath("endless-name.rom"), qint64(200) << 20);
    writeLargeRom(dir.filePath("large.rom"), ROM::kMaxFileBytes);

    const struct {
        const char* name;
        QString path;
    } files[] = {
        {"gzip bomb (1 GiB of zeros)", bomb},
        {"/dev/zero", "/dev/zero"},
        {"FIFO", fifo},
        {"folder", dir.filePath("folder")},
        {"project of 5 million empty channels", dir.filePath("channels.vlp")},
        {"project file", dir.filePath("project.vlp")},
        {"MIDI above the ceiling", dir.filePath("too-large.mid")},
        {"MIDI at the ceiling, densest events", dir.filePath("dense.mid")},
        {"MIDI of 2,097,150 empty track chunks", dir.filePath("empty-tracks.mid")},
        {"MIDI of 65,535 one-note tracks", dir.filePath("one-note-tracks.mid")},
        {"OPM above the ceiling", dir.filePath("too-large.opm")},
        {"OPM at the ceiling, densest patches", dir.filePath("dense.opm")},
        {"project of 256 MiB, all title", dir.filePath("title.vlp")},
        {"project with a channel name of 200 MB", dir.filePath("channel-name.vlp")},
        {"model file with a 1x4096x4096 tensor", dir.filePath("wide.mdl")},
        {"model file nested 10,000 levels", dir.filePath("deep.mdl")},
        {"model file nested 1,000,000 levels", dir.filePath("deeper.mdl")},
        {"200 MB of text behind a ROM's first entry", dir.filePath("endless-name.rom")},
        {"sample ROM at the ceiling", dir.filePath("large.rom")},
    };

    const Measure idle = inChild([] {});
    std::printf("idle child: %.1f MB\n", idle.peakKilobytes / 1024.0);
    long worst = 0;
    for (const auto& file : files) {
        std::printf("%s (%.1f MB):\n", file.name, QFileInfo(file.path).isFile() ? QFileInfo(file.path).size() / 1048576.0 : 0.0);
        for (const auto& reader : kReaders) {
            const Measure measure = inChild([&] {
                const std::string outcome = reader.read(file.path);
                std::printf("  %-8s %-60s", reader.name, outcome.c_str());
            });
            const long peak = std::max(0L, measure.peakKilobytes - idle.peakKilobytes);
            worst = std::max(worst, peak);
            std::printf(" peak %7.1f MB  %8.1f ms\n", peak / 1024.0, measure.milliseconds);
        }
    }
    worst = std::max(worst, savesDropsAndCompiles(dir, idle));
    std::printf("largest peak of any reader on any crafted file: %.1f MB\n", worst / 1024.0);
    measurePlaylistPaste(idle);
    return 0;
}
