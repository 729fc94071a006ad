/*
 * Builds the program's bundled resource files in memory and writes them under a folder.
 * resources() gathers them as pairs of relative path and bytes: project templates, the drum ROM
 * with its key layout, two FM banks and the files from SongSets. writeAll() then saves that list.
 * Templates and the layout are BSON documents built through small helpers that take a callback to
 * fill each nested document, while the banks are text laid out from tables. The ROM and the layout
 * must agree, because the layout refers to drum samples by their position in the kit.
 */
#include "tools/ResourceGenerator.h"

#include "tools/DrumSynth.h"
#include "tools/SongSets.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <bson/bson.h>


namespace {

// --- BSON helpers ----------------------------------------------------------------------------------------

// Appends a sub-document built by fill under key.
template <typename Fill>
void appendDocument(bson_t* parent, const char* key, const Fill& fill)
{
    // The child is built on its own and copied into the parent by the append, so it must be
    // destroyed here whatever its size. A length of -1 tells libbson that the key ends at its zero
    // byte.
    bson_t child;
    bson_init(&child);
    fill(&child);
    bson_append_document(parent, key, -1, &child);
    bson_destroy(&child);
}

// Appends an array of count documents, element i built by fill(document, i).
template <typename Fill>
void appendDocumentArray(bson_t* parent, const char* key, int count, const Fill& fill)
{
    bson_t array;
    // Unlike a child document, the array is written in place inside the parent, so nothing else
    // may be appended to the parent until bson_append_array_end.
    bson_append_array_begin(parent, key, -1, &array);
    for (int i = 0; i < count; ++i) {
        char buffer[16];
        const char* indexKey = nullptr;
        // BSON arrays are documents keyed "0", "1", "2" and so on. The call may point indexKey at
        // a constant string of its own instead of filling buffer, so indexKey is the one to use.
        // Sixteen bytes hold the ten digits of the largest 32-bit number.
        bson_uint32_to_string(uint32_t(i), &indexKey, buffer, sizeof buffer);
        bson_t element;
        bson_init(&element);
        fill(&element, i);
        bson_append_document(&array, indexKey, -1, &element);
        bson_destroy(&element);
    }
    bson_append_array_end(parent, &array);
}

void appendText(bson_t* document, const char* key, const char* text)
{
    bson_append_utf8(document, key, -1, text, -1);
}

// Copies the bytes, so the result stays valid after the document is destroyed.
QByteArray documentBytes(const bson_t* document)
{
    return QByteArray(reinterpret_cast<const char*>(bson_get_data(document)), int(document->len));
}

// A document followed by zero bytes up to the size of the writer buffer it was made in (a power of two).
QByteArray inWriterBuffer(QByteArray document)
{
    // Doubles from 1 until the document fits. 700 bytes are padded with 324 zeros to 1024, while a
    // document of exactly 1024 gets none. A reader can still find the end, because BSON starts
    // with its own length.
    int buffer = 1;
    while (buffer < document.size()) {
        buffer *= 2;
    }
    document.append(QByteArray(buffer - document.size(), '\0'));
    return document;
}

// --- templates -------------------------------------------------------------------------------------------

enum class Kind { Tone, Noise, FM, SSGTone, SSGNoise, Melody, Rhythm, PCM };

struct TemplateChannel {
    QString name;
    Kind kind;
    const char* instrument; // rhythm channels only
};

// Both SSG kinds share one type name. What tells them apart in the file is the pair of noise and
// tone flags set in appendEarlierSettings.
const char* typeText(Kind kind)
{
    switch (kind) {
    case Kind::Tone: return "TONE";
    case Kind::Noise: return "NOISE";
    case Kind::FM: return "FM";
    case Kind::SSGTone:
    case Kind::SSGNoise: return "SSG";
    case Kind::Melody: return "MELODY";
    case Kind::Rhythm: return "RHYTHM";
    case Kind::PCM: return "PCM";
    }
    // Reached only for a value outside the enumeration, as the switch returns for each named kind.
    return "TONE";
}

// The model's default FM patch: algorithm 4, operators 2 and 4 the carriers, every attack at full rate.
struct FMOperator {
    // The table below fills these by position, so reordering the fields would silently change the
    // patch. Its first row reads mul 1, ar 31, t1l 40, d1r 10, t2l 4, d2r 3, rr 7.
    int mul, ar, t1l, d1r, t2l, d2r, rr;
};
// Rows are indexed from 0, so the carriers, operators 2 and 4, are rows 1 and 3, which hold the
// same values.
constexpr FMOperator kDefaultFMOperators[4] = {
    {1, 31, 40, 10, 4, 3, 7},
    {1, 31, 16, 6, 3, 2, 7},
    {2, 31, 48, 12, 5, 3, 7},
    {1, 31, 16, 6, 3, 2, 7},
};
constexpr int kDefaultFMAlgorithm = 4;
// Piano in the standard patch set.
constexpr int kDefaultMelodyPatch = 3;

// The envelope rates and levels go into a nested document, while the multiplier stays on the
// operator itself. The remaining operator keys are the same for all four.
void appendFMOperator(bson_t* op, int index)
{
    const FMOperator& values = kDefaultFMOperators[index];
    appendDocument(op, "envelope", [&](bson_t* envelope) {
        bson_append_int32(envelope, "ar", -1, values.ar);
        bson_append_int32(envelope, "t1l", -1, values.t1l);
        bson_append_int32(envelope, "d1r", -1, values.d1r);
        bson_append_int32(envelope, "t2l", -1, values.t2l);
        bson_append_int32(envelope, "d2r", -1, values.d2r);
        bson_append_int32(envelope, "rr", -1, values.rr);
    });
    bson_append_int32(op, "mul", -1, values.mul);
    bson_append_int32(op, "dt", -1, 0);
    bson_append_int32(op, "rs", -1, 0);
    bson_append_bool(op, "am", -1, false);
}

// Takes no index because both operators of the user tone are written alike.
void appendOPLOperator(bson_t* op)
{
    appendDocument(op, "envelope", [](bson_t* envelope) {
        appendText(envelope, "type", "Sustained");
        bson_append_int32(envelope, "ar", -1, 0);
        bson_append_int32(envelope, "dr", -1, 0);
        bson_append_int32(envelope, "sl", -1, 0);
        bson_append_int32(envelope, "rr", -1, 15);
        bson_append_int32(envelope, "tl", -1, 0);
    });
    bson_append_bool(op, "am", -1, false);
    bson_append_bool(op, "vib", -1, false);
    bson_append_bool(op, "ksr", -1, false);
    bson_append_int32(op, "multi", -1, 1);
    bson_append_int32(op, "ksl", -1, 0);
    bson_append_bool(op, "d", -1, false);
}

// Settings of the earlier form: "volume" and "_type", then the class's own keys; no pitch range or
// octave offset.
void appendEarlierSettings(bson_t* settings, const TemplateChannel& channel)
{
    bson_append_int32(settings, "volume", -1, 100);
    // The type name goes under "_type" because "type" may be one of the class's own keys: noise
    // settings hold "_type" NOISE and "type" PERIODIC side by side.
    appendText(settings, "_type", typeText(channel.kind));
    switch (channel.kind) {
    case Kind::Tone:
        break;
    case Kind::Noise:
        appendText(settings, "type", "PERIODIC");
        appendText(settings, "shiftRate", "1/512");
        break;
    case Kind::FM:
        // The count of 4 must match the length of kDefaultFMOperators, which appendFMOperator
        // indexes without a check.
        appendDocumentArray(settings, "operators", 4, [](bson_t* op, int i) { appendFMOperator(op, i); });
        appendDocument(settings, "algorithm", [](bson_t* algorithm) {
            bson_append_int32(algorithm, "algorithm", -1, kDefaultFMAlgorithm);
            bson_append_int32(algorithm, "feedback", -1, 0);
        });
        appendDocument(settings, "lfo", [](bson_t* lfo) {
            bson_append_int32(lfo, "ams", -1, 0);
            bson_append_int32(lfo, "fms", -1, 0);
        });
        break;
    case Kind::SSGTone:
    case Kind::SSGNoise:
        bson_append_bool(settings, "envelope", -1, false);
        // Exactly one of the two flags is true, depending on the kind.
        bson_append_bool(settings, "noise", -1, channel.kind == Kind::SSGNoise);
        bson_append_bool(settings, "tone", -1, channel.kind == Kind::SSGTone);
        break;
    case Kind::Melody:
        bson_append_int32(settings, "patch", -1, kDefaultMelodyPatch);
        break;
    case Kind::Rhythm:
        // Needs a non-null instrument, since the text is read up to its zero byte. Each row of
        // rhythmChannels() supplies one.
        appendText(settings, "instrument", channel.instrument);
        break;
    case Kind::PCM:
        // The empty callback writes the key with a document that has no entries, so no key is
        // mapped to a sample.
        appendDocument(settings, "keySampleMappings", [](bson_t*) {});
        break;
    }
}

// Fields are stored in the order they are appended, so moving a line changes the bytes of each
// template even though the values stay the same.
QByteArray templateDocument(const std::vector<TemplateChannel>& channels, int patternCount)
{
    bson_t document;
    bson_init(&document);
    appendDocumentArray(&document, "channels", int(channels.size()), [&](bson_t* channel, int i) {
        bson_append_bool(channel, "enabled", -1, true);
        // Held in a variable so that the pointer passed below stays valid during the call. The
        // length is the size in UTF-8 bytes, not in characters.
        const QByteArray name = channels[i].name.toUtf8();
        bson_append_utf8(channel, "name", -1, name.constData(), int(name.size()));
        appendText(channel, "type", typeText(channels[i].kind));
        // In this earlier form the pitch range belongs to the channel, not to its settings.
        bson_append_int32(channel, "pitchRange", -1, 1);
        appendDocument(channel, "settings", [&](bson_t* settings) { appendEarlierSettings(settings, channels[i]); });
    });
    // Patterns differ only by their position in the array: each one holds an empty "tracks"
    // document.
    appendDocumentArray(&document, "patterns", patternCount,
                        [](bson_t* pattern, int) { appendDocument(pattern, "tracks", [](bson_t*) {}); });
    bson_append_int32(&document, "frontPattern", -1, 0);
    appendDocument(&document, "playlist", [](bson_t* playlist) {
        bson_append_double(playlist, "loopOffset", -1, -1.0);
        // Beginning and ending an array at once writes it with no elements, so the key is present
        // though there is nothing in it.
        for (const char* key : {"items", "lfoChanges", "noiseFrequencyChanges", "envelopeFrequencyChanges",
                                "envelopeShapeChanges", "userToneChanges"}) {
            bson_t array;
            bson_append_array_begin(playlist, key, -1, &array);
            bson_append_array_end(playlist, &array);
        }
    });
    bson_append_int32(&document, "tempo", -1, 120);
    bson_append_int32(&document, "beatsPerBar", -1, 4);
    appendText(&document, "playMode", "PATTERN");
    bson_append_int32(&document, "lfo", -1, 0);
    bson_append_int32(&document, "ssgNoiseFrequency", -1, 0);
    bson_append_int32(&document, "ssgEnvelopeFrequency", -1, 0);
    appendDocument(&document, "ssgEnvelopeShape", [](bson_t* shape) {
        for (const char* key : {"cont", "att", "alt", "hold"}) {
            bson_append_bool(shape, key, -1, false);
        }
    });
    appendDocument(&document, "userTone", [](bson_t* tone) {
        appendDocumentArray(tone, "operators", 2, [](bson_t* op, int) { appendOPLOperator(op); });
        bson_append_int32(tone, "tl", -1, 0);
        bson_append_int32(tone, "fb", -1, 0);
    });
    appendText(&document, "pcmFile", "");
    bson_append_bool(&document, "showInfo", -1, false);
    appendDocument(&document, "info", [](bson_t* info) {
        appendText(info, "title", "");
        appendText(info, "game", "");
        appendText(info, "author", "");
        // A constant rather than the current day, which keeps the generated bytes the same from
        // run to run.
        appendText(info, "releaseDate", "2025/04/20");
        appendText(info, "notes", "");
    });
    // The copy has to be taken before bson_destroy releases the document's memory.
    const QByteArray bytes = documentBytes(&document);
    bson_destroy(&document);
    return bytes;
}

std::vector<TemplateChannel> psgChannels()
{
    return {{"Tone 1", Kind::Tone, nullptr}, {"Tone 2", Kind::Tone, nullptr}, {"Tone 3", Kind::Tone, nullptr},
            {"Noise", Kind::Noise, nullptr}};
}

std::vector<TemplateChannel> opnFMChannels()
{
    // The second channel has always been called "FM2", without the space.
    std::vector<TemplateChannel> channels = {{"FM 1", Kind::FM, nullptr}, {"FM2", Kind::FM, nullptr}};
    // Starts at 3 because the first two are listed above. With the PCM channel this makes seven.
    for (int i = 3; i <= 6; ++i) {
        channels.push_back({QString("FM %1").arg(i), Kind::FM, nullptr});
    }
    channels.push_back({"PCM", Kind::PCM, nullptr});
    return channels;
}

std::vector<TemplateChannel> ssgChannels()
{
    // The names match those of psgChannels(), but the kinds differ, so these are saved with type
    // "SSG" and the flags for tone or noise.
    return {{"Tone 1", Kind::SSGTone, nullptr}, {"Tone 2", Kind::SSGTone, nullptr},
            {"Tone 3", Kind::SSGTone, nullptr}, {"Noise", Kind::SSGNoise, nullptr}};
}

std::vector<TemplateChannel> melodyChannels()
{
    std::vector<TemplateChannel> channels;
    for (int i = 1; i <= 9; ++i) {
        channels.push_back({QString("FM %1").arg(i), Kind::Melody, nullptr});
    }
    return channels;
}

std::vector<TemplateChannel> rhythmChannels()
{
    // The first text is the name shown for the channel, the last is the identifier saved in its
    // settings. They need not resemble each other: "Cymbal" is saved as "TopCymbal".
    return {{"Bass Drum", Kind::Rhythm, "BassDrum"}, {"High Hat", Kind::Rhythm, "HighHat"},
            {"Snare", Kind::Rhythm, "SnareDrum"}, {"Cymbal", Kind::Rhythm, "TopCymbal"},
            {"Tom-tom", Kind::Rhythm, "TomTom"}};
}

// Keeps the order of the parts, which becomes the channel order in the template. The channels are
// copied, not moved, because the elements of an initializer_list are const.
std::vector<TemplateChannel> joined(std::initializer_list<std::vector<TemplateChannel>> parts)
{
    std::vector<TemplateChannel> channels;
    for (const auto& part : parts) {
        channels.insert(channels.end(), part.begin(), part.end());
    }
    return channels;
}

struct TemplateSpec {
    const char* name;
    std::vector<TemplateChannel> channels;
    int patterns;
};

// The single source for both the names and the contents of the templates, so a new row is picked
// up by templateNames() and templateFile() alike. opl-full.vlp joins 9 melody, 5 rhythm and 4 SSG
// channels into 18.
std::vector<TemplateSpec> templateSpecs()
{
    return {
        {"empty.vlp", {}, 33},
        {"opn-psg.vlp", psgChannels(), 33},
        {"opn-fm.vlp", opnFMChannels(), 33},
        {"opn-full.vlp", joined({opnFMChannels(), psgChannels()}), 33},
        {"opl-ssg.vlp", ssgChannels(), 33},
        {"opl-fm.vlp", melodyChannels(), 33},
        {"opl-fm-ssg.vlp", joined({melodyChannels(), ssgChannels()}), 33},
        {"opl-fm-rhythm.vlp", joined({melodyChannels(), rhythmChannels()}), 33},
        {"opl-full.vlp", joined({melodyChannels(), rhythmChannels(), ssgChannels()}), 38},
    };
}

// --- OPM banks -------------------------------------------------------------------------------------------

struct OpmPatch {
    // Each text is a row of numbers divided by single spaces, in the order given beside it.
    // columns() does not check how many there are: lfo needs 5, ch 7 and each op 11.
    const char* name;
    const char* lfo; // LFRQ AMD PMD WF NFRQ
    const char* ch;  // PAN FL CON AMS PMS SLOT NE
    const char* op[4]; // M1 C1 M2 C2: AR D1R D2R RR D1L TL KS MUL DT1 DT2 AMS-EN
};

// A patch's position here becomes its number in the bank, so inserting one in the middle renumbers
// those after it.
const OpmPatch kKeyboardBank[] = {
    {"IvoryEbony", "207 0 0 2 0", "64 5 2 0 0 120 0",
     {"24 1 1 3 15 41 1 1 2 0 0", "24 5 1 3 15 59 2 7 7 0 0", "22 1 1 4 3 29 1 0 0 0 0",
      "20 8 1 6 3 0 2 1 0 0 128"}},
    {"Tine Piano", "200 0 0 2 0", "64 4 4 0 0 120 0",
     {"31 12 4 5 5 38 1 14 3 0 0", "30 6 2 6 2 0 1 1 3 0 0", "31 9 3 5 4 30 1 1 7 0 0",
      "28 5 2 6 2 4 1 1 7 0 0"}},
    {"Clav Pluck", "0 0 0 0 0", "64 6 0 0 0 120 0",
     {"31 18 0 8 3 40 2 3 1 0 0", "31 14 0 8 4 32 2 5 5 0 0", "31 12 0 8 5 38 2 1 1 0 0",
      "31 10 6 9 5 0 2 1 1 0 0"}},
    {"Drawbar Organ", "196 0 6 2 0", "64 0 7 0 2 120 0",
     {"31 0 0 9 0 8 0 1 0 0 0", "31 0 0 9 0 14 0 2 3 0 0", "31 0 0 9 0 18 0 4 7 0 0",
      "31 0 0 9 0 22 0 8 0 0 0"}},
    {"Harpsi Lute", "0 0 0 0 0", "64 7 2 0 0 120 0",
     {"31 10 4 6 6 36 1 4 3 0 0", "31 16 2 7 8 44 1 7 5 0 0", "31 8 3 6 5 30 1 1 2 0 0",
      "31 9 4 7 6 2 1 2 0 0 0"}},
    {"Vibe Mallet", "205 30 0 2 0", "64 3 4 2 0 120 0",
     {"31 14 0 6 15 44 1 4 0 0 0", "31 8 3 6 3 2 1 1 0 0 128", "31 16 0 6 15 48 1 10 3 0 0",
      "31 9 3 6 3 6 1 1 3 0 128"}},
    {"Glass Bells", "0 0 0 0 0", "64 5 5 0 0 120 0",
     {"31 7 0 4 4 30 2 7 2 0 0", "31 5 2 4 4 4 1 1 0 0 0", "31 6 2 4 4 6 1 3 5 0 0",
      "31 4 2 4 4 8 1 5 1 0 0"}},
    {"Soft Pad", "190 0 10 2 0", "64 2 4 0 3 120 0",
     {"14 2 0 5 2 40 0 1 3 0 0", "12 1 0 5 1 6 0 1 3 0 0", "13 2 0 5 2 42 0 2 7 0 0",
      "11 1 0 5 1 8 0 1 7 0 0"}},
};

// Numbered from 0 again, independently of the keyboard bank.
const OpmPatch kWindBank[] = {
    {"Brass Section", "198 0 5 2 0", "64 6 2 0 1 120 0",
     {"18 6 0 6 3 34 1 1 3 0 0", "16 4 0 6 2 40 1 1 7 0 0", "17 5 0 6 2 30 1 1 0 0 0",
      "15 3 1 7 1 2 1 1 0 0 0"}},
    {"Soft Horn", "196 0 4 2 0", "64 4 4 0 1 120 0",
     {"15 5 0 6 3 38 1 1 0 0 0", "14 3 1 6 2 6 1 1 0 0 0", "16 5 0 6 3 42 1 1 3 0 0",
      "14 3 1 6 2 10 1 1 3 0 0"}},
    {"Reed Oboe", "200 0 6 2 0", "64 5 0 0 2 120 0",
     {"28 8 0 6 4 46 1 2 0 0 0", "26 6 0 6 3 36 1 3 0 0 0", "24 4 0 6 2 30 1 1 0 0 0",
      "22 2 1 7 1 4 1 1 0 0 0"}},
    {"Hollow Clarinet", "200 0 5 2 0", "64 6 4 0 1 120 0",
     {"25 4 0 6 2 34 1 2 0 0 0", "22 2 1 7 1 4 1 1 0 0 0", "26 5 0 6 2 44 1 3 3 0 0",
      "22 2 1 7 1 12 1 1 3 0 0"}},
    {"Saw Lead", "205 0 8 2 0", "64 7 0 0 2 120 0",
     {"31 0 0 8 0 24 0 1 0 0 0", "31 0 0 8 0 28 0 1 3 0 0", "31 0 0 8 0 26 0 1 7 0 0",
      "31 2 0 8 1 0 0 1 0 0 0"}},
    {"Pan Floot", "201 8 17 2 0", "64 6 2 3 5 120 0",
     {"27 18 0 9 2 52 1 4 7 0 0", "25 20 0 6 8 17 0 4 3 1 0", "31 20 0 5 1 64 0 2 7 0 0",
      "16 31 0 8 0 9 1 1 3 0 128"}},
    {"Square Lead", "205 0 6 2 0", "64 5 4 0 2 120 0",
     {"31 0 0 8 0 30 0 2 0 0 0", "31 0 0 8 0 2 0 1 0 0 0", "31 0 0 8 0 36 0 6 0 0 0",
      "31 0 0 8 0 18 0 3 0 0 0"}},
    {"Pipe Whistle", "210 0 12 2 0", "64 1 4 0 3 120 0",
     {"20 0 0 7 0 60 0 2 0 0 0", "20 0 0 7 0 0 0 2 0 0 0", "24 0 0 7 0 58 0 4 3 0 0",
      "20 0 0 7 0 24 0 4 3 0 0"}},
};

// One field per column, right-aligned, so the bank reads as a table.
QByteArray columns(const char* numbers)
{
    QByteArray line;
    // "64 5 120" becomes "  64   5 120". The padding is also the only separator, so a field of
    // four or more characters would run into the one before it. A double space in the input would
    // yield an empty field, printed as four blanks.
    for (const QByteArray& field : QByteArray(numbers).split(' ')) {
        line += field.rightJustified(4, ' ');
    }
    return line;
}

// Taking the array by reference lets the compiler deduce N, so the loop always covers the whole
// table without a separate count.
template <size_t N>
QByteArray opmText(const char* title, const OpmPatch (&patches)[N])
{
    // Has to stay in the order of OpmPatch::op, because one index picks both the label and the
    // numbers.
    static const char* const kOperatorLabels[] = {"M1:", "C1:", "M2:", "C2:"};
    QByteArray text;
    text += "// Vellophone Studio factory FM bank: ";
    text += title;
    text += "\n//\n";
    text += "// LFO: LFRQ AMD PMD WF NFRQ\n";
    text += "// @:[Num] [Name]\n";
    text += "// CH: PAN   FL CON AMS PMS SLOT NE\n";
    text += "// [OPname]: AR D1R D2R  RR D1L  TL  KS MUL DT1 DT2 AMS-EN\n";
    for (size_t i = 0; i < N; ++i) {
        const OpmPatch& patch = patches[i];
        text += "\n@:" + QByteArray::number(int(i)) + " " + patch.name + "\n";
        text += "LFO:" + columns(patch.lfo) + "\n";
        // The leading space makes this label as wide as "LFO:", so the columns of the two lines
        // meet.
        text += " CH:" + columns(patch.ch) + "\n";
        for (int op = 0; op < 4; ++op) {
            text += QByteArray(kOperatorLabels[op]) + columns(patch.op[op]) + "\n";
        }
    }
    return text;
}

// Low byte first: a count of 48 is stored as 30 00 in hex.
void appendU16(QByteArray& bytes, uint16_t value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8));
}

