// Puts a path into a file dialog as typing it into the name field would.
#pragma once

#include <QFileDialog>
#include <QString>
#include <QWidget>

// selectFile() leaves the name field alone while that field has the keyboard focus, and whether a dialog
// that has just been shown has been given the focus yet depends on timing: without the focus taken away
// first, the dialog would sometimes be accepted with its suggested name instead.
inline void chooseInFileDialog(QFileDialog* dialog, const QString& path)
{
    if (QWidget* focused = dialog->focusWidget())
        focused->clearFocus();
    dialog->selectFile(path);
}
