/*
 * Plays the part of a MIDI library from memory: a test scripts devices and messages in, and the
 * code under test opens, reads and closes through the MIDIBackend overrides. Both sides meet in
 * the fields behind one non-recursive mutex, held for a whole method body, so a locking method
 * must not call another.
 */
#include "midi/FakeMIDIBackend.h"


FakeMIDIBackend::FakeMIDIBackend() = default;

FakeMIDIBackend::~FakeMIDIBackend() = default;

// A device is either input or output, and its number is its position in the list.
void FakeMIDIBackend::addDevice(const QString& name, bool input)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DeviceInfo info;
    info.name = name;
    info.input = input;
    info.output = !input;
    devices_.append(info);
}

void FakeMIDIBackend::setOpenFails(bool fails)
{
    std::lock_guard<std::mutex> lock(mutex_);
    openFails_ = fails;
}

void FakeMIDIBackend::push(const QList<long>& burst)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Needs no open device; messages wait in the queue, also across close().
    queue_.append(burst);
}

int FakeMIDIBackend::openDevice() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openDevice_;
}

int FakeMIDIBackend::openCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return openCount_;
}

bool FakeMIDIBackend::initialized() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return initialized_;
}

int FakeMIDIBackend::pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(queue_.size());
}

int FakeMIDIBackend::readCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return readCount_;
}

int FakeMIDIBackend::initialize()
{
    std::lock_guard<std::mutex> lock(mutex_);
    initialized_ = true;
    return kNoError;
}

int FakeMIDIBackend::terminate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    initialized_ = false;
    return kNoError;
}

int FakeMIDIBackend::countDevices() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(devices_.size());
}

MIDIBackend::DeviceInfo FakeMIDIBackend::deviceInfo(int device) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (device < 0 || device >= devices_.size())
        return DeviceInfo();
    DeviceInfo info = devices_.at(device);
    // Worked out on the copy; the stored entry is never marked.
    info.opened = device == openDevice_;
    return info;
}

int FakeMIDIBackend::openInput(int device, int)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The range test must come before at(). A refused opening leaves the current device and the
    // count as they were.
    if (openFails_ || device < 0 || device >= devices_.size() || !devices_.at(device).input)
        return kOpenFailed;
    openDevice_ = device;
    ++openCount_;
    return kNoError;
}

int FakeMIDIBackend::close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (openDevice_ < 0)
        return kBadPointer;
    openDevice_ = -1;
    return kNoError;
}

int FakeMIDIBackend::read(long* messages, int max)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the open check, so refused reads count too.
    ++readCount_;
    if (openDevice_ < 0)
        return kBadPointer;
    // With 5 messages queued and a max of 3, successive reads return 3, 2 and 0.
    const int count = int(qMin<qsizetype>(max, queue_.size()));
    for (int i = 0; i < count; ++i)
        messages[i] = queue_.at(i);
    queue_.remove(0, count);
    return count;
}

QString FakeMIDIBackend::errorText(int error) const
{
    switch (error) {
    case kNoError:
        return QStringLiteral("No error");
    case kBadPointer:
        return QStringLiteral("Bad pointer");
    case kOpenFailed:
        return QStringLiteral("Device could not be opened");
    default:
        return QStringLiteral("Unknown error");
    }
}