// Low byte first, the same order as appendU16.
void appendU32(QByteArray& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

} // namespace

QStringList ResourceGenerator::templateNames()
{
    QStringList names;
    for (const TemplateSpec& spec : templateSpecs()) {
        names << spec.name;
    }
    return names;
}

// Builds the template anew on each call. A name that is not in the list gives an empty array,
// which is how a caller can tell, since a real template is never empty.
QByteArray ResourceGenerator::templateFile(const QString& name)
{
    for (const TemplateSpec& spec : templateSpecs()) {
        if (name == spec.name) {
            return inWriterBuffer(templateDocument(spec.channels, spec.patterns));
        }
    }
    return QByteArray();
}

QByteArray ResourceGenerator::drumRom()
{
    // Synthesized once and kept, because three passes need it: one to size the header, one for the
    // table and one for the data.
    const std::vector<DrumSynth::Sample> kit = DrumSynth::kit();
    uint32_t headerBytes = 2;
    for (const DrumSynth::Sample& sample : kit) {
        // The 4 is the offset and the 1 the name's terminator. The name is measured after
        // conversion to UTF-8, as it is written below; counting characters would make the offsets
        // wrong for names outside ASCII.
        headerBytes += 4 + uint32_t(sample.name.toUtf8().size()) + 1;
    }
    QByteArray rom;
    appendU16(rom, uint16_t(kit.size()));
    // Counts from the start of the file, so the first sample begins where the header ends and each
    // next one follows the bytes of the last.
    uint32_t offset = headerBytes;
    for (const DrumSynth::Sample& sample : kit) {
        appendU32(rom, offset);
        rom += sample.name.toUtf8();
        rom += '\0';
        offset += uint32_t(sample.bytes.size());
    }
    // Same order as the table, with nothing between the samples, as the running offset assumes.
    for (const DrumSynth::Sample& sample : kit) {
        rom += sample.bytes;
    }
    return rom;
}

