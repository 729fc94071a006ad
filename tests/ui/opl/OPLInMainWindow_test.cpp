// The YM2413 editors and the import windows as the main window opens them: channel editor windows from
// the channel list, tool windows from the menus, and the refresh that brings them up to date.
#include "WindowTest.h"

#include "model/Channel.h"
#include "model/MelodyChannelSettings.h"
#include "ui/import/OPLImportDialog.h"
#include "ui/import/OPNImportDialog.h"
#include "ui/main/MdiArea.h"
#include "ui/opl/MelodyGlobalsWidget.h"
#include "ui/opl/MelodyWidget.h"
#include "ui/opl/RhythmWidget.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPointer>

namespace {

// Opens editors through the main window's own entry points, channelSelected() and the menu
// actions, and finds the results by sub-window title or widget type. Channels are put into the
// project directly, before their window is requested. Closing and replacing windows finishes in
// the event loop, so those tests hold a QPointer and wait for it to become null.
class OPLInMainWindowTest : public WindowTest
{
protected:
    QAction* action(const char* name)
    {
        auto* found = window().findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The new channel is the last one, hence count - 1. The name given here becomes the first part
    // of the editor's window title, as in "Lead: Melody".
    int addChannel(Channel::Type type, const QString& name)
    {
        project().addChannel();
        const int index = project().channelCount() - 1;
        project().getChannel(index).setType(type);
        project().getChannel(index).setName(name);
        return index;
    }
};

} // namespace

TEST_F(OPLInMainWindowTest, SelectingMelodyAndRhythmChannelsOpensTheirEditors)
{
    shownWindow();
    const int melody = addChannel(Channel::MELODY, QStringLiteral("Lead"));
    const int rhythm = addChannel(Channel::RHYTHM, QStringLiteral("Drums"));
    window().channelSelected(melody);
    window().channelSelected(rhythm);
    QMdiSubWindow* melodyWindow = subWindowTitled(QStringLiteral("Lead: Melody"));
    QMdiSubWindow* rhythmWindow = subWindowTitled(QStringLiteral("Drums: Rhythm"));
    ASSERT_NE(melodyWindow, nullptr);
    ASSERT_NE(rhythmWindow, nullptr);
    auto* editor = qobject_cast<MelodyWidget*>(melodyWindow->widget());
    ASSERT_NE(editor, nullptr);
    // The melody window is still open after the rhythm channel was selected: different channels
    // keep separate editors.
    EXPECT_NE(qobject_cast<RhythmWidget*>(rhythmWindow->widget()), nullptr);
    EXPECT_EQ(melodyWindow->size(), melodyWindow->minimumSizeHint());

    // Choosing an instrument in the window edits the channel; a change of patch set renames the entry.
    auto* combo = editor->findChild<QComboBox*>(QStringLiteral("instrumentComboBox"));
    // The list index is the patch number itself, so entry 4 stores patch 4.
    combo->setCurrentIndex(4);
    auto* settings = dynamic_cast<MelodyChannelSettings*>(project().getChannel(melody).settings());
    EXPECT_EQ(settings->patch(), 4);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Flute"));
    project().setOpllType(OPLL::OPLL_B);
    // Changing the type on the project does not go through the window, so the refresh is requested
    // explicitly. The selection stays at entry 4 and only its text changes, from "Flute" to
    // "Organ".
    window().doUpdate();
    EXPECT_EQ(combo->currentText(), QStringLiteral("Organ"));

    // A second request replaces the editor by a new one: the old window closes.
    QPointer<QMdiSubWindow> first = melodyWindow;
    window().channelSelected(melody);
    // Waiting until the old window is destroyed keeps the title search below from finding it, as
    // both windows carry the same title.
    EXPECT_TRUE(waitFor([&] { return first.isNull(); }));
    QMdiSubWindow* replaced = subWindowTitled(QStringLiteral("Lead: Melody"));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(window().area()->activeSubWindow(), replaced);
}

TEST_F(OPLInMainWindowTest, MelodyGlobalsFollowsTheProjectAndClosesFromItsMenu)
{
    shownWindow();
    QAction* open = action("actionMelodyGlobals");
    ASSERT_TRUE(open->isEnabled());
    open->trigger();
    QMdiSubWindow* subWindow = subWindowTitled(QStringLiteral("Melody Globals"));
    ASSERT_NE(subWindow, nullptr);
    QPointer<MelodyGlobalsWidget> globals = qobject_cast<MelodyGlobalsWidget*>(subWindow->widget());
    ASSERT_FALSE(globals.isNull());
    auto* patchSet = globals->findChild<QComboBox*>(QStringLiteral("patchSetComboBox"));
    patchSet->setCurrentIndex(2);
    EXPECT_EQ(project().opllType(), OPLL::OPLL_B);
    // No doUpdate() is called here: undoing alone must bring the combo box back to the project's
    // patch set.
    undoStack().undo();
    EXPECT_EQ(patchSet->currentText(), QStringLiteral("OPLL"));

    // The close action belongs to the tool's own widget, so it is searched there and not in the
    // main window.
    globals->findChild<QAction*>(QStringLiteral("actionClose"))->trigger();
    ASSERT_TRUE(waitFor([&] { return globals.isNull(); }));
    EXPECT_EQ(subWindowTitled(QStringLiteral("Melody Globals")), nullptr);
}

TEST_F(OPLInMainWindowTest, TheImportToolsOpenOnceEach)
{
    shownWindow();
    for (const char* name : {"actionOPN", "actionOPL"}) {
        SCOPED_TRACE(name);
        QAction* open = action(name);
        ASSERT_TRUE(open->isEnabled());
        open->trigger();
        // Counted after the first trigger, so the second one must leave the number as it is,
        // whatever other windows are open.
        const int windows = int(window().area()->subWindowList().size());
        open->trigger();
        EXPECT_EQ(int(window().area()->subWindowList().size()), windows);
    }
    EXPECT_NE(window().findChild<OPNImportDialog*>(), nullptr);
    EXPECT_NE(window().findChild<OPLImportDialog*>(), nullptr);
}
