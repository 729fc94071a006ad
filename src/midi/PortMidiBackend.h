// Live MIDI input through PortMidi.
#ifndef VELLO_MIDI_PORTMIDIBACKEND_H
#define VELLO_MIDI_PORTMIDIBACKEND_H

#include "midi/MIDIBackend.h"

class PortMidiBackend : public MIDIBackend {
public:
    PortMidiBackend();
    ~PortMidiBackend() override;

    int initialize() override;
    int terminate() override;
    int countDevices() const override;
    DeviceInfo deviceInfo(int device) const override;
    int openInput(int device, int bufferSize) override;
    int close() override;
    int read(long* messages, int max) override;
    QString errorText(int error) const override;

private:
    // PortMidiStream*, kept opaque so that portmidi.h stays out of the program's headers.
    void* stream_ = nullptr;
};

#endif
