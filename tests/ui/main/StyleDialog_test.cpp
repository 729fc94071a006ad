// The style sheet editor: opening applies, saving reports what really happened, New and Reset.
#include "WindowTest.h"

#include "ui/main/StyleDialog.h"

#include <QFile>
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
    QString openName;
    QString saveName;

protected:
    QString askOpenFileName() override { return openName; }
    QString askSaveFileName() override { return saveName; }
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit old{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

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
        dialog.reset();
        app->setStyleSheet(QString());
        WindowTest::TearDown();
    }
    QString path(const char* name) { return folder.filePath(QString::fromLatin1(name)); }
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
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Opened dark.css."));
}

TEST_F(StyleDialogTest, CancelledOrUnreadableOpenChangesNothing)
{
    dialog->setText(QStringLiteral("kept"));
    dialog->openName = QString();
    dialog->openTriggered();
    dialog->openName = path("missing.css");
    dialog->openTriggered();
    dialog->openName = folder.path();
    dialog->openTriggered();
    EXPECT_EQ(dialog->text(), QStringLiteral("kept"));
    EXPECT_TRUE(app->styleSheet().isEmpty());
    EXPECT_TRUE(dialog->statusMessage().isEmpty());
}

TEST_F(StyleDialogTest, SavingWritesTheTextAndNamesTheFile)
{
    dialog->setText(QStringLiteral("QLabel { color: blue; }"));
    dialog->saveName = path("theme.min.css");
    dialog->saveTriggered();
    EXPECT_EQ(contents(path("theme.min.css")), QByteArray("QLabel { color: blue; }"));
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Saved theme.min.css."));
}

TEST_F(StyleDialogTest, AFailedSaveSaysSoAndLeavesTheOldFileWhole)
{
    const QByteArray old = "QLabel { color: green; }";
    write(path("theme.css"), old);
    dialog->setText(QString(8192, QLatin1Char('x')));
    dialog->saveName = path("theme.css");
    {
        const FileSizeLimit limit(1024);
        dialog->saveTriggered();
    }
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Could not save theme.css."));
    EXPECT_EQ(contents(path("theme.css")), old);

    dialog->saveName = path("no/such/folder/theme.css");
    dialog->saveTriggered();
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Could not save theme.css."));
}

TEST_F(StyleDialogTest, NewThenApplyClearsTheSheetNewAloneKeepsIt)
{
    dialog->setText(QStringLiteral("QLabel { color: blue; }"));
    click("applyButton");
    EXPECT_EQ(app->styleSheet(), QStringLiteral("QLabel { color: blue; }"));

    dialog->newTriggered();
    EXPECT_TRUE(dialog->text().isEmpty());
    EXPECT_EQ(app->styleSheet(), QStringLiteral("QLabel { color: blue; }"));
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
    dialog = std::make_unique<ScriptedStyleDialog>();
    dialog->setApplication(app.get());
    EXPECT_EQ(dialog->text(), QStringLiteral("QLabel { color: blue; }"));
    click("applyButton");
    EXPECT_EQ(app->styleSheet(), QStringLiteral("QLabel { color: blue; }"));

    click("resetButton");
    dialog = std::make_unique<ScriptedStyleDialog>();
    dialog->setApplication(app.get());
    EXPECT_TRUE(dialog->text().isEmpty());
}
