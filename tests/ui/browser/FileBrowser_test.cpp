// The file browser over a folder the test makes: what it lists and in which order, what a drag carries,
// which entries its menu offers where, and what the menu's actions do on disk.
#include "WindowTest.h"

#include "ui/browser/FileRevealer.h"
#include "ui/browser/FilesystemModel.h"
#include "ui/browser/FilesystemTreeView.h"
#include "ui/browser/SortFilterProxyModel.h"

#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {

class RecordingRevealer : public FileRevealer
{
public:
    explicit RecordingRevealer(QStringList* revealed)
        : revealed(revealed)
    {
    }
    void reveal(const QString& absolutePath) override { *revealed << absolutePath; }

private:
    // Not owned. It points at the fixture's list, so the test can still read the paths after
    // handing the revealer over to the view.
    QStringList* revealed;
};

// The browser with its questions answered by the test.
class ScriptedTreeView : public FilesystemTreeView
{
public:
    // The defaults refuse: unless a test says otherwise, nothing is deleted and no folder name is
    // accepted.
    bool answerYes = false;
    QString folderName;
    bool acceptName = false;
    QStringList questions;
    QStringList failures;

protected:
    // The name is filled in even when the answer is a refusal, so a caller that ignored the return
    // value would make the folder and be caught.
    bool askFolderName(QString* name) override
    {
        *name = folderName;
        return acceptName;
    }
    bool confirm(const QString& title, const QString& text) override
    {
        // Recorded before answering, so refused questions are listed too. Title and text are
        // joined to be compared as one string, such as "Confirm: Delete c.vlp?".
        questions << title + QStringLiteral(": ") + text;
        return answerYes;
    }
    void reportFailure(const QString& text) override { failures << text; }
};

// Creates the file with one byte, or cuts an existing one down to it. ASSERT_TRUE needs a void
// function and leaves only this helper, so the caller carries on after a failure.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Separators become "--", so comparing the list checks the grouping and order as well as the
// entries.
QStringList menuTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

} // namespace

class FileBrowserTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(home.isValid());
        root = home.path();
        // Of the two folders and five files, the .txt and .css files must stay hidden, which
        // leaves the five rows browser() waits for. The mix of capitals and small letters shows
        // which sort order is used.
        QDir(root).mkdir(QStringLiteral("b"));
        QDir(root).mkdir(QStringLiteral("A"));
        touch(root + QStringLiteral("/z.mid"));
        touch(root + QStringLiteral("/c.vlp"));
        touch(root + QStringLiteral("/My Song.vlp"));
        touch(root + QStringLiteral("/notes.txt"));
        touch(root + QStringLiteral("/theme.css"));
    }
    // The view uses the proxy and the proxy uses the model, so they go in that order, and before
    // the base fixture takes down what it set up.
    void TearDown() override
    {
        view.reset();
        proxy.reset();
        model.reset();
        WindowTest::TearDown();
    }

    // Builds model, proxy and view on the first call and returns the same view afterwards. SetUp
    // has to have filled the folder by then.
    ScriptedTreeView& browser()
    {
        if (!view) {
            model = std::make_unique<FilesystemModel>();
            proxy = std::make_unique<SortFilterProxyModel>();
            view = std::make_unique<ScriptedTreeView>();
            view->setRevealer(std::make_unique<RecordingRevealer>(&revealed));
            QSignalSpy loaded(model.get(), &QFileSystemModel::directoryLoaded);
            view->setUp(*model, *proxy, root);
            // Item positions come from the layout, so the view needs a size and has to be shown
            // before points are computed.
            view->resize(400, 400);
            view->show();
            // QFileSystemModel reads folders in the background, so the rows arrive later, through
            // the event loop. EXPECT is used because a function that returns a reference cannot
            // contain an ASSERT.
            EXPECT_TRUE(waitFor([&] { return proxy->rowCount(view->rootIndex()) == 5; }));
        }
        return *view;
    }
    QStringList listed()
    {
        QStringList names;
        const QModelIndex parent = browser().rootIndex();
        for (int row = 0; row < proxy->rowCount(parent); ++row)
            names << proxy->index(row, 0, parent).data().toString();
        return names;
    }
    // The index is only good until the model changes, so look an item up again after a rename or
    // delete. An unlisted name fails the test and yields an invalid index.
    QModelIndex itemNamed(const QString& name)
    {
        const QModelIndex parent = browser().rootIndex();
        for (int row = 0; row < proxy->rowCount(parent); ++row) {
            const QModelIndex index = proxy->index(row, 0, parent);
            if (index.data().toString() == name)
                return index;
        }
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return {};
    }
    QPoint pointOf(const QString& name) { return browser().visualRect(itemNamed(name)).center(); }
    // Five rows do not reach the bottom of a view 400 pixels high, so this point hits no item.
    QPoint emptySpace() { return QPoint(10, browser().viewport()->height() - 5); }

    QTemporaryDir home;
    QString root;
    QStringList revealed;
    std::unique_ptr<FilesystemModel> model;
    std::unique_ptr<SortFilterProxyModel> proxy;
    std::unique_ptr<ScriptedTreeView> view;
};

