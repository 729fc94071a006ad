#pragma once

#include <QByteArray>

#include <QtEndian>

// A document {key: [[[...]]]} whose array nests levels deep, built byte by byte without recursion: the
// shape that once exhausted the stack of a recursive validator. Each level costs 8 bytes, so a million
// levels are 8 MB.
inline QByteArray nestedArrays(const QByteArray& key, int levels)
{
    constexpr int kEmptyDocument = 5;
    // Each array level: length, type byte, key "0" and its NUL, ..., terminating zero.
    constexpr int kLevelBytes = 4 + 1 + 2 + 1;
    const qint64 outerArray = qint64(levels - 1) * kLevelBytes + kEmptyDocument;
    const qint64 total = 4 + 1 + key.size() + 1 + outerArray + 1;
    QByteArray bytes;
    bytes.reserve(qsizetype(total));
    auto appendLength = [&bytes](qint64 length) {
        char field[4];
        qToLittleEndian<qint32>(qint32(length), field);
        bytes.append(field, 4);
    };
    appendLength(total);
    bytes.append(char(0x04)).append(key).append('\0');
    for (int level = 0; level < levels - 1; ++level) {
        appendLength(outerArray - qint64(level) * kLevelBytes);
        bytes.append(char(0x04)).append('0').append('\0');
    }
    appendLength(kEmptyDocument);
    bytes.append('\0');
    bytes.append(QByteArray(levels, '\0'));
    return bytes;
}
