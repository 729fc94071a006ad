// The MTrk chunk: the events of one track in file order.
#ifndef VELLO_MIDI_MIDITRACK_H
#define VELLO_MIDI_MIDITRACK_H

#include "midi/MIDIChunk.h"

#include "midi/MIDITrackEvent.h"

#include <QByteArray>
#include <QDataStream>
#include <deque>
#include <functional>

class MIDITrack : public MIDIChunk {
public:
    // The current byte position of the input, which tells when the chunk's length is consumed.
    using PositionFunction = std::function<qint64()>;

    MIDITrack(const QString& type, quint32 length, PositionFunction position);
    ~MIDITrack() override;

    // Reads events until the chunk's length is consumed. Stops at the end of the data or at an event that is
    // cut short or malformed; that event is dropped and the stream's status tells why.
    void operator<<(QDataStream& in);
    QByteArray encode() const override;

    // Takes ownership; the track keeps the event's content, not the object.
    void addEvent(MIDITrackEvent* event);
    void addEvent(MIDITrackEvent&& event);
    int events() const { return int(events_.size()); }
    // The event at index, made afresh from what the track keeps.
    MIDITrackEvent event(int index) const;

    // The track's name: its name meta event, else the General MIDI name of the program that `channel` plays.
    QString name(int channel) const;

private:
    // Reading ends by pointing the position function away from the reader's buffer.
    friend class MIDIFile;

    // Events are kept packed, so that a file's events take memory in step with their bytes: twelve
    // bytes each, plus the data of meta and system-exclusive events in one shared block.
    enum class Kind : quint8 { None, Channel, Meta, Sysex };
    struct Packed {
        quint32 deltaTime;
        // A channel message: status, data1 and data2 in bytes 0-2. Meta and sysex: the offset of the
        // data's length (32 bits) and bytes in payloads_.
        quint32 value;
        Kind kind;
        quint8 type; // meta type or sysex type byte
        quint8 runningStatus;
    };

    PositionFunction position_;
    std::deque<Packed> events_;
    QByteArray payloads_;
};

#endif
