#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

// The files a drop names. Links that are not local files are left out.

// The first link of a drop when it is a local file; an empty string otherwise.
QString firstDroppedFile(const QMimeData* data);

// Every local file of a drop, in order, each once.
QStringList droppedFiles(const QMimeData* data);
