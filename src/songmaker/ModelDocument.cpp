/*
 * Turns networks and whole model files into BSON bytes and back, and refuses input that does not
 * fit the expected shapes. Writing goes from appendModelFile through encodeModelFile to
 * writeModelFile. Reading goes from readModelDocument, which checks size and framing before
 * anything walks the bytes, to decodeModelFile, which moves one cursor forward through the
 * entries. decodeModel and readModelDocument report a refusal by throwing ModelRefused, whereas
 * the model-file functions return false and fill an optional reason.
 */
#include "songmaker/ModelDocument.h"

#include "model/BSON.h"
#include "model/BSONFrame.h"
#include "model/SafeFile.h"
#include "songmaker/Datasets.h"

#include <QFileInfo>

#include <string>
#include <utility>

namespace DidadUdude {

namespace {

// Checked without recursion before anything walks the document: deep nesting must not reach the stack.
void checkFraming(const bson_t* document)
{
    // The pointer is compared, not the text: nesting is recognised by getting back the very
    // constant kTooDeep, and any other problem is reported as damage.
    if (const char* problem = BSONFrame::problem(document)) {
        throw ModelRefused{problem == BSONFrame::kTooDeep ? "nested too deeply" : "damaged"};
    }
}

} // namespace

NetworkShape chordsNetwork()
{
    return {kContextRows * kChordFeatures, chordClasses()};
}

NetworkShape phrasesNetwork()
{
    return {kContextRows * kPhraseFeatures, phraseClasses()};
}

NetworkShape durationsNetwork()
{
    return {kContextRows * kDurationFeatures, durationClasses()};
}

QByteArray encodeModel(const Model& model)
{
    bson_t document;
    bson_init(&document);
    BSON::fromModel(&document, model.cpu());
    // The QByteArray makes its own copy, which has to happen before bson_destroy frees the
    // document's buffer.
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

Model decodeModel(bson_iter_t& document, const NetworkShape& shape)
{
    Model model = BSON::toModel(document, shape.inputWidth);
    // The empty model returns before the shape test: it stands for an untrained network and has no
    // sizes to compare.
    if (isEmpty(model)) {
        return model;
    }
    std::string problem = modelProblem(model, shape);
    if (!problem.empty()) {
        throw ModelRefused{std::move(problem)};
    }
    return model;
}

Model decodeModel(const QByteArray& document, const NetworkShape& shape)
{
    bson_t stored;
    // bson_init_static copies nothing: stored and the cursor point into the caller's bytes, which
    // therefore have to stay unchanged until decoding ends. Framing is checked here because the
    // cursor overload does not do it.
    if (!bson_init_static(&stored, reinterpret_cast<const uint8_t*>(document.constData()), size_t(document.size()))) {
        throw ModelRefused{"not a document"};
    }
    checkFraming(&stored);
    bson_iter_t cursor;
    if (!bson_iter_init(&cursor, &stored)) {
        throw ModelRefused{"damaged"};
    }
    return decodeModel(cursor, shape);
}

QByteArray readModelDocument(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        throw ModelRefused{"no such file"};
    }
    // A pipe or a device could block or never end.
    if (!info.isFile()) {
        throw ModelRefused{"not a regular file"};
    }
    // The size is tested before any content is read. In the message, shifting by 20 turns bytes
    // into MiB: 268435456 >> 20 = 256.
    if (info.size() > kMaxModelFileBytes) {
        throw ModelRefused{"larger than " + std::to_string(kMaxModelFileBytes >> 20) + " MiB"};
    }
    if (!info.isReadable()) {
        throw ModelRefused{"the file cannot be read"};
    }
    QByteArray bytes = BSONFrame::readDocument(path, kMaxModelFileBytes);
    // document is only a view into bytes for the checks; the caller gets bytes and makes its own
    // view.
    bson_t document;
    if (!BSONFrame::view(bytes, &document)) {
        throw ModelRefused{"not a document"};
    }
    checkFraming(&document);
    return bytes;
}

namespace {

// Ties a network's key in the file to its expected shape and to the ModelFile member that holds
// it. The member pointer lets one loop serve all three networks, as file.*entry.slot.
struct NetworkEntry {
    const char* key;
    NetworkShape shape;
    std::optional<Model> ModelFile::*slot;
};

const NetworkEntry* networkEntries()
{
    // The order of this table is the order in the file. Writer and reader both follow it, and the
    // reader's cursor cannot go back, so reordering the entries would make files already written
    // lose networks on reading.
    static const NetworkEntry entries[] = {{"chords", chordsNetwork(), &ModelFile::chords},
                                           {"phrases", phrasesNetwork(), &ModelFile::phrases},
                                           {"durations", durationsNetwork(), &ModelFile::durations}};
    return entries;
}
// Has to match the table's length, since networkEntries() returns a bare pointer that no longer
// carries it.
constexpr int kNetworkCount = 3;

// Returns false in every case so that a caller can store the reason and fail in one return
// statement.
bool refuse(std::string* reason, std::string why)
{
    if (reason)
        *reason = std::move(why);
    return false;
}

void appendText(bson_t* document, const char* key, const std::optional<QString>& value)
{
    // An absent value is written as a text of length 0, so it reads back as an empty QString
    // inside the optional, not as an absent one. The −1 lets libbson measure the key itself.
    const QByteArray utf8 = value.value_or(QString()).toUtf8();
    bson_append_utf8(document, key, -1, utf8.constData(), int(utf8.size()));
}

// Finds key after the cursor: false when it is not there (the cursor is then at the end). A found key of
// another type leaves value empty.
bool findText(bson_iter_t& cursor, const char* key, std::optional<QString>& value)
{
    if (!bson_iter_find(&cursor, key))
        return false;
    if (BSON_ITER_HOLDS_UTF8(&cursor)) {
        uint32_t length = 0;
        const char* chars = bson_iter_utf8(&cursor, &length);
        value = QString::fromUtf8(chars, int(length));
    }
    return true;
}

// Looks the keys up in the order appendModelFile writes them and stops at the first one missing,
// because the cursor is then at the end. Without "melodySet", for example, the first three fields
// are filled and the last three stay empty. A key of another type leaves just its own field empty
// and the search goes on.
void readFields(bson_iter_t& fields, ModelFileFields& out)
{
    if (!findText(fields, "octaves", out.octaves) || !findText(fields, "progressionSet", out.progressionSet))
        return;
    if (!bson_iter_find(&fields, "major"))
        return;
    if (BSON_ITER_HOLDS_BOOL(&fields))
        out.major = bson_iter_bool(&fields);
    if (findText(fields, "melodySet", out.melodySet) && findText(fields, "drumTrack", out.drumTrack)
        && bson_iter_find(&fields, "trainingLevel") && BSON_ITER_HOLDS_INT32(&fields))
        out.trainingLevel = bson_iter_int32(&fields);
}

} // namespace

void appendModelFile(bson_t* document, const ModelFile& file)
{
    for (int i = 0; i < kNetworkCount; ++i) {
        const NetworkEntry& entry = networkEntries()[i];
        bson_t child;
        // Until the matching end call the child is built inside the parent's buffer, so nothing
        // else may be appended to the parent in between.
        bson_append_document_begin(document, entry.key, -1, &child);
        BSON::fromModel(&child, (file.*entry.slot).value_or(Model()).cpu());
        bson_append_document_end(document, &child);
    }
    const ModelFileFields& fields = file.fields;
    bson_t child;
    bson_append_document_begin(document, "fields", -1, &child);
    appendText(&child, "octaves", fields.octaves);
    appendText(&child, "progressionSet", fields.progressionSet);
    bson_append_bool(&child, "major", -1, fields.major.value_or(true));
    appendText(&child, "melodySet", fields.melodySet);
    appendText(&child, "drumTrack", fields.drumTrack);
    bson_append_int32(&child, "trainingLevel", -1, fields.trainingLevel.value_or(0));
    bson_append_document_end(document, &child);
}

QByteArray encodeModelFile(const ModelFile& file)
{
    bson_t document;
    bson_init(&document);
    appendModelFile(&document, file);
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

bool writeModelFile(const QString& path, const QByteArray& document, QString* reason)
{
    const QString failed = SafeFile::write(path, document);
    // Written on success too, when it clears an earlier reason; refuse(), by contrast, touches the
    // reason on failure alone.
    if (reason)
        *reason = failed;
    // Success is a null string, not merely an empty one, so isEmpty() would not be the same test.
    return failed.isNull();
}

bool decodeModelFile(const bson_t& document, ModelFile& file, std::string* reason)
{
    // Everything is gathered in a local and moved out at the end, so a refusal halfway leaves the
    // caller's file untouched.
    ModelFile read;
    bson_iter_t cursor;
    if (!bson_iter_init(&cursor, &document))
        return refuse(reason, "not a BSON document");
    for (int i = 0; i < kNetworkCount; ++i) {
        const NetworkEntry& entry = networkEntries()[i];
        // A missing key has run the cursor to the end, so the remaining networks and the fields
        // stay empty, and the function still returns true.
        if (!bson_iter_find(&cursor, entry.key))
            break;
        // The cursor stays on this entry, so the next key can still be found after it.
        if (!BSON_ITER_HOLDS_DOCUMENT(&cursor))
            continue;
        bson_iter_t child;
        if (!bson_iter_recurse(&cursor, &child))
            return refuse(reason, std::string("the ") + entry.key + " network cannot be read");
        Model model;
        try {
            model = BSON::toModel(child, entry.shape.inputWidth);
        } catch (const ModelRefused& refused) {
            return refuse(reason, std::string("the ") + entry.key + " network: " + refused.reason);
        } catch (...) {
            return refuse(reason, std::string("the ") + entry.key + " network holds no tensors");
        }
        // An untrained network skips the shape test and is stored as a present but empty model,
        // unlike a missing one, whose optional stays empty.
        if (!isEmpty(model)) {
            const std::string problem = modelProblem(model, entry.shape);
            if (!problem.empty())
                return refuse(reason, std::string("the ") + entry.key + " network: " + problem);
        }
        read.*entry.slot = std::move(model);
    }
    if (bson_iter_find(&cursor, "fields") && BSON_ITER_HOLDS_DOCUMENT(&cursor)) {
        bson_iter_t fields;
        if (bson_iter_recurse(&cursor, &fields))
            readFields(fields, read.fields);
    }
    file = std::move(read);
    return true;
}

bool readModelFile(const QString& path, ModelFile& file, std::string* reason)
{
    QByteArray bytes;
    try {
        bytes = readModelDocument(path);
    } catch (const ModelRefused& refused) {
        return refuse(reason, refused.reason);
    }
    bson_t document;
    // The result needs no test, because readModelDocument has already viewed and checked these
    // same bytes. bytes has to outlive document, which points into it.
    BSONFrame::view(bytes, &document);
    return decodeModelFile(document, file, reason);
}

} // namespace DidadUdude
