// The MIDI library as the live input sees it: PortMidi in the program, a scripted stand-in in tests.
#ifndef VELLO_MIDI_MIDIBACKEND_H
#define VELLO_MIDI_MIDIBACKEND_H

#include <QString>

class MIDIBackend {
public:
    struct DeviceInfo {
        QString name;
        bool input = false;
        bool output = false;
        bool opened = false;
    };

    // 0 means no error; other codes are the library's own, explained by errorText.
    static constexpr int kNoError = 0;

    MIDIBackend() = default;
    MIDIBackend(const MIDIBackend&) = delete;
    MIDIBackend& operator=(const MIDIBackend&) = delete;
    virtual ~MIDIBackend();

    virtual int initialize() = 0;
    virtual int terminate() = 0;
    virtual int countDevices() const = 0;
    // Devices are numbered by the library, inputs and outputs together.
    virtual DeviceInfo deviceInfo(int device) const = 0;
    // Opens the device as the one input stream, buffering up to bufferSize events.
    virtual int openInput(int device, int bufferSize) = 0;
    virtual int close() = 0;
    // Packed messages (status in bits 0-7, data bytes in bits 8-15 and 16-23) that arrived, at most `max`;
    // the count, or a negative error code.
    virtual int read(long* messages, int max) = 0;
    virtual QString errorText(int error) const = 0;
};

#endif
