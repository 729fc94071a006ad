/*
 * Runs an output's stream callback on whichever thread calls pump() and returns the samples it
 * wrote. A stream must be initialized, opened and started, in that order, before pump() gives
 * anything. Opening, stopping, closing and pumping share one mutex, so a stream cannot stop or
 * close halfway through a pump. A global pointer lets a caller reach the backend that an output
 * built for itself through the installed factory.
 */
#include "device/PumpedAudioBackend.h"

#include "device/AudioOutput.h"

#include <portaudio.h>

#include <algorithm>

namespace {
std::atomic<PumpedAudioBackend*> g_current{nullptr};
}

PumpedAudioBackend::PumpedAudioBackend(std::vector<std::string> devices, int defaultDevice)
    : _devices(std::move(devices))
    , _defaultDevice(defaultDevice)
{
    g_current.store(this);
}

PumpedAudioBackend::~PumpedAudioBackend()
{
    PumpedAudioBackend* self = this;
    // Clears the pointer only while it still names this backend; if a newer one has been built
    // since, that one stays current.
    g_current.compare_exchange_strong(self, nullptr);
}

void PumpedAudioBackend::install()
{
    AudioOutput<short>::setBackendFactory([] { return std::make_unique<PumpedAudioBackend>(); });
}

void PumpedAudioBackend::uninstall() { AudioOutput<short>::setBackendFactory(nullptr); }

PumpedAudioBackend* PumpedAudioBackend::current() { return g_current.load(); }

int PumpedAudioBackend::initialize()
{
    _initialized = true;
    return 0;
}

int PumpedAudioBackend::terminate()
{
    if (!_initialized)
        return kNotInitialized;
    _initialized = false;
    return 0;
}

std::vector<std::string> PumpedAudioBackend::deviceNames() const
{
    return _initialized ? _devices : std::vector<std::string>{};
}

int PumpedAudioBackend::defaultOutputDevice() const
{
    // An index outside the list counts as no default: with one device, 1 gives -1.
    return _initialized && _defaultDevice >= 0 && _defaultDevice < int(_devices.size()) ? _defaultDevice : -1;
}

int PumpedAudioBackend::openStream(int device, int framesPerBuffer, RenderCallback callback, void* context)
{
    if (!_initialized)
        return kNotInitialized;
    if (device < 0 || device >= int(_devices.size()))
        return kInvalidDevice;
    std::lock_guard<std::mutex> lock(_callbackMutex);
    _device = device;
    _framesPerBuffer = framesPerBuffer;
    _callback = callback;
    _context = context;
    _open = true;
    return 0;
}

int PumpedAudioBackend::startStream()
{
    if (!_open)
        return kBadStreamPtr;
    if (_running)
        return kStreamIsNotStopped;
    _running = true;
    return 0;
}

int PumpedAudioBackend::stopStream()
{
    if (!_open)
        return kBadStreamPtr;
    if (!_running)
        return kStreamIsStopped;
    // Waits for a pump in progress, as Pa_StopStream waits for the callback.
    std::lock_guard<std::mutex> lock(_callbackMutex);
    _running = false;
    return 0;
}

int PumpedAudioBackend::closeStream()
{
    if (!_open)
        return kBadStreamPtr;
    std::lock_guard<std::mutex> lock(_callbackMutex);
    _running = false;
    _open = false;
    _callback = nullptr;
    return 0;
}

std::string PumpedAudioBackend::errorText(int error) const { return Pa_GetErrorText(error); }

std::vector<short> PumpedAudioBackend::pump(int frames)
{
    std::vector<short> mixed;
    // Held for the whole pump and not recursive, so the callback must not stop or close the stream
    // itself.
    std::lock_guard<std::mutex> lock(_callbackMutex);
    // A buffer size of 0 would make every chunk 0 and the loop below endless.
    if (!_running || !_callback || _framesPerBuffer <= 0 || frames <= 0)
        return mixed;
    mixed.resize(size_t(frames) * kChannels);
    for (int done = 0; done < frames;) {
        // With a buffer of 256, 600 frames run as 256, 256 and 88.
        const int chunk = std::min(_framesPerBuffer, frames - done);
        _callback(mixed.data() + size_t(done) * kChannels, unsigned(chunk), _context);
        done += chunk;
    }
    return mixed;
}
