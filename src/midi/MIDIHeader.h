// The MThd chunk: file format, number of tracks and ticks per quarter note.
#ifndef VELLO_MIDI_MIDIHEADER_H
#define VELLO_MIDI_MIDIHEADER_H

#include "midi/MIDIChunk.h"

#include <QDataStream>

class MIDIHeader : public MIDIChunk {
public:
    // Fields still to be read.
    MIDIHeader(const QString& type, quint32 length);
    // A header of length 6 with these fields, for writing.
    MIDIHeader(quint16 format, quint16 numTracks, quint16 division);

    // Reads format, numTracks and division in that order.
    void operator<<(QDataStream& in);
    QByteArray encode() const override;

    quint16 format() const { return format_; }
    quint16 numTracks() const { return numTracks_; }
    // Ticks per quarter note.
    quint16 division() const { return division_; }

private:
    quint16 format_ = 0;
    quint16 numTracks_ = 0;
    quint16 division_ = 0;
};

#endif
