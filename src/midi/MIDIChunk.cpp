#include "midi/MIDIChunk.h"

#include <QtEndian>

MIDIChunk::MIDIChunk(const QString& type, quint32 length) : type_(type), length_(length) {}

MIDIChunk::~MIDIChunk() = default;

QByteArray MIDIChunk::encodeHeader(quint32 length) const
{
    QByteArray bytes = type_.toLatin1().leftJustified(4, ' ', true);
    char size[4];
    qToBigEndian(length, size);
    bytes.append(size, 4);
    return bytes;
}
