// The channels' piano rolls in the editor area: opening, closing, refreshing, the size they grow to while a
// settings change is edited, and the keys played into them.
#include "ui/main/MainWindow.h"

#include "device/Application.h"
#include "model/Pattern.h"
#include "model/Track.h"
#include "ui/main/MdiArea.h"
#include "ui/main/MdiSubWindow.h"
#include "ui/pianoroll/PianoRollWidget.h"

#include <QUndoStack>

#include <algorithm>
#include <utility>

void MainWindow::pianoRollTriggered(int index, bool on)
{
    Project& song = application->project();
    if (index < 0 || index >= song.channelCount())
        return;
    Pattern* front = song.getFrontPattern();
    const Track* current = std::as_const(*front).getTrack(index);
    const bool usesPianoRoll = current && current->doesUsePianoRoll();
    // Switching back a track that is not there changes nothing, and stores nothing.
    if (usesPianoRoll != on) {
        // The switch has no command of its own, but the project is changed all the same.
        application->undoStack()->resetClean();
        Track* track = front->getTrack(index);
        if (on)
            track->usePianoRoll();
        else
            track->useStepSequencer();
        doUpdate();
    }
    for (MdiSubWindow* subWindow : channelWindows().value(index)) {
        auto* roll = qobject_cast<PianoRollWidget*>(subWindow->widget());
        if (!roll || roll->pattern() != front)
            continue;
        if (on)
            mdiArea->setActiveSubWindow(subWindow);
        else
            subWindow->close();
        return;
    }
    if (!on)
        return;

    auto* roll = new PianoRollWidget(this, editorContext);
    roll->setWindowTitle(tr("%1: Piano Roll").arg(song.getChannel(index).name()));
    roll->setTrack(song.frontPattern(), index);

    auto* subWindow = new MdiSubWindow(mdiArea);
    subWindow->setWidget(roll);
    subWindow->resize(roll->size());
    subWindow->setAttribute(Qt::WA_DeleteOnClose);
    mdiArea->addSubWindow(subWindow, Qt::WindowFlags());
    addChannelWindow(index, subWindow);
    // Each roll returns to the size it had itself: several may have their settings editor open at once.
    // The size goes with the connections when the roll closes.
    auto restoreSize = std::make_shared<QSize>();
    connect(roll, &PianoRollWidget::sizeUpNeeded, this, [subWindow, restoreSize] {
        const QSize current = subWindow->size();
        *restoreSize = current;
        subWindow->resize(current.expandedTo(subWindow->minimumSizeHint()));
    });
    connect(roll, &PianoRollWidget::sizeDownNeeded, this, [subWindow, restoreSize] {
        if (restoreSize->isValid())
            subWindow->resize(*restoreSize);
    });
    subWindow->show();
    mdiArea->setActiveSubWindow(subWindow);
}

PianoRollWidget* MainWindow::activePianoRoll() const
{
    QMdiSubWindow* active = mdiArea ? mdiArea->activeSubWindow() : nullptr;
    return active ? qobject_cast<PianoRollWidget*>(active->widget()) : nullptr;
}

void MainWindow::updatePianoRolls(float position, bool full)
{
    // A full update may find a roll's pattern gone; the roll then closes itself later, so the lists
    // walked here stay as they are.
    channelHost->forEachRoll([position, full](PianoRollWidget* roll) {
        roll->doUpdate(position, full);
        if (full)
            roll->update();
    });
}

bool MainWindow::playPianoRollLoop(const QMdiSubWindow* active)
{
    auto* roll = active ? qobject_cast<PianoRollWidget*>(active->widget()) : nullptr;
    if (!roll || !roll->pattern() || !roll->hasLoop())
        return false;
    const float start = std::min(roll->loopStart(), roll->loopEnd());
    const float end = std::max(roll->loopStart(), roll->loopEnd());
    if (!(end > start))
        return false;
    application->play(*roll->pattern(), start, end);
    return true;
}
