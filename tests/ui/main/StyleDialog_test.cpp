// The style sheet editor: opening applies, saving reports what really happened, New and Reset.
#include "WindowTest.h"

#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/main/StyleDialog.h"
#include "ui/rack/ChannelWidget.h"
#include "ui/rack/ChannelsWidget.h"
#include "ui_ChannelWidget.h"
#include "ui_ChannelsWidget.h"

#include <QApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The editor with its file dialogs answered by the test.
class ScriptedStyleDialog : public StyleDialog
{
public:
    // Left empty, this plays a cancelled file dialog; otherwise it is the path the user picked.
    QString openName;
    QString saveName;

protected:
    QString askOpenFileName() override { return openName; }
    QString askSaveFileName() override { return saveName; }
};

// A file that cannot be opened and an empty file both give an empty array, so a caller proves that
// a file exists only by comparing with non-empty bytes.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fatal assertion needs a void function and leaves this helper alone, not the calling test.
// The file is closed by its destructor, so the bytes are on disk when the caller goes on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Writes to files fail past `bytes` while it lives: a full disk, as far as this process can tell.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        // Going past the limit raises SIGXFSZ, whose default action ends the process. It is
        // ignored before the limit drops, so that the write returns an error instead.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise
        // the soft one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the limit is lifted while the signal is still ignored, so no
        // write can meet the low limit with the old handler back.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    // The limit holds for the whole process, so an instance should live no longer than the one
    // save under test.
    rlimit old{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

// Gives each test its own temporary folder and an editor bound to the test's application. The
// editor is never put in a window here; tests drive it through its slots and its buttons.
class StyleDialogTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        dialog = std::make_unique<ScriptedStyleDialog>();
        dialog->setApplication(app.get());
    }
    void TearDown() override
    {
        // The editor was handed the application pointer, so it goes while the application still
        // exists. The sheet is application-wide and is cleared before the base class tears down.
        dialog.reset();
        app->setStyleSheet(QString());
        WindowTest::TearDown();
    }
    QString path(const char* name) { return folder.filePath(QString::fromLatin1(name)); }
    // Buttons are found by object name at run time, so renaming one in the form breaks these tests
    // without a compile error.
    void click(const char* button) { QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton); }

    QTemporaryDir folder;
    std::unique_ptr<ScriptedStyleDialog> dialog;
};

TEST_F(StyleDialogTest, OpeningASheetShowsAndAppliesIt)
{
    const QByteArray sheet = "QWidget { color: #ff0000; }\n";
    write(path("dark.css"), sheet);
    dialog->openName = path("dark.css");
    dialog->openTriggered();
    EXPECT_EQ(dialog->text(), QString::fromUtf8(sheet));
    EXPECT_EQ(app->styleSheet(), QString::fromUtf8(sheet));
    // The message carries the bare file name, not the folder.
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Opened dark.css."));
}

TEST_F(StyleDialogTest, CancelledOrUnreadableOpenChangesNothing)
{
    dialog->setText(QStringLiteral("kept"));
    dialog->openName = QString();
    dialog->openTriggered();
    dialog->openName = path("missing.css");
    dialog->openTriggered();
    // A folder exists but cannot be opened as a file, which is a different failure from the
    // missing path above.
    dialog->openName = folder.path();
    dialog->openTriggered();
    EXPECT_EQ(dialog->text(), QStringLiteral("kept"));
    // Also shows that setText alone applies nothing to the application.
    EXPECT_TRUE(app->styleSheet().isEmpty());
    EXPECT_TRUE(dialog->statusMessage().isEmpty());
}

TEST_F(StyleDialogTest, SavingWritesTheTextAndNamesTheFile)
{
    dialog->setText(QStringLiteral("QLabel { color: blue; }"));
    // Two dots in the name: the message must keep all of "theme.min.css", where cutting at the
    // first dot would leave "theme".
    dialog->saveName = path("theme.min.css");
    dialog->saveTriggered();
    EXPECT_EQ(contents(path("theme.min.css")), QByteArray("QLabel { color: blue; }"));
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Saved theme.min.css."));
}

