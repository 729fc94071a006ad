#include "ui/pcm/ROMBuilderCore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>

namespace ROMBuilderCore {

namespace {

void appendU16(QByteArray& bytes, uint16_t value)
{
    bytes.append(char(value & 0xFF));
    bytes.append(char((value >> 8) & 0xFF));
}

void appendU32(QByteArray& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ROMBuilderDialog", text);
}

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
    return std::min(info.size(), kMaxSampleBytes);
}

QByteArray nameBytes(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    bytes.replace('\0', QByteArray());
    return bytes;
}

qint64 headerBytes(const QStringList& names)
{
    qint64 bytes = 2;
    for (const QString& name : names) {
        bytes += 4 + nameBytes(name).size() + 1;
    }
    return bytes;
}

QList<qint64> offsets(const QStringList& names, const QList<qint64>& sampleBytes)
{
    QList<qint64> result;
    result.reserve(names.size());
    qint64 position = headerBytes(names);
    for (qsizetype row = 0; row < names.size(); ++row) {
        result.append(position);
        position += row < sampleBytes.size() ? sampleBytes[row] : 0;
    }
    return result;
}

QByteArray header(const QStringList& names, const QList<qint64>& sampleBytes)
{
    if (names.size() > kMaxRows) {
        return {};
    }
    const QList<qint64> starts = offsets(names, sampleBytes);
    QByteArray bytes;
    appendU16(bytes, uint16_t(names.size()));
    for (qsizetype row = 0; row < names.size(); ++row) {
        if (starts[row] > qint64(std::numeric_limits<uint32_t>::max())) {
            return {};
        }
        appendU32(bytes, uint32_t(starts[row]));
        bytes.append(nameBytes(names[row]));
        bytes.append('\0');
    }
    return bytes;
}

QString sizeText(uint32_t totalBytes)
{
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
    QList<qint64> lengths;
    lengths.reserve(files.size());
    for (const QString& path : files) {
        QByteArray bytes;
        const QFileInfo info(path);
        if (info.exists() && info.isFile()) {
            QFile input(path);
            if (!input.open(QIODevice::ReadOnly)) {
                return fail(error, tr("The sample file %1 cannot be read.").arg(path));
            }
            bytes = input.read(kMaxSampleBytes);
        }
        lengths.append(bytes.size());
        samples.append(bytes);
    }
    const QByteArray head = header(names, lengths);
    if (head.isEmpty()) {
        return fail(error, tr("The samples do not fit in a ROM."));
    }
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly)) {
        return fail(error, tr("The ROM cannot be written to %1: %2").arg(target, output.errorString()));
    }
    bool written = output.write(head) == head.size();
    for (const QByteArray& bytes : samples) {
        written = written && output.write(bytes) == bytes.size();
    }
    if (!written || !output.commit()) {
        output.cancelWriting();
        return fail(error, tr("The ROM cannot be written to %1: %2").arg(target, output.errorString()));
    }
    return true;
}

} // namespace ROMBuilderCore
