// An output with no sound card: the caller drives the stream callback by hand and reads what was mixed.
// Tests and benchmarks use it in place of PortAudio.
#ifndef PUMPED_AUDIO_BACKEND_H
#define PUMPED_AUDIO_BACKEND_H

#include "device/AudioBackend.h"

#include <atomic>
#include <mutex>
#include <vector>

class PumpedAudioBackend : public AudioBackend
{
public:
    // Codes in PortAudio's numbering, so the output prints the same texts.
    static constexpr int kInvalidDevice = -9996;
    static constexpr int kBadStreamPtr = -9988;
    static constexpr int kStreamIsStopped = -9983;
    static constexpr int kStreamIsNotStopped = -9982;
    static constexpr int kNotInitialized = -10000;

    explicit PumpedAudioBackend(std::vector<std::string> devices = {"Pumped output"}, int defaultDevice = 0);
    ~PumpedAudioBackend() override;

    // Makes every AudioOutput built from now on use a new pumped backend (until restored).
    static void install();
    // Back to PortAudio for the outputs built from now on.
    static void uninstall();
    // The pumped backend most recently built and still alive, or null.
    static PumpedAudioBackend* current();

    int initialize() override;
    int terminate() override;
    std::vector<std::string> deviceNames() const override;
    int defaultOutputDevice() const override;
    int openStream(int device, int framesPerBuffer, RenderCallback callback, void* context) override;
    int startStream() override;
    int stopStream() override;
    int closeStream() override;
    std::string errorText(int error) const override;
    long underruns() const override { return _underruns.load(); }

    // Runs the callback for frames frames, in callbacks of the stream's buffer size (the last may be
    // shorter), and returns the interleaved samples mixed. A stream that is not running gives nothing.
    std::vector<short> pump(int frames);
    int framesPerBuffer() const { return _framesPerBuffer; }
    bool isOpen() const { return _open; }
    bool isRunning() const { return _running; }
    int openedDevice() const { return _device; }
    // As a host that ran out of sound that many more times.
    void addUnderruns(long count) { _underruns += count; }

private:
    std::vector<std::string> _devices;
    int _defaultDevice;
    bool _initialized = false;
    bool _open = false;
    std::atomic<bool> _running{false};
    std::atomic<long> _underruns{0};
    int _device = -1;
    int _framesPerBuffer = 0;
    RenderCallback _callback = nullptr;
    void* _context = nullptr;
    // One callback at a time, as a real audio thread runs them.
    std::mutex _callbackMutex;
};

#endif