TEST_F(StyleDialogTest, AFailedSaveSaysSoAndLeavesTheOldFileWhole)
{
    const QByteArray old = "QLabel { color: green; }";
    write(path("theme.css"), old);
    // 8192 ASCII characters make 8192 bytes, eight times the 1024 allowed below, so the save must
    // fail part way. The old sheet has 24 bytes and fits.
    dialog->setText(QString(8192, QLatin1Char('x')));
    dialog->saveName = path("theme.css");
    {
        const FileSizeLimit limit(1024);
        dialog->saveTriggered();
    }
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Could not save theme.css: file too large"));
    // Fails if saving truncates the target before the new text is completely written.
    EXPECT_EQ(contents(path("theme.css")), old);

    // The limit is gone by now, so the missing folder is the sole cause of this failure.
    dialog->saveName = path("no/such/folder/theme.css");
    dialog->saveTriggered();
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Could not save theme.css: the folder does not exist"));
}

TEST_F(StyleDialogTest, NewThenApplyClearsTheSheetNewAloneKeepsIt)
{
    dialog->setText(QStringLiteral("QLabel { color: blue; }"));
    click("applyButton");
    EXPECT_EQ(app->styleSheet(), QStringLiteral("QLabel { color: blue; }"));

    dialog->newTriggered();
    EXPECT_TRUE(dialog->text().isEmpty());
    EXPECT_EQ(app->styleSheet(), QStringLiteral("QLabel { color: blue; }"));
    // Applying an empty text is how the sheet in force gets removed after New.
    click("applyButton");
    EXPECT_TRUE(app->styleSheet().isEmpty());
}

TEST_F(StyleDialogTest, ResetKeepsTheTextSoApplyBringsItBack)
{
    dialog->setText(QStringLiteral("QLabel { color: blue; }"));
    click("applyButton");
    click("resetButton");
    EXPECT_TRUE(app->styleSheet().isEmpty());
    EXPECT_EQ(dialog->text(), QStringLiteral("QLabel { color: blue; }"));
    click("applyButton");
    EXPECT_EQ(app->styleSheet(), QStringLiteral("QLabel { color: blue; }"));
}

TEST_F(StyleDialogTest, AReopenedEditorShowsTheSheetInForce)
{
    dialog->setText(QStringLiteral("QLabel { color: blue; }"));
    click("applyButton");
    // The new editor is built before the old one is destroyed, and is bound to the application
    // after that. Its text can then come only from the application's sheet.
    dialog = std::make_unique<ScriptedStyleDialog>();
    dialog->setApplication(app.get());
    EXPECT_EQ(dialog->text(), QStringLiteral("QLabel { color: blue; }"));
    click("applyButton");
    EXPECT_EQ(app->styleSheet(), QStringLiteral("QLabel { color: blue; }"));

    click("resetButton");
    dialog = std::make_unique<ScriptedStyleDialog>();
    dialog->setApplication(app.get());
    // The replaced editor still held its text after Reset; the new one is empty because no sheet
    // is in force.
    EXPECT_TRUE(dialog->text().isEmpty());
}

// A sheet that themes the rack's colours, applied over the shown window as a user does.
class StyleSheetInForceTest : public StyleDialogTest
{
protected:
    // Qt sets a qproperty- value when it polishes the widget, and dropping the sheet does not by
    // itself put the old value back. That is why the reset is checked row by row.
    static constexpr const char* kPink = "ChannelWidget { qproperty-fmColor: #ffe0f0; }";

    QList<ChannelWidget*> rows() { return window().channelRack()->rows(); }

    // Picks the type from the row's context menu.
    static void trigger(ChannelWidget* row, const QString& type)
    {
        for (QAction* action : row->contextMenu()->actions()) {
            if (action->text() == type) {
                action->trigger();
                return;
            }
        }
        // Reached when no entry matched. The failure is not fatal, so the calling test runs on.
        ADD_FAILURE() << "no entry " << type.toStdString();
    }
};

