// A channel message: status byte and one or two seven-bit data bytes.
#ifndef VELLO_MIDI_MIDIEVENT_H
#define VELLO_MIDI_MIDIEVENT_H

#include "midi/Event.h"

#include <QDataStream>

class MIDIEvent : public Event {
public:
    // data1 is still to be read from the stream.
    explicit MIDIEvent(quint8 status);
    // data1 came already, as the first byte of a message in running status.
    MIDIEvent(quint8 status, quint8 data1);
    MIDIEvent(quint8 status, quint8 data1, quint8 data2);

    // Reads the data bytes still missing.
    void operator<<(QDataStream& in);
    QByteArray encode() const override;

    quint8 status() const { return status_; }
    quint8 data1() const { return data1_; }
    quint8 data2() const { return data2_; }

    bool isKeyOn() const { return (status_ & 0xF0) == 0x90; }
    bool isKeyOff() const { return (status_ & 0xF0) == 0x80; }
    bool isKeyOn(int channel) const { return status_ == (0x90 | channel); }
    bool isKeyOff(int channel) const { return status_ == (0x80 | channel); }

    // Program change and channel pressure carry a single data byte.
    static bool hasSingleDataByte(quint8 status);

private:
    quint8 status_;
    quint8 data1_ = 0;
    quint8 data2_ = 0;
    bool hasData1_;
};

#endif
