// Model files: the three networks and the window's choices, written and read back; what a hostile file
// gets (a refusal with its reason, and nothing changed).
#include "model/BSON.h"
#include "songmaker/ModelDocument.h"

#include "model/support/NestedDocument.h"
#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <bson/bson.h>

#include <optional>

using namespace DidadUdude;

namespace {

// Compares within a tolerance of 1e-6, after converting both sides to double because int lists
// come back as floats. The sizes are compared first since allclose broadcasts: a tensor of one
// element could otherwise pass as equal to a longer one of the same value.
bool sameTensors(const std::vector<at::Tensor>& a, const std::vector<at::Tensor>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].sizes() != b[i].sizes() || !at::allclose(a[i].to(at::kDouble), b[i].to(at::kDouble), 1e-6, 1e-6))
            return false;
    }
    return true;
}

// The first model is optional because a read may leave a network out. The test of a comes first,
// so a network that was not read gives false instead of being dereferenced.
bool sameModel(const std::optional<Model>& a, const Model& b)
{
    return a && sameTensors(a->W1, b.W1) && sameTensors(a->b1, b.b1) && sameTensors(a->W, b.W)
        && sameTensors(a->b, b.b) && sameTensors(a->W2, b.W2) && sameTensors(a->b2, b.b2)
        && sameTensors(a->classes, b.classes) && sameTensors(a->layerSizes, b.layerSizes);
}

// Takes input width and classes from the network's shape, so the result fits that network; only
// the sizes of the layers are the caller's choice.
Model randomNetwork(const NetworkShape& shape, const std::vector<int>& sizes)
{
    return SongmakerTest::randomModel(shape.inputWidth, shape.classes, sizes);
}

// Lets fill write into a new document and returns a copy of its bytes, made before the document
// and its buffer are destroyed.
template <typename Fill>
QByteArray documentBytes(const Fill& fill)
{
    bson_t document;
    bson_init(&document);
    fill(&document);
    QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

// Writes the model as a document inside the document. The child shares its parent's buffer, so it
// has to be ended before the next key is appended.
void appendModel(bson_t* document, const char* key, const Model& model)
{
    bson_t child;
    bson_append_document_begin(document, key, -1, &child);
    BSON::fromModel(&child, model);
    bson_append_document_end(document, &child);
}

// Decodes bytes as one whole document.
bool decode(const QByteArray& bytes, ModelFile& file, std::string* reason = nullptr)
{
    bson_t document;
    // libbson accepts the bytes only if their count equals the length stored at their start, so
    // trailing bytes fail here, unlike in a file read by readModelFile. On this path reason is
    // left as it was.
    if (!bson_init_static(&document, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())))
        return false;
    return decodeModelFile(document, file, reason);
}

// The file is closed when the function returns, so the bytes are written out before a test reads
// the path. A failed ASSERT leaves only this function, not the test that called it.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Saves two trained-size networks, one empty network and all the fields, then reads them from
// disk. The empty durations must come back as a present but empty model, which is different from a
// network that was not found.
TEST(ModelFile, NetworksAndChoicesRoundTripThroughAFile)
{
    at::manual_seed(3);
    ModelFile saved;
    saved.chords = randomNetwork(chordsNetwork(), {5, 3});
    saved.phrases = randomNetwork(phrasesNetwork(), {4});
    // Never trained: written as eight empty lists, read back as the empty model.
    saved.durations = Model();
    saved.fields.octaves = QStringLiteral("D Major - B Minor");
    saved.fields.progressionSet = QStringLiteral("Advanced");
    // The value false is used on purpose of contrast with a missing field: it has to be read back
    // as a set false, not as an empty optional.
    saved.fields.major = false;
    saved.fields.melodySet = QStringLiteral("Default");
    // The ü takes two bytes in UTF-8, so this name shows whether text survives beyond plain ASCII.
    saved.fields.drumTrack = QStringLiteral("Trüth");
    saved.fields.trainingLevel = 3;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.mdl"));
    ASSERT_TRUE(writeModelFile(path, encodeModelFile(saved)));
    // Bytes after the first document are not read.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("trailing bytes");
    // Closing flushes the appended bytes, so readModelFile really meets them behind the document.
    file.close();

    ModelFile read;
    std::string reason;
    ASSERT_TRUE(readModelFile(path, read, &reason)) << reason;
    EXPECT_TRUE(sameModel(read.chords, *saved.chords));
    EXPECT_TRUE(sameModel(read.phrases, *saved.phrases));
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(read.durations);
    EXPECT_TRUE(isEmpty(*read.durations));
    EXPECT_EQ(read.fields.octaves, saved.fields.octaves);
    EXPECT_EQ(read.fields.progressionSet, saved.fields.progressionSet);
    EXPECT_EQ(read.fields.major, std::optional<bool>(false));
    EXPECT_EQ(read.fields.melodySet, saved.fields.melodySet);
    EXPECT_EQ(read.fields.drumTrack, saved.fields.drumTrack);
    EXPECT_EQ(read.fields.trainingLevel, std::optional<int>(3));
}

