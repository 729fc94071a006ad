// An editor edits through the context it was made with: its commands go where that context pushes them,
// and it shows the project again when that context says the project changed.
#include "WindowTest.h"

#include "ui/common/EditContext.h"
#include "ui/settings/ProjectInfoDialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

namespace {

class EditContextTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A stack of its own: an edit that reached the application's stack went past the context.
        own = std::make_unique<EditContext>(app.get(), &window(),
                                            [this](QUndoCommand* command) { ownStack.push(command); });
        dialog = std::make_unique<ProjectInfoDialog>(nullptr, own.get());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void TearDown() override
    {
        dialog.reset();
        ownStack.clear();
        own.reset();
        WindowTest::TearDown();
    }

    QLineEdit* title() { return dialog->findChild<QLineEdit*>(QStringLiteral("titleLineEdit")); }
    void accept()
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    QUndoStack ownStack;
    std::unique_ptr<EditContext> own;
    std::unique_ptr<ProjectInfoDialog> dialog;
};

TEST_F(EditContextTest, AnEditorsEditGoesOntoItsContextsStackAndUndoesThere)
{
    title()->selectAll();
    QTest::keyClicks(title(), QStringLiteral("Ode"));
    accept();

    EXPECT_EQ(project().info().title(), QStringLiteral("Ode"));
    EXPECT_EQ(ownStack.count(), 1);
    EXPECT_EQ(undoStack().count(), 0);
    ownStack.undo();
    EXPECT_EQ(project().info().title(), QString());
    ownStack.redo();
    EXPECT_EQ(project().info().title(), QStringLiteral("Ode"));
}

TEST_F(EditContextTest, AnEditorShowsTheProjectAgainWhenItsContextSaysItChanged)
{
    project().info().setTitle(QStringLiteral("Changed elsewhere"));
    // Another context's news is not this editor's.
    emit window().editContext()->projectChanged();
    EXPECT_EQ(title()->text(), QString());

    emit own->projectChanged();
    EXPECT_EQ(title()->text(), QStringLiteral("Changed elsewhere"));
}

TEST_F(EditContextTest, TheMainWindowsRefreshesReachItsEditorsAsTheContextsSignals)
{
    QSignalSpy project(window().editContext(), &EditContext::projectChanged);
    QSignalSpy settings(window().editContext(), &EditContext::channelSettingsChanged);

    window().doUpdate();
    EXPECT_EQ(project.count(), 1);
    EXPECT_EQ(settings.count(), 0);
    window().channelSettingsUpdated();
    EXPECT_EQ(project.count(), 1);
    EXPECT_EQ(settings.count(), 1);
}

TEST_F(EditContextTest, AnEditorWithoutAContextDropsWhatItWouldPush)
{
    ProjectInfoDialog bare(nullptr, nullptr);
    // Nothing to run the edit on: the project and both stacks stay as they were.
    auto* bareTitle = bare.findChild<QLineEdit*>(QStringLiteral("titleLineEdit"));
    bareTitle->setText(QStringLiteral("Lost"));
    bare.accepted();
    EXPECT_EQ(project().info().title(), QString());
    EXPECT_EQ(ownStack.count(), 0);
    EXPECT_EQ(undoStack().count(), 0);
}

} // namespace
