// A chunk of a standard MIDI file: four type characters and the length its header states.
#ifndef VELLO_MIDI_MIDICHUNK_H
#define VELLO_MIDI_MIDICHUNK_H

#include <QByteArray>
#include <QString>

class MIDIChunk {
public:
    MIDIChunk(const QString& type, quint32 length);
    MIDIChunk(const MIDIChunk&) = delete;
    MIDIChunk& operator=(const MIDIChunk&) = delete;
    virtual ~MIDIChunk();

    virtual QByteArray encode() const = 0;

    const QString& chunkType() const { return type_; }
    quint32 length() const { return length_; }

protected:
    // The chunk header: type characters and big-endian length.
    QByteArray encodeHeader(quint32 length) const;

private:
    QString type_;
    quint32 length_;
};

#endif
