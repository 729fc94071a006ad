// The title card shown when a project that asks for it is opened: the information as it was then.
#ifndef PROJECT_INFO_SCREEN_DIALOG_H
#define PROJECT_INFO_SCREEN_DIALOG_H

#include "model/Project.h"

#include <QDialog>
#include <QString>

namespace Ui {
class ProjectInfoScreenDialog;
}

class ProjectInfoScreenDialog : public QDialog
{
    Q_OBJECT

public:
    ProjectInfoScreenDialog(QWidget* parent, const Project::Info& info);
    ~ProjectInfoScreenDialog() override;

    // Room for the whole of the notes; they scroll when the card is given less.
    QSize sizeHint() const override;

    // Markdown as rich text that shows but never loads anything: no raw HTML, and images give their
    // alternative text, so notes from a file cannot make the label read a file or a device.
    static QString notesToRichText(const QString& markdown);

private:
    Ui::ProjectInfoScreenDialog* ui;
};

#endif
