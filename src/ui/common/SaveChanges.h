#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The question asked before a modified project is closed or replaced by another: Yes saves it first, No
// lets the changes go, Cancel keeps everything. The project is named by its file, or asked about as
// "your project" while it has none.
QMessageBox::StandardButton askToSaveChanges(QWidget* parent, const QString& projectPath);
