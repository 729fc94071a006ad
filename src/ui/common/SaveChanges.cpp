/*
 * Asks whether to save and returns the button pressed; acting on it is left to the caller.
 */
#include "ui/common/SaveChanges.h"

#include <QCoreApplication>
#include <QFileInfo>

QMessageBox::StandardButton askToSaveChanges(QWidget* parent, const QString& projectPath)
{
    // Templates and projects from the temporary folder have no file of their own.
    const bool untitled = projectPath.isEmpty() || projectPath.startsWith(QLatin1Char('.'));
    // For "songs/a.vlp" the question names a.vlp; an empty path gets the one without a name.
    const QString question = untitled
        ? QCoreApplication::translate("MainWindow", "Save your project?")
        : QCoreApplication::translate("MainWindow", "Save changes to %1?").arg(QFileInfo(projectPath).fileName());
    // Yes is the default button, so Enter chooses to save.
    return QMessageBox::question(parent, QCoreApplication::translate("MainWindow", "Save changes"), question,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}
