// The "Project Info" window: edits the project's title card and whether it is shown on opening, as one
// undoable step.
#ifndef PROJECT_INFO_DIALOG_H
#define PROJECT_INFO_DIALOG_H

#include <QDialog>

class Application;
class CommandHost;

namespace Ui {
class ProjectInfoWidget;
}

class ProjectInfoDialog : public QDialog
{
    Q_OBJECT

public:
    // The command host is the main window, which is the parent, unless one is given.
    ProjectInfoDialog(QWidget* parent, Application* application, CommandHost* host = nullptr);
    ~ProjectInfoDialog() override;

    // Fills the form from the project, replacing whatever was typed and not yet accepted.
    void doUpdate();

public Q_SLOTS:
    // OK: the form's values become the project's in one "set project info" step.
    void accepted();

private:
    Ui::ProjectInfoWidget* ui;
    Application* application;
    CommandHost* host;
};

#endif
