/*
 * Reads one track event by its first byte after the delta time, which selects the payload class,
 * and writes it back as delta time and payload. The object owns its payload: moving hands it over,
 * and the destructor deletes it.
 */
#include "midi/MIDITrackEvent.h"

#include "midi/MIDIEvent.h"
#include "midi/MetaEvent.h"
#include "midi/SysexEvent.h"
#include "midi/Util.h"

MIDITrackEvent::MIDITrackEvent() = default;

MIDITrackEvent::MIDITrackEvent(quint8 runningStatus) : runningStatus_(runningStatus) {}

MIDITrackEvent::MIDITrackEvent(quint32 deltaTime, Event* event) : deltaTime_(deltaTime), event_(event) {}

MIDITrackEvent::MIDITrackEvent(MIDITrackEvent&& other) noexcept
    : deltaTime_(other.deltaTime_), event_(other.event_), runningStatus_(other.runningStatus_)
{
    // Without this both destructors would delete the same payload.
    other.event_ = nullptr;
}

MIDITrackEvent& MIDITrackEvent::operator=(MIDITrackEvent&& other) noexcept
{
    // Moving an event onto itself would otherwise delete the payload it is about to keep.
    if (this != &other) {
        delete event_;
        deltaTime_ = other.deltaTime_;
        event_ = other.event_;
        runningStatus_ = other.runningStatus_;
        other.event_ = nullptr;
    }
    return *this;
}

MIDITrackEvent::~MIDITrackEvent()
{
    delete event_;
}

void MIDITrackEvent::operator<<(QDataStream& in)
{
    deltaTime_ = Util::getVariableLengthQuantity(in);
    quint8 byte = 0;
    in >> byte;
    if (in.status() != QDataStream::Ok)
        return;
    if (byte == 0xF0 || byte == 0xF7) {
        auto* sysex = new SysexEvent(byte);
        // Stored before the payload is read, so that one cut short is still freed by the
        // destructor.
        event_ = sysex;
        *sysex << in;
    } else if (byte == 0xFF) {
        quint8 type = 0;
        in >> type;
        if (in.status() != QDataStream::Ok)
            return;
        auto* meta = new MetaEvent(type);
        event_ = meta;
        *meta << in;
    } else if (isMIDIStatus(byte)) {
        auto* message = new MIDIEvent(byte);
        event_ = message;
        *message << in;
    } else {
        // A data byte: the message repeats the last channel status.
        auto* message = new MIDIEvent(runningStatus_, quint8(byte & 0x7F));
        // The byte already taken from the stream is the first data byte, so it is passed to the
        // constructor.
        event_ = message;
        *message << in;
    }
}

QByteArray MIDITrackEvent::encode() const
{
    QByteArray bytes = Util::toVariableLengthQuantity(deltaTime_);
    // An event without a payload encodes as its delta time alone.
    if (event_)
        bytes.append(event_->encode());
    return bytes;
}
