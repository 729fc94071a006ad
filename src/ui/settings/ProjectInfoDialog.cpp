/*
 * Copies the project's info into a form and, on OK, pushes the form's values back as a command.
 * Project changes signalled by the context run doUpdate() again, so the form follows the project
 * while it is open. Both buttons end in close(); Cancel just skips the command.
 */
#include "ui/settings/ProjectInfoDialog.h"

#include "commands/CommandHost.h"
#include "commands/ProjectCommands.h"
#include "device/Application.h"
#include "model/Project.h"
#include "ui_ProjectInfoWidget.h"

ProjectInfoDialog::ProjectInfoDialog(QWidget* parent, EditContext* context)
    : QDialog(parent)
    , EditContextUser(context)
    , ui(new Ui::ProjectInfoWidget)
{
    ui->setupUi(this);
    doUpdate();
    // Without a context there is no sender to connect, and the form is not refreshed.
    if (context)
        connect(context, &EditContext::projectChanged, this, &ProjectInfoDialog::doUpdate);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &ProjectInfoDialog::accepted);
}

ProjectInfoDialog::~ProjectInfoDialog()
{
    delete ui;
}

void ProjectInfoDialog::doUpdate()
{
    // With no application the fields stay as they are.
    if (!application())
        return;
    const Project& project = application()->project();
    const Project::Info& info = project.info();
    ui->titleLineEdit->setText(info.title());
    ui->gameLineEdit->setText(info.game());
    ui->authorLineEdit->setText(info.author());
    ui->releaseDateEdit->setDate(info.releaseDate());
    ui->notesTextEdit->setPlainText(info.notes());
    ui->showOnOpenCheckBox->setChecked(project.showInfoOnOpen());
}

void ProjectInfoDialog::accepted()
{
    // The typed values are gathered before the push, because the refresh it sets off overwrites
    // the same fields.
    Project::Info info;
    info.setTitle(ui->titleLineEdit->text());
    info.setGame(ui->gameLineEdit->text());
    info.setAuthor(ui->authorLineEdit->text());
    info.setReleaseDate(ui->releaseDateEdit->date());
    info.setNotes(ui->notesTextEdit->toPlainText());
    // Always a step, also when nothing changed. Pushing it refreshes this dialog through the host.
    if (CommandHost* host = commandHost())
        pushCommand(new SetProjectInfoCommand(host, application()->project(), info, ui->showOnOpenCheckBox->isChecked()));
    close();
}