// Uses the newer form of settings, with "type" instead of "_type" and with a pitch range and
// octave offset of its own, unlike the settings inside the templates.
QByteArray ResourceGenerator::drumLayout()
{
    bson_t document;
    bson_init(&document);
    bson_append_int32(&document, "volume", -1, 100);
    appendText(&document, "type", "PCM");
    bson_append_int32(&document, "pitchRange", -1, 2);
    bson_append_int32(&document, "octaveOffset", -1, 0);
    appendDocument(&document, "keySampleMappings", [](bson_t* mappings) {
        // Sample numbers follow the kit's key order: key 35 plays sample 0 and key 82 sample 47.
        // Reordering the kit or leaving out a key would shift the sounds after it.
        for (int key = DrumSynth::kFirstKey; key <= DrumSynth::kLastKey; ++key) {
            // BSON keys are text, so the number is converted, and kept in a variable while libbson
            // reads it.
            const QByteArray keyText = QByteArray::number(key);
            bson_append_int32(mappings, keyText.constData(), -1, key - DrumSynth::kFirstKey);
        }
    });
    const QByteArray bytes = documentBytes(&document);
    bson_destroy(&document);
    return inWriterBuffer(bytes);
}

// Knows exactly these two names and returns an empty array for others. resources() asks for the
// same two, so a new bank has to be added in both places.
QByteArray ResourceGenerator::opmBank(const QString& name)
{
    if (name == "dx100_1_1.opm") {
        return opmText("keyboards and mallets", kKeyboardBank);
    }
    if (name == "dx100_3_2.opm") {
        return opmText("winds and leads", kWindBank);
    }
    return QByteArray();
}

