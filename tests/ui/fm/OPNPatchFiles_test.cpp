// .opn patch files in the FM editor: open is one undo step, a bad file changes nothing and says so, saves
// are whole or not at all, drops load only local .opn files.
#include "support/FMEditorFixture.h"

#include "model/BSON.h"
#include "ui/transport/TopWidget.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Gives each test a temporary folder of its own and an open FM editor. QTemporaryDir deletes the
// folder with its files when the test object goes.
class OPNPatchFilesTest : public FMEditorFixture
{
protected:
    void SetUp() override
    {
        // The base class comes first, because openEditor() needs the main window and project it
        // prepares.
        FMEditorFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        editorWindow = openEditor();
        ASSERT_NE(editorWindow, nullptr);
        editor = editorWindow->editor();
    }
    // Sets values in the algorithm, two different operators and the LFO part, so that a field lost
    // between saving and opening shows up in a comparison of whole patches.
    static FMChannelSettings distinctPatch()
    {
        FMChannelSettings patch;
        patch.algorithm().setAlgorithm(6);
        patch.algorithm().setFeedback(3);
        patch.operators()[2].envelopeSettings().setAr(17);
        patch.operators()[3].setMul(12);
        patch.lfo().setFMS(5);
        return patch;
    }
    // The local QFile closes on return, which flushes the bytes to disk before the caller uses the
    // path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString status() { return window().topWidget()->statusMessage(); }
    // Drags the URLs onto the editor and drops them, as the desktop does; true when the drop was taken.
    bool drop(const QList<QUrl>& urls)
    {
        // Both events keep only a pointer to this data, so it has to outlive them.
        QMimeData data;
        data.setUrls(urls);
        const QPointF where(10, 10);
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "a file list is always let in";
        QDropEvent event(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared before sending, so that an accepted event afterwards can only mean the editor
        // took the drop.
        event.setAccepted(false);
        QCoreApplication::sendEvent(editor, &event);
        return event.isAccepted();
    }

    QTemporaryDir folder;
    QPointer<OPNWidgetWindow> editorWindow;
    OPNWidget* editor = nullptr;
};

TEST_F(OPNPatchFilesTest, SavedPatchOpensAsOneUndoStep)
{
    const FMChannelSettings original = patch();
    const FMChannelSettings saved = distinctPatch();
    // Replaces the channel's settings without a command. saveFile() writes what the channel holds
    // now, and the undo stack stays empty.
    patch() = saved;
    const QString path = folder.filePath(QStringLiteral("bell.opn"));
    ASSERT_TRUE(editor->saveFile(path));
    EXPECT_EQ(status(), QStringLiteral("Saved bell.opn."));
    // Puts the first patch back so that opening the file is a real change, with a state for undo
    // to return to.
    patch() = original;
    editorWindow->doUpdate();

    ASSERT_TRUE(editor->openFile(path));
    EXPECT_EQ(patch(), saved);
    EXPECT_EQ(status(), QStringLiteral("Opened bell.opn."));
    EXPECT_EQ(undoStack().count(), 1);
    EXPECT_EQ(editorWindow->findChild<QLabel*>(QStringLiteral("algorithmLabel"))->text(), QStringLiteral("6"));
    undoStack().undo();
    EXPECT_EQ(patch(), original);
    EXPECT_EQ(editorWindow->findChild<QLabel*>(QStringLiteral("algorithmLabel"))->text(),
              QString::number(original.algorithm().algorithm()));
}

TEST_F(OPNPatchFilesTest, MissingOrDamagedFilesChangeNothing)
{
    const FMChannelSettings complete;
    const Project wrongKind;
    // The files fail at different stages: absent, empty, not BSON, cut off, and valid BSON of
    // another kind. The noise needs its explicit length of 28, since its zero bytes would end a
    // plain C string early. Read as BSON, its first four bytes claim 48 bytes, more than it has.
    const struct {
        QString path;
        const char* status;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing.opn")), "error decoding file: the file does not exist."},
        {write(QStringLiteral("empty.opn"), QByteArray()), "error decoding file: the file is empty."},
        {write(QStringLiteral("noise.opn"), QByteArray("\x30\x00\x00\x00 this is not BSON at all", 28)),
         "error decoding file: not a document."},
        {write(QStringLiteral("truncated.opn"), BSON::encodeSettings(&complete).left(20)),
         "error decoding file: not a document."},
        {write(QStringLiteral("project.opn"), BSON::encode(wrongKind)),
         "error decoding file: the document is not an FM patch."},
    };
    // One snapshot serves all the cases, because none of them may change the patch.
    const FMChannelSettings before = patch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_FALSE(editor->openFile(c.path));
        EXPECT_EQ(patch(), before);
        EXPECT_EQ(undoStack().count(), 0);
        EXPECT_EQ(status(), QString::fromUtf8(c.status));
    }
}

