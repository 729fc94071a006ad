/*
 * Checks the dialog that edits a project's title, game, author, date, notes and the switch that
 * shows them on opening. OK puts the fields into the project as one undo step, Cancel leaves the
 * project alone, and a refresh overwrites the fields with the project's values. A change travels
 * from the undo stack to the host's doUpdate, then through the context's projectChanged to the
 * dialog. The fixture builds application, context and dialog in that order and takes them down in
 * reverse.
 */
#include "commands/support/CountingHost.h"
#include "device/Application.h"
#include "device/PumpedAudioBackend.h"
#include "ui/common/EditContext.h"
#include "ui/settings/ProjectInfoDialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace {

// Static storage, because a Qt application object refers to argc and argv for its whole life.
int g_argc = 1;
char g_name[] = "info_test";
char* g_argv[] = {g_name, nullptr};

// A window without windows that announces every change through the editors' context, as the main window
// does.
class RefreshingHost : public CountingHost
{
public:
    void doUpdate() override
    {
        CountingHost::doUpdate();
        if (context)
            emit context->projectChanged();
    }
    // Not owned. Null before SetUp sets it and during TearDown, when doUpdate just counts.
    EditContext* context = nullptr;
};

class ProjectInfoDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static, so the folder outlives the applications of the single tests and is removed at
        // the end of the program.
        static QTemporaryDir settingsDir;
        // Has to come before the first QSettings object, as existing ones keep their path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        // Must be set before an application exists; a platform chosen from outside is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        PumpedAudioBackend::install();
    }
    void SetUp() override
    {
        app = std::make_unique<Application>(g_argc, g_argv);
        context = std::make_unique<EditContext>(app.get(), &host);
        host.context = context.get();
        dialog = std::make_unique<ProjectInfoDialog>(nullptr, context.get());
        dialog->show();
    }
    void TearDown() override
    {
        // Cleared first, so that an update during the teardown cannot emit on a deleted context.
        host.context = nullptr;
        dialog.reset();
        context.reset();
        app.reset();
    }

    template <typename T>
    T* child(const char* name) const
    {
        return dialog->findChild<T*>(name);
    }
    void type(const char* name, const QString& text)
    {
        auto* edit = child<QLineEdit>(name);
        // With the old text selected, the first key replaces it instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    void press(QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(child<QDialogButtonBox>("buttonBox")->button(which), Qt::LeftButton);
    }
    Project& project() { return app->project(); }
    QUndoStack& undoStack() { return *app->undoStack(); }

    std::unique_ptr<Application> app;
    RefreshingHost host;
    std::unique_ptr<EditContext> context;
    std::unique_ptr<ProjectInfoDialog> dialog;
};

TEST_F(ProjectInfoDialogTest, ANewProjectShowsEmptyFieldsAndToday)
{
    EXPECT_EQ(dialog->windowTitle(), "Project Info");
    for (const char* name : {"titleLineEdit", "gameLineEdit", "authorLineEdit"})
        EXPECT_TRUE(child<QLineEdit>(name)->text().isEmpty()) << name;
    EXPECT_TRUE(child<QPlainTextEdit>("notesTextEdit")->toPlainText().isEmpty());
    EXPECT_FALSE(child<QCheckBox>("showOnOpenCheckBox")->isChecked());
    // Month/day/year without leading zeros.
    EXPECT_EQ(child<QDateEdit>("releaseDateEdit")->text(), QDate::currentDate().toString("M/d/yyyy"));
    EXPECT_FALSE(child<QDateEdit>("releaseDateEdit")->calendarPopup());
}

TEST_F(ProjectInfoDialogTest, OkSetsTheInformationInOneUndoableStep)
{
    type("titleLineEdit", "Green Hill");
    type("gameLineEdit", "The Game");
    type("authorLineEdit", "Composer");
    child<QDateEdit>("releaseDateEdit")->setDate(QDate(1991, 6, 23));
    QTest::keyClicks(child<QPlainTextEdit>("notesTextEdit"), "Two chips.");
    QTest::mouseClick(child<QCheckBox>("showOnOpenCheckBox"), Qt::LeftButton);
    press(QDialogButtonBox::Ok);

    // Six edited fields, one command.
    ASSERT_EQ(undoStack().count(), 1);
    EXPECT_EQ(undoStack().undoText(), "set project info");
    const Project::Info& info = project().info();
    EXPECT_EQ(info.title(), "Green Hill");
    EXPECT_EQ(info.game(), "The Game");
    EXPECT_EQ(info.author(), "Composer");
    EXPECT_EQ(info.releaseDate(), QDate(1991, 6, 23));
    EXPECT_EQ(info.notes(), "Two chips.");
    EXPECT_TRUE(project().showInfoOnOpen());
    EXPECT_FALSE(dialog->isVisible());

    // The dialog is closed but still owned by the fixture, so it goes on receiving refreshes.
    undoStack().undo();
    EXPECT_EQ(project().info().title(), "");
    EXPECT_FALSE(project().showInfoOnOpen());
    // The refresh puts the previous values back into the dialog.
    EXPECT_EQ(child<QLineEdit>("titleLineEdit")->text(), "");
    EXPECT_FALSE(child<QCheckBox>("showOnOpenCheckBox")->isChecked());
    undoStack().redo();
    EXPECT_EQ(child<QLineEdit>("titleLineEdit")->text(), "Green Hill");
}

TEST_F(ProjectInfoDialogTest, OkWithoutChangesIsStillAStep)
{
    press(QDialogButtonBox::Ok);
    EXPECT_EQ(undoStack().count(), 1);
    // One command pushed, one update, though nothing was edited.
    EXPECT_EQ(host.updates, 1);
}

TEST_F(ProjectInfoDialogTest, CancelChangesNothing)
{
    type("titleLineEdit", "Typed");
    press(QDialogButtonBox::Cancel);
    EXPECT_EQ(undoStack().count(), 0);
    EXPECT_EQ(project().info().title(), "");
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(ProjectInfoDialogTest, ARefreshReplacesWhatWasTyped)
{
    type("titleLineEdit", "Typed");
    // Goes past the undo stack, so the dialog is refreshed by hand.
    project().info().setTitle("From elsewhere");
    dialog->doUpdate();
    EXPECT_EQ(child<QLineEdit>("titleLineEdit")->text(), "From elsewhere");
}

} // namespace
