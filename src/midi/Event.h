// The payload of a track event: a channel message, a meta event or a system-exclusive message.
#ifndef VELLO_MIDI_EVENT_H
#define VELLO_MIDI_EVENT_H

#include <QByteArray>

class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event();

    virtual QByteArray encode() const = 0;
};

#endif