std::vector<ResourceGenerator::Resource> ResourceGenerator::resources()
{
    std::vector<Resource> all;
    // The names come from the same table that templateFile() searches, so each lookup finds its
    // template.
    for (const QString& name : templateNames()) {
        all.push_back({"templates/" + name, templateFile(name)});
    }
    all.push_back({"factory/drums.rom", drumRom()});
    all.push_back({"factory/drums.lay", drumLayout()});
    for (const char* bank : {"dx100_1_1.opm", "dx100_3_2.opm"}) {
        all.push_back({QString("factory/") + bank, opmBank(bank)});
    }
    // The reference is not const so that the bytes can be moved out instead of copied. The file's
    // contents must not be used after this line.
    for (SongSets::File& file : SongSets::all()) {
        all.push_back({"rozevu/" + file.path, std::move(file.bytes)});
    }
    all.push_back({"rozevu.qrc", SongSets::resourceFile()});
    return all;
}

// Stops at the first failure and describes it in error, which is left as it was on success. Files
// saved before the failure stay in place.
bool ResourceGenerator::writeAll(const QString& dir, QString& error)
{
    const QDir root(dir);
    // The whole list is generated before the loop begins, so nothing is written until all contents
    // exist.
    for (const Resource& resource : resources()) {
        const QString path = root.filePath(resource.path);
        // Makes the parent folder of this file, such as "templates" under dir, since opening a
        // file does not create folders. One that already exists is fine.
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            error = "cannot create the folder of " + path;
            return false;
        }
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only in commit(). If
        // opening or writing fails, commit() is skipped and an existing file keeps its old
        // contents.
        if (!file.open(QIODevice::WriteOnly) || file.write(resource.bytes) != resource.bytes.size()
            || !file.commit()) {
            error = "cannot write " + path;
            return false;
        }
    }
    return true;
}