TEST_F(FileBrowserTest, ListsFoldersFirstThenOnlyTheProgramsFiles)
{
    // Names compare by case: "My Song.vlp" precedes "c.vlp". Without folders first, it would also
    // precede "b".
    EXPECT_EQ(listed(), (QStringList{"A", "b", "My Song.vlp", "c.vlp", "z.mid"}));
    // QFileSystemModel's columns are name, size, type and date, so size is the one that stays
    // beside the name.
    EXPECT_TRUE(browser().isColumnHidden(2));
    EXPECT_TRUE(browser().isColumnHidden(3));
    EXPECT_FALSE(browser().isColumnHidden(1));
}

TEST_F(FileBrowserTest, ClickingTheNameHeaderReversesTheWholeOrder)
{
    browser();
    // Flips whichever order is current, so the test does not depend on the initial one. Folders
    // then come last instead of staying on top.
    browser().sortByColumn(0, browser().header()->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                             : Qt::AscendingOrder);
    EXPECT_EQ(listed(), (QStringList{"z.mid", "c.vlp", "My Song.vlp", "b", "A"}));
}

TEST_F(FileBrowserTest, ADraggedFileCarriesItsFileURL)
{
    browser();
    const QModelIndex song = itemNamed(QStringLiteral("My Song.vlp"));
    EXPECT_TRUE(proxy->flags(song) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(proxy->mimeTypes(), QStringList{QStringLiteral("text/uri-list")});

    // Two of the three indexes are cells of the same row, as a row selection delivers them. The
    // file must still be carried once, giving two links.
    std::unique_ptr<QMimeData> data(proxy->mimeData({song, song.siblingAtColumn(1), itemNamed("z.mid")}));
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0], QUrl::fromLocalFile(root + QStringLiteral("/My Song.vlp")));
    EXPECT_EQ(urls[0].toLocalFile(), root + QStringLiteral("/My Song.vlp"));
    // On the wire the space is escaped as %20; the checks above see the decoded path.
    EXPECT_TRUE(QString::fromUtf8(data->data(QStringLiteral("text/uri-list"))).contains(QStringLiteral("My%20Song.vlp")));
    EXPECT_EQ(urls[1].toLocalFile(), root + QStringLiteral("/z.mid"));
}

TEST_F(FileBrowserTest, FoldersCannotBeDraggedAndNothingDropsIn)
{
    browser();
    EXPECT_FALSE(proxy->flags(itemNamed(QStringLiteral("A"))) & Qt::ItemIsDragEnabled);
    EXPECT_EQ(proxy->supportedDropActions(), Qt::IgnoreAction);
}

