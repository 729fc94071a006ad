// The process-wide MIDI input: lists input devices, opens one and hands over what arrived.
#ifndef VELLO_MIDI_MIDIINPUT_H
#define VELLO_MIDI_MIDIINPUT_H

#include <QList>
#include <QStringList>

class MIDIBackend;

class MIDIInput {
public:
    // Events buffered by the open stream, and the most messages one read hands over.
    static constexpr int kBufferSize = 128;

    static MIDIInput* instance();
    // Closes the stream, shuts the library down and deletes the singleton.
    static void destroy();
    // The library the next singleton uses (ownership passes); null means PortMidi. A singleton that exists is
    // destroyed first.
    static void setBackend(MIDIBackend* backend);

    // Starts the library and opens the first input device when there is one.
    void init();
    // Names of the input devices, in the library's order.
    QStringList devices() const;
    // Opens the input at `index` of devices(); an index with no input changes nothing.
    void setDevice(int index);
    // Index among the input devices of the one opened; -1 until one is.
    int device() const { return device_; }
    // Whether an input stream is open, so that reads can give anything. Changes only while no poller runs.
    bool isOpen() const { return open_; }
    // Messages that arrived, at most kBufferSize, with data bytes cut to seven bits and note-ons of velocity 0
    // turned into the note-offs they mean. Runs on the poller thread.
    QList<long> read() const;

private:
    explicit MIDIInput(MIDIBackend* backend);
    ~MIDIInput();
    void printError(const char* format) const;

    static MIDIInput* _instance;
    static MIDIBackend* _nextBackend;

    MIDIBackend* backend_;
    int device_ = -1;
    bool open_ = false;
    int _pmError = 0;
    int _pmDeviceId = 0;
};

#endif
