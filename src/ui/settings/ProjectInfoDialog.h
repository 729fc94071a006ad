// The "Project Info" window: edits the project's title card and whether it is shown on opening, as one
// undoable step.
#ifndef PROJECT_INFO_DIALOG_H
#define PROJECT_INFO_DIALOG_H

#include "ui/common/EditContext.h"

#include <QDialog>

namespace Ui {
class ProjectInfoWidget;
}

class ProjectInfoDialog : public QDialog, public EditContextUser
{
    Q_OBJECT

public:
    // Fills the form again whenever the context's project changes.
    ProjectInfoDialog(QWidget* parent, EditContext* context);
    ~ProjectInfoDialog() override;

    // Fills the form from the project, replacing whatever was typed and not yet accepted.
    void doUpdate();

public Q_SLOTS:
    // OK: the form's values become the project's in one "set project info" step.
    void accepted();

private:
    Ui::ProjectInfoWidget* ui;
};

#endif
