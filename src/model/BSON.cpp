#include "model/BSON.h"

#include "model/BSONCursor.h"
#include "model/BSONFrame.h"
#include "model/ChannelSettings.h"
#include "model/FMChannelSettings.h"
#include "model/LoadCheck.h"
#include "model/OPLSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/SSGEnvelopeSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

const char* const BSON::DECODE_ERROR = "error decoding file";

namespace {

const char* const kDateFormat = "yyyy/MM/dd";

// The writers' refusals. libbson refuses an append that would take a document past 2 GiB; a child that
// was refused must not be filled or ended (ending it aborts the program), so the writers give the whole
// document up instead, by throwing the reason.
const char* const kProjectTooLarge = "the project would be larger than 256 MiB.";
const char* const kCannotAppend = "the document would be larger than 2 GiB.";

void appended(bool ok)
{
    if (!ok) {
        throw kCannotAppend;
    }
}

// The document being encoded on this thread and the most it may hold. The array writers check it after
// every element: a project too large for its reader is given up as soon as it is, long before it could
// reach libbson's own limit, and without building the rest of it.
struct Ceiling {
    const bson_t* document;
    qint64 maxBytes;
    const char* reason;
};
thread_local const Ceiling* t_ceiling = nullptr;

// Sets the ceiling for as long as it lives.
class CeilingScope
{
public:
    explicit CeilingScope(const Ceiling* ceiling)
        : m_outer(t_ceiling)
    {
        t_ceiling = ceiling;
    }
    ~CeilingScope() { t_ceiling = m_outer; }
    CeilingScope(const CeilingScope&) = delete;
    CeilingScope& operator=(const CeilingScope&) = delete;

private:
    const Ceiling* m_outer;
};

// Throws the ceiling's reason once what is written up to the end of open, a document open inside the one
// being encoded, is past the ceiling: the finished document can only be longer.
void checkCeiling(const bson_t* open)
{
    if (!t_ceiling) {
        return;
    }
    // Children are written in place, in the one buffer of the document.
    const qint64 written = qint64(bson_get_data(open) - bson_get_data(t_ceiling->document)) + open->len;
    if (written > t_ceiling->maxBytes) {
        throw t_ceiling->reason;
    }
}

// Writes the elements of one array, keyed "0", "1", ... in the order they are added; end() closes it.
class ArrayWriter
{
public:
    ArrayWriter(bson_t* parent, const char* key)
        : m_parent(parent)
    {
        appended(bson_append_array_begin(parent, key, -1, &m_array));
    }

    // Writes the element in place with fill(bson_t*).
    template <typename Fill>
    void add(const Fill& fill)
    {
        char buffer[16];
        const char* key = nullptr;
        const size_t length = bson_uint32_to_string(m_count++, &key, buffer, sizeof buffer);
        bson_t element;
        appended(bson_append_document_begin(&m_array, key, int(length), &element));
        fill(&element);
        appended(bson_append_document_end(&m_array, &element));
        checkCeiling(&m_array);
    }

    void end() { appended(bson_append_array_end(m_parent, &m_array)); }

private:
    bson_t* m_parent;
    bson_t m_array;
    uint32_t m_count = 0;
};

// Writes the child document in place with fill(bson_t*).
template <typename Fill>
void appendDocument(bson_t* parent, const char* key, const Fill& fill)
{
    bson_t child;
    appended(bson_append_document_begin(parent, key, -1, &child));
    fill(&child);
    appended(bson_append_document_end(parent, &child));
}

// Appends a settings value's own document under key.
void appendSettings(bson_t* parent, const char* key, const Settings& settings)
{
    bson_t* document = settings.toBSON();
    const bool ok = bson_append_document(parent, key, -1, document);
    bson_destroy(document);
    appended(ok);
}

void appendText(bson_t* document, const char* key, const QString& text)
{
    appended(BSONCursor::appendText(document, key, text));
}

const char* const kNotAProject = "error decoding file: the document is not a project.";

// Calls read(iterator) for every element of an array in stored order, with an iterator over the
// element's document (checkCount has made sure every element is one).
template <typename Read>
void forEachDocument(bson_iter_t& array, const Read& read)
{
    while (bson_iter_next(&array)) {
        bson_iter_t element;
        if (BSON_ITER_HOLDS_DOCUMENT(&array) && bson_iter_recurse(&array, &element)) {
            read(element);
        }
    }
}

// Refuses, before any element is made, an array of more than limit elements (with tooMany, the decode
// error naming the ceiling) or one holding anything but documents: a list of the project holding
// numbers or nested arrays is no project, and reading it as one would open a silently emptied project.
// Else gives the number of elements. Counting walks the document already in memory.
int checkCount(const bson_iter_t& array, int limit, const char* tooMany)
{
    bson_iter_t counter = array;
    int count = 0;
    while (bson_iter_next(&counter)) {
        if (++count > limit) {
            throw tooMany;
        }
        if (!BSON_ITER_HOLDS_DOCUMENT(&counter)) {
            throw kNotAProject;
        }
    }
    return count;
}

// The reader's refusals, and the same reasons alone for a save that checks first.
#define VELLO_DECODE_ERROR "error decoding file: "
#define VELLO_TOO_MANY_CHANNELS "more than 1,024 channels."
#define VELLO_TOO_MANY_PATTERNS "more than 999 patterns."
#define VELLO_TOO_MANY_TRACK_ITEMS "more than 1,000,000 elements in a track."
#define VELLO_TOO_MANY_PLAYLIST_ITEMS "more than 100,000 elements in the playlist."
const char* const kTooManyChannels = VELLO_DECODE_ERROR VELLO_TOO_MANY_CHANNELS;
const char* const kTooManyPatterns = VELLO_DECODE_ERROR VELLO_TOO_MANY_PATTERNS;
const char* const kTooManyTrackItems = VELLO_DECODE_ERROR VELLO_TOO_MANY_TRACK_ITEMS;
const char* const kTooManyPlaylistItems = VELLO_DECODE_ERROR VELLO_TOO_MANY_PLAYLIST_ITEMS;

// The decode error with what is wrong with the document's framing (see BSONFrame::problem).
const char* framingError(const char* problem)
{
    if (problem == BSONFrame::kTooDeep) {
        return "error decoding file: the document is nested too deeply.";
    }
    return "error decoding file: the document is damaged.";
}

const char* const kTooLargeProject = VELLO_DECODE_ERROR "larger than 256 MiB.";
const char* const kTooLargeSettings = VELLO_DECODE_ERROR "larger than 1 MiB.";
const char* const kNoDocument = VELLO_DECODE_ERROR "not a document.";
const char* const kEmptyFile = VELLO_DECODE_ERROR "the file is empty.";

// The decode error with why a file gave no document (see BSONFrame::readDocument).
const char* fileError(const char* why, const char* tooLarge)
{
    if (why == BSONFrame::kMissing) {
        return VELLO_DECODE_ERROR "the file does not exist.";
    }
    if (why == BSONFrame::kNotRegular) {
        return VELLO_DECODE_ERROR "not a regular file.";
    }
    if (why == BSONFrame::kUnreadable) {
        return VELLO_DECODE_ERROR "the file cannot be read.";
    }
    if (why == BSONFrame::kEmpty) {
        return kEmptyFile;
    }
    if (why == BSONFrame::kTooLong) {
        return tooLarge;
    }
    return kNoDocument;
}

// Reads the first document of a file; anything after it is ignored (older files hold a whole writer
// buffer). Only a regular file is read: a pipe or a device could block or never end. A file over the
// ceiling is refused by its size, before a byte of it is read.
QByteArray readDocumentFile(const QString& path, qint64 maxLength, const char* tooLarge)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() > maxLength) {
        throw tooLarge;
    }
    const char* why = nullptr;
    QByteArray document = BSONFrame::readDocument(path, maxLength, &why);
    if (document.isEmpty()) {
        throw fileError(why, tooLarge);
    }
    return document;
}

