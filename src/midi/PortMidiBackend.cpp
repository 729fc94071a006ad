/*
 * Passes the backend's calls on to PortMidi and copies its device records into DeviceInfo. A
 * single stream is kept: openInput() sets it, read() and close() use it, and it is null after a
 * close or a failed open. Error codes go back unchanged, so that errorText() can put them into
 * words.
 */
#include "midi/PortMidiBackend.h"

#include <portmidi.h>

namespace {
// Events fetched from PortMidi per call into its read function.
constexpr int kReadChunk = 128;
} // namespace

PortMidiBackend::PortMidiBackend() = default;

PortMidiBackend::~PortMidiBackend() = default;

int PortMidiBackend::initialize()
{
    return Pm_Initialize();
}

int PortMidiBackend::terminate()
{
    return Pm_Terminate();
}

int PortMidiBackend::countDevices() const
{
    return Pm_CountDevices();
}

MIDIBackend::DeviceInfo PortMidiBackend::deviceInfo(int device) const
{
    DeviceInfo info;
    const PmDeviceInfo* pmInfo = Pm_GetDeviceInfo(device);
    // PortMidi gives null for an id out of range; the answer is then a default DeviceInfo.
    if (!pmInfo)
        return info;
    info.name = QString::fromUtf8(pmInfo->name ? pmInfo->name : "");
    info.input = pmInfo->input != 0;
    info.output = pmInfo->output != 0;
    info.opened = pmInfo->opened != 0;
    return info;
}

int PortMidiBackend::openInput(int device, int bufferSize)
{
    PortMidiStream* stream = nullptr;
    const PmError error = Pm_OpenInput(&stream, device, nullptr, bufferSize, nullptr, nullptr);
    stream_ = error == pmNoError ? stream : nullptr;
    return error;
}

int PortMidiBackend::close()
{
    // Closing without a stream reports PortMidi's bad-pointer error, which the caller prints.
    const PmError error = Pm_Close(static_cast<PortMidiStream*>(stream_));
    stream_ = nullptr;
    return error;
}

int PortMidiBackend::read(long* messages, int max)
{
    PmEvent events[kReadChunk];
    // The smaller limit keeps the count within both the local array and the caller's.
    const int count = Pm_Read(static_cast<PortMidiStream*>(stream_), events, qMin(max, kReadChunk));
    if (count < 0)
        return count;
    // Going through quint32 keeps a message with its top bit set from turning negative where long
    // has 64 bits.
    for (int i = 0; i < count; ++i)
        messages[i] = long(quint32(events[i].message));
    return count;
}

QString PortMidiBackend::errorText(int error) const
{
    return QString::fromUtf8(Pm_GetErrorText(PmError(error)));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro, Clang through __has_feature.
#define VELLO_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLO_LEAK_CHECKED 1
#endif
#endif
#ifdef VELLO_LEAK_CHECKED
// PortMidi keeps the default device names it looks up at initialisation and never frees them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    // Matches leaks with this function in their stack. The weak symbol yields to another
    // definition in the program.
    return "leak:find_default_device\n";
}
#endif
