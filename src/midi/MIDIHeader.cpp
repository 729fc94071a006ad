/*
 * Reads and writes the three 16-bit fields that follow the chunk's type and length, in the same
 * order both ways.
 */
#include "midi/MIDIHeader.h"

#include "model/ByteOrder.h"

MIDIHeader::MIDIHeader(const QString& type, quint32 length) : MIDIChunk(type, length) {}

MIDIHeader::MIDIHeader(quint16 format, quint16 numTracks, quint16 division)
    : MIDIChunk(QStringLiteral("MThd"), 6), format_(format), numTracks_(numTracks), division_(division)
{
}

void MIDIHeader::operator<<(QDataStream& in)
{
    in >> format_ >> numTracks_ >> division_;
}

QByteArray MIDIHeader::encode() const
{
    // Three fields of two bytes make 6, whatever length a header that was read announced.
    QByteArray bytes = encodeHeader(6);
    ByteOrder::appendBE16(bytes, format_);
    ByteOrder::appendBE16(bytes, numTracks_);
    ByteOrder::appendBE16(bytes, division_);
    return bytes;
}
