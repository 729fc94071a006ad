/*
 * Keeps the ROM panel and the project's PCM file path in step, in both directions. A choice in the
 * panel arrives as updated(), and romUpdated() pushes a command if the path differs from the
 * project's. A change of the project arrives as projectChanged(), and doUpdate() shows its path
 * with the panel's signals blocked, so the two directions cannot set each other off. Optimizing
 * runs apart from this: it asks for a target file and leaves the work to ROMOptimizer.
 */
#include "ui/pcm/PCMGlobalsWindow.h"

#include "ui_PCMGlobalsWindow.h"

#include "commands/CommandHost.h"
#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "ui/common/EditContext.h"
#include "ui/common/SaveFileDialog.h"
#include "ui/pcm/ROMOptimizer.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSignalBlocker>

// The context must not be null: the project is read from it right here.
PCMGlobalsWindow::PCMGlobalsWindow(QWidget* parent, EditContext* context)
    : QMainWindow(parent)
    , EditContextUser(context)
    , _ui(new Ui::PCMGlobalsWindow)
{
    _ui->setupUi(this);
    // Before any connection: showing the project's ROM is no change of it.
    _ui->pcmGlobalsWidget->setROMFile(context->project().pcmFile());
    // There is nothing to optimize without a ROM, so the button is hidden then; doUpdate() applies
    // the same rule after each project change.
    _ui->optimizePCMButton->setVisible(!context->project().pcmFile().isEmpty());
    connect(context, &EditContext::projectChanged, this, &PCMGlobalsWindow::doUpdate);
    connect(_ui->pcmGlobalsWidget, &PCMGlobalsWidget::updated, this, &PCMGlobalsWindow::romUpdated);
    connect(_ui->actionOpen, &QAction::triggered, this, &PCMGlobalsWindow::open);
    connect(_ui->actionReset, &QAction::triggered, this, &PCMGlobalsWindow::reset);
    connect(_ui->actionClose, &QAction::triggered, this, &QWidget::close);
    connect(_ui->optimizePCMButton, &QPushButton::clicked, this, &PCMGlobalsWindow::optimizePCM);
    _ui->menubar->setNativeMenuBar(false);
}

PCMGlobalsWindow::~PCMGlobalsWindow()
{
    delete _ui;
}

PCMGlobalsWidget* PCMGlobalsWindow::panel() const
{
    return _ui->pcmGlobalsWidget;
}

void PCMGlobalsWindow::doUpdate()
{
    // setROMFile() emits updated() even for an unchanged path; blocking the panel keeps a refresh
    // from entering romUpdated().
    const QSignalBlocker blocker(_ui->pcmGlobalsWidget);
    const QString path = application()->project().pcmFile();
    _ui->pcmGlobalsWidget->setROMFile(path);
    _ui->optimizePCMButton->setVisible(!path.isEmpty());
}

void PCMGlobalsWindow::romUpdated()
{
    Project& project = application()->project();
    // Setting the path the project already has (a second drop of the same file) is no edit; the panel
    // still showed the file afresh.
    if (_ui->pcmGlobalsWidget->romFile() == project.pcmFile())
        return;
    // The project still has its old path here; the command receives the new one from the panel.
    pushCommand(
        new SetProjectPCMFileCommand(commandHost(), project, _ui->pcmGlobalsWidget->romFile()));
}

void PCMGlobalsWindow::open()
{
    // No command is pushed here: if a file is chosen, the panel's updated() signal leads to
    // romUpdated().
    _ui->pcmGlobalsWidget->open();
}

void PCMGlobalsWindow::reset()
{
    _ui->pcmGlobalsWidget->reset();
}

void PCMGlobalsWindow::optimizePCM()
{
    QMessageBox notice(QMessageBox::Information, QStringLiteral("Save the ROM"),
                       QStringLiteral("In the next dialog, please choose a save location for the optimized ROM."),
                       QMessageBox::Ok, this);
    notice.setDefaultButton(static_cast<QPushButton*>(nullptr));
    notice.exec();
    const QString target = chooseSaveFile(this, tr("Save file"), QString(), tr("Vellophone ROM (*.rom)"));
    // Cancelling the save dialog ends the operation before the optimizer is called, so the project
    // and the undo stack stay untouched.
    if (target.isNull())
        return;
    CommandHost* host = commandHost();
    const ROMOptimizer::Result result =
        ROMOptimizer::optimize(host, application()->project(), *application()->undoStack(), target);
    if (!result.ok) {
        const QString name = QFileInfo(target).fileName();
        // An empty saveError means that the optimizer gave no reason for the file, so the status
        // line names the file alone.
        if (host && result.saveError.isEmpty())
            host->setStatusMessage(tr("Could not save %1.").arg(name));
        else if (host)
            host->setStatusMessage(tr("Could not save %1: %2").arg(name, result.saveError));
        // The warning does not depend on the host: without one, the status line is skipped but the
        // user still sees the optimizer's message.
        QMessageBox::warning(this, tr("Optimize"), result.message);
        return;
    }
    if (host)
        host->setStatusMessage(tr("Saved %1.").arg(QFileInfo(target).fileName()));
}

// Closing the window from its menu also closes the MDI frame around it. With any other parent, or
// none, the cast gives null and just the window closes.
void PCMGlobalsWindow::closeEvent(QCloseEvent* event)
{
    // The sub-window closes its widget first when its frame is closed; a close under way returns at once.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    event->accept();
}