// Owns a framed document, or the bytes it is read from in place, and hands out iterators at its first
// key.
class Document
{
public:
    explicit Document(bson_t* document)
        : m_document(document)
    {
        if (!m_document) {
            throw BSON::DECODE_ERROR;
        }
        if (const char* problem = BSONFrame::problem(m_document)) {
            bson_destroy(m_document);
            throw framingError(problem);
        }
    }
    // The bytes are kept, unchanged, as long as the document.
    explicit Document(const QByteArray& bytes)
        : m_bytes(bytes)
    {
        if (!BSONFrame::view(m_bytes, &m_view)) {
            throw m_bytes.isEmpty() ? kEmptyFile : kNoDocument;
        }
        m_document = &m_view;
        if (const char* problem = BSONFrame::problem(m_document)) {
            throw framingError(problem);
        }
    }
    ~Document() { bson_destroy(m_document); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    bson_iter_t begin() const
    {
        bson_iter_t cursor;
        if (!bson_iter_init(&cursor, m_document)) {
            throw BSON::DECODE_ERROR;
        }
        return cursor;
    }

private:
    QByteArray m_bytes;
    bson_t m_view;
    bson_t* m_document = nullptr;
};

// Finishes a document begun by fill and returns exactly its bytes; with a ceiling, a document longer than
// maxBytes is given up with the ceiling's reason. A document expected to be large is written straight
// into the array returned. Null, or why there are no bytes: the writers never leave half a document.
template <typename Fill>
const char* encodeDocument(QByteArray& bytes, const Fill& fill, qsizetype expectedSize = 0, qint64 maxBytes = 0,
                           const char* tooLarge = nullptr)
{
    BSONFrame::Writer writer(expectedSize);
    const Ceiling ceiling{writer.document(), maxBytes, tooLarge};
    const char* refused = nullptr;
    try {
        const CeilingScope scope(maxBytes > 0 ? &ceiling : nullptr);
        fill(writer.document());
    } catch (const char* reason) {
        refused = reason;
    }
    if (!refused && maxBytes > 0 && qint64(writer.document()->len) > maxBytes) {
        refused = tooLarge;
    }
    if (!refused) {
        bytes = writer.take();
    }
    return refused;
}

template <typename Fill>
QByteArray encodeDocument(const Fill& fill)
{
    QByteArray bytes;
    encodeDocument(bytes, fill);
    return bytes;
}

// The settings class of a channel-type text read from a document.
ChannelSettings* newSettingsOfType(const QString& typeText)
{
    return Channel::newSettings(Channel::channelTypeFromString(typeText));
}

bool isTemporaryOrResource(const QString& path)
{
    return path.startsWith(QDir::tempPath()) || path.startsWith(QLatin1Char(':'));
}

// The channel type a settings document names: "_type" in documents of the earlier form, else the first
// "type" (the base class writes it before any type key of its own). Empty when there is none.
QString settingsType(const bson_iter_t& begin)
{
    for (const char* key : {"_type", "type"}) {
        bson_iter_t probe = begin;
        if (bson_iter_find(&probe, key) && BSON_ITER_HOLDS_UTF8(&probe)) {
            return BSONCursor::text(probe);
        }
    }
    return QString();
}

bool holds(const bson_iter_t& begin, const char* key, bson_type_t type)
{
    bson_iter_t probe = begin;
    return bson_iter_find(&probe, key) && bson_iter_type(&probe) == type;
}

// Whether a document is of the kind a patch or layout file holds, so that a project or another kind of
// patch is refused rather than read as defaults.
bool isOfKind(const bson_iter_t& begin, FMChannelSettings*)
{
    return settingsType(begin) == QLatin1String("FM") && holds(begin, "operators", BSON_TYPE_ARRAY);
}

bool isOfKind(const bson_iter_t& begin, PCMChannelSettings*)
{
    return settingsType(begin) == QLatin1String("PCM") && holds(begin, "keySampleMappings", BSON_TYPE_DOCUMENT);
}

bool isOfKind(const bson_iter_t& begin, OPLSettings*)
{
    // A user tone's document begins with its operators and names no channel type.
    bson_iter_t first = begin;
    return bson_iter_next(&first) && std::strcmp(bson_iter_key(&first), "operators") == 0
        && BSON_ITER_HOLDS_ARRAY(&first) && settingsType(begin).isEmpty();
}

// The refusal of a document of another kind names the kind the reader wanted.
const char* notOfKind(FMChannelSettings*)
{
    return VELLO_DECODE_ERROR "the document is not an FM patch.";
}

const char* notOfKind(PCMChannelSettings*)
{
    return VELLO_DECODE_ERROR "the document is not a PCM layout.";
}

const char* notOfKind(OPLSettings*)
{
    return VELLO_DECODE_ERROR "the document is not an OPL patch.";
}

template <typename Settings>
Settings* decodeSettingsDocument(const QByteArray& framed)
{
    const Document document(framed);
    bson_iter_t cursor = document.begin();
    if (!isOfKind(cursor, static_cast<Settings*>(nullptr))) {
        throw notOfKind(static_cast<Settings*>(nullptr));
    }
    auto settings = std::make_unique<Settings>();
    settings->fromBSON(cursor);
    return settings.release();
}

} // namespace

