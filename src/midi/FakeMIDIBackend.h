// A MIDI library stand-in for tests: scripted devices and messages, no hardware, safe across threads.
#ifndef VELLO_MIDI_FAKEMIDIBACKEND_H
#define VELLO_MIDI_FAKEMIDIBACKEND_H

#include "midi/MIDIBackend.h"

#include <QList>
#include <mutex>

class FakeMIDIBackend : public MIDIBackend {
public:
    // Error codes in the library's style: negative, with their texts.
    static constexpr int kBadPointer = -10000;
    static constexpr int kOpenFailed = -10001;

    FakeMIDIBackend();
    ~FakeMIDIBackend() override;

    // Scripting, from the test's thread.
    void addDevice(const QString& name, bool input);
    // Later openings fail with kOpenFailed.
    void setOpenFails(bool fails);
    // Messages that arrive together: one read hands over as many of them as it may take.
    void push(const QList<long>& burst);
    // The library's device number of the open input; -1 when none.
    int openDevice() const;
    int openCount() const;
    bool initialized() const;
    // Messages pushed and not yet read.
    int pending() const;
    // Calls of read() so far.
    int readCount() const;

    int initialize() override;
    int terminate() override;
    int countDevices() const override;
    DeviceInfo deviceInfo(int device) const override;
    int openInput(int device, int bufferSize) override;
    int close() override;
    int read(long* messages, int max) override;
    QString errorText(int error) const override;

private:
    // A standard mutex, so that ThreadSanitizer sees the hand-over to the poller thread.
    mutable std::mutex mutex_;
    QList<DeviceInfo> devices_;
    QList<long> queue_;
    int openDevice_ = -1;
    int openCount_ = 0;
    int readCount_ = 0;
    bool openFails_ = false;
    bool initialized_ = false;
};

#endif
