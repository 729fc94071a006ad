// A standard MIDI file as the chunks it holds, in file order.
#ifndef VELLO_MIDI_MIDIFILE_H
#define VELLO_MIDI_MIDIFILE_H

#include <QByteArray>
#include <QList>

class MIDIChunk;
class QFile;
class QIODevice;

class MIDIFile {
public:
    // Files are read into memory whole; no real song comes near this, and a larger file is refused.
    static constexpr qint64 kMaxFileBytes = qint64(16) << 20;

    MIDIFile();
    // Reads the file; one that cannot be opened or is refused reads as a file without chunks.
    explicit MIDIFile(QFile& file);
    MIDIFile(const MIDIFile&) = delete;
    MIDIFile& operator=(const MIDIFile&) = delete;
    ~MIDIFile();

    // Appends the chunks of the device's data and closes the device. Data that ends early keeps what was read
    // up to the cut. A header whose division is 0 or counts SMPTE frames refuses the file: nothing is added
    // and the answer is false, as it is when the device cannot be opened, is a file but not a regular one
    // (a folder, a pipe, a device) or holds more than kMaxFileBytes.
    bool readFile(QIODevice& device);
    // Reads from memory, as readFile does.
    bool readData(const QByteArray& data);

    const QList<MIDIChunk*>& chunks() const { return chunks_; }
    // Takes ownership.
    void addChunk(MIDIChunk* chunk);

    QByteArray encode() const;

    // Quarter notes per minute from the first Set Tempo of the first track; 0 when there is none.
    int tempo() const;

private:
    QList<MIDIChunk*> chunks_;
};

#endif