TEST_F(OPNPatchFilesTest, OutOfRangeValuesFromAFileAreKeptInRange)
{
    FMChannelSettings damaged = distinctPatch();
    damaged.algorithm().setAlgorithm(12);
    damaged.algorithm().setFeedback(40);
    damaged.operators()[0].envelopeSettings().setAr(200);
    const QString path = write(QStringLiteral("damaged.opn"), BSON::encodeSettings(&damaged));
    ASSERT_TRUE(editor->openFile(path));
    // The file is opened, not refused: algorithm 12 and feedback 40 both come back as 7, and the
    // attack rate 200 as 31, the upper ends of their ranges.
    EXPECT_EQ(patch().algorithm().algorithm(), 7);
    EXPECT_EQ(patch().algorithm().feedback(), 7);
    EXPECT_EQ(patch().operators()[0].envelopeSettings().ar(), 31);
}

TEST_F(OPNPatchFilesTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const QString path = write(QStringLiteral("keep.opn"), QByteArray("old contents"));
    // A folder of that name cannot be replaced by a file.
    QDir(folder.path()).mkdir(QStringLiteral("taken.opn"));
    EXPECT_FALSE(editor->saveFile(folder.filePath(QStringLiteral("taken.opn"))));
    EXPECT_EQ(status(), QStringLiteral("Could not save taken.opn: taken.opn is not a regular file"));
    EXPECT_FALSE(editor->saveFile(folder.filePath(QStringLiteral("no-such-folder/x.opn"))));
    // The message names only the file, x.opn, and gives the missing folder as the reason.
    EXPECT_EQ(status(), QStringLiteral("Could not save x.opn: the folder does not exist"));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old contents"));
    // Saving is not an edit, so neither attempt leaves an undo step.
    EXPECT_EQ(undoStack().count(), 0);
}

TEST_F(OPNPatchFilesTest, DropsLoadOnlyTheFirstLocalOpnFile)
{
    const FMChannelSettings dropped = distinctPatch();
    const QString spaced = write(QStringLiteral("soft bell.opn"), BSON::encodeSettings(&dropped));
    // Holds a valid patch, as song.vgm does, so a refusal can only come from the name. The suffix
    // is compared with case: ".OPN" is not taken.
    const QString upper = write(QStringLiteral("LOUD.OPN"), BSON::encodeSettings(&dropped));
    const QString other = write(QStringLiteral("song.vgm"), BSON::encodeSettings(&dropped));
    const FMChannelSettings before = patch();

    EXPECT_FALSE(drop({QUrl::fromLocalFile(upper)}));
    // The first URL decides. song.vgm comes first, so the drop is refused although the second file
    // would load.
    EXPECT_FALSE(drop({QUrl::fromLocalFile(other), QUrl::fromLocalFile(spaced)}));
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.org/bell.opn"))}));
    EXPECT_EQ(patch(), before);
    EXPECT_EQ(undoStack().count(), 0);

    // The URI carries the blank as "%20".
    ASSERT_TRUE(QUrl::fromLocalFile(spaced).toEncoded().contains("%20"));
    // The same two files in the other order: the first one loads, its encoded blank turned back
    // into a space, and the second is ignored. That makes one undo step.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(spaced), QUrl::fromLocalFile(other)}));
    EXPECT_EQ(patch(), dropped);
    EXPECT_EQ(undoStack().count(), 1);
}

} // namespace
