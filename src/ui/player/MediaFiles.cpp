#include "ui/player/MediaFiles.h"

#include "model/BoundedRead.h"
#include "model/ByteOrder.h"
#include "model/Project.h"
#include "model/VGMHeader.h"
#include "vgm/VGMStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace MediaFiles {

namespace {

// The commands the wrap writes.

constexpr char kDataBlock[] = {'\x67', '\x66', '\x00'};
constexpr char kSeekPCM[] = {'\xE0', '\x00', '\x00', '\x00', '\x00'};
// YM2612 port 0, register 0x2B := 0x80: the DAC takes over channel 6.
constexpr char kDacOn[] = {'\x52', '\x2B', '\x80'};
// The program's own command: feed the PCM mix to the DAC for the next n samples.
constexpr char kPlayPCM = '\x96';
constexpr char kEndOfStream = '\x66';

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
    ByteOrder::appendLE32(body, n);
    body.append(samples);
    body.append(kSeekPCM, sizeof kSeekPCM);
    body.append(kDacOn, sizeof kDacOn);
    body.append(kPlayPCM);
    ByteOrder::appendLE32(body, n);
    body.append(kEndOfStream);

    // An empty project in pattern mode: no YM2413, no loop and no tag.
    const Project project;
    return VGMStream::generateHeader(project, body, int(n), 0, 0, false) + body;
}

QString vgmProblem(const QByteArray& file)
{
    if (file.size() <= VGMHeader::kOldDataStart || !file.startsWith(QByteArrayView(VGMHeader::kIdent, 4)))
        return QStringLiteral("is not a VGM file");
    const quint64 end = VGMHeader::target(file.constData(), VGMHeader::kEndOfFileField);
    if (end > quint64(file.size()) || VGMHeader::dataStart(file.constData()) >= quint64(file.size()))
        return QStringLiteral("is cut short");
    return {};
}

quint32 totalSamples(const QByteArray& file)
{
    return file.size() >= VGMHeader::kTotalSamplesField + 4
        ? VGMHeader::field(file.constData(), VGMHeader::kTotalSamplesField)
        : 0;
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
