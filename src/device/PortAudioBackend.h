// The real output: PortAudio's default host API.
#ifndef PORT_AUDIO_BACKEND_H
#define PORT_AUDIO_BACKEND_H

#include "device/AudioBackend.h"

#include <atomic>

class PortAudioBackend : public AudioBackend
{
public:
    PortAudioBackend();
    ~PortAudioBackend() override;

    int initialize() override;
    int terminate() override;
    std::vector<std::string> deviceNames() const override;
    int defaultOutputDevice() const override;
    bool canPlay(int device) const override;
    int openStream(int device, int framesPerBuffer, RenderCallback callback, void* context) override;
    int startStream() override;
    int stopStream() override;
    int closeStream() override;
    std::string errorText(int error) const override;

    // What PortAudio reports of the open stream's output buffering, in seconds; 0 without a stream.
    double outputLatencySeconds() const;

    // How often the host ran out of sound since the backend was made: each one is heard as a gap, and
    // through PulseAudio's ALSA plugin it also reconnects the stream.
    long underruns() const override { return _underruns.load(std::memory_order_relaxed); }

    // For PortAudio's callback.
    void render(short* out, unsigned long frames) { _callback(out, frames, _context); }
    void countUnderrun() { _underruns.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<long> _underruns{0};
    void* _stream = nullptr;
    RenderCallback _callback = nullptr;
    void* _context = nullptr;
};

#endif