// --- project file ----------------------------------------------------------------------------------------

namespace {

// The project's document, given up with the reason once it is longer than maxBytes.
const char* encodeProject(const Project& project, QByteArray& bytes, qint64 maxBytes, const char* tooLarge)
{
    // A note takes 80 bytes or so; channels, settings and the rest take some tens of kilobytes. No more
    // than the ceiling is set aside, with room for the element that passes it: a refusal never grows it.
    constexpr qsizetype kBytesPerItem = 80;
    constexpr qsizetype kBytesBesideItems = qsizetype(64) << 10;
    qsizetype items = 0;
    for (const Pattern* pattern : project.patterns()) {
        for (const Track* track : pattern->tracks()) {
            items += track->items().size() + track->pitchChanges().size();
        }
    }
    const qsizetype expected = std::min<qint64>(kBytesBesideItems + items * kBytesPerItem, maxBytes + kBytesBesideItems);
    return encodeDocument(bytes, [&](bson_t* document) { BSON::fromProject(document, project); }, expected, maxBytes,
                          tooLarge);
}

} // namespace

QByteArray BSON::encode(const Project& project)
{
    QByteArray bytes;
    encodeProject(project, bytes, std::numeric_limits<int32_t>::max(), kCannotAppend);
    return bytes;
}

QByteArray BSON::encode(const Project& project, const char** refused)
{
    QByteArray bytes;
    const char* reason = beyondCeilings(project);
    if (!reason) {
        reason = encodeProject(project, bytes, kMaxProjectBytes, kProjectTooLarge);
    }
    if (refused) {
        *refused = reason;
    }
    return bytes;
}

namespace {

// Whether a document is a project: some of the project's own keys and nothing else, with the channel
// and pattern lists (when present) lists. A patch, a model document or any other BSON holds keys of its
// own and would otherwise read as an empty project.
bool isProject(const bson_iter_t& begin)
{
    static const char* const kProjectKeys[] = {"channels", "patterns", "frontPattern", "playlist", "tempo",
                                               "beatsPerBar", "playMode", "lfo", "ssgNoiseFrequency",
                                               "ssgEnvelopeFrequency", "ssgEnvelopeShape", "userTone", "pcmFile",
                                               "showInfo", "info"};
    bson_iter_t element = begin;
    bool any = false;
    while (bson_iter_next(&element)) {
        const char* key = bson_iter_key(&element);
        const auto known = std::find_if(std::begin(kProjectKeys), std::end(kProjectKeys),
                                        [key](const char* own) { return std::strcmp(own, key) == 0; });
        if (known == std::end(kProjectKeys)) {
            return false;
        }
        const bool list = std::strcmp(key, "channels") == 0 || std::strcmp(key, "patterns") == 0;
        if (list && !BSON_ITER_HOLDS_ARRAY(&element)) {
            return false;
        }
        any = true;
    }
    return any;
}

Project readProject(const Document& document, LoadCheck::Dropped* dropped)
{
    bson_iter_t cursor = document.begin();
    if (!isProject(cursor)) {
        throw kNotAProject;
    }
    Project project = BSON::toProject(cursor);
    const LoadCheck::Dropped unusable = LoadCheck::project(project);
    if (dropped) {
        *dropped = unusable;
    }
    return project;
}

} // namespace

