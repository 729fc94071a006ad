/*
 * Turns the bytes of a track chunk into compact records and back. Reading parses one
 * MIDITrackEvent at a time and hands it to addEvent(), which copies its content into events_ and,
 * for meta and system-exclusive data, into payloads_. event() rebuilds a full object from a
 * record, and encode() and name() work through it. Records refer to payloads_ by offset, so that
 * block may only grow at its end.
 */
#include "midi/MIDITrack.h"

#include "midi/MIDI.h"
#include "midi/MIDIEvent.h"
#include "midi/MIDITrackEvent.h"
#include "midi/MetaEvent.h"
#include "midi/SysexEvent.h"

#include <cstring>

MIDITrack::MIDITrack(const QString& type, quint32 length, PositionFunction position)
    : MIDIChunk(type, length), position_(std::move(position))
{
}

MIDITrack::~MIDITrack() = default;

void MIDITrack::operator<<(QDataStream& in)
{
    const qint64 start = position_();
    bool haveChannelEvent = false;
    quint8 runningStatus = 0;
    // The length is tested between events only: an event that begins inside the chunk is read to
    // its own end.
    while (position_() - start < qint64(length()) && in.status() == QDataStream::Ok && !in.atEnd()) {
        MIDITrackEvent trackEvent = haveChannelEvent ? MIDITrackEvent(runningStatus) : MIDITrackEvent();
        trackEvent << in;
        if (in.status() != QDataStream::Ok)
            return;
        // Meta and system-exclusive events leave the running status as it was.
        if (const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent.event())) {
            // Carried into the next event, which may leave out its status byte. After 90 3C 40,
            // the bytes 3E 40 behind a delta time are another 0x90 message.
            runningStatus = message->status();
            haveChannelEvent = true;
        }
        addEvent(std::move(trackEvent));
    }
}

void MIDITrack::addEvent(MIDITrackEvent&& trackEvent)
{
    Packed packed{trackEvent.deltaTime(), 0, Kind::None, 0, trackEvent.runningStatus()};
    const QByteArray* data = nullptr;
    if (const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent.event())) {
        packed.kind = Kind::Channel;
        // Status 0x90 with data 0x3C and 0x40 packs to 0x403C90; event() takes the bytes out again
        // by shifting.
        packed.value = quint32(message->status()) | quint32(message->data1()) << 8 | quint32(message->data2()) << 16;
    } else if (const auto* meta = dynamic_cast<const MetaEvent*>(trackEvent.event())) {
        packed.kind = Kind::Meta;
        packed.type = meta->type();
        data = &meta->data();
    } else if (const auto* sysex = dynamic_cast<const SysexEvent*>(trackEvent.event())) {
        packed.kind = Kind::Sysex;
        packed.type = sysex->type();
        data = &sysex->data();
    }
    if (data) {
        // The offset is taken before the append. In an empty block a 5-byte name gets offset 0,
        // its size fills bytes 0-3 and its text 4-8, so the next payload starts at 9.
        packed.value = quint32(payloads_.size());
        const quint32 size = quint32(data->size());
        payloads_.append(reinterpret_cast<const char*>(&size), sizeof size);
        payloads_.append(*data);
    }
    events_.push_back(packed);
}

MIDITrackEvent MIDITrack::event(int index) const
{
    // at() throws std::out_of_range for an index outside the track.
    const Packed& packed = events_.at(size_t(index));
    Event* payload = nullptr;
    switch (packed.kind) {
    case Kind::Channel:
        payload = new MIDIEvent(quint8(packed.value), quint8(packed.value >> 8), quint8(packed.value >> 16));
        break;
    case Kind::Meta:
    case Kind::Sysex: {
        quint32 size = 0;
        // Copied rather than read through a pointer, because an offset such as 9 is not aligned
        // for a 32-bit value.
        std::memcpy(&size, payloads_.constData() + packed.value, sizeof size);
        const QByteArray data = payloads_.mid(qsizetype(packed.value + sizeof size), qsizetype(size));
        if (packed.kind == Kind::Meta)
            payload = new MetaEvent(packed.type, data);
        else
            payload = new SysexEvent(packed.type, data);
        break;
    }
    case Kind::None:
        break;
    }
    MIDITrackEvent trackEvent(packed.deltaTime, payload);
    trackEvent.setRunningStatus(packed.runningStatus);
    return trackEvent;
}

QByteArray MIDITrack::encode() const
{
    QByteArray body;
    for (int i = 0; i < events(); ++i)
        body.append(event(i).encode());
    // The chunk header needs the body's size, so the events are encoded first.
    QByteArray bytes = encodeHeader(quint32(body.size()));
    bytes.append(body);
    return bytes;
}

void MIDITrack::addEvent(MIDITrackEvent* event)
{
    addEvent(std::move(*event));
    // Packing only copied the content, so the payload still belongs to the event and goes with it.
    delete event;
}

QString MIDITrack::name(int channel) const
{
    if (channel < 0 || channel > 15)
        return QString();
    // The scan ends at the first track name or at the channel's first note-on after a program
    // change, whichever comes first. Programs 5 and then 12 before that note give the name of 12.
    int program = -1;
    for (int i = 0; i < events(); ++i) {
        const Packed& packed = events_[size_t(i)];
        if (packed.kind == Kind::Meta) {
            if (packed.type == MetaEvent::kTrackName) {
                // Held in a variable because the payload dies with its event, and the name is read
                // from it.
                const MIDITrackEvent nameEvent = event(i);
                return QString::fromUtf8(static_cast<const MetaEvent*>(nameEvent.event())->data());
            }
            continue;
        }
        if (packed.kind != Kind::Channel)
            continue;
        const quint8 status = quint8(packed.value);
        if (status == (0xC0 | channel))
            program = quint8(packed.value >> 8);
        else if (status == (0x90 | channel) && program >= 0)
            return MIDI::programName(program);
    }
    // Reached when no such note followed: the last program change still names the track, and
    // without one the name is empty.
    return program >= 0 ? MIDI::programName(program) : QString();
}
