/*
 * Holds a chunk's type and length and writes its header.
 */
#include "midi/MIDIChunk.h"

#include "model/ByteOrder.h"

MIDIChunk::MIDIChunk(const QString& type, quint32 length) : type_(type), length_(length) {}

MIDIChunk::~MIDIChunk() = default;

QByteArray MIDIChunk::encodeHeader(quint32 length) const
{
    // Padded or cut to exactly four bytes.
    QByteArray bytes = type_.toLatin1().leftJustified(4, ' ', true);
    ByteOrder::appendBE32(bytes, length);
    return bytes;
}