const char* BSON::beyondCeilings(const Project& project)
{
    if (project.channelCount() > LoadCheck::kMaxChannels) {
        return VELLO_TOO_MANY_CHANNELS;
    }
    if (project.patterns().size() > LoadCheck::kMaxPatterns) {
        return VELLO_TOO_MANY_PATTERNS;
    }
    for (const Pattern* pattern : project.patterns()) {
        if (pattern->tracks().size() > LoadCheck::kMaxChannels) {
            return VELLO_TOO_MANY_CHANNELS;
        }
        for (const Track* track : pattern->tracks()) {
            if (track->items().size() > LoadCheck::kMaxTrackItems
                || track->settingsChanges().size() > LoadCheck::kMaxTrackItems
                || track->pitchChanges().size() > LoadCheck::kMaxTrackItems) {
                return VELLO_TOO_MANY_TRACK_ITEMS;
            }
        }
    }
    const Playlist& playlist = project.playlist();
    const qsizetype lists[] = {playlist.items().size(),
                               playlist.lfoChanges().size(),
                               playlist.noiseFrequencyChanges().size(),
                               playlist.envelopeFrequencyChanges().size(),
                               playlist.envelopeShapeChanges().size(),
                               playlist.userToneChanges().size()};
    for (qsizetype size : lists) {
        if (size > LoadCheck::kMaxPlaylistItems) {
            return VELLO_TOO_MANY_PLAYLIST_ITEMS;
        }
    }
    return nullptr;
}

Project BSON::decode(const QString& path, LoadCheck::Dropped* dropped)
{
    const Document document(readDocumentFile(path, kMaxProjectBytes, kTooLargeProject));
    Project project = readProject(document, dropped);
    if (!isTemporaryOrResource(path)) {
        project.setPath(path);
    }
    return project;
}

Project BSON::decodeData(const QByteArray& data, LoadCheck::Dropped* dropped)
{
    return readProject(Document(data.size() > kMaxProjectBytes ? data.left(kMaxProjectBytes) : data), dropped);
}

void BSON::fromProject(bson_t* document, const Project& project)
{
    ArrayWriter channels(document, "channels");
    for (const Channel& channel : project.channels()) {
        channels.add([&](bson_t* element) { fromChannel(element, channel); });
    }
    channels.end();
    ArrayWriter patterns(document, "patterns");
    for (const Pattern* pattern : project.patterns()) {
        patterns.add([&](bson_t* element) { fromPattern(element, *pattern); });
    }
    patterns.end();
    appended(bson_append_int32(document, "frontPattern", -1, project.frontPattern()));
    appendDocument(document, "playlist", [&](bson_t* playlist) { fromPlaylist(playlist, project.playlist()); });
    appended(bson_append_int32(document, "tempo", -1, project.tempo()));
    appended(bson_append_int32(document, "beatsPerBar", -1, project.beatsPerBar()));
    appendText(document, "playMode", project.playMode() == Project::PATTERN ? "PATTERN" : "SONG");
    appended(bson_append_int32(document, "lfo", -1, project.lfoMode()));
    appended(bson_append_int32(document, "ssgNoiseFrequency", -1, project.ssgNoiseFrequency()));
    appended(bson_append_int32(document, "ssgEnvelopeFrequency", -1, project.ssgEnvelopeFrequency()));
    appendSettings(document, "ssgEnvelopeShape", project.ssgEnvelopeShape());
    appendSettings(document, "userTone", project.userTone());
    appendText(document, "pcmFile", project.storedPCMFile());
    appended(bson_append_bool(document, "showInfo", -1, project.showInfoOnOpen()));
    appendDocument(document, "info", [&](bson_t* info) { fromProjectInfo(info, project.info()); });
}

Project BSON::toProject(bson_iter_t& iterator)
{
    Project project;
    BSONCursor cursor(iterator);
    bson_iter_t child;
    if (cursor.readArray("channels", child)) {
        checkCount(child, LoadCheck::kMaxChannels, kTooManyChannels);
        forEachDocument(child, [&](bson_iter_t& element) {
            // A stray element still takes its place, so that channel indices stay those of the file.
            project.addChannel(project.channelCount(), toChannel(element));
        });
    }
    if (cursor.readArray("patterns", child)) {
        checkCount(child, LoadCheck::kMaxPatterns, kTooManyPatterns);
        forEachDocument(child, [&](bson_iter_t& element) {
            // getPattern appends; insertPattern would move the front pattern along.
            *project.getPattern(int(project.patterns().size())) = toPattern(element);
        });
    }
    int number = 0;
    if (cursor.readInt32("frontPattern", number)) {
        project.setFrontPattern(number);
    }
    if (cursor.readDocument("playlist", child)) {
        project.playlist() = toPlaylist(child, &project);
    }
    if (cursor.readInt32("tempo", number)) {
        project.setTempo(number);
    }
    if (cursor.readInt32("beatsPerBar", number)) {
        project.setBeatsPerBar(number);
    }
    QString text;
    if (cursor.readText("playMode", text)) {
        project.setPlayMode(text == QLatin1String("PATTERN") ? Project::PATTERN : Project::SONG);
    }
    if (cursor.readInt("lfo", number)) {
        project.setLFOMode(number);
    }
    if (cursor.readInt("ssgNoiseFrequency", number)) {
        project.setSSGNoiseFrequency(number);
    }
    if (cursor.readInt("ssgEnvelopeFrequency", number)) {
        project.setSSGEnvelopeFrequency(number);
    }
    if (cursor.readDocument("ssgEnvelopeShape", child)) {
        project.ssgEnvelopeShape().fromBSON(child);
    }
    if (cursor.readDocument("userTone", child)) {
        project.userTone().fromBSON(child);
    }
    if (cursor.readText("pcmFile", text)) {
        // The project has no path yet, so the name is stored as it stands.
        project.setPCMFile(text);
    }
    bool flag = false;
    if (cursor.readBool("showInfo", flag)) {
        project.showInfoOnOpen(flag);
    }
    if (cursor.readDocument("info", child)) {
        project.info() = toProjectInfo(child);
    }
    return project;
}

