// A standard MIDI file as the chunks it holds, in file order.
#ifndef VELLO_MIDI_MIDIFILE_H
#define VELLO_MIDI_MIDIFILE_H

#include <QByteArray>
#include <QList>
#include <QString>

class MIDIChunk;
class MIDIHeader;
class MIDITrack;
class QFile;
class QIODevice;

class MIDIFile {
public:
    // Files are read into memory whole; no real song comes near this, and a larger file is refused.
    static constexpr qint64 kMaxFileBytes = qint64(16) << 20;
    // The most tracks a header can announce; track chunks beyond the header's count are not read.
    static constexpr int kMaxTracks = 65535;

    MIDIFile();
    // Reads the file; one that cannot be opened or is refused reads as a file without chunks.
    explicit MIDIFile(QFile& file);
    MIDIFile(const MIDIFile&) = delete;
    MIDIFile& operator=(const MIDIFile&) = delete;
    ~MIDIFile();

    // Appends the chunks of the device's data and closes the device. Data that ends early keeps what was read
    // up to the cut. A header whose division is 0 or counts SMPTE frames refuses the file: nothing is added
    // and the answer is false, as it is when the device cannot be opened, is a file but not a regular one
    // (a folder, a pipe, a device) or holds more than kMaxFileBytes; errorString() then says why.
    // Track chunks are read up to the header's track count (kMaxTracks before a header); a track chunk
    // without events and a chunk of another type leave nothing behind.
    bool readFile(QIODevice& device);
    // Reads from memory, as readFile does.
    bool readData(const QByteArray& data);

    // "error decoding file: " and the reason of the last refusal; empty after a read that succeeded.
    const QString& errorString() const { return error_; }
    // For a file that was read: "error decoding file: " and what an importer needs that the file lacks (a
    // header, a track that holds events); empty when it holds both.
    QString missingChunkError() const;

    const QList<MIDIChunk*>& chunks() const { return chunks_; }
    // The first header chunk and the first track chunk, wherever they stand; null when there is none.
    const MIDIHeader* header() const;
    const MIDITrack* firstTrack() const;
    // Takes ownership.
    void addChunk(MIDIChunk* chunk);

    QByteArray encode() const;

    // Quarter notes per minute from the first Set Tempo of the first track; 0 when there is none.
    int tempo() const;

private:
    bool refuse(const QString& reason);

    QList<MIDIChunk*> chunks_;
    QString error_;
};

#endif
