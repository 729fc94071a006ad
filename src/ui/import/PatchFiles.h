#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Writing the patches of an import window to disk: one patch file, or a folder of them with a manifest.
namespace PatchFiles {

// A patch name as a plain file name inside a folder: no folder separators, drive colons or control
// characters, no leading dot (a hidden file), never empty. Leading and trailing blanks go.
QString plainFileName(const QString& name);

// One patch document written whole or not at all; false when it could not be, with the reason in reason
// (when given).
bool write(const QString& path, const QByteArray& document, QString* reason = nullptr);

struct Entry {
    QString name;
    QByteArray document;
    QList<int> octaves;
};

struct Result {
    int written = 0;
    // Files that could not be written, the manifest included, and why the first of them could not.
    QStringList failed;
    QString reason;
};

// Writes "<name>.<suffix>" for every entry into folder (names made plain and, where two come out alike,
// numbered), then the "Manifest": each file name, a tab, its octaves joined by ", ", and CR LF.
Result writeAll(const QString& folder, const QList<Entry>& entries, const QString& suffix);

} // namespace PatchFiles
