// A system-exclusive message (F0 or F7, length, data), kept as raw bytes.
#ifndef VELLO_MIDI_SYSEXEVENT_H
#define VELLO_MIDI_SYSEXEVENT_H

#include "midi/Event.h"

#include <QDataStream>

class SysexEvent : public Event {
public:
    explicit SysexEvent(quint8 type, const QByteArray& data = QByteArray());

    // Reads length and data; a length beyond the bytes left marks the stream ReadPastEnd and reads nothing.
    void operator<<(QDataStream& in);
    QByteArray encode() const override;

    quint8 type() const { return type_; }
    quint32 length() const { return length_; }
    const QByteArray& data() const { return data_; }

private:
    quint8 type_;
    quint32 length_;
    QByteArray data_;
};

#endif
