// Every tool of the menus lives in one sub-window at most: a second trigger activates it, closing it
// lets it go for good (no refresh reaches the widget that went with it), and a later trigger makes a new
// one.
#include "WindowTest.h"

#include "ui/main/MdiArea.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

class ToolWindowsTest : public WindowTest
{
protected:
    QAction* action(const char* name)
    {
        auto* found = window().findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QList<QMdiSubWindow*> subWindows() { return window().area()->subWindowList(); }
};

} // namespace

TEST_F(ToolWindowsTest, EachToolOpensOnceAndGoesWhenClosed)
{
    const char* const tools[] = {
        "actionInfo",      "actionSettings",    "actionStyles",        "actionOPN",        "actionOPL",
        "actionMediaPlayer", "actionROMBuilder", "actionFMGlobals",     "actionSSGGlobals", "actionMelodyGlobals",
        "actionPCMGlobals", "actionComposer",
    };
    shownWindow();
    for (const char* name : tools) {
        SCOPED_TRACE(name);
        const QList<QMdiSubWindow*> before = subWindows();
        action(name)->trigger();
        const QList<QMdiSubWindow*> opened = subWindows();
        ASSERT_EQ(opened.size(), before.size() + 1);
        QPointer<QMdiSubWindow> tool = window().area()->activeSubWindow();
        ASSERT_TRUE(tool);
        ASSERT_FALSE(before.contains(tool.data()));
        QPointer<QWidget> widget = tool->widget();

        // Another window in front; the second trigger brings the same one back.
        window().showChannelsWindow();
        action(name)->trigger();
        EXPECT_EQ(subWindows().size(), opened.size());
        EXPECT_EQ(window().area()->activeSubWindow(), tool.data());

        tool->close();
        ASSERT_TRUE(waitFor([&] { return tool.isNull() && widget.isNull(); }));
        // A refresh after the close must not reach the widget that went.
        window().doUpdate();
        EXPECT_EQ(subWindows().size(), before.size());

        action(name)->trigger();
        ASSERT_EQ(subWindows().size(), before.size() + 1);
        window().area()->activeSubWindow()->close();
        ASSERT_TRUE(waitFor([&] { return subWindows().size() == before.size(); }));
    }
}
