// One event of a track: its delta time in ticks and its payload.
#ifndef VELLO_MIDI_MIDITRACKEVENT_H
#define VELLO_MIDI_MIDITRACKEVENT_H

#include <QByteArray>
#include <QDataStream>

class Event;

class MIDITrackEvent {
public:
    MIDITrackEvent();
    // The status of the track's last channel event, used when this event's first byte is a data byte.
    explicit MIDITrackEvent(quint8 runningStatus);
    // Takes ownership of the payload.
    MIDITrackEvent(quint32 deltaTime, Event* event);
    MIDITrackEvent(const MIDITrackEvent&) = delete;
    MIDITrackEvent& operator=(const MIDITrackEvent&) = delete;
    MIDITrackEvent(MIDITrackEvent&& other) noexcept;
    MIDITrackEvent& operator=(MIDITrackEvent&& other) noexcept;
    ~MIDITrackEvent();

    // Reads delta time and payload. On bad or missing data the stream's status is no longer Ok and the
    // payload, when one was begun, is incomplete.
    void operator<<(QDataStream& in);
    QByteArray encode() const;

    quint32 deltaTime() const { return deltaTime_; }
    // The payload lives as long as this event. Tracks hand out events by value, so asking a temporary
    // for its payload would leave a dangling pointer: that does not compile.
    Event* event() const& { return event_; }
    Event* event() const&& = delete;
    quint8 runningStatus() const { return runningStatus_; }
    void setRunningStatus(quint8 status) { runningStatus_ = status; }

    static bool isMIDIStatus(quint8 byte) { return byte >= 0x80 && byte <= 0xEF; }

private:
    quint32 deltaTime_ = 0;
    Event* event_ = nullptr;
    quint8 runningStatus_ = 0;
};

#endif
