// The process-wide audio output: 16-bit stereo at 44,100 Hz to one device, the saturated sum of up to
// two producers. The host library sits behind an AudioBackend (PortAudio unless a test installs another).
#ifndef AUDIO_OUTPUT_H
#define AUDIO_OUTPUT_H

#include "device/AudioBackend.h"
#include "device/Consumer.h"

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

std::unique_ptr<AudioBackend> makePortAudioBackend();

template <typename T>
class AudioOutput : public Consumer<T>
{
    static_assert(std::is_same<T, short>::value, "the output stream carries 16-bit samples");

public:
    using BackendFactory = std::function<std::unique_ptr<AudioBackend>()>;

    // What a machine without any output device is told on standard error, in place of the library's error.
    static constexpr const char* kNoOutputMessage =
        "Audio output: no audio output device was found; nothing can be heard";

    // Made on first use, with no producers, not initialised.
    static AudioOutput* instance()
    {
        std::lock_guard<std::mutex> lock(staticMutex());
        if (!_instance) {
            const BackendFactory& factory = backendFactory();
            _instance = new AudioOutput(factory ? factory() : makePortAudioBackend());
        }
        return _instance;
    }

    // The backend of outputs made from now on; null restores PortAudio.
    static void setBackendFactory(BackendFactory factory)
    {
        std::lock_guard<std::mutex> lock(staticMutex());
        backendFactory() = std::move(factory);
    }

    // Each error text is printed once per process: a machine without sound says so once, not at every
    // set-up of the device.
    static void forgetReportedErrors()
    {
        std::lock_guard<std::mutex> lock(staticMutex());
        reportedErrors().clear();
    }

    void init()
    {
        if (_inited)
            return;
        if (check(_backend->initialize()))
            _inited = true;
    }

    // Every device name, made distinct with " #n" suffixes; the index is the backend's device index.
    std::vector<std::string> devices() const
    {
        std::vector<std::string> names = _backend->deviceNames();
        for (size_t j = 0; j < names.size(); ++j) {
            int k = 1;
            for (size_t l = j + 1; l < names.size(); ++l) {
                if (names[j].compare(0, names[l].size(), names[l]) == 0) {
                    if (k == 1) {
                        names[j] += " #1";
                        k = 2;
                    }
                    names[l] += " #" + std::to_string(k);
                    ++k;
                }
            }
        }
        return names;
    }

    // The names of devices() that can play, in the same order and with the same suffixes, so that a name
    // chosen from this list opens the same device.
    std::vector<std::string> outputDevices() const
    {
        const std::vector<std::string> names = devices();
        std::vector<std::string> outputs;
        for (size_t i = 0; i < names.size(); ++i) {
            if (_backend->canPlay(int(i)))
                outputs.push_back(names[i]);
        }
        return outputs;
    }

    int defaultDeviceIndex() const { return _backend->defaultOutputDevice(); }

    // Empty when there is no default device (or the output is not initialised).
    std::string defaultDevice() const
    {
        const std::vector<std::string> names = devices();
        const int index = defaultDeviceIndex();
        return index >= 0 && index < int(names.size()) ? names[size_t(index)] : std::string();
    }

    bool isInited() const { return _inited; }
    bool isOpen() const { return _open; }
    bool isStarted() const { return _started; }
    int framesPerBuffer() const { return _framesPerBuffer; }
    int error() const { return _error; }
    long underruns() const { return _backend->underruns(); }

    // An unknown name opens the device one past the list, which the backend rejects as invalid.
    void open(const std::string& name, int framesPerBuffer)
    {
        if (_open)
            close();
        _framesPerBuffer = framesPerBuffer;
        _started = false;
        const std::vector<std::string> names = devices();
        int index = int(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                index = int(i);
                break;
            }
        }
        const int error = _backend->openStream(index, framesPerBuffer, &AudioOutput::render, this);
        if (error != 0 && outputDevices().empty()) {
            // The library's "Invalid device" would not tell the listener what it means.
            _error = error;
            report(kNoOutputMessage);
            return;
        }
        if (check(error))
            _open = true;
    }

    // A stream that never opened has nothing to start or stop; its open already said why.
    void start()
    {
        if (_open && check(_backend->startStream()))
            _started = true;
    }

    void stop()
    {
        if (_open && check(_backend->stopStream()))
            _started = false;
    }

    // Drops the producers (they may be deleted right after) and closes the stream, keeping the library up
    // with the devices it found: the next open needs no new probe.
    void release()
    {
        this->clearProducers();
        if (_open)
            close();
    }
    // Drops the producers (they may be deleted right after), closes the stream and shuts the library
    // down; then the object is gone and the next instance() makes a fresh one. After a failure the object
    // stays, without producers. Either way the caller drops its pointer.
    void destroy()
    {
        this->clearProducers();
        if (_open) {
            if (!close())
                return;
        }
        if (_inited) {
            if (!check(_backend->terminate()))
                return;
            _inited = false;
        }
        std::lock_guard<std::mutex> lock(staticMutex());
        if (_instance == this)
            _instance = nullptr;
        delete this;
    }

private:
    explicit AudioOutput(std::unique_ptr<AudioBackend> backend)
        : _backend(std::move(backend))
    {
    }
    ~AudioOutput() override = default;

    bool close()
    {
        if (!check(_backend->closeStream()))
            return false;
        _open = false;
        _started = false;
        return true;
    }

    bool check(int error)
    {
        _error = error;
        if (error == 0)
            return true;
        report("PortAudio error: " + _backend->errorText(error));
        return false;
    }

    static void report(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(staticMutex());
        if (reportedErrors().insert(line).second)
            std::fprintf(stderr, "%s\n", line.c_str());
    }

    // The audio thread. An inactive or missing producer is not asked and adds silence.
    static void render(T* out, unsigned long frames, void* context)
    {
        auto* self = static_cast<AudioOutput*>(context);
        Producer<T>* a = self->producerA();
        Producer<T>* b = self->producerB();
        const int count = int(frames) * AudioBackend::kChannels;
        const T* samplesA = a && a->active() ? a->next(count) : nullptr;
        const T* samplesB = b && b->active() ? b->next(count) : nullptr;
        for (int i = 0; i < count; ++i) {
            int sum = (samplesA ? samplesA[i] : 0) + (samplesB ? samplesB[i] : 0);
            // Two loud voices clip rather than wrap into a click of the opposite sign.
            if (sum > std::numeric_limits<T>::max())
                sum = std::numeric_limits<T>::max();
            else if (sum < std::numeric_limits<T>::min())
                sum = std::numeric_limits<T>::min();
            out[i] = T(sum);
        }
    }

    static std::mutex& staticMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static BackendFactory& backendFactory()
    {
        static BackendFactory factory;
        return factory;
    }
    static std::set<std::string>& reportedErrors()
    {
        static std::set<std::string> errors;
        return errors;
    }

    static inline AudioOutput* _instance = nullptr;

    std::unique_ptr<AudioBackend> _backend;
    int _error = 0;
    bool _open = false;
    bool _inited = false;
    bool _started = false;
    int _framesPerBuffer = 0;
};

#endif