TEST_F(StyleSheetInForceTest, ResetBringsTheDefaultsBackAndNewRowsTakeTheSheet)
{
    shownWindow();
    ASSERT_TRUE(waitFor([&] { return window().channelRack() != nullptr; }));
    ASSERT_FALSE(rows().isEmpty());
    const QColor standard = rows().first()->fmColor();
    // If the default were already this pink, the checks below would pass without any sheet.
    ASSERT_NE(standard, QColor(0xff, 0xe0, 0xf0));

    dialog->setText(QString::fromLatin1(kPink));
    click("applyButton");
    QApplication::processEvents();
    for (ChannelWidget* row : rows())
        EXPECT_EQ(row->fmColor(), QColor(0xff, 0xe0, 0xf0));

    // A channel added while the sheet is in force wears it, on its name button too.
    QTest::mouseClick(window().channelRack()->form()->addButton, Qt::LeftButton);
    QApplication::processEvents();
    ChannelWidget* added = rows().last();
    ASSERT_TRUE(waitFor([&] { return added->isVisible(); }));
    EXPECT_EQ(added->fmColor(), QColor(0xff, 0xe0, 0xf0));
    trigger(added, "FM");
    EXPECT_TRUE(added->form()->pushButton->styleSheet().contains("#ffe0f0"))
        << added->form()->pushButton->styleSheet().toStdString();

    click("resetButton");
    QApplication::processEvents();
    for (ChannelWidget* row : rows())
        EXPECT_EQ(row->fmColor(), standard);
    // The button carries a style sheet string of its own with the colour written in it, so it has
    // to be rewritten on reset; the row's property going back is not enough.
    EXPECT_FALSE(added->form()->pushButton->styleSheet().contains("#ffe0f0"));

    // And a row made after the reset has the defaults as well.
    QTest::mouseClick(window().channelRack()->form()->addButton, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(rows().last()->fmColor(), standard);
}

TEST_F(StyleSheetInForceTest, ApplyResetAndANewChannelResizeNoSubWindow)
{
    shownWindow();
    ASSERT_TRUE(waitFor([&] { return window().channelRack() != nullptr; }));
    window().stylesTriggered();
    ASSERT_NE(window().styleWindow(), nullptr);
    // This is the main window's own editor, not the fixture's dialog, so click() would press the
    // wrong buttons; press below searches this one.
    auto* editor = qobject_cast<StyleDialog*>(window().styleWindow()->widget());
    ASSERT_NE(editor, nullptr);
    QApplication::processEvents();
    // Rectangles come in the order of subWindowList, so two snapshots compare window by window.
    const auto geometries = [&] {
        QList<QRect> all;
        for (const QMdiSubWindow* sub : window().area()->subWindowList())
            all.append(sub->geometry());
        return all;
    };
    const auto press = [&](const char* button) {
        QTest::mouseClick(editor->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
        // What a running program's event loop adds to a new sheet, and this test's lacks: every widget is
        // told that its style changed.
        for (QWidget* widget : QApplication::allWidgets()) {
            QEvent change(QEvent::StyleChange);
            QCoreApplication::sendEvent(widget, &change);
        }
        // The second round picks up events, such as layout requests, posted while the first was
        // handled.
        QApplication::processEvents();
        QApplication::processEvents();
    };
    const QList<QRect> before = geometries();
    ASSERT_EQ(before.size(), 3);

    editor->setText(QString::fromLatin1(kPink));
    press("applyButton");
    // Fatal on purpose: unchanged geometries would mean nothing if the sheet had not reached the
    // rows.
    ASSERT_EQ(rows().first()->fmColor(), QColor(0xff, 0xe0, 0xf0));
    EXPECT_EQ(geometries(), before);
    press("resetButton");
    EXPECT_EQ(geometries(), before);

    // A new row under the sheet takes it, and its height only: the rack grows down, nothing else moves.
    press("applyButton");
    EXPECT_EQ(geometries(), before);
    const QMdiSubWindow* rack = subWindowOf(window().channelRack());
    const QRect rackBefore = rack->geometry();
    QTest::mouseClick(window().channelRack()->form()->addButton, Qt::LeftButton);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(rows().last()->fmColor(), QColor(0xff, 0xe0, 0xf0));
    QList<QRect> after = geometries();
    QList<QRect> expected = before;
    // The list holds non-const pointers, so the cast is there just for the search; nothing is
    // changed through it.
    const int rackIndex = window().area()->subWindowList().indexOf(const_cast<QMdiSubWindow*>(rack));
    ASSERT_GE(rackIndex, 0);
    EXPECT_EQ(after[rackIndex].topLeft(), rackBefore.topLeft());
    EXPECT_EQ(after[rackIndex].width(), rackBefore.width());
    // Equal height is accepted too, for a rack that already has room for the row.
    EXPECT_GE(after[rackIndex].height(), rackBefore.height());
    // With the rack taken out of both lists at the same index, the remaining windows must match
    // the first snapshot exactly.
    after.removeAt(rackIndex);
    expected.removeAt(rackIndex);
    EXPECT_EQ(after, expected);
}