void BSON::fromChannel(bson_t* document, const Channel& channel)
{
    appended(bson_append_bool(document, "enabled", -1, channel.enabled()));
    appendText(document, "name", channel.name());
    appendText(document, "type", Channel::channelTypeToString(channel.type()));
    if (channel.settings()) {
        appendSettings(document, "settings", *channel.settings());
    }
}

Channel BSON::toChannel(bson_iter_t& iterator)
{
    Channel channel;
    BSONCursor cursor(iterator);
    bool enabled = true;
    if (cursor.readBool("enabled", enabled)) {
        channel.setEnabled(enabled);
    }
    QString text;
    if (cursor.readText("name", text)) {
        channel.setName(text);
    }
    QString typeText;
    cursor.readText("type", typeText);
    // The class follows the channel's type alone; the settings document's own type key is not consulted.
    std::unique_ptr<ChannelSettings> settings(newSettingsOfType(typeText));
    bson_iter_t child;
    if (cursor.readDocument("settings", child)) {
        settings->fromBSON(child);
    }
    channel.setSettings(settings.release());
    return channel;
}

void BSON::fromProjectInfo(bson_t* document, const Project::Info& info)
{
    appendText(document, "title", info.title());
    appendText(document, "game", info.game());
    appendText(document, "author", info.author());
    appendText(document, "releaseDate", info.releaseDate().isValid() ? info.releaseDate().toString(kDateFormat) : QString());
    appendText(document, "notes", info.notes());
}

Project::Info BSON::toProjectInfo(bson_iter_t& iterator)
{
    Project::Info info;
    BSONCursor cursor(iterator);
    QString text;
    if (cursor.readText("title", text)) {
        info.setTitle(text);
    }
    if (cursor.readText("game", text)) {
        info.setGame(text);
    }
    if (cursor.readText("author", text)) {
        info.setAuthor(text);
    }
    if (cursor.readText("releaseDate", text)) {
        info.setReleaseDate(QDate::fromString(text, kDateFormat));
    }
    if (cursor.readText("notes", text, BSONCursor::kMaxNotesBytes)) {
        info.setNotes(text);
    }
    return info;
}

// --- patterns and tracks ---------------------------------------------------------------------------------

void BSON::fromPattern(bson_t* document, const Pattern& pattern)
{
    if (!pattern.name().isEmpty()) {
        appendText(document, "name", pattern.name());
    }
    appendDocument(document, "tracks", [&](bson_t* tracks) {
        const QMap<int, Track*> map = pattern.tracks();
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            const QByteArray key = QByteArray::number(entry.key());
            appendDocument(tracks, key.constData(), [&](bson_t* track) { fromTrack(track, *entry.value()); });
        }
    });
}

Pattern BSON::toPattern(bson_iter_t& iterator)
{
    Pattern pattern;
    BSONCursor cursor(iterator);
    QString name;
    if (cursor.readText("name", name)) {
        pattern.setName(name);
    }
    bson_iter_t tracks;
    if (cursor.readDocument("tracks", tracks)) {
        // One track per channel at most.
        checkCount(tracks, LoadCheck::kMaxChannels, kTooManyChannels);
        forEachDocument(tracks, [&](bson_iter_t& element) {
            // Keys that are not decimal numbers file their track under channel 0. A track of a channel no
            // project can have is never made.
            const int channel = QString::fromUtf8(bson_iter_key(&tracks)).toInt(nullptr, 10);
            if (channel < 0 || channel >= LoadCheck::kMaxChannels) {
                return;
            }
            pattern.setTrack(channel, new Track(toTrack(element)));
        });
    }
    return pattern;
}

void BSON::fromTrack(bson_t* document, const Track& track)
{
    ArrayWriter items(document, "items");
    for (const Track::Item* item : track.items()) {
        items.add([&](bson_t* element) { fromTrackItem(element, item); });
    }
    items.end();
    ArrayWriter settingsChanges(document, "settingsChanges");
    for (const Track::SettingsChange* change : track.settingsChanges()) {
        settingsChanges.add([&](bson_t* element) { fromTrackSettingsChange(element, change); });
    }
    settingsChanges.end();
    ArrayWriter pitchChanges(document, "pitchChanges");
    for (const Track::PitchChange* change : track.pitchChanges()) {
        pitchChanges.add([&](bson_t* element) { fromTrackPitchChange(element, change); });
    }
    pitchChanges.end();
    appended(bson_append_bool(document, "usePianoRoll", -1, track.doesUsePianoRoll()));
}

Track BSON::toTrack(bson_iter_t& iterator)
{
    Track track;
    BSONCursor cursor(iterator);
    bson_iter_t child;
    if (cursor.readArray("items", child)) {
        track.items().reserve(checkCount(child, LoadCheck::kMaxTrackItems, kTooManyTrackItems));
        forEachDocument(child, [&](bson_iter_t& element) { track.items().append(new Track::Item(toTrackItem(element))); });
    }
    if (cursor.readArray("settingsChanges", child)) {
        checkCount(child, LoadCheck::kMaxTrackItems, kTooManyTrackItems);
        forEachDocument(child, [&](bson_iter_t& element) {
            Track::SettingsChange change = toTrackSettingsChange(element);
            if (change.settings()) {
                track.settingsChanges().append(new Track::SettingsChange(std::move(change)));
            }
        });
    }
    if (cursor.readArray("pitchChanges", child)) {
        checkCount(child, LoadCheck::kMaxTrackItems, kTooManyTrackItems);
        forEachDocument(child, [&](bson_iter_t& element) {
            track.pitchChanges().append(new Track::PitchChange(toTrackPitchChange(element)));
        });
    }
    bool pianoRoll = false;
    if (cursor.readBool("usePianoRoll", pianoRoll) && pianoRoll) {
        track.usePianoRoll();
    }
    return track;
}

