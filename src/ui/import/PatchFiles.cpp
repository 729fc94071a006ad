/*
 * Turns patch names into file names and writes patch documents through SafeFile. A batch picks a
 * file name that is free within the batch, writes the file, notes its manifest line and goes on
 * after a failure; the manifest comes last. Failures are gathered in the result, not thrown.
 */
#include "ui/import/PatchFiles.h"

#include "model/SafeFile.h"

#include <QDir>
#include <QSet>

namespace PatchFiles {

namespace {

void fail(Result& result, const QString& fileName, const QString& reason)
{
    result.failed.append(fileName);
    if (result.reason.isEmpty())
        result.reason = reason;
}

} // namespace

QString plainFileName(const QString& name)
{
    // Long enough for any patch name, short enough for every file system once the suffix is added.
    constexpr int kMaxLength = 200;
    QString plain;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            plain.append(QLatin1Char('_'));
        else if (c.category() == QChar::Other_Control)
            continue;
        else
            plain.append(c);
    }
    plain = plain.trimmed();
    // A leading dot would hide the file.
    while (plain.startsWith(QLatin1Char('.')))
        plain.remove(0, 1);
    // Taking dots away can bare a blank: ". Lead" becomes " Lead", so it is trimmed again before
    // the cut.
    plain = plain.trimmed().left(kMaxLength);
    // A name of nothing but dots or blanks has become empty by now.
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain = QStringLiteral("Patch");
    return plain;
}

bool write(const QString& path, const QByteArray& document, QString* reason)
{
    const QString failed = SafeFile::write(path, document);
    if (reason)
        *reason = failed;
    // A null string means success; an empty but non-null one would count as a failure.
    return failed.isNull();
}

Result writeAll(const QString& folder, const QList<Entry>& entries, const QString& suffix)
{
    Result result;
    const QDir dir(folder);
    QByteArray manifest;
    QSet<QString> used;
    for (const Entry& entry : entries) {
        const QString base = plainFileName(entry.name);
        QString fileName = QStringLiteral("%1.%2").arg(base, suffix);
        // Names are compared in lower case, because "Bass.opn" and "bass.opn" are one file on some
        // file systems. After "Bass", the entry "bass" becomes "bass (2).opn" and a further "BASS"
        // becomes "BASS (3).opn".
        for (int n = 2; used.contains(fileName.toLower()); ++n)
            fileName = QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix);
        used.insert(fileName.toLower());
        QString failed;
        if (write(dir.filePath(fileName), entry.document, &failed))
            ++result.written;
        else
            fail(result, fileName, failed);
        QStringList octaves;
        for (int octave : entry.octaves)
            octaves.append(QString::number(octave));
        // The line is added whether or not the patch file could be written.
        manifest += (fileName + QLatin1Char('\t') + octaves.join(QStringLiteral(", ")) + QStringLiteral("\r\n")).toUtf8();
    }
    // Without a dot this name cannot clash with a patch file, whose name has one before the
    // suffix.
    const QString manifestName = QStringLiteral("Manifest");
    QString failed;
    if (!write(dir.filePath(manifestName), manifest, &failed))
        fail(result, manifestName, failed);
    return result;
}

} // namespace PatchFiles
