/*
 * Writes a sample count, a table with an offset and a null-terminated name per sample, then the
 * sample bytes back to back.
 */
#include "vgm/support/RomFile.h"

#include <QFile>

namespace vgmtest {

namespace {

void appendU16(QByteArray& out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void appendU32(QByteArray& out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

} // namespace

QString writeRom(const QString& path, const QList<QByteArray>& samples)
{
    int headerSize = 2;
    // Four offset bytes, the digits, and two more for the letter s and the null: sample 10 takes 4
    // + 2 + 2 = 8.
    for (int i = 0; i < samples.size(); ++i)
        headerSize += 4 + QByteArray::number(i).size() + 2;
    QByteArray file;
    appendU16(file, quint32(samples.size()));
    // Offsets count from the start of the file: two samples make the first one 2 + 7 + 7 = 16.
    quint32 offset = quint32(headerSize);
    for (int i = 0; i < samples.size(); ++i) {
        appendU32(file, offset);
        file.append("s" + QByteArray::number(i));
        file.append('\0');
        offset += quint32(samples[i].size());
    }
    for (const QByteArray& sample : samples)
        file.append(sample);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(file);
    return path;
}

QByteArray ramp(int n, int first)
{
    QByteArray bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(char((first + i) & 0xFF));
    return bytes;
}

} // namespace vgmtest