void BSON::fromTrackItem(bson_t* document, const Track::Item* item)
{
    appended(bson_append_double(document, "time", -1, double(item->time())));
    appendDocument(document, "note", [&](bson_t* note) { fromNote(note, item->note()); });
}

Track::Item BSON::toTrackItem(bson_iter_t& iterator)
{
    Track::Item item;
    BSONCursor cursor(iterator);
    float time = 0.0f;
    if (cursor.readFloat("time", time)) {
        item.setTime(time);
    }
    bson_iter_t note;
    if (cursor.readDocument("note", note)) {
        item.note() = toNote(note);
    }
    return item;
}

void BSON::fromNote(bson_t* document, const Note& note)
{
    appended(bson_append_int32(document, "key", -1, note.key()));
    appended(bson_append_double(document, "duration", -1, double(note.duration())));
    appended(bson_append_int32(document, "velocity", -1, note.velocity()));
}

Note BSON::toNote(bson_iter_t& iterator)
{
    Note note(0, 0.0f, 100);
    BSONCursor cursor(iterator);
    int number = 0;
    if (cursor.readInt32("key", number)) {
        note.setKey(number);
    }
    float duration = 0.0f;
    if (cursor.readFloat("duration", duration)) {
        note.setDuration(duration);
    }
    if (cursor.readInt32("velocity", number)) {
        note.setVelocity(number);
    }
    return note;
}

void BSON::fromTrackSettingsChange(bson_t* document, const Track::SettingsChange* change)
{
    appended(bson_append_double(document, "time", -1, double(change->time())));
    if (change->settings()) {
        appendSettings(document, "settings", *change->settings());
    }
}

Track::SettingsChange BSON::toTrackSettingsChange(bson_iter_t& iterator)
{
    Track::SettingsChange change;
    BSONCursor cursor(iterator);
    float time = 0.0f;
    if (cursor.readFloat("time", time)) {
        change.setTime(time);
    }
    bson_iter_t settingsDocument;
    if (!cursor.readDocument("settings", settingsDocument)) {
        return change;
    }
    // The class comes from the channel type text: "_type" in documents of the earlier form (whose only
    // "type" in a noise document is the noise type), else the first "type", which the base writes.
    QString typeText;
    bson_iter_t probe = settingsDocument;
    if (!BSONCursor(probe).readText("_type", typeText)) {
        probe = settingsDocument;
        if (!BSONCursor(probe).readText("type", typeText)) {
            return change;
        }
    }
    ChannelSettings* settings = newSettingsOfType(typeText);
    settings->fromBSON(settingsDocument);
    change.setSettings(settings);
    return change;
}

void BSON::fromTrackPitchChange(bson_t* document, const Track::PitchChange* change)
{
    appended(bson_append_double(document, "time", -1, double(change->time())));
    appended(bson_append_double(document, "pitch", -1, double(change->pitch())));
}

Track::PitchChange BSON::toTrackPitchChange(bson_iter_t& iterator)
{
    BSONCursor cursor(iterator);
    float time = 0.0f;
    float pitch = 0.0f;
    cursor.readFloat("time", time);
    cursor.readFloat("pitch", pitch);
    return Track::PitchChange(time, pitch);
}

// --- playlist --------------------------------------------------------------------------------------------

namespace {

template <typename Change, typename Write>
void appendChanges(bson_t* document, const char* key, const QList<Change*>& changes, const Write& write)
{
    ArrayWriter array(document, key);
    for (const Change* change : changes) {
        array.add([&](bson_t* element) { write(element, change); });
    }
    array.end();
}

// A change's value under its key: a number, or the settings' own document.
void appendValue(bson_t* document, const char* key, int value)
{
    appended(bson_append_int32(document, key, -1, value));
}

void appendValue(bson_t* document, const char* key, const Settings& value)
{
    appendSettings(document, key, value);
}

// An int64 value is narrowed to 32 bits.
void readValue(BSONCursor& cursor, const char* key, int& value)
{
    int read = 0;
    if (cursor.readInt(key, read)) {
        value = read;
    }
}

template <typename ChipSettings>
void readValue(BSONCursor& cursor, const char* key, ChipSettings& value)
{
    bson_iter_t child;
    if (cursor.readDocument(key, child)) {
        value.fromBSON(child);
    }
}

// "time", then the value key.
template <typename Change>
void appendChange(bson_t* document, const Change* change, const char* key)
{
    appended(bson_append_double(document, "time", -1, double(change->time())));
    appendValue(document, key, change->value());
}

template <typename Change>
Change readChange(bson_iter_t& iterator, const char* key)
{
    Change change;
    BSONCursor cursor(iterator);
    float time = 0.0f;
    if (cursor.readFloat("time", time)) {
        change.setTime(time);
    }
    readValue(cursor, key, change.value());
    return change;
}

template <typename Change, typename Read>
void readChanges(BSONCursor& cursor, const char* key, QList<Change*>& changes, const Read& read)
{
    bson_iter_t child;
    if (cursor.readArray(key, child)) {
        checkCount(child, LoadCheck::kMaxPlaylistItems, kTooManyPlaylistItems);
        forEachDocument(child, [&](bson_iter_t& element) { changes.append(new Change(read(element))); });
    }
}

} // namespace

