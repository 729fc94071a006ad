// The MTrk chunk: the events of one track in file order.
#ifndef VELLO_MIDI_MIDITRACK_H
#define VELLO_MIDI_MIDITRACK_H

#include "midi/MIDIChunk.h"

#include <QDataStream>
#include <QList>
#include <functional>

class MIDITrackEvent;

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

    // Takes ownership.
    void addEvent(MIDITrackEvent* event);
    int events() const { return int(events_.size()); }
    MIDITrackEvent* event(int index) const { return events_.at(index); }

    // The track's name: its name meta event, else the General MIDI name of the program that `channel` plays.
    QString name(int channel) const;

private:
    // Reading ends by pointing the position function away from the reader's buffer.
    friend class MIDIFile;

    PositionFunction position_;
    QList<MIDITrackEvent*> events_;
};

#endif
