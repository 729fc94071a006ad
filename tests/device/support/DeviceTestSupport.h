// Shared fixtures of the device tests: an event loop, a private settings store, an engine with a known
// output, and driving a device through the hand-pumped output.
#ifndef DEVICE_TEST_SUPPORT_H
#define DEVICE_TEST_SUPPORT_H

#include "device/EmuEngine.h"

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class PumpedAudioBackend;
class Vellophone_Emu;

// A QCoreApplication for queued calls and timers; made once per test process.
void ensureCoreApplication();

// Runs the event loop until the condition holds; false after the time-out.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

// The program's settings store moved to a folder of this test's own, empty at first.
class IsolatedSettings
{
public:
    IsolatedSettings();
    ~IsolatedSettings();
    void set(const QString& key, const QVariant& value);

private:
    QTemporaryDir _dir;
};

// An engine whose output tells where it is: both samples of stream frame n (counted from the start of
// the track, skips included) are 1 + n % 30000, so a test can read positions off the sound. Silence
// while no track is started.
class ScriptedEngine : public EmuEngine
{
public:
    struct Calls {
        std::mutex mutex;
        std::vector<QByteArray> loads;
        std::vector<QByteArray> appends;
        std::atomic<int> starts{0};
        std::atomic<long> skippedSamples{0};
        std::atomic<bool> fillPastEnd{false};
        std::atomic<bool> pcmDiscrete{false};
        std::atomic<int> opllPatchset{-1};
        // The bank offset PCM voice 0 reports it reads next (the other voices are stopped).
        std::atomic<long> pcmVoiceNext{-1};
        // Held by a test, it keeps every render from finishing: the output then asks for sound not yet
        // rendered.
        std::mutex renderGate;
        // Run once, inside the next skip (and then forgotten): what may happen while a stream is being run
        // to its place.
        std::function<void()> duringSkip;
        double trebleDb = 0;
        double bassHz = 0;
    };

    explicit ScriptedEngine(TrackLengths lengths, Calls* calls = nullptr);

    // Another of the same lengths, noting its calls where this one does.
    std::unique_ptr<EmuEngine> createAnother() const override;

    static short sampleAt(long frame) { return short(1 + frame % 30000); }

    const char* load(const QByteArray& vgm) override;
    const char* append(const QByteArray& commands) override;
    const char* warning() override { return nullptr; }
    const char* startTrack(int track) override;
    const char* trackLengths(TrackLengths& out) override;
    const char* skip(long samples) override;
    const char* play(long samples, short* out) override;
    void setEqualizer(double trebleDb, double bassHz) override;
    void setPCMDiscrete(bool discrete) override;
    void setFillPastEndWithPCM(bool fill) override;
    void setOPLLPatchset(int type) override;
    long pcmVoiceNext(int voice) override;

    // Refuse the next load with this text (null: accept).
    const char* failLoad = nullptr;

private:
    TrackLengths _lengths;
    Calls* _calls;
    Calls _ownCalls;
    bool _started = false;
    long _frame = 0;
};

// Pumps one audio buffer at a time, each once the device has its next half ready, and returns the
// samples mixed. Every device given is waited for.
std::vector<short> pumpBuffers(PumpedAudioBackend& backend, const std::vector<Vellophone_Emu*>& devices,
                               int buffers);

#endif