TEST_F(FileBrowserTest, MenuOffersWhatFitsTheItem)
{
    browser().prepareMenu(pointOf(QStringLiteral("A")));
    // The second call must replace the entries of the first. If it appended, the list would hold
    // twelve instead of six.
    browser().prepareMenu(pointOf(QStringLiteral("b")));
    EXPECT_EQ(menuTexts(browser().menu()), (QStringList{"New folder...", "--", "Rename", "Delete", "--", "Reveal"}));

    browser().prepareMenu(pointOf(QStringLiteral("c.vlp")));
    EXPECT_EQ(menuTexts(browser().menu()), (QStringList{"Rename", "Delete", "--", "Reveal"}));

    // The home folder itself is neither renamed nor deleted.
    browser().prepareMenu(emptySpace());
    EXPECT_EQ(browser().menuItem().absoluteFilePath(), QFileInfo(root).absoluteFilePath());
    EXPECT_EQ(menuTexts(browser().menu()), (QStringList{"New folder...", "--", "Reveal"}));
}

TEST_F(FileBrowserTest, RevealHandsTheItemToTheFileManager)
{
    browser().prepareMenu(pointOf(QStringLiteral("My Song.vlp")));
    // Takes no path: it acts on the item the last prepareMenu() picked.
    browser().revealTriggered();
    EXPECT_EQ(revealed, QStringList{root + QStringLiteral("/My Song.vlp")});
}

TEST_F(FileBrowserTest, NewFolderIsMadeOnlyWhenTheNameIsGiven)
{
    browser().prepareMenu(emptySpace());
    browser().acceptName = false;
    browser().folderName = QStringLiteral("Cancelled");
    browser().newFolderTriggered();
    EXPECT_FALSE(QDir(root + QStringLiteral("/Cancelled")).exists());

    browser().acceptName = true;
    browser().folderName = QStringLiteral("Songs");
    browser().newFolderTriggered();
    EXPECT_TRUE(QDir(root + QStringLiteral("/Songs")).exists());

    // The name is still accepted by the dialog here, so only a check of the name itself can keep
    // the folder from appearing beside the home folder.
    browser().folderName = QStringLiteral("../outside");
    browser().newFolderTriggered();
    EXPECT_FALSE(QDir(root + QStringLiteral("/../outside")).exists());
}

TEST_F(FileBrowserTest, DeleteAsksAndMovesToTheTrash)
{
    browser().prepareMenu(pointOf(QStringLiteral("c.vlp")));
    browser().answerYes = false;
    browser().deleteTriggered();
    EXPECT_EQ(browser().questions, QStringList{QStringLiteral("Confirm: Delete c.vlp?")});
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/c.vlp")));

    browser().answerYes = true;
    // The refusal above leaves the picked item in place, so the action can be repeated without
    // preparing the menu again.
    browser().deleteTriggered();
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/c.vlp")));
    EXPECT_TRUE(browser().failures.isEmpty()) << browser().failures.join(QLatin1Char(' ')).toStdString();

    // A folder with something in it must go as a whole, and the question has to say so.
    touch(root + QStringLiteral("/A/inside.vlp"));
    browser().prepareMenu(pointOf(QStringLiteral("A")));
    browser().deleteTriggered();
    EXPECT_EQ(browser().questions.last(), QStringLiteral("Confirm: Delete A and everything in it?"));
    EXPECT_FALSE(QDir(root + QStringLiteral("/A")).exists());
}

TEST_F(FileBrowserTest, RenameInPlaceRenamesOnDisk)
{
    browser();
    const QModelIndex item = itemNamed(QStringLiteral("z.mid"));
    EXPECT_TRUE(proxy->flags(item) & Qt::ItemIsEditable);
    // Writes through the proxy with the edit role, the way an item view commits an in-place edit.
    EXPECT_TRUE(proxy->setData(item, QStringLiteral("bass.mid"), Qt::EditRole));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/bass.mid")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/z.mid")));
    // A name with a separator is refused.
    EXPECT_FALSE(proxy->setData(itemNamed(QStringLiteral("c.vlp")), QStringLiteral("a/b.vlp"), Qt::EditRole));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/c.vlp")));
}
