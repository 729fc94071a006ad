#include "midi/MIDIHeader.h"

#include <QtEndian>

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
    QByteArray bytes = encodeHeader(6);
    char fields[6];
    qToBigEndian(format_, fields);
    qToBigEndian(numTracks_, fields + 2);
    qToBigEndian(division_, fields + 4);
    bytes.append(fields, 6);
    return bytes;
}