void BSON::fromPlaylist(bson_t* document, const Playlist& playlist)
{
    appended(bson_append_double(document, "loopOffset", -1, double(playlist.loopOffset())));
    appendChanges(document, "items", playlist.items(), fromPlaylistItem);
    appendChanges(document, "lfoChanges", playlist.lfoChanges(), fromLFOChange);
    appendChanges(document, "noiseFrequencyChanges", playlist.noiseFrequencyChanges(), fromNoiseFrequencyChange);
    appendChanges(document, "envelopeFrequencyChanges", playlist.envelopeFrequencyChanges(),
                  fromEnvelopeFrequencyChange);
    appendChanges(document, "envelopeShapeChanges", playlist.envelopeShapeChanges(), fromEnvelopeShapeChange);
    appendChanges(document, "userToneChanges", playlist.userToneChanges(), fromUserToneChange);
}

Playlist BSON::toPlaylist(bson_iter_t& iterator, Project* project)
{
    Playlist playlist(project);
    BSONCursor cursor(iterator);
    float loop = -1.0f;
    if (cursor.readFloat("loopOffset", loop)) {
        playlist.setLoopOffset(loop);
    }
    bson_iter_t child;
    if (cursor.readArray("items", child)) {
        checkCount(child, LoadCheck::kMaxPlaylistItems, kTooManyPlaylistItems);
        QList<Playlist::Item*> items;
        forEachDocument(child, [&](bson_iter_t& element) { items.append(new Playlist::Item(toPlaylistItem(element, project))); });
        playlist.addItems(items);
    }
    readChanges(cursor, "lfoChanges", playlist.lfoChanges(), toLFOChange);
    readChanges(cursor, "noiseFrequencyChanges", playlist.noiseFrequencyChanges(), toNoiseFrequencyChange);
    readChanges(cursor, "envelopeFrequencyChanges", playlist.envelopeFrequencyChanges(), toEnvelopeFrequencyChange);
    readChanges(cursor, "envelopeShapeChanges", playlist.envelopeShapeChanges(), toEnvelopeShapeChange);
    readChanges(cursor, "userToneChanges", playlist.userToneChanges(), toUserToneChange);
    return playlist;
}

void BSON::fromPlaylistItem(bson_t* document, const Playlist::Item* item)
{
    appended(bson_append_double(document, "time", -1, double(item->time())));
    appended(bson_append_int32(document, "pattern", -1, item->pattern()));
}

Playlist::Item BSON::toPlaylistItem(bson_iter_t& iterator, Project* project)
{
    BSONCursor cursor(iterator);
    float time = 0.0f;
    int pattern = 0;
    cursor.readFloat("time", time);
    cursor.readInt32("pattern", pattern);
    return Playlist::Item(project, time, pattern);
}

void BSON::fromLFOChange(bson_t* document, const Playlist::LFOChange* change)
{
    appendChange(document, change, "mode");
}

void BSON::fromNoiseFrequencyChange(bson_t* document, const Playlist::NoiseFrequencyChange* change)
{
    appendChange(document, change, "frequency");
}

void BSON::fromEnvelopeFrequencyChange(bson_t* document, const Playlist::EnvelopeFrequencyChange* change)
{
    appendChange(document, change, "frequency");
}

void BSON::fromEnvelopeShapeChange(bson_t* document, const Playlist::EnvelopeShapeChange* change)
{
    appendChange(document, change, "shape");
}

void BSON::fromUserToneChange(bson_t* document, const Playlist::UserToneChange* change)
{
    appendChange(document, change, "tone");
}

Playlist::LFOChange BSON::toLFOChange(bson_iter_t& iterator)
{
    return readChange<Playlist::LFOChange>(iterator, "mode");
}

Playlist::NoiseFrequencyChange BSON::toNoiseFrequencyChange(bson_iter_t& iterator)
{
    return readChange<Playlist::NoiseFrequencyChange>(iterator, "frequency");
}

Playlist::EnvelopeFrequencyChange BSON::toEnvelopeFrequencyChange(bson_iter_t& iterator)
{
    return readChange<Playlist::EnvelopeFrequencyChange>(iterator, "frequency");
}

Playlist::EnvelopeShapeChange BSON::toEnvelopeShapeChange(bson_iter_t& iterator)
{
    return readChange<Playlist::EnvelopeShapeChange>(iterator, "shape");
}

Playlist::UserToneChange BSON::toUserToneChange(bson_iter_t& iterator)
{
    return readChange<Playlist::UserToneChange>(iterator, "tone");
}

// --- patch and layout files ------------------------------------------------------------------------------

QByteArray BSON::encodeSettings(const Settings* settings)
{
    bson_t* own = settings->toBSON();
    const QByteArray bytes = encodeDocument([&](bson_t* document) {
        // Every element, in order.
        appended(bson_concat(document, own));
    });
    bson_destroy(own);
    return bytes;
}

namespace {

QByteArray settingsDocumentFile(const QString& path)
{
    return readDocumentFile(path, BSON::kMaxSettingsBytes, kTooLargeSettings);
}

QByteArray settingsDocumentData(const QByteArray& data)
{
    if (data.size() > BSON::kMaxSettingsBytes) {
        throw kTooLargeSettings;
    }
    return data;
}

FMChannelSettings* checkedPatch(FMChannelSettings* patch)
{
    // The channel levels as well as the patch: a patch file brings both into a channel.
    LoadCheck::settings(static_cast<ChannelSettings&>(*patch));
    return patch;
}

OPLSettings* checkedTone(OPLSettings* tone)
{
    LoadCheck::userTone(*tone);
    return tone;
}

PCMChannelSettings* checkedLayout(PCMChannelSettings* layout)
{
    LoadCheck::settings(*layout);
    return layout;
}

} // namespace

FMChannelSettings* BSON::decodeOPNPatch(const QString& path)
{
    return checkedPatch(decodeSettingsDocument<FMChannelSettings>(settingsDocumentFile(path)));
}

