/*
 * Reads and writes a channel message, whose status decides between one data byte and two; the
 * constructor used settles whether the first is still to be read.
 */
#include "midi/MIDIEvent.h"

MIDIEvent::MIDIEvent(quint8 status) : status_(status), hasData1_(false) {}

MIDIEvent::MIDIEvent(quint8 status, quint8 data1) : status_(status), data1_(data1), hasData1_(true) {}

MIDIEvent::MIDIEvent(quint8 status, quint8 data1, quint8 data2)
    : status_(status), data1_(data1), data2_(data2), hasData1_(true)
{
}

bool MIDIEvent::hasSingleDataByte(quint8 status)
{
    const quint8 kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0;
}

void MIDIEvent::operator<<(QDataStream& in)
{
    // Data bytes are seven bits; a stray bit 7 in a broken file must not make keys beyond 127.
    if (!hasData1_) {
        in >> data1_;
        data1_ &= 0x7F;
        hasData1_ = true;
    }
    if (!hasSingleDataByte(status_)) {
        in >> data2_;
        data2_ &= 0x7F;
    }
}

QByteArray MIDIEvent::encode() const
{
    QByteArray bytes;
    bytes.append(char(status_));
    bytes.append(char(data1_));
    // The same test as in reading: status 0xC5 gives two bytes in all, 0x95 three.
    if (!hasSingleDataByte(status_))
        bytes.append(char(data2_));
    return bytes;
}
