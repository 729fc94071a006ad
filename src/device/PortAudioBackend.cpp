#include "device/PortAudioBackend.h"

#include "device/HostNoiseFilter.h"

#include <QtGlobal>

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <mutex>
#include <pthread.h>

namespace {

// ALSA reports every device it probes and cannot open (and every underrun it recovers from) on standard
// error; the program reports what matters through PortAudio's results.
void ignoreALSAMessage(const char*, int, const char*, int, const char*, ...) {}

void quietenHostLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // PortAudio's JACK client would try to start a server on every probe, and report the failure.
        if (!qEnvironmentVariableIsSet("JACK_NO_START_SERVER"))
            qputenv("JACK_NO_START_SERVER", "1");
        snd_lib_error_set_handler(&ignoreALSAMessage);
    });
}

// PortAudio's thread. The time information is not used.
int streamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* userData)
{
    // It would carry the program's name, as the main thread does: named, profilers and the idle benchmark
    // tell the two apart.
    thread_local bool named = false;
    if (!named) {
        pthread_setname_np(pthread_self(), "vello-audio");
        named = true;
    }
    auto* backend = static_cast<PortAudioBackend*>(userData);
    if (flags & paOutputUnderflow)
        backend->countUnderrun();
    backend->render(static_cast<short*>(output), frames);
    return paContinue;
}

} // namespace

PortAudioBackend::PortAudioBackend() = default;

PortAudioBackend::~PortAudioBackend() = default;

int PortAudioBackend::initialize()
{
    quietenHostLibraries();
    const HostNoiseFilter filter;
    return Pa_Initialize();
}

int PortAudioBackend::terminate()
{
    const HostNoiseFilter filter;
    return Pa_Terminate();
}

std::vector<std::string> PortAudioBackend::deviceNames() const
{
    std::vector<std::string> names;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        names.emplace_back(info && info->name ? info->name : "");
    }
    return names;
}

int PortAudioBackend::defaultOutputDevice() const
{
    const PaDeviceIndex index = Pa_GetDefaultOutputDevice();
    return index == paNoDevice ? -1 : index;
}

bool PortAudioBackend::canPlay(int device) const
{
    if (device < 0 || device >= Pa_GetDeviceCount())
        return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    return info && info->maxOutputChannels > 0;
}

int PortAudioBackend::openStream(int device, int framesPerBuffer, RenderCallback callback, void* context)
{
    _callback = callback;
    _context = context;
    PaStreamParameters output{};
    output.device = device;
    output.channelCount = kChannels;
    output.sampleFormat = paInt16;
    // One buffer: the host keeps as little as it can after the callback, so that a smaller buffer
    // setting shortens the whole way to the speaker, not only the callback's part of it.
    output.suggestedLatency = framesPerBuffer > 0 ? framesPerBuffer / kSampleRateHz : 0;
    output.hostApiSpecificStreamInfo = nullptr;
    PaStream* stream = nullptr;
    const PaError error =
        Pa_OpenStream(&stream, nullptr, &output, kSampleRateHz, framesPerBuffer, paNoFlag, &streamCallback, this);
    if (error == paNoError)
        _stream = stream;
    return error;
}

int PortAudioBackend::startStream() { return Pa_StartStream(_stream); }

int PortAudioBackend::stopStream() { return Pa_StopStream(_stream); }

int PortAudioBackend::closeStream()
{
    const PaError error = Pa_CloseStream(_stream);
    if (error == paNoError)
        _stream = nullptr;
    return error;
}

std::string PortAudioBackend::errorText(int error) const
{
    const char* text = Pa_GetErrorText(error);
    return text ? text : "";
}

double PortAudioBackend::outputLatencySeconds() const
{
    const PaStreamInfo* info = _stream ? Pa_GetStreamInfo(_stream) : nullptr;
    return info ? info->outputLatency : 0.0;
}
