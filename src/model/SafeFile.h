// Saving a file whole or not at all: the one writer of every file the program saves.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace SafeFile {

// Writes bytes as the file at path. A null string when every byte is on the disk; otherwise the reason in a
// few words ("no space left on the disk", "permission denied", "x is not a regular file"), and then the file
// at path is as it was, byte for byte, and nothing new is left beside it.
//
// The bytes go to a new file in the target's folder, each write checked, then synced and its size on disk
// compared, and only then does it take the target's place (keeping the target's permission bits). A path
// through symbolic links writes the file at the end of them and keeps the links; a path that is or leads
// to anything but a regular file (a folder, a pipe, a device) is refused and left alone.
QString write(const QString& path, const QByteArray& bytes);
// The parts one after the other, as one file.
QString write(const QString& path, const QList<QByteArray>& parts);

} // namespace SafeFile
