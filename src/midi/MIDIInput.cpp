/*
 * Keeps one input object for the process and puts a replaceable backend between it and the MIDI
 * library. The backend is chosen when instance() first runs; init() then starts the library and
 * opens the first input, and read() fetches what arrived and normalizes it. Library errors are
 * printed to stderr and do not stop the sequence. A later instance() after destroy() builds a new
 * object, which needs its own init().
 */
#include "midi/MIDIInput.h"

#include "midi/MIDIBackend.h"
#include "midi/PortMidiBackend.h"

#include <cstdio>

MIDIInput* MIDIInput::_instance = nullptr;
MIDIBackend* MIDIInput::_nextBackend = nullptr;

namespace {

long normalized(long message)
{
    const quint32 status = quint32(message) & 0xFF;
    // Only channel messages carry data bytes in bits 8 to 23.
    if (status < 0x80 || status > 0xEF)
        return message;
    // The masks keep a stray high bit out of the data bytes. For example 0x003C90, key 0x3C on
    // channel 0 with velocity 0, comes back as 0x003C80; the channel in the low four bits is kept.
    const quint32 data1 = (quint32(message) >> 8) & 0x7F;
    const quint32 data2 = (quint32(message) >> 16) & 0x7F;
    quint32 fixedStatus = status;
    if ((status & 0xF0) == 0x90 && data2 == 0)
        fixedStatus = 0x80 | (status & 0x0F);
    return long(fixedStatus | (data1 << 8) | (data2 << 16));
}

} // namespace

MIDIInput* MIDIInput::instance()
{
    if (!_instance) {
        MIDIBackend* backend = _nextBackend ? _nextBackend : new PortMidiBackend;
        // The new object owns the backend from here on, so the pointer is cleared to keep
        // setBackend() from deleting it a second time.
        _nextBackend = nullptr;
        _instance = new MIDIInput(backend);
    }
    return _instance;
}

void MIDIInput::destroy()
{
    if (!_instance)
        return;
    // Only a stream that was opened is closed: with no device there is nothing to close, and the library
    // would only complain of a bad pointer.
    if (_instance->backend_->deviceInfo(_instance->_pmDeviceId).opened) {
        _instance->_pmError = _instance->backend_->close();
        if (_instance->_pmError != MIDIBackend::kNoError)
            _instance->printError("[close] PortMIDI error: %s\n");
    }
    // Terminating comes after the close and before the delete, since both the call and its error
    // text need the backend.
    _instance->_pmError = _instance->backend_->terminate();
    if (_instance->_pmError != MIDIBackend::kNoError)
        _instance->printError("[terminate] PortMIDI error: %s\n");
    delete _instance;
    _instance = nullptr;
}

void MIDIInput::setBackend(MIDIBackend* backend)
{
    destroy();
    delete _nextBackend;
    _nextBackend = backend;
}

MIDIInput::MIDIInput(MIDIBackend* backend) : backend_(backend) {}

MIDIInput::~MIDIInput()
{
    delete backend_;
}

void MIDIInput::printError(const char* format) const
{
    // The format must hold exactly one %s, which takes the library's text for _pmError.
    std::fprintf(stderr, format, backend_->errorText(_pmError).toLocal8Bit().constData());
}

void MIDIInput::init()
{
    _pmError = backend_->initialize();
    if (_pmError != MIDIBackend::kNoError)
        printError("[init] PortMIDI error: %s\n");
    if (!devices().isEmpty())
        setDevice(0);
}

QStringList MIDIInput::devices() const
{
    QStringList names;
    const int count = backend_->countDevices();
    for (int id = 0; id < count; ++id) {
        const MIDIBackend::DeviceInfo info = backend_->deviceInfo(id);
        if (info.input)
            names.append(info.name);
    }
    return names;
}

void MIDIInput::setDevice(int index)
{
    if (index < 0)
        return;
    const int count = backend_->countDevices();
    int inputs = 0;
    for (int id = 0; id < count; ++id) {
        if (!backend_->deviceInfo(id).input)
            continue;
        // Counts inputs only, so that index matches devices(). With an output at id 0 and inputs
        // at 1 and 2, index 1 skips id 1 (0 != 1) and opens id 2.
        if (inputs++ != index)
            continue;
        if (backend_->deviceInfo(_pmDeviceId).opened) {
            _pmError = backend_->close();
            if (_pmError != MIDIBackend::kNoError)
                printError("[setDevice] PortMIDI error: %s\n");
        }
        // Stays false if the open below fails, so a poller started afterwards waits instead of
        // reading.
        open_ = false;
        _pmDeviceId = id;
        _pmError = backend_->openInput(id, kBufferSize);
        if (_pmError != MIDIBackend::kNoError)
            printError("[setDevice] PortMIDI error: %s\n");
        else
            open_ = true;
        // Set even after a failed open: reads then give nothing.
        device_ = index;
        return;
    }
}

QList<long> MIDIInput::read() const
{
    long messages[kBufferSize];
    const int count = backend_->read(messages, kBufferSize);
    QList<long> result;
    // A negative count is an error from the backend and reads as no messages.
    if (count <= 0)
        return result;
    result.reserve(qMin(count, kBufferSize));
    for (int i = 0; i < count && i < kBufferSize; ++i)
        result.append(normalized(messages[i]));
    return result;
}
