#include "ui/player/MediaFiles.h"

#include "model/BoundedRead.h"
#include "model/Project.h"
#include "vgm/VGMStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace MediaFiles {

namespace {

// The stream layout of a VGM file: its header fields and the commands the wrap writes.
constexpr int kEndOfFileField = 0x04;
constexpr int kTotalSamplesField = 0x18;
constexpr int kDataOffsetField = 0x34;
// Before version 1.50 the commands always start here.
constexpr int kOldDataStart = 0x40;
constexpr quint32 kVersion150 = 0x150;

constexpr char kDataBlock[] = {'\x67', '\x66', '\x00'};
constexpr char kSeekPCM[] = {'\xE0', '\x00', '\x00', '\x00', '\x00'};
// YM2612 port 0, register 0x2B := 0x80: the DAC takes over channel 6.
constexpr char kDacOn[] = {'\x52', '\x2B', '\x80'};
// The program's own command: feed the PCM mix to the DAC for the next n samples.
constexpr char kPlayPCM = '\x96';
constexpr char kEndOfStream = '\x66';

quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

void appendLe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void expandInto(const QString& path, int depth, QSet<QString>& visited, QStringList& out)
{
    if (out.size() >= kMaxExpandedPaths)
        return;
    const QFileInfo info(path);
    if (!info.isDir()) {
        out << path;
        return;
    }
    // The same folder under another name (a link to itself or to an ancestor) is walked once only.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical) || depth > kMaxFolderDepth)
        return;
    visited.insert(canonical);
    for (const QString& entry : listFolder(path))
        expandInto(entry, depth + 1, visited, out);
}

} // namespace

FileContents readFile(const QString& path)
{
    // Regular files only: a named pipe would block the open, a device would never end.
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("cannot be read")};
    if (file.size() > kMaxFileBytes)
        return {{}, QStringLiteral("is larger than 64 MiB")};
    // The file may have grown since its size was taken.
    const QByteArray bytes = readBounded(file, kMaxFileBytes);
    if (bytes.size() > kMaxFileBytes)
        return {{}, QStringLiteral("is larger than 64 MiB")};
    if (file.error() != QFileDevice::NoError)
        return {{}, QStringLiteral("cannot be read")};
    if (bytes.isEmpty())
        return {{}, QStringLiteral("is empty")};
    return {bytes, {}};
}

QByteArray wrapPCM(const QByteArray& samples)
{
    const quint32 n = quint32(samples.size());
    QByteArray body;
    body.reserve(samples.size() + 21);
    body.append(kDataBlock, sizeof kDataBlock);
    appendLe32(body, n);
    body.append(samples);
    body.append(kSeekPCM, sizeof kSeekPCM);
    body.append(kDacOn, sizeof kDacOn);
    body.append(kPlayPCM);
    appendLe32(body, n);
    body.append(kEndOfStream);

    // An empty project in pattern mode: no YM2413, no loop and no tag.
    const Project project;
    return VGMStream::generateHeader(project, body, int(n), 0, 0, false) + body;
}

QString vgmProblem(const QByteArray& file)
{
    if (file.size() <= kOldDataStart || !file.startsWith("Vgm "))
        return QStringLiteral("is not a VGM file");
    const quint64 end = quint64(le32(file, kEndOfFileField)) + kEndOfFileField;
    quint64 dataStart = kOldDataStart;
    if (le32(file, 0x08) >= kVersion150 && le32(file, kDataOffsetField) != 0)
        dataStart = quint64(le32(file, kDataOffsetField)) + kDataOffsetField;
    if (end > quint64(file.size()) || dataStart >= quint64(file.size()))
        return QStringLiteral("is cut short");
    return {};
}

quint32 totalSamples(const QByteArray& file)
{
    return file.size() >= kTotalSamplesField + 4 ? le32(file, kTotalSamplesField) : 0;
}

QStringList listFolder(const QString& folder)
{
    const QDir dir(folder);
    QStringList paths;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    paths.reserve(entries.size());
    for (const QFileInfo& entry : entries)
        paths << entry.absoluteFilePath();
    return paths;
}

QStringList expandFolders(const QStringList& paths)
{
    QSet<QString> visited;
    QStringList out;
    for (const QString& path : paths)
        expandInto(path, 0, visited, out);
    return out;
}

} // namespace MediaFiles
