#include "vgm/GD3.h"

#include "model/BSONCursor.h"
#include "model/BoundedRead.h"
#include "model/ByteOrder.h"
#include "model/Project.h"
#include "model/VGMHeader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const char kMagic[4] = {'G', 'd', '3', ' '};
constexpr quint32 kVersion = 0x00000100;
constexpr int kHeaderSize = 12;
using VGMHeader::kGd3OffsetField;
constexpr int kStringCount = 11;
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
const QString kSystem = QStringLiteral("Sega Mega Drive / Genesis");

// Callers check that four bytes stand at offset.
quint32 readU32(const QByteArray& data, qsizetype offset)
{
    return ByteOrder::readLE32(data.constData() + offset);
}

// The longest start of text whose UTF-8 form fits in maxBytes: the tag keeps within the ceilings the
// project reader gives its texts, whatever the project holds.
QStringView cutToUtf8Bytes(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype units = 0;
    while (units < text.size()) {
        const char16_t unit = text.at(units).unicode();
        qsizetype width = unit >= 0x800 ? 3 : unit >= 0x80 ? 2 : 1;
        qsizetype step = 1;
        if (QChar::isHighSurrogate(unit) && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) {
            width = 4;
            step = 2;
        }
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        units += step;
    }
    return QStringView(text).left(units);
}

void appendString(QByteArray& out, QStringView text)
{
    for (QChar unit : text)
        ByteOrder::appendLE16(out, unit.unicode());
    out.append('\0');
    out.append('\0');
}

} // namespace

QByteArray GD3::generateGd3(const Project& project)
{
    const Project::Info& info = project.info();
    const QDate date = info.releaseDate();
    // Even strings are the Japanese forms of the odd ones, and string 10 the file's maker: all empty.
    const QString strings[kStringCount] = {
        info.title(), QString(), info.game(),  QString(), kSystem, QString(), info.author(), QString(),
        date.isValid() ? date.toString(kDateFormat) : QString(), QString(), info.notes(),
    };
    constexpr int kNotesString = 10;
    QByteArray data;
    for (int i = 0; i < kStringCount; ++i)
        appendString(data, cutToUtf8Bytes(strings[i], i == kNotesString ? BSONCursor::kMaxNotesBytes
                                                                           : BSONCursor::kMaxTextBytes));

    QByteArray tag(kMagic, 4);
    ByteOrder::appendLE32(tag, kVersion);
    ByteOrder::appendLE32(tag, quint32(data.size()));
    tag.append(data);
    return tag;
}

GD3 GD3::parseGd3(const QString& path)
{
    // Only a regular file: opening a pipe waits for a writer, and a device may never end. No VGM file
    // the engine plays is larger than its ceiling, so no tag is read from one.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return GD3();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return GD3();
    // The tag sits at the end of the file: read the header's pointer, then only the tag.
    const QByteArray header = file.read(kGd3OffsetField + 4);
    if (header.size() < kGd3OffsetField + 4)
        return GD3();
    const qint64 tagStart = qint64(VGMHeader::target(header.constData(), kGd3OffsetField));
    if (tagStart == kGd3OffsetField || tagStart + kHeaderSize > file.size() || !file.seek(tagStart))
        return GD3();
    return parseTag(readBounded(file, kMaxFileBytes - tagStart - 1));
}

GD3 GD3::parseGd3(const QByteArray& file)
{
    if (file.size() < kGd3OffsetField + 4)
        return GD3();
    const qint64 tagStart = qint64(VGMHeader::target(file.constData(), kGd3OffsetField));
    if (tagStart == kGd3OffsetField || tagStart + kHeaderSize > file.size())
        return GD3();
    return parseTag(file.mid(tagStart));
}

GD3 GD3::parseTag(const QByteArray& tag)
{
    GD3 result;
    if (tag.size() < kHeaderSize || tag.left(4) != QByteArray(kMagic, 4))
        return result;
    // The strings run to the declared length, and never past the end of the data.
    const qint64 end = std::min<qint64>(tag.size(), qint64(kHeaderSize) + readU32(tag, 8));

    // Strings 1, 3, 7 and 9 are kept (title, game, author, date); a string cut short ends where the data
    // ends, and the strings after it are empty.
    QString strings[9];
    qint64 pos = kHeaderSize;
    for (QString& text : strings) {
        while (pos + 1 < end) {
            const ushort unit = ByteOrder::readLE16(tag.constData() + pos);
            pos += 2;
            if (unit == 0)
                break;
            text.append(QChar(unit));
        }
    }
    result.m_title = strings[0];
    result.m_game = strings[2];
    result.m_author = strings[6];
    result.m_releaseDate = QDate::fromString(strings[8], kDateFormat);
    return result;
}