// The keys are looked for one after another, each from where the last one was found. A key that is
// absent or out of place therefore uses up the rest of the document, while a key with a value of
// the wrong type still marks its place and lets the reading go on. None of this is an error:
// decode succeeds in each case.
TEST(ModelFile, KeysAreFoundOnlyInTheOrderTheyAreWritten)
{
    at::manual_seed(4);
    const Model chords = randomNetwork(chordsNetwork(), {3});
    const Model phrases = randomNetwork(phrasesNetwork(), {3});
    auto fields = [](auto fill) {
        // Wraps fill so that what it writes lands inside the "fields" document. The result is
        // called at once in each case, while the variables captured by reference are still alive.
        return [fill](bson_t* document) {
            bson_t child;
            bson_append_document_begin(document, "fields", -1, &child);
            fill(&child);
            bson_append_document_end(document, &child);
        };
    };
    auto text = [](bson_t* document, const char* key, const char* value) {
        bson_append_utf8(document, key, -1, value, -1);
    };

    // What is expected after reading: an empty optional means the field must stay unset, not that
    // it goes unchecked.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool chords, phrases;
        std::optional<QString> octaves;
        std::optional<bool> major;
        std::optional<QString> melodySet;
        std::optional<int> level;
    };
    const Case cases[] = {
        {"phrases before chords: chords found, nothing after it",
         documentBytes([&](bson_t* d) {
             // The search for chords passes over phrases. Phrases is then looked for behind
             // chords, where only fields is left, so it is not found and the fields are used up as
             // well.
             appendModel(d, "phrases", phrases);
             appendModel(d, "chords", chords);
             fields([&](bson_t* f) { text(f, "octaves", "C"); })(d);
         }),
         true, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a network of another type is skipped, the rest is read",
         documentBytes([&](bson_t* d) {
             // The key is there but holds an int, so chords stays empty and the search for phrases
             // goes on right behind it. The text under durations works the same way and keeps
             // fields within reach.
             bson_append_int32(d, "chords", -1, 7);
             appendModel(d, "phrases", phrases);
             bson_append_utf8(d, "durations", -1, "none", -1);
             fields([&](bson_t* f) {
                 text(f, "octaves", "C");
                 text(f, "progressionSet", "Advanced");
                 bson_append_bool(f, "major", -1, true);
                 text(f, "melodySet", "Default");
                 text(f, "drumTrack", "Truth");
                 bson_append_int32(f, "trainingLevel", -1, 2);
             })(d);
         }),
         false, true, QStringLiteral("C"), true, QStringLiteral("Default"), 2},
        {"a missing network leaves the fields unread",
         documentBytes([&](bson_t* d) {
             // Looking for the absent phrases runs past fields to the end, so octaves stays unset
             // although it is in the document.
             appendModel(d, "chords", chords);
             fields([&](bson_t* f) { text(f, "octaves", "C"); })(d);
         }),
         true, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a field of another type stays empty, the next is read",
         documentBytes([&](bson_t* d) {
             appendModel(d, "chords", chords);
             appendModel(d, "phrases", phrases);
             // The null stands in for a network: it gives no durations, but without the key the
             // fields behind it would not be reached.
             bson_append_null(d, "durations", -1);
             fields([&](bson_t* f) {
                 text(f, "octaves", "C");
                 text(f, "progressionSet", "Advanced");
                 // An int 1 is not taken for true, nor is the text "2" below taken for the number
                 // 2. Both fields stay unset, and melodySet between them is still read.
                 bson_append_int32(f, "major", -1, 1);
                 text(f, "melodySet", "Default");
                 text(f, "drumTrack", "Truth");
                 bson_append_utf8(f, "trainingLevel", -1, "2", -1);
             })(d);
         }),
         true, true, QStringLiteral("C"), std::nullopt, QStringLiteral("Default"), std::nullopt},
        {"fields out of order end the reading of fields",
         documentBytes([&](bson_t* d) {
             appendModel(d, "chords", chords);
             appendModel(d, "phrases", phrases);
             bson_append_null(d, "durations", -1);
             fields([&](bson_t* f) {
                 // Octaves is found behind progressionSet. The search for progressionSet then
                 // starts after octaves and runs to the end, so major is lost too, although it
                 // follows octaves.
                 text(f, "progressionSet", "Advanced");
                 text(f, "octaves", "C");
                 bson_append_bool(f, "major", -1, true);
             })(d);
         }),
         true, true, QStringLiteral("C"), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelFile read;
        ASSERT_TRUE(decode(c.bytes, read));
        EXPECT_EQ(bool(read.chords), c.chords);
        if (c.chords) {
            EXPECT_TRUE(sameModel(read.chords, chords));
        }
        EXPECT_EQ(bool(read.phrases), c.phrases);
        if (c.phrases) {
            EXPECT_TRUE(sameModel(read.phrases, phrases));
        }
        // No case stores a model under durations: the key is absent, a text or a null.
        EXPECT_FALSE(read.durations);
        EXPECT_EQ(read.fields.octaves, c.octaves);
        EXPECT_EQ(read.fields.major, c.major);
        EXPECT_EQ(read.fields.melodySet, c.melodySet);
        EXPECT_EQ(read.fields.trainingLevel, c.level);
    }
}

