// What the media player does with files, apart from the window: reading them safely, wrapping raw PCM
// into a VGM stream, checking a VGM stream before it is played, and turning dropped or chosen folders
// into lists of files.
#ifndef MEDIA_FILES_H
#define MEDIA_FILES_H

#include <QByteArray>
#include <QString>
#include <QStringList>


namespace MediaFiles {

// Larger files are refused: a playlist entry is read whole into memory each time it starts.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// Bounds of a folder drop: how deep it is followed and how many paths it may yield.
constexpr int kMaxFolderDepth = 32;
constexpr int kMaxExpandedPaths = 20000;

struct FileContents {
    QByteArray bytes;
    // Why the file cannot be played; empty when it was read.
    QString error;
};

// The whole file, unless it cannot be read, is empty or is larger than kMaxFileBytes.
FileContents readFile(const QString& path);

// A VGM stream that plays the raw samples (unsigned 8-bit mono at 44,100 Hz) on the YM2612 DAC.
QByteArray wrapPCM(const QByteArray& samples);

// Why these bytes are no VGM stream the device can play through ("is not a VGM file", "is cut short"),
// or an empty text.
QString vgmProblem(const QByteArray& file);

// The header's total-sample count (0 when the file is too short to hold one).
quint32 totalSamples(const QByteArray& file);

// A folder's files and subfolders (not descending), without "." and "..", by name without regard to
// case, as absolute paths.
QStringList listFolder(const QString& folder);

// Every folder in paths replaced, in its place, by its contents, at every depth. A folder reached a
// second time (through a link or a repeated path) is dropped, and so is whatever lies deeper than
// kMaxFolderDepth or beyond kMaxExpandedPaths.
QStringList expandFolders(const QStringList& paths);

} // namespace MediaFiles

#endif