OPLSettings* BSON::decodeOPLPatch(const QString& path)
{
    return checkedTone(decodeSettingsDocument<OPLSettings>(settingsDocumentFile(path)));
}

PCMChannelSettings* BSON::decodePCMLayout(const QString& path)
{
    return checkedLayout(decodeSettingsDocument<PCMChannelSettings>(settingsDocumentFile(path)));
}

FMChannelSettings* BSON::decodeOPNPatchData(const QByteArray& data)
{
    return checkedPatch(decodeSettingsDocument<FMChannelSettings>(settingsDocumentData(data)));
}

OPLSettings* BSON::decodeOPLPatchData(const QByteArray& data)
{
    return checkedTone(decodeSettingsDocument<OPLSettings>(settingsDocumentData(data)));
}

PCMChannelSettings* BSON::decodePCMLayoutData(const QByteArray& data)
{
    return checkedLayout(decodeSettingsDocument<PCMChannelSettings>(settingsDocumentData(data)));
}

// --- clipboard documents ---------------------------------------------------------------------------------

namespace {

// The array under key of clipboard data that is exactly one document; false for anything else, or for
// more than limit elements.
bool clipboardArray(const QByteArray& data, const char* key, int limit, bson_t*& document, bson_iter_t& array)
{
    document = BSONFrame::fromData(data);
    if (!document) {
        return false;
    }
    if (BSONFrame::problem(document)) {
        bson_destroy(document);
        document = nullptr;
        return false;
    }
    bson_iter_t found;
    const bool ok = document->len == uint32_t(data.size()) && bson_iter_init(&found, document)
        && bson_iter_find(&found, key) && BSON_ITER_HOLDS_ARRAY(&found) && bson_iter_recurse(&found, &array);
    if (ok) {
        bson_iter_t counter = array;
        int count = 0;
        while (bson_iter_next(&counter)) {
            if (++count > limit) {
                break;
            }
        }
        if (count <= limit) {
            return true;
        }
    }
    bson_destroy(document);
    document = nullptr;
    return false;
}

template <typename Item, typename Write>
QByteArray encodeClipboard(const char* key, const QList<Item*>& items, const Write& write)
{
    return encodeDocument([&](bson_t* document) {
        ArrayWriter array(document, key);
        for (const Item* item : items) {
            array.add([&](bson_t* element) { write(element, item); });
        }
        array.end();
    });
}

// Calls read for every element that is a document; others are skipped.
template <typename Read>
void forEachElementDocument(bson_iter_t& array, const Read& read)
{
    while (bson_iter_next(&array)) {
        bson_iter_t element;
        if (BSON_ITER_HOLDS_DOCUMENT(&array) && bson_iter_recurse(&array, &element)) {
            read(element);
        }
    }
}

} // namespace

QByteArray BSON::encodePlaylistClipboard(const QList<Playlist::Item*>& items)
{
    return encodeClipboard("playlistItems", items, fromPlaylistItem);
}

QList<Playlist::Item*> BSON::decodePlaylistClipboard(const QByteArray& data, Project* project, int patternCount,
                                                     int room)
{
    QList<Playlist::Item*> items;
    if (data.size() > kMaxPlaylistClipboardBytes) {
        return items;
    }
    bson_t* document = nullptr;
    bson_iter_t array;
    // A long list is cut at the room, not refused: what fits is pasted.
    if (!clipboardArray(data, "playlistItems", std::numeric_limits<int>::max(), document, array)) {
        return items;
    }
    while (items.size() < room && bson_iter_next(&array)) {
        bson_iter_t fields;
        if (!BSON_ITER_HOLDS_DOCUMENT(&array) || !bson_iter_recurse(&array, &fields)) {
            continue;
        }
        bool hasTime = false;
        bool hasPattern = false;
        double time = 0.0;
        int pattern = 0;
        while (bson_iter_next(&fields)) {
            const char* key = bson_iter_key(&fields);
            if (std::strcmp(key, "time") == 0 && BSON_ITER_HOLDS_DOUBLE(&fields)) {
                time = bson_iter_double(&fields);
                hasTime = true;
            } else if (std::strcmp(key, "pattern") == 0 && BSON_ITER_HOLDS_INT32(&fields)) {
                pattern = bson_iter_int32(&fields);
                hasPattern = true;
            }
        }
        // Only a placement of one of the project's patterns, at a time a project may hold.
        if (!hasTime || !hasPattern || !std::isfinite(time) || time < 0.0 || time > LoadCheck::kMaxBeats
            || pattern < 0 || pattern >= patternCount) {
            continue;
        }
        items.append(new Playlist::Item(project, static_cast<float>(time), pattern));
    }
    bson_destroy(document);
    return items;
}

QByteArray BSON::encodeTrackClipboard(const QList<Track::Item*>& items)
{
    return encodeClipboard("trackItems", items, fromTrackItem);
}

QList<Track::Item*> BSON::decodeTrackClipboard(const QByteArray& data)
{
    QList<Track::Item*> items;
    bson_t* document = nullptr;
    bson_iter_t array;
    if (!clipboardArray(data, "trackItems", LoadCheck::kMaxTrackItems, document, array)) {
        return items;
    }
    forEachElementDocument(array, [&](bson_iter_t& element) {
        Track::Item item = toTrackItem(element);
        float time = item.time();
        const Note& note = item.note();
        const bool usable = LoadCheck::time(time) && note.key() >= 0 && note.key() <= 127
            && std::isfinite(note.duration()) && note.duration() > 0.0f && note.duration() <= LoadCheck::kMaxBeats
            && note.velocity() >= 0 && note.velocity() <= 100;
        if (usable) {
            item.setTime(time);
            items.append(new Track::Item(item));
        }
    });
    bson_destroy(document);
    return items;
}
