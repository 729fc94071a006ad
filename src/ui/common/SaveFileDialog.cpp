/*
 * Turns a dialog filter into a list of suffixes, runs the save dialog with the first as its
 * default, and completes the chosen path from the same list. The dialog confirms the replacement
 * of a file under the name it returns; chooseSaveFile asks again only when withSuffix has changed
 * that name.
 */
#include "ui/common/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

QStringList filterSuffixes(const QString& filter)
{
    // The class excludes the star, so "*.*" gives no suffix and such a filter leaves names as
    // typed; "*.tar.gz" gives "tar.gz".
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*]+)"));
    QStringList suffixes;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(filter); it.hasNext();) {
        const QString suffix = it.next().captured(1);
        // The order of the filter is kept, because the first suffix is the one that gets added.
        if (!suffixes.contains(suffix))
            suffixes.append(suffix);
    }
    return suffixes;
}

QString withSuffix(const QString& path, const QStringList& suffixes)
{
    if (path.isEmpty() || suffixes.isEmpty())
        return path;
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        return path;
    for (const QString& suffix : suffixes) {
        // The size test wants a name before the suffix: ".opn" has 4 characters, not more than 3 +
        // 1, and becomes ".opn.opn".
        if (name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive) && name.size() > suffix.size() + 1)
            return path;
    }
    return path.endsWith(QLatin1Char('.')) ? path + suffixes.first() : path + QLatin1Char('.') + suffixes.first();
}

QString chooseSaveFile(QWidget* parent, const QString& title, const QString& start, const QString& filter)
{
    const QStringList suffixes = filterSuffixes(filter);
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog itself completes a name without any dot, so its question about replacing a file is
    // about the file that will be written.
    if (!suffixes.isEmpty())
        dialog.setDefaultSuffix(suffixes.first());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty())
        return QString();
    const QString path = withSuffix(chosen, suffixes);
    // "song.v2" has a dot, so the dialog adds nothing and never asks about "song.v2.opn".
    if (path != chosen && QFileInfo::exists(path)) {
        const QMessageBox::StandardButton answer = QMessageBox::warning(
            parent, title,
            QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return QString();
    }
    return path;
}
