#include "midi/MIDIFile.h"

#include "model/BSON.h"
#include "model/BoundedRead.h"
#include "midi/MIDIHeader.h"
#include "midi/MIDITrack.h"
#include "midi/MIDITrackEvent.h"
#include "midi/MetaEvent.h"
#include "midi/Util.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <memory>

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
        const QFileInfo info(file->fileName());
        if (!info.exists()) {
            device.close();
            return refuse(QCoreApplication::translate("MIDIFile", "the file does not exist"));
        }
        if (!info.isFile()) {
            device.close();
            return refuse(QCoreApplication::translate("MIDIFile", "not a regular file"));
        }
    }
    if ((!device.isOpen() && !device.open(QIODevice::ReadOnly)) || !device.isReadable()) {
        device.close();
        return refuse(QCoreApplication::translate("MIDIFile", "the file cannot be read"));
    }
    QByteArray bytes;
    const bool withinCeiling = readMIDIBytes(device, bytes);
    device.close();
    if (!withinCeiling)
        return refuse(QCoreApplication::translate("MIDIFile", "larger than 16 MiB"));
    return readData(bytes);
}

namespace {

QString decodeError(const QString& reason)
{
    return QString::fromUtf8(BSON::DECODE_ERROR) + QStringLiteral(": ") + reason + QLatin1Char('.');
}

} // namespace

bool MIDIFile::refuse(const QString& reason)
{
    error_ = decodeError(reason);
    return false;
}

QString MIDIFile::missingChunkError() const
{
    if (!header())
        return decodeError(QCoreApplication::translate("MIDIFile", "the file holds no MIDI header"));
    if (!firstTrack())
        return decodeError(QCoreApplication::translate("MIDIFile", "the file holds no track"));
    return QString();
}

bool MIDIFile::readData(const QByteArray& data)
{
    error_.clear();
    if (data.size() > kMaxFileBytes)
        return refuse(QCoreApplication::translate("MIDIFile", "larger than 16 MiB"));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    in.setByteOrder(QDataStream::BigEndian);

    QList<MIDIChunk*> read;
    QString refusal;
    // Track chunks count whether or not they hold events, so that a file of empty chunks stops at the count.
    int tracksLeft = kMaxTracks;
    bool headerSeen = false;
    while (refusal.isEmpty() && in.status() == QDataStream::Ok && Util::bytesLeft(in) >= kChunkHeaderBytes) {
        char type[4];
        in.readRawData(type, 4);
        quint32 length = 0;
        in >> length;
        const QLatin1String chunkType(type, 4);
        const qint64 start = buffer.pos();
        const qint64 end = qMin<qint64>(start + qint64(length), buffer.size());
        if (chunkType == QLatin1String("MThd")) {
            if (length < kHeaderFieldBytes || Util::bytesLeft(in) < kHeaderFieldBytes) {
                refusal = QCoreApplication::translate("MIDIFile", "the header is cut short");
                break;
            }
            auto* header = new MIDIHeader(QString(chunkType), length);
            *header << in;
            read.append(header);
            if (header->division() == 0)
                refusal = QCoreApplication::translate("MIDIFile", "the header gives 0 ticks per quarter note");
            else if (header->division() & kSMPTEDivision)
                refusal = QCoreApplication::translate("MIDIFile", "time in SMPTE frames is not supported");
            if (!headerSeen) {
                headerSeen = true;
                tracksLeft = qMin<int>(header->numTracks(), kMaxTracks);
            }
            // A longer header's extra bytes belong to later versions of the format.
            buffer.seek(end);
        } else if (chunkType == QLatin1String("MTrk")) {
            // Past the count, a track is skipped like a chunk of another type.
            if (tracksLeft <= 0) {
                buffer.seek(end);
                continue;
            }
            --tracksLeft;
            if (length == 0)
                continue;
            // The track reads from its own bytes only: an event cut short at the chunk's end never takes
            // its status or data from the chunk that follows.
            QBuffer body;
            body.setData(data.mid(int(start), int(end - start)));
            body.open(QIODevice::ReadOnly);
            QDataStream bodyIn(&body);
            bodyIn.setByteOrder(QDataStream::BigEndian);
            auto track = std::make_unique<MIDITrack>(QString(chunkType), length, [&body] { return body.pos(); });
            *track << bodyIn;
            track->position_ = [] { return qint64(0); };
            buffer.seek(end);
            if (track->events() > 0)
                read.append(track.release());
        } else {
            buffer.seek(end);
        }
    }
    if (!refusal.isEmpty()) {
        qDeleteAll(read);
        return refuse(refusal);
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

namespace {

template <typename Kind>
const Kind* firstOf(const QList<MIDIChunk*>& chunks)
{
    for (const MIDIChunk* chunk : chunks) {
        if (const auto* found = dynamic_cast<const Kind*>(chunk))
            return found;
    }
    return nullptr;
}

} // namespace

const MIDIHeader* MIDIFile::header() const
{
    return firstOf<MIDIHeader>(chunks_);
}

const MIDITrack* MIDIFile::firstTrack() const
{
    return firstOf<MIDITrack>(chunks_);
}

int MIDIFile::tempo() const
{
    if (const MIDITrack* track = firstTrack()) {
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
    }
    return 0;
}
