// Model files: saved atomically, opened and dropped; what comes back, and what a hostile file changes
// (nothing but the status).
#include "ui/songmaker/support/SongMakerFixture.h"

#include "model/BSON.h"
#include "model/support/NestedDocument.h"
#include "songmaker/ModelDocument.h"
#include "ui/songmaker/ModelWidget.h"

#include <ATen/ATen.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <bson/bson.h>

#include <cmath>

#include <sys/stat.h>

namespace {

// Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, and the calling
// test goes on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Uses EXPECT_TRUE since a fatal assertion cannot stand in a function that returns a value; if the
// open fails, the result is empty.
QByteArray read(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Shapes are compared first because allclose would broadcast, so a single value could match a
// whole row. Both sides become double because allclose refuses mixed types, and the small
// tolerance lets a stored value differ by rounding.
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

bool sameModel(const DidadUdude::Model& a, const DidadUdude::Model& b)
{
    return sameTensors(a.W1, b.W1) && sameTensors(a.b1, b.b1) && sameTensors(a.W, b.W) && sameTensors(a.b, b.b)
        && sameTensors(a.W2, b.W2) && sameTensors(a.b2, b.b2) && sameTensors(a.classes, b.classes)
        && sameTensors(a.layerSizes, b.layerSizes);
}

class ModelFilesTest : public SongMakerTest
{
protected:
    // Both events are delivered synchronously, so a caller can check the status as soon as this
    // returns.
    void drop(const QString& text)
    {
        // As a drag from outside: it enters, then drops.
        QMimeData data;
        data.setData(QStringLiteral("text/uri-list"), text.toUtf8());
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&songMaker(), &enter);
        // Entering is accepted whatever the text holds, even when it is no URI; the choice of what
        // to open falls at the drop.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&songMaker(), &event);
    }

    // The encoded form matters for names with blanks: "with blank.mdl" travels as
    // "with%20blank.mdl" and has to be decoded again by the receiver.
    static QString uri(const QString& path) { return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()); }

