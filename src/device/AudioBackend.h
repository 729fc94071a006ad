// The host audio library as the output stream uses it. Error values are PortAudio's codes (0: none), so
// that every backend reports the same way.
#ifndef AUDIO_BACKEND_H
#define AUDIO_BACKEND_H

#include "model/Timing.h"

#include <string>
#include <vector>

class AudioBackend
{
public:
    // Fills frames interleaved stereo 16-bit frames. Runs on the backend's audio thread; must not block.
    using RenderCallback = void (*)(short* out, unsigned long frames, void* context);

    static constexpr int kChannels = 2;
    static constexpr double kSampleRateHz = Timing::kSampleRateHz;

    virtual ~AudioBackend();

    virtual int initialize() = 0;
    virtual int terminate() = 0;
    // Every device the library lists, in its order (the index is the library's device index).
    virtual std::vector<std::string> deviceNames() const = 0;
    // -1 when there is no default output device.
    virtual int defaultOutputDevice() const = 0;
    // Whether the device at this index has output channels (a microphone has none). Every device by default.
    virtual bool canPlay(int device) const;
    // An output-only 16-bit stereo stream at 44,100 Hz calling back with exactly framesPerBuffer frames.
    virtual int openStream(int device, int framesPerBuffer, RenderCallback callback, void* context) = 0;
    virtual int startStream() = 0;
    virtual int stopStream() = 0;
    virtual int closeStream() = 0;
    virtual std::string errorText(int error) const = 0;
    // How often the host ran out of sound since the backend was made. None by default.
    virtual long underruns() const;
};

#endif
