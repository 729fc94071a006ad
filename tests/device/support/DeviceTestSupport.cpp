/*
 * Gives device tests an event loop, settings of their own and an engine whose sound reveals its
 * position. ScriptedEngine notes the calls it receives in a Calls record that the test can read or
 * use to interfere, through a render gate and a callback run during a skip. pumpBuffers() ties
 * this to the audio output by waiting for each device before every buffer.
 */
#include "device/support/DeviceTestSupport.h"

#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <algorithm>

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static because QCoreApplication keeps referring to them. The object itself is left alive
    // until the process ends.
    static int argc = 1;
    static char name[] = "device_test";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // time-out of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

IsolatedSettings::IsolatedSettings()
{
    // The path applies to the whole process and only to QSettings made later, so this object must
    // come before the code that reads settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _dir.path());
}

IsolatedSettings::~IsolatedSettings() = default;

void IsolatedSettings::set(const QString& key, const QVariant& value)
{
    QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
    settings.setValue(key, value);
}

// A Calls passed in is not owned and must outlive the engine; without one the engine notes into
// its own.
ScriptedEngine::ScriptedEngine(TrackLengths lengths, Calls* calls)
    : _lengths(lengths)
    , _calls(calls ? calls : &_ownCalls)
{
}

std::unique_ptr<EmuEngine> ScriptedEngine::createAnother() const
{
    // One that keeps its own calls keeps them apart from this one, which may go first.
    return std::make_unique<ScriptedEngine>(_lengths, _calls == &_ownCalls ? nullptr : _calls);
}

const char* ScriptedEngine::load(const QByteArray& vgm)
{
    // Refuses one load only: the text is cleared before returning. A refused load is not noted and
    // leaves a started track running, while an accepted one silences the engine until
    // startTrack().
    if (const char* error = failLoad) {
        failLoad = nullptr;
        return error;
    }
    std::lock_guard<std::mutex> lock(_calls->mutex);
    _calls->loads.push_back(vgm);
    _started = false;
    return nullptr;
}

const char* ScriptedEngine::append(const QByteArray& commands)
{
    std::lock_guard<std::mutex> lock(_calls->mutex);
    _calls->appends.push_back(commands);
    return nullptr;
}

const char* ScriptedEngine::startTrack(int)
{
    _started = true;
    _frame = 0;
    ++_calls->starts;
    return nullptr;
}

const char* ScriptedEngine::trackLengths(TrackLengths& out)
{
    out = _lengths;
    return nullptr;
}

const char* ScriptedEngine::skip(long samples)
{
    std::function<void()> during;
    {
        std::lock_guard<std::mutex> lock(_calls->mutex);
        // Swapping with an empty function forgets the callback as it is taken. It runs after the
        // lock is released, so it may itself use the mutex without a deadlock.
        during.swap(_calls->duringSkip);
    }
    if (during)
        during();
    // Samples count both stereo channels: skip(2000) moves 1000 frames on, and the next sample
    // played from the start is then 1001.
    _frame += samples / 2;
    _calls->skippedSamples += samples;
    return nullptr;
}

const char* ScriptedEngine::play(long samples, short* out)
{
    {
        // Taken and released at once: rendering stops here while a test holds the gate, and
        // otherwise passes through.
        std::lock_guard<std::mutex> gate(_calls->renderGate);
    }
    for (long i = 0; i < samples / 2; ++i) {
        // The position advances only while a track is started. From frame 0, play(8) writes 1, 1,
        // 2, 2, 3, 3, 4, 4.
        const short value = _started ? sampleAt(_frame++) : 0;
        out[2 * i] = value;
        out[2 * i + 1] = value;
    }
    return nullptr;
}

void ScriptedEngine::setEqualizer(double trebleDb, double bassHz)
{
    // The two gains are plain doubles and need the mutex; the setters below write atomics and do
    // without it.
    std::lock_guard<std::mutex> lock(_calls->mutex);
    _calls->trebleDb = trebleDb;
    _calls->bassHz = bassHz;
}

void ScriptedEngine::setPCMDiscrete(bool discrete) { _calls->pcmDiscrete = discrete; }

void ScriptedEngine::setFillPastEndWithPCM(bool fill) { _calls->fillPastEnd = fill; }

void ScriptedEngine::setOPLLPatchset(int type) { _calls->opllPatchset = type; }

long ScriptedEngine::pcmVoiceNext(int voice) { return voice == 0 ? _calls->pcmVoiceNext.load() : -1; }

std::vector<short> pumpBuffers(PumpedAudioBackend& backend, const std::vector<Vellophone_Emu*>& devices,
                               int buffers)
{
    std::vector<short> mixed;
    for (int i = 0; i < buffers; ++i) {
        // All devices must be ready before the pump, since one callback mixes them. Entries must
        // not be null here.
        for (Vellophone_Emu* device : devices) {
            if (!device->waitUntilReadable(20000)) {
                ADD_FAILURE() << "the render thread did not deliver a half";
                return mixed;
            }
        }
        const std::vector<short> chunk = backend.pump(backend.framesPerBuffer());
        mixed.insert(mixed.end(), chunk.begin(), chunk.end());
    }
    return mixed;
}