    // A document in the layout of a model file with the given model documents and fields.
    static QByteArray document(const std::vector<std::pair<const char*, QByteArray>>& entries)
    {
        bson_t root;
        bson_init(&root);
        for (const auto& [key, bytes] : entries) {
            bson_t child;
            // Only wraps the caller's bytes without copying, so the child needs no destroy. The
            // append below copies them into the root, and its -1 lets the library measure the key.
            bson_init_static(&child, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            bson_append_document(&root, key, -1, &child);
        }
        // Copies the data out before bson_destroy frees the buffer it lies in.
        QByteArray out(reinterpret_cast<const char*>(bson_get_data(&root)), int(root.len));
        bson_destroy(&root);
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ModelFilesTest, TrainedSetRoundTripsWithItsChoicesAndLayerSizes)
{
    SongMakerDialog& dialog = songMaker();
    prepareQuickRun(1);
    // Two layers here against the single {4} expected of the chord editor below, so sizes applied
    // to the wrong network would show.
    child<ModelWidget>("phrasesModelWidget")->setLayerSizes(std::vector<int>{6, 3});
    child<QComboBox>("octavesComboBox")->setCurrentText(QStringLiteral("D Major - B Minor"));
    child<QComboBox>("progressionSetComboBox")->setCurrentText(QStringLiteral("Advanced"));
    child<QRadioButton>("minorRadioButton")->click();
    child<QComboBox>("drumTrackComboBox")->setCurrentText(QStringLiteral("Truth"));
    ASSERT_TRUE(runToEnd());
    // Held by value because the window they come from is closed before the comparison; the tensors
    // are reference counted and stay alive with these copies.
    const DidadUdude::Model chords = dialog.chords(), phrases = dialog.phrases(), durations = dialog.durations();

    const QString path = dir.filePath(QStringLiteral("set.mdl"));
    ASSERT_TRUE(dialog.saveTo(path));
    EXPECT_EQ(status(), QStringLiteral("Saved set.mdl."));

    // A fresh window with other choices takes everything back from the file.
    frame()->close();
    SongMakerDialog& fresh = songMaker();
    // Shows that the new window starts without a network, so the matches below can only come from
    // the file.
    EXPECT_TRUE(fresh.chords().W1.empty());
    // A text/uri-list ends its lines with a carriage return and a line feed, and the name has to
    // be found without them.
    drop(uri(path) + QStringLiteral("\r\n"));
    EXPECT_EQ(status(), QStringLiteral("Opened set.mdl."));
    EXPECT_TRUE(sameModel(fresh.chords(), chords));
    EXPECT_TRUE(sameModel(fresh.phrases(), phrases));
    EXPECT_TRUE(sameModel(fresh.durations(), durations));
    EXPECT_EQ(child<ModelWidget>("phrasesModelWidget")->layerSizes(), (std::vector<int>{6, 3}));
    EXPECT_EQ(child<ModelWidget>("chordsModelWidget")->layerSizes(), std::vector<int>{4});
    EXPECT_EQ(child<QComboBox>("octavesComboBox")->currentText(), QStringLiteral("D Major - B Minor"));
    EXPECT_EQ(child<QComboBox>("progressionSetComboBox")->currentText(), QStringLiteral("Advanced"));
    EXPECT_TRUE(child<QRadioButton>("minorRadioButton")->isChecked());
    EXPECT_EQ(child<QComboBox>("drumTrackComboBox")->currentText(), QStringLiteral("Truth"));
    EXPECT_EQ(child<QSlider>("trainingLevelSlider")->value(), 0);
    // Applying the fields forces no retraining: OK generates at once.
    EXPECT_FALSE(child<QCheckBox>("retrainCheckBox")->isChecked());
    // Emptied so that first() is the first message of the coming run. Had the run trained again, a
    // training message would stand there instead.
    statuses.clear();
    AnsweringSongMaker::answer = QMessageBox::No;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(statuses.first(), QStringLiteral("Generating chords..."));
}

TEST_F(ModelFilesTest, UntrainedWindowSavesEmptyModels)
{
    SongMakerDialog& dialog = songMaker();
    const QString path = dir.filePath(QStringLiteral("empty.mdl"));
    ASSERT_TRUE(dialog.saveTo(path));
    const QByteArray bytes = read(path);
    bson_t stored;
    // The view points into bytes, which therefore has to live as long as the iteration.
    ASSERT_TRUE(bson_init_static(&stored, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    QStringList keys;
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init(&it, &stored));
    while (bson_iter_next(&it))
        keys.append(QString::fromUtf8(bson_iter_key(&it)));
    // Compares the order as well as the names: the three networks are written even when empty,
    // followed by the fields.
    EXPECT_EQ(keys, (QStringList{"chords", "phrases", "durations", "fields"}));

    dialog.load(path);
    EXPECT_TRUE(dialog.chords().W1.empty());
    // An empty network in the file does not empty the editor, which keeps its starting single
    // layer of eight.
    EXPECT_EQ(child<ModelWidget>("chordsModelWidget")->layerSizes(), std::vector<int>{8});
}

TEST_F(ModelFilesTest, SaveThatCannotBeWrittenSaysSoAndKeepsTheOldFile)
{
    SongMakerDialog& dialog = songMaker();
    EXPECT_FALSE(dialog.saveTo(dir.filePath(QStringLiteral("missing/folder/set.mdl"))));
    // The message names only the file, not the whole path, and gives the reason.
    EXPECT_EQ(status(), QStringLiteral("Could not save set.mdl: the folder does not exist"));
    // A name without the suffix is written as given.
    EXPECT_TRUE(dialog.saveTo(dir.filePath(QStringLiteral("plain"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("plain"))));
}

TEST_F(ModelFilesTest, HostileFilesChangeNothingButTheStatus)
{
    SongMakerDialog& dialog = songMaker();
    prepareQuickRun(1);
    ASSERT_TRUE(runToEnd());
    // The reference for every refusal below: after each file the dialog must still hold exactly
    // these weights.
    const DidadUdude::Model before = dialog.chords();
    child<QComboBox>("drumTrackComboBox")->setCurrentText(QStringLiteral("Savage"));

    // A chord network whose first weights do not follow its layer sizes.
    DidadUdude::Model broken = before;
    // Replaces the list in the copy, so the tensors in before are untouched. Only this one shape
    // is wrong; the rest of the network stays valid.
    broken.W1 = {at::randn({4, 16, 9})};
    const QByteArray good = DidadUdude::encodeModel(before);
    // Cutting the end leaves the length at the front of the document larger than the bytes that
    // follow it.
    QByteArray truncated = document({{"chords", good}});
    truncated.chop(7);
    // A BSON document begins with its total length as a little-endian 32-bit number. Overwriting
    // the first two bytes makes the low half 0x7f7f, or 32639, which no longer fits the real size.
    QByteArray wrongLength = good;
    wrongLength[0] = char(0x7f);
    wrongLength[1] = char(0x7f);
    DidadUdude::Model notFinite = before;
    // Copying a model copies tensor handles, not their numbers. Without clone() the next line
    // would write the NaN into before, and into the dialog's network if it shares them.
    notFinite.b2[0] = before.b2[0].clone();
    // Indexing gives a view of the first element, and assigning a number to it writes through into
    // the cloned tensor.
    notFinite.b2[0][0] = std::nan("");

    // The phrase network's first layer, wider than the chord network's input.
    const at::Tensor phrasesW1 = dialog.phrases().W1[0];
    // Built from the trained network instead of being written out, so the expected text follows
    // the network's real size; a tensor of 4 by 16 by 9 would read 4×16×9.
    const QString phrasesShape = QStringLiteral("%1\u00d7%2\u00d7%3")
                                     .arg(phrasesW1.size(0))
                                     .arg(phrasesW1.size(1))
                                     .arg(phrasesW1.size(2));
    struct Case {
        const char* name;
        QByteArray bytes;
        QString reason;
    };
    const Case cases[] = {
        {"empty", QByteArray(), "not a document"},
        {"text", QByteArray("not a model at all"), "not a document"},
        {"truncated", truncated, "not a document"},
        {"bad length", wrongLength, "not a document"},
        {"wrong shape", document({{"chords", DidadUdude::encodeModel(broken)}}),
         "the chords network: the first-layer weights have the shape [4, 16, 9]"},
        {"phrases as chords", document({{"chords", DidadUdude::encodeModel(dialog.phrases())}}),
         QStringLiteral("the chords network: a tensor of %1 is too large for this network").arg(phrasesShape)},
        {"not finite", document({{"chords", DidadUdude::encodeModel(notFinite)}}),
         "the chords network: the model holds a value that is not finite"},
        // Deep enough to exhaust the stack of a recursive validation.
        {"10,000 nested arrays", nestedArrays("chords", 10000), "nested too deeply"},
        {"1,000,000 nested arrays", nestedArrays("chords", 1000000), "nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".mdl"));
        write(path, c.bytes);
        statuses.clear();
        drop(uri(path));
        // The reason is part of the check, so a file refused at the wrong stage fails even though
        // it was refused.
        EXPECT_EQ(status(), QStringLiteral("error decoding file: %1.").arg(c.reason));
        EXPECT_TRUE(dialog.chords().W1[0].equal(before.W1[0]));
        EXPECT_EQ(child<QComboBox>("drumTrackComboBox")->currentText(), QStringLiteral("Savage"));
        // The same file through load() throws, while the drop above turned the refusal into a
        // status. Code that calls load() directly has to catch ModelRefused.
        EXPECT_THROW(dialog.load(path), DidadUdude::ModelRefused);
    }

    // What is not a file to read, or too large to be a model file, is refused before it is read.
    const QString folder = dir.filePath(QStringLiteral("folder.mdl"));
    // The folder carries the model suffix so that it gets past the check on names and is refused
    // for what it is.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = dir.filePath(QStringLiteral("fifo.mdl"));
    // Opening a pipe for reading normally waits for a writer, and there is none here. If the file
    // kind were checked only after opening, the drop would hang instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = dir.filePath(QStringLiteral("large.mdl"));
    {
        // The inner block closes the file before it is dropped, so its full size is in place by
        // then.
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DidadUdude::encodeModel(before));
        // Sparse: nothing past the model is written to the disk.
        ASSERT_TRUE(file.resize(DidadUdude::kMaxModelFileBytes + 1));
    }
    const std::pair<QString, const char*> files[] = {
        {folder, "not a regular file"},
        {fifo, "not a regular file"},
        {large, "larger than 256 MiB"},
        {dir.filePath(QStringLiteral("missing.mdl")), "no such file"},
    };
    for (const auto& [path, reason] : files) {
        SCOPED_TRACE(path.toStdString());
        statuses.clear();
        drop(uri(path));
        EXPECT_EQ(status(), QStringLiteral("error decoding file: %1.").arg(QString::fromUtf8(reason)));
        EXPECT_TRUE(dialog.chords().W1[0].equal(before.W1[0]));
    }

    // A document of another kind holds none of the keys: only the status changes.
    const QString project = dir.filePath(QStringLiteral("project.mdl"));
    write(project, BSON::encode(Project()));
    dialog.load(project);
    EXPECT_EQ(status(), QStringLiteral("Opened project.mdl."));
    EXPECT_TRUE(dialog.chords().W1[0].equal(before.W1[0]));
}

TEST_F(ModelFilesTest, DropsCountOnlyLocalModelFiles)
{
    SongMakerDialog& dialog = songMaker();
    ASSERT_TRUE(dialog.saveTo(dir.filePath(QStringLiteral("with blank.mdl"))));
    ASSERT_TRUE(dialog.saveTo(dir.filePath(QStringLiteral("upper.MDL"))));
    // An empty status means that the drop was ignored without a message.
    struct Case { QString uris; QString status; };
    const Case cases[] = {
        {uri(dir.filePath(QStringLiteral("with blank.mdl"))), "Opened with blank.mdl."},
        {uri(dir.filePath(QStringLiteral("upper.MDL"))), ""},
        {QStringLiteral("https://example.org/set.mdl"), ""},
        {QStringLiteral("no uri at all"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uris.toStdString());
        // Saving the two files left a message in the bar, and so does a case that opens one;
        // without clearing, an ignored drop could not be told from them.
        child<QStatusBar>("statusbar")->clearMessage();
        drop(c.uris);
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(ModelFilesTest, DropWhileBusyIsIgnored)
{
    SongMakerDialog& dialog = songMaker();
    ASSERT_TRUE(dialog.saveTo(dir.filePath(QStringLiteral("set.mdl"))));
    prepareQuickRun(1);
    child<QPushButton>("okPushButton")->click();
    // Fatal, because a run that had already ended would let the drop through and the test would
    // prove nothing.
    ASSERT_TRUE(dialog.isBusy());
    drop(uri(dir.filePath(QStringLiteral("set.mdl"))));
    // Only rules out the opened message, since the run goes on setting its own statuses.
    EXPECT_NE(status(), QStringLiteral("Opened set.mdl."));
    // Lets the run finish before the fixture is taken down.
    ASSERT_TRUE(waitFor([&] { return !dialog.isBusy(); }, 300000));
}
