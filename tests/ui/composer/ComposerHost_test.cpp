/*
 * Checks who owns the composer's dialogs while a main window shows them in sub-windows. Host plays
 * the main window: its showWindow slot wraps a dialog in a sub-window, reuses that one while it is
 * open, and gives the dialog back when it closes. Qt defers deletion on close, so the tests send
 * the DeferredDelete events by hand before they look, and they watch objects through QPointer,
 * which turns null when its object dies.
 */
#include "support/ComposerTest.h"

#include "ui/composer/ComposerAckDialog.h"
#include "ui/composer/ComposerInstrumentsDialog.h"
#include "ui/composer/ComposerWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <functional>
#include <memory>

namespace {

// Tells its owner when it is closed, before it is deleted.
class SubWindow : public QMdiSubWindow
{
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The handler has to run before the base class finishes the close, because
        // WA_DeleteOnClose then schedules the sub-window, and with it its child widget, for
        // deletion.
        if (onClose)
            onClose();
        QMdiSubWindow::closeEvent(event);
    }
};

// A main window that shows widgets in sub-windows as the program's does: one sub-window per widget,
// deleted on close after handing the widget back.
class Host : public QMainWindow
{
    Q_OBJECT

public:
    Host()
    {
        area = new QMdiArea(this);
        setCentralWidget(area);
    }

    // The sub-windows go while the list they are kept in still exists, as in the program's main window.
    ~Host() override { delete area; }

    QMdiSubWindow* subWindowOf(QWidget* widget) const
    {
        for (QMdiSubWindow* subWindow : shown)
            if (subWindow->widget() == widget)
                return subWindow;
        return nullptr;
    }

    QMdiArea* area = nullptr;
    // Edited by the onClose handlers, so it has to outlive the sub-windows; the destructor body
    // deletes the area before the members go.
    QList<QMdiSubWindow*> shown;
    int requests = 0;

public Q_SLOTS:
    // The composer knows its parent only as a Qt type and reaches this slot through the
    // meta-object system, so the name and parameter types have to stay as they are.
    void showWindow(QWidget* widget, bool resizable)
    {
        ++requests;
        if (QMdiSubWindow* existing = subWindowOf(widget)) {
            area->setActiveSubWindow(existing);
            return;
        }
        auto* subWindow = new SubWindow;
        subWindow->onClose = [this, subWindow] {
            shown.removeAll(subWindow);
            if (QWidget* shownWidget = subWindow->widget()) {
                // Taking the widget out leaves it without a parent: the sub-window's deletion no
                // longer reaches it, and whoever made it has to delete it.
                subWindow->setWidget(nullptr);
                shownWidget->hide();
            }
        };
        subWindow->setAttribute(Qt::WA_DeleteOnClose);
        subWindow->setWidget(widget);
        area->addSubWindow(subWindow);
        subWindow->show();
        shown.append(subWindow);
        // The size is fixed after show(), when the layout has settled it.
        if (!resizable)
            subWindow->setFixedSize(subWindow->size());
    }
};

} // namespace

class ComposerHostTest : public ComposerTest
{
protected:
    void SetUp() override
    {
        freshProject();
        host = std::make_unique<Host>();
        host->resize(1400, 1000);
        host->show();
        // As the main window does: the composer in a sub-window that deletes it on close.
        composer = new ComposerWidget(host.get(), &context());
        // The wrapping sub-window replaces the host as the composer's parent, so deleting it
        // deletes the composer.
        composerWindow = host->area->addSubWindow(composer);
        composerWindow->setAttribute(Qt::WA_DeleteOnClose);
        composerWindow->show();
    }

    void trigger(const char* action)
    {
        auto* found = composer->findChild<QAction*>(QLatin1String(action));
        ASSERT_NE(found, nullptr) << action;
        found->trigger();
    }

    std::unique_ptr<Host> host;
    QPointer<ComposerWidget> composer;
    QPointer<QMdiSubWindow> composerWindow;
};

TEST_F(ComposerHostTest, DialogsOpenOnceInSubWindowsOfTheMainWindow)
{
    trigger("actionInstruments");
    trigger("actionInstruments");
    QPointer<ComposerInstrumentsDialog> instruments = composer->instrumentsDialog();
    ASSERT_FALSE(instruments.isNull());
    // Both requests arrive, but the second only activates the sub-window already there.
    EXPECT_EQ(host->requests, 2);
    ASSERT_EQ(host->shown.size(), 1);
    EXPECT_EQ(host->shown.first()->widget(), instruments.data());

    // Closing the sub-window hands the dialog back; the next request shows the very same one.
    host->shown.first()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(instruments.isNull());
    EXPECT_TRUE(host->shown.isEmpty());
    trigger("actionInstruments");
    EXPECT_EQ(composer->instrumentsDialog(), instruments.data());
    ASSERT_EQ(host->shown.size(), 1);
    EXPECT_EQ(host->shown.first()->widget(), instruments.data());

    trigger("actionAcknowledgements");
    ASSERT_NE(composer->acknowledgementsDialog(), nullptr);
    QMdiSubWindow* ackWindow = host->subWindowOf(composer->acknowledgementsDialog());
    ASSERT_NE(ackWindow, nullptr);
    EXPECT_EQ(ackWindow->minimumSize(), ackWindow->maximumSize());
}

TEST_F(ComposerHostTest, ClosingTheComposerClosesAndDeletesItsDialogs)
{
    struct CloseCase {
        const char* name;
        bool instrumentsShown;
        bool ackShown;
    };
    // A dialog still shown in its sub-window, one handed back after its sub-window closed, and both.
    const CloseCase cases[] = {{"both shown", true, true}, {"one handed back", false, true}, {"none shown", false, false}};
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case deleted the composer; SetUp builds a new project, host and composer.
        if (!composer)
            SetUp();
        trigger("actionInstruments");
        trigger("actionAcknowledgements");
        QPointer<ComposerInstrumentsDialog> instruments = composer->instrumentsDialog();
        QPointer<ComposerAckDialog> ack = composer->acknowledgementsDialog();
        if (!c.instrumentsShown)
            host->subWindowOf(instruments)->close();
        if (!c.ackShown)
            host->subWindowOf(ack)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        composerWindow->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(composer.isNull());
        EXPECT_TRUE(instruments.isNull());
        EXPECT_TRUE(ack.isNull());
        // Only onClose takes entries out of this list, so finding it empty shows that the
        // sub-windows were closed and not just deleted.
        EXPECT_TRUE(host->shown.isEmpty());
        // A sub-window closed while the composer was being deleted posts its own deferred
        // deletion, which this second pass carries out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(host->area->subWindowList().isEmpty());
    }
}

TEST_F(ComposerHostTest, MainWindowGoingFirstTakesEverythingWithIt)
{
    trigger("actionInstruments");
    trigger("actionAcknowledgements");
    QPointer<ComposerInstrumentsDialog> instruments = composer->instrumentsDialog();
    host.reset();
    // No deferred events are sent here: both must be gone by the time the host's destructor
    // returns.
    EXPECT_TRUE(composer.isNull());
    EXPECT_TRUE(instruments.isNull());
}

#include "ComposerHost_test.moc"
