// Editors find the main window they push their commands to, through the application or their parents.
#include "WindowTest.h"

#include "commands/CommandHost.h"
#include "ui/common/CommandHostOf.h"

#include <QWidget>

// Checks the lookup from both ends, the application and a widget, before the window exists, while
// it is open and after it has closed.
class CommandHostOfTest : public WindowTest
{
};

TEST_F(CommandHostOfTest, TheApplicationsHostIsItsMainWindowOnceThereIsOne)
{
    EXPECT_EQ(commandHostOf(static_cast<Application*>(nullptr)), nullptr);
    EXPECT_EQ(commandHostOf(app.get()), nullptr);
    // The first window() call creates the window; the null check above has to come before it.
    CommandHost* host = &window();
    EXPECT_EQ(commandHostOf(app.get()), host);
    closeWindow();
    EXPECT_EQ(commandHostOf(app.get()), nullptr);
}

TEST_F(CommandHostOfTest, AnEditorFindsTheWindowThatHoldsItOrElseTheOneOnTheScreen)
{
    CommandHost* host = &window();
    auto* inside = new QWidget(&window());
    EXPECT_EQ(commandHostOf(inside), host);
    // Without a parent to follow, the lookup falls back to the open window.
    QWidget alone;
    EXPECT_EQ(commandHostOf(&alone), host);
    closeWindow();
    EXPECT_EQ(commandHostOf(&alone), nullptr);
}
