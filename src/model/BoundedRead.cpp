/*
 * Reads a device in steps into one growing buffer, then trims that buffer to what arrived.
 */
#include "model/BoundedRead.h"

#include <QIODevice>

#include <algorithm>

QByteArray readBounded(QIODevice& device, qint64 limit)
{
    constexpr qint64 kStep = 1 << 16;
    const qint64 ceiling = std::max<qint64>(limit, 0) + 1;
    QByteArray bytes;
    // One more than the size seen now, so a file that grew meanwhile still shows it.
    const qint64 expected = device.isSequential() ? 0 : std::max<qint64>(device.size() - device.pos(), 0);
    bytes.reserve(qsizetype(std::min(expected + 1, ceiling)));
    qint64 used = 0;
    while (used < ceiling) {
        // For 100 bytes and a limit of 1000, the first step asks for 1001 and gets 100; the next
        // gets 0 and ends the loop, as an error does.
        const qint64 room = std::max<qint64>(qint64(bytes.capacity()) - used, kStep);
        const qint64 step = std::min(room, ceiling - used);
        bytes.resize(qsizetype(used + step));
        const qint64 got = device.read(bytes.data() + used, step);
        if (got <= 0)
            break;
        used += got;
    }
    bytes.resize(qsizetype(used));
    return bytes;
}