// Each case is refused with a reason, and the ModelFile passed in must keep what it held before
// the call.
TEST(ModelFile, RefusalsSayWhyAndLeaveWhatWasReadBefore)
{
    at::manual_seed(5);
    QTemporaryDir dir;
    const Model chords = randomNetwork(chordsNetwork(), {3});
    // A chords document holding a phrases network: shapes that do not follow the chords network.
    const QByteArray misfit = documentBytes([&](bson_t* d) {
        // The chords network comes first and is valid, so the refusal falls on the second one. The
        // check below that file.chords is unset then shows that no half-read result is handed
        // over.
        appendModel(d, "chords", chords);
        appendModel(d, "phrases", randomNetwork(chordsNetwork(), {3}));
    });
    Model withNaN = chords;
    // The copied model still shares its tensors with chords, so the tensor is cloned before the
    // NaN is written into it.
    withNaN.W1[0] = withNaN.W1[0].clone();
    withNaN.W1[0].view(-1)[0] = NAN;

    struct Case {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file at all
        const char* reasonStart;
    };
    // In the length case the first four bytes are a little-endian length of 255, while only five
    // bytes exist. The count 5 is passed because the bytes contain zeros, at which a plain C
    // string would end.
    const Case cases[] = {
        {"no file", std::nullopt, "no such file"},
        {"empty file", QByteArray(), "not a document"},
        {"length past the end", QByteArray("\xff\x00\x00\x00\x00", 5), "not a document"},
        {"nested too deep", nestedArrays("chords", 100000), "nested too deeply"},
        {"network of the wrong shape", misfit, "the phrases network"},
        {"value that is not finite", documentBytes([&](bson_t* d) { appendModel(d, "chords", withNaN); }),
         "the chords network"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".mdl"));
        if (c.bytes)
            write(path, *c.bytes);
        ModelFile file;
        // A marker set before the read: if the refusal cleared or replaced the fields, it would be
        // gone afterwards.
        file.fields.octaves = QStringLiteral("kept");
        std::string reason;
        EXPECT_FALSE(readModelFile(path, file, &reason));
        // rfind with position 0 can match only at the start, so this tests for a prefix. The rest
        // of the reason may vary, and it is printed when the check fails.
        EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
        EXPECT_GT(reason.size(), 0u);
        EXPECT_EQ(file.fields.octaves, QStringLiteral("kept"));
        EXPECT_FALSE(file.chords);
        // Without a place for the reason the answer is the same.
        EXPECT_FALSE(readModelFile(path, file));
    }
}

// The temporary folder exists but "missing folder" inside it does not, so the file cannot be
// created. writeModelFile has to report this as false and is not expected to make the folder.
TEST(ModelFile, WriteThatCannotHappenIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing folder/set.mdl"));
    EXPECT_FALSE(writeModelFile(path, encodeModelFile(ModelFile())));
    EXPECT_FALSE(QFile::exists(path));
}
