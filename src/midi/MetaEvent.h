// A meta event (FF type length data): tempo, track name, end of track and the like.
#ifndef VELLO_MIDI_METAEVENT_H
#define VELLO_MIDI_METAEVENT_H

#include "midi/Event.h"

#include <QDataStream>

class MetaEvent : public Event {
public:
    static constexpr quint8 kTrackName = 0x03;
    static constexpr quint8 kEndOfTrack = 0x2F;
    static constexpr quint8 kSetTempo = 0x51;

    explicit MetaEvent(quint8 type, const QByteArray& data = QByteArray());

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
