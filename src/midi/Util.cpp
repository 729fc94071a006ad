/*
 * Converts integers to and from seven-bit groups and measures how much input remains, the bound
 * for lengths read that way.
 */
#include "midi/Util.h"

#include <QIODevice>

quint32 Util::getVariableLengthQuantity(QDataStream& in)
{
    quint32 value = 0;
    for (int count = 0; count < 4; ++count) {
        quint8 byte = 0;
        in >> byte;
        if (in.status() != QDataStream::Ok)
            return value;
        // Bytes 0x81 0x48 give (1 << 7) | 0x48 = 200.
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return value;
    }
    // Reached when the fourth byte still has bit 7 set.
    in.setStatus(QDataStream::ReadCorruptData);
    return value;
}

QByteArray Util::toVariableLengthQuantity(quint32 value)
{
    char groups[5];
    int count = 0;
    // Runs once even for 0, which must yield one zero byte.
    do {
        groups[count++] = char(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    QByteArray bytes;
    bytes.reserve(count);
    for (int i = count - 1; i >= 0; --i)
        bytes.append(char(groups[i] | (i > 0 ? 0x80 : 0)));
    return bytes;
}

qint64 Util::bytesLeft(const QDataStream& in)
{
    const QIODevice* device = in.device();
    if (!device)
        return 0;
    if (device->isSequential())
        return device->bytesAvailable();
    return qMax<qint64>(0, device->size() - device->pos());
}
