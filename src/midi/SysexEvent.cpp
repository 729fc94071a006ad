/*
 * Converts a system-exclusive event to and from bytes; operator<< begins at the length, the type
 * byte being already known from the constructor.
 */
#include "midi/SysexEvent.h"

#include "midi/Util.h"

SysexEvent::SysexEvent(quint8 type, const QByteArray& data) : type_(type), length_(quint32(data.size())), data_(data)
{
}

void SysexEvent::operator<<(QDataStream& in)
{
    const quint32 length = Util::getVariableLengthQuantity(in);
    if (in.status() != QDataStream::Ok)
        return;
    // Checked before allocating, since four length bytes can claim up to 268,435,455 bytes.
    if (length > Util::bytesLeft(in)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    QByteArray data(qsizetype(length), Qt::Uninitialized);
    if (in.readRawData(data.data(), int(length)) != int(length)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    // Set only after a full read, so a failure keeps the old payload.
    length_ = length;
    data_ = data;
}

QByteArray SysexEvent::encode() const
{
    QByteArray bytes;
    bytes.append(char(type_));
    bytes.append(Util::toVariableLengthQuantity(quint32(data_.size())));
    bytes.append(data_);
    return bytes;
}
