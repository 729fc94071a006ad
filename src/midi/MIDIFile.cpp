#include "midi/MIDIFile.h"

#include "model/BoundedRead.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "midi/MIDITrackEvent.h"
#include "midi/MetaEvent.h"
#include "midi/Util.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kChunkHeaderBytes = 8;
constexpr quint32 kHeaderFieldBytes = 6;
// Bit 15 of the division selects SMPTE frames instead of ticks per quarter note.
constexpr quint16 kSMPTEDivision = 0x8000;

// The device's bytes, or false when there are more than the ceiling. A stream is read in pieces, so
// that nothing larger than the ceiling (and one piece) is ever held.
bool readMIDIBytes(QIODevice& device, QByteArray& bytes)
{
    if (!device.isSequential()) {
        if (device.size() - device.pos() > MIDIFile::kMaxFileBytes)
            return false;
    }
    bytes = readBounded(device, MIDIFile::kMaxFileBytes);
    return bytes.size() <= MIDIFile::kMaxFileBytes;
}

} // namespace

MIDIFile::MIDIFile() = default;

MIDIFile::MIDIFile(QFile& file)
{
    readFile(file);
}

MIDIFile::~MIDIFile()
{
    qDeleteAll(chunks_);
}

bool MIDIFile::readFile(QIODevice& device)
{
    // Only a regular file: opening a pipe waits for a writer, and a device may never end.
    if (const auto* file = qobject_cast<QFile*>(&device)) {
        if (!QFileInfo(file->fileName()).isFile()) {
            device.close();
            return false;
        }
    }
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly))
        return false;
    if (!device.isReadable()) {
        device.close();
        return false;
    }
    QByteArray bytes;
    const bool withinCeiling = readMIDIBytes(device, bytes);
    device.close();
    return withinCeiling && readData(bytes);
}

bool MIDIFile::readData(const QByteArray& data)
{
    if (data.size() > kMaxFileBytes)
        return false;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setByteOrder(QDataStream::BigEndian);

    QList<MIDIChunk*> read;
    bool refused = false;
    while (!refused && in.status() == QDataStream::Ok && Util::bytesLeft(in) >= kChunkHeaderBytes) {
        char type[4];
        in.readRawData(type, 4);
        quint32 length = 0;
        in >> length;
        const QString chunkType = QString::fromLatin1(type, 4);
        const qint64 start = buffer.pos();
        const qint64 end = qMin<qint64>(start + qint64(length), buffer.size());
        if (chunkType == QLatin1String("MThd")) {
            if (length < kHeaderFieldBytes || Util::bytesLeft(in) < kHeaderFieldBytes) {
                refused = true;
                break;
            }
            auto* header = new MIDIHeader(chunkType, length);
            *header << in;
            read.append(header);
            if (header->division() == 0 || (header->division() & kSMPTEDivision))
                refused = true;
            // A longer header's extra bytes belong to later versions of the format.
            buffer.seek(end);
        } else if (chunkType == QLatin1String("MTrk")) {
            auto* track = new MIDITrack(chunkType, length, [&buffer] { return buffer.pos(); });
            *track << in;
            track->position_ = [] { return qint64(0); };
            read.append(track);
        } else {
            buffer.seek(end);
        }
    }
    if (refused) {
        qDeleteAll(read);
        return false;
    }
    chunks_.append(read);
    return true;
}

void MIDIFile::addChunk(MIDIChunk* chunk)
{
    chunks_.append(chunk);
}

QByteArray MIDIFile::encode() const
{
    QByteArray bytes;
    for (const MIDIChunk* chunk : chunks_)
        bytes.append(chunk->encode());
    return bytes;
}

int MIDIFile::tempo() const
{
    for (const MIDIChunk* chunk : chunks_) {
        const auto* track = dynamic_cast<const MIDITrack*>(chunk);
        if (!track)
            continue;
        for (int i = 0; i < track->events(); ++i) {
            const MIDITrackEvent trackEvent = track->event(i);
            const auto* meta = dynamic_cast<const MetaEvent*>(trackEvent.event());
            if (!meta || meta->type() != MetaEvent::kSetTempo || meta->data().size() < 3)
                continue;
            const auto* data = reinterpret_cast<const uchar*>(meta->data().constData());
            const quint32 microsecondsPerQuarter = (quint32(data[0]) << 16) | (quint32(data[1]) << 8) | data[2];
            // A tempo of 0 µs is no tempo at all; a later Set Tempo may still give one.
            if (microsecondsPerQuarter == 0)
                continue;
            return int(1000000.0f / float(microsecondsPerQuarter) * 60.0f);
        }
        return 0;
    }
    return 0;
}
