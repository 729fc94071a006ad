#include "midi/MIDITrack.h"

#include "midi/MIDI.h"
#include "midi/MIDIEvent.h"
#include "midi/MIDITrackEvent.h"
#include "midi/MetaEvent.h"

MIDITrack::MIDITrack(const QString& type, quint32 length, PositionFunction position)
    : MIDIChunk(type, length), position_(std::move(position))
{
}

MIDITrack::~MIDITrack()
{
    qDeleteAll(events_);
}

void MIDITrack::operator<<(QDataStream& in)
{
    const qint64 start = position_();
    bool haveChannelEvent = false;
    quint8 runningStatus = 0;
    while (position_() - start < qint64(length()) && in.status() == QDataStream::Ok && !in.atEnd()) {
        auto* trackEvent = haveChannelEvent ? new MIDITrackEvent(runningStatus) : new MIDITrackEvent();
        *trackEvent << in;
        if (in.status() != QDataStream::Ok) {
            delete trackEvent;
            return;
        }
        events_.append(trackEvent);
        // Meta and system-exclusive events leave the running status as it was.
        if (const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent->event())) {
            runningStatus = message->status();
            haveChannelEvent = true;
        }
    }
}

QByteArray MIDITrack::encode() const
{
    QByteArray body;
    for (const MIDITrackEvent* trackEvent : events_)
        body.append(trackEvent->encode());
    QByteArray bytes = encodeHeader(quint32(body.size()));
    bytes.append(body);
    return bytes;
}

void MIDITrack::addEvent(MIDITrackEvent* event)
{
    events_.append(event);
}

QString MIDITrack::name(int channel) const
{
    if (channel < 0 || channel > 15)
        return QString();
    const MIDIEvent* programChange = nullptr;
    for (const MIDITrackEvent* trackEvent : events_) {
        if (const auto* meta = dynamic_cast<const MetaEvent*>(trackEvent->event())) {
            if (meta->type() == MetaEvent::kTrackName)
                return QString::fromUtf8(meta->data());
            continue;
        }
        const auto* message = dynamic_cast<const MIDIEvent*>(trackEvent->event());
        if (!message)
            continue;
        if (message->status() == (0xC0 | channel))
            programChange = message;
        else if (message->isKeyOn(channel) && programChange)
            return MIDI::programName(programChange->data1());
    }
    return programChange ? MIDI::programName(programChange->data1()) : QString();
}
