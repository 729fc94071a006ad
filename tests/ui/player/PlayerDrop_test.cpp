/*
 * Checks which playlist entries come out of drops on the player window and out of its folder
 * dialogs. The tests build real files and folders, then either send the drag and drop events to
 * the window or trigger the open and add actions, and compare the file names of the entries in
 * order. The bounds on folder expansion are tested directly on MediaFiles, without a window. The
 * order of the names matters in these comparisons, since it is the order in which entries were
 * added.
 */
#include "support/PlayerTest.h"

#include "model/Project.h"
#include "ui/player/MediaFiles.h"
#include "ui/player/Player.h"
#include "ui/support/FileDialogAnswer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QUrl>

namespace {

class DropTest : public PlayerTest
{
protected:
    // Delivers a drop of data on the window, as a drag from outside would; returns whether the drag was
    // accepted when it entered.
    bool drop(QMimeData& data)
    {
        // The drop follows only when the enter event was accepted, as a real drag would go. A
        // refused drag therefore leaves the playlist untouched and is reported as false.
        const QPointF where(10, 10);
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(player.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(player.get(), &event);
        return true;
    }
    // Takes the raw text of a URI list, lines parted by CR LF, so that a test can include
    // malformed, blank or remote lines.
    bool dropUris(const QByteArray& uriList)
    {
        QMimeData data;
        data.setData("text/uri-list", uriList);
        return drop(data);
    }
    QStringList names() const
    {
        QStringList list;
        for (const PlaylistItem& item : player->entries())
            list << QFileInfo(item.path()).fileName();
        return list;
    }
    QString vgm(const QString& name) const { return write(name, taggedVGM(Project(), 100)); }
    QString pcm(const QString& name) const { return write(name, squarePCM(100)); }
    static QByteArray uri(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }
};

TEST_F(DropTest, FoldersExpandInPlaceAndOtherFilesAreIgnored)
{
    vgm("album/x.vgm");
    pcm("album/sub/y.pcm");
    write("album/notes.txt", "x");
    const QString loose = vgm("loose.vgm");
    // One dropped folder gives several entries at the place where it stood in the list, so both
    // album files come before loose.vgm. The text file inside the folder is left out.
    ASSERT_TRUE(dropUris(uri(path("album")) + "\r\n" + uri(loose)));
    // "sub" sorts before "x.vgm" and stands for its contents.
    EXPECT_EQ(names(), (QStringList{"y.pcm", "x.vgm", "loose.vgm"}));
}

TEST_F(DropTest, ADropAppendsEachFileOnceAndReadsUrlsProperly)
{
    const QString first = vgm("first.vgm");
    player->openFiles_({first}, true);
    const QString spaced = pcm("a b.pcm");
    const QString accented = vgm("caf\u00e9.vgm");
    // The same file is listed twice, once percent-encoded by hand with its slashes kept and once
    // through QUrl, so the space arrives as %20. The remote address and the blank line must add
    // nothing, which leaves two new names after first.vgm.
    ASSERT_TRUE(dropUris("file://" + QUrl::toPercentEncoding(spaced, "/") + "\r\n" + uri(accented) + "\r\n" + uri(spaced)
                         + "\r\nhttp://example.com/remote.vgm\r\n\r\n"));
    EXPECT_EQ(names(), (QStringList{"first.vgm", "a b.pcm", "caf\u00e9.vgm"}));
}

TEST_F(DropTest, AFolderThatLinksBackToItselfEnds)
{
    vgm("loop/a.vgm");
    vgm("loop/inner/b.vgm");
    // Both links point back up the tree: "back" to the top folder and "self" to the folder it lies
    // in. An expansion that simply followed links would go round through them and list a.vgm and
    // b.vgm again and again.
    ASSERT_TRUE(QFile::link(path("loop"), path("loop/inner/back")));
    ASSERT_TRUE(QFile::link(path("loop/inner"), path("loop/inner/self")));
    // The same folder dropped twice, once under a link's name.
    ASSERT_TRUE(QFile::link(path("loop"), path("alias")));
    ASSERT_TRUE(dropUris(uri(path("loop")) + "\r\n" + uri(path("alias"))));
    EXPECT_EQ(names(), (QStringList{"a.vgm", "b.vgm"}));
}

TEST_F(DropTest, DeepAndWideFoldersAreBounded)
{
    QString deep = path("deep");
    // Puts the file five levels deeper than the bound, so that it stays out of reach even if the
    // count of levels is off by one or two.
    for (int level = 0; level < MediaFiles::kMaxFolderDepth + 5; ++level)
        deep += "/d";
    QDir().mkpath(deep);
    // write() takes a name relative to the test's folder, so the folder's path and the slash after
    // it are cut from the front.
    write(deep.mid(files.path().size() + 1) + "/bottom.vgm", taggedVGM(Project(), 10));
    const QStringList expanded = MediaFiles::expandFolders({path("deep")});
    EXPECT_TRUE(expanded.isEmpty()) << "a file below the depth bound was listed";

    QStringList many;
    for (int i = 0; i < MediaFiles::kMaxExpandedPaths + 10; ++i)
        many << QStringLiteral("/nowhere/%1.vgm").arg(i);
    // None of these paths exists; they pass through as plain files, so only the cap on the count
    // can shorten the list, here by 10.
    EXPECT_EQ(MediaFiles::expandFolders(many).size(), MediaFiles::kMaxExpandedPaths);
}

TEST_F(DropTest, OnlyFileListsAreTaken)
{
    QMimeData text;
    text.setText("/tmp/x.vgm");
    EXPECT_FALSE(drop(text));
    EXPECT_TRUE(player->entries().isEmpty());
}

TEST_F(DropTest, OwnRowsDroppedOnThePlayerAreAddedAgain)
{
    const QString song = vgm("song.vgm");
    player->openFiles_({song}, true);
    auto* table = player->findChild<QTableView*>("playlistTableView");
    QModelIndexList row;
    // The drag carries a cell for each of four columns, yet they stand for one row and must add
    // one entry.
    for (int column = 0; column < 4; ++column)
        row << table->model()->index(0, column);
    // mimeData() hands the new object to the caller, so the pointer here has to delete it. A file
    // listed twice in one drop is added once, but a file already in the playlist may be added
    // again.
    std::unique_ptr<QMimeData> dragged(table->model()->mimeData(row));
    ASSERT_TRUE(drop(*dragged));
    EXPECT_EQ(names(), (QStringList{"song.vgm", "song.vgm"}));
}

// Answers the next file dialog with a folder, or cancels it with an empty one.
void answerFolderDialog(const QString& folder)
{
    // Must be called before the action is triggered: the dialog holds up the trigger() call until
    // it closes, and the timer fires inside the dialog's own event loop. The folder is captured by
    // value because the lambda runs after this function has returned.
    QTimer::singleShot(0, [folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        chooseInFileDialog(dialog, folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST_F(DropTest, OpenFolderTakesOnlyTheFoldersOwnFiles)
{
    player->openFiles_({vgm("old.vgm")}, true);
    vgm("set/b.vgm");
    pcm("set/A.pcm");
    vgm("set/sub/c.vgm");
    answerFolderDialog(path("set"));
    player->findChild<QAction*>("actionOpenFolder")->trigger();
    // Opening replaced old.vgm and did not go down into "sub"; adding that folder afterwards
    // appends its file to what is there.
    EXPECT_EQ(names(), (QStringList{"A.pcm", "b.vgm"}));

    answerFolderDialog(path("set/sub"));
    player->findChild<QAction*>("actionAddFolder")->trigger();
    EXPECT_EQ(names(), (QStringList{"A.pcm", "b.vgm", "c.vgm"}));

    answerFolderDialog(QString());
    player->findChild<QAction*>("actionOpenFolder")->trigger();
    // The cancelled dialog belongs to the action that replaces the list, so three entries left
    // show that the old list is not cleared before a folder is chosen.
    EXPECT_EQ(names().size(), 3);
}

} // namespace
