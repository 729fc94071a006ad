/*
 * Turns parallel lists of names and source paths into a sample ROM, leaving the layout and the
 * file writing to ROM. Header length, offsets, header and written file all take their names
 * through storedNames(), so they agree on the exact bytes. The size functions look only at file
 * information, while write() reads the sources itself.
 */
#include "ui/pcm/ROMBuilderCore.h"

#include "model/ROM.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>


namespace ROMBuilderCore {

namespace {

QList<QByteArray> storedNames(const QStringList& names)
{
    QList<QByteArray> stored;
    stored.reserve(names.size());
    for (const QString& name : names) {
        stored.append(nameBytes(name));
    }
    return stored;
}

// Free functions have no tr() of their own; these texts are looked up under the dialog's
// translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("ROMBuilderDialog", text);
}

// Gives false so that a caller can report and leave in one statement; a null error drops the
// message.
bool fail(QString* error, const QString& message)
{
    if (error) {
        *error = message;
    }
    return false;
}

} // namespace

qint64 sourceBytes(const QString& path)
{
    if (path.isEmpty()) {
        return 0;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return 0;
    }
    // A file of 70000 bytes counts as 65535, the same cut write() makes when reading.
    return std::min(info.size(), kMaxSampleBytes);
}

QString dropRefusal(const QString& path)
{
    const QFileInfo info(path);
    // The comparison is case-sensitive and looks after the last dot: "a.b.pcm" passes, "a.PCM"
    // does not.
    if (info.suffix() != QLatin1String("pcm")) {
        return tr("not raw 8-bit PCM, .pcm");
    }
    if (!info.exists()) {
        return tr("not found");
    }
    if (!info.isFile()) {
        return tr("not a file");
    }
    if (!info.isReadable()) {
        return tr("cannot be read");
    }
    return QString();
}

QByteArray nameBytes(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    bytes.replace('\0', QByteArray());
    return bytes;
}

qint64 headerBytes(const QStringList& names)
{
    return ROM::headerBytes(storedNames(names));
}

QList<qint64> offsets(const QStringList& names, const QList<qint64>& sampleBytes)
{
    return ROM::layout(storedNames(names), sampleBytes);
}

QByteArray header(const QStringList& names, const QList<qint64>& sampleBytes)
{
    return ROM::encodeLayout(storedNames(names), sampleBytes);
}

QString sizeText(uint32_t totalBytes)
{
    // The shift rounds down: 1023 gives "1023 B", 2047 gives "1 kB".
    if (totalBytes >= 1024) {
        return QStringLiteral("Size: %1 %2").arg(totalBytes >> 10).arg(QStringLiteral("kB"));
    }
    return QStringLiteral("Size: %1 %2").arg(totalBytes).arg(QStringLiteral("B"));
}

bool write(const QString& target, const QStringList& names, const QStringList& files, QString* error)
{
    if (names.size() != files.size()) {
        return fail(error, tr("The sample list is inconsistent."));
    }
    if (names.size() > kMaxRows) {
        return fail(error, tr("A ROM holds at most %1 samples.").arg(kMaxRows));
    }
    QList<QByteArray> samples;
    samples.reserve(files.size());
    for (const QString& path : files) {
        // Stays empty for a missing source but is still appended, which keeps samples parallel to
        // names. A file that exists but cannot be opened fails the whole write instead.
        QByteArray bytes;
        const QFileInfo info(path);
        if (info.exists() && info.isFile()) {
            QFile input(path);
            if (!input.open(QIODevice::ReadOnly)) {
                return fail(error, tr("The sample file %1 cannot be read.").arg(path));
            }
            bytes = input.read(kMaxSampleBytes);
        }
        samples.append(bytes);
    }
    QString deviceError;
    switch (ROM::write(target, storedNames(names), samples, &deviceError)) {
    case ROM::WriteError::None:
        break;
    case ROM::WriteError::DoesNotFit:
        return fail(error, tr("The samples do not fit in a ROM."));
    case ROM::WriteError::CannotWrite:
        // Both values go in with one arg() call, so a "%2" inside the file name is not taken for a
        // placeholder.
        return fail(error, tr("Could not save %1: %2").arg(QFileInfo(target).fileName(), deviceError));
    }
    return true;
}

} // namespace ROMBuilderCore
