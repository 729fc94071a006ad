#include "device/Application.h"

#include "device/AudioOutput.h"
#include "device/Vellophone.h"
#include "device/Vellophone_Dual.h"
#include "device/Vellophone_Emu.h"
#include "device/Vellophone_Standin.h"
#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Timing.h"

#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QTextStream>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace Vellophone_Studio;

namespace {

constexpr int kDefaultAudioBufferFrames = 1024;
constexpr int kDefaultReadBufferSize = 1;
// MIDI note numbers are 7-bit; the model's velocities run to 100.
constexpr int kHighestKey = 127;
constexpr int kHighestVelocity = 100;

// PortAudio with 0 frames per buffer calls back with any count, which the devices' double buffer cannot
// take; a stored 0 (or a damaged value) reads as the default.
int audioBufferFrames(const QSettings& settings)
{
    bool ok = false;
    const int frames = settings.value(AudioBufferSizeKey, kDefaultAudioBufferFrames).toInt(&ok);
    if (!ok || frames <= 0)
        return kDefaultAudioBufferFrames;
    return std::min(frames, Vellophone_Emu::kMaxAudioBufferFrames);
}

int readBufferSize(const QSettings& settings, const QString& key)
{
    bool ok = false;
    const int size = settings.value(key, kDefaultReadBufferSize).toInt(&ok);
    if (!ok || size <= 0)
        return kDefaultReadBufferSize;
    return std::min(size, Vellophone_Emu::kMaxReadBufferSize);
}

float samplesToBeats(uint32_t samples, int tempo)
{
    return Timing::samplesToBeats(samples, tempo);
}

} // namespace

// What a play worker needs, all taken on the GUI thread when the request is made.
struct Application::PlayJob {
    enum Kind { FrontPattern, Song, PatternRange, SongRange };

    Kind kind = FrontPattern;
    // The snapshot, what of it is played and from where.
    CompileService::Job compile;
    // Samples: where the device starts (or, for a range, counts from).
    int offset = 0;
    uint64_t request = 0;
    // Carries on from where the sounding song is instead of starting it.
    bool resume = false;
};

struct Application::LastPlay {
    PlayJob::Kind kind = PlayJob::FrontPattern;
    // The project's pattern by index; a pattern outside the project by a copy.
    int patternIndex = -1;
    std::unique_ptr<Pattern> ownPattern;
    float start = -1.0f;
    float end = -1.0f;
};

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , _undoStack(this)
{
    setupVellophone();
}

Application::~Application()
{
    {
        std::lock_guard<std::mutex> lock(_playMutex);
        dropPendingPlays();
    }
    waitForWorkers();

    if (_audioOutput) {
        _audioOutput->stop();
        _audioOutput->destroy();
        _audioOutput = nullptr;
    }
    delete _vellophone;
    _vellophone = nullptr;
}

void Application::setupVellophone(bool probeDevices)
{
    // A song that sounds, or is on its way to the device, goes with the device: said as any other stop.
    const bool endsPlayback = _vellophone
        && (_vellophone->isPlaying() || _compileService.running(CompileService::Purpose::Play) > 0);
    // The devices and the output are about to go: no worker may still be on its way to them.
    {
        std::lock_guard<std::mutex> lock(_playMutex);
        dropPendingPlays();
    }
    waitForWorkers();

    QSettings settings(Organization, Vellophone_Studio::Application);
    const int audioFrames = audioBufferFrames(settings);
    const int quantity = settings.value(NumberOfVellophonesKey, 1).toInt();
    const QString role1 = settings.value(Vellophone1Key, Emulator).toString();
    const QString role2 = settings.value(Vellophone2Key, Emulator).toString();
    // A layout this program does not know gets a device that only keeps time, never none at all.
    const bool knownLayout = quantity == 1 || quantity == 2;
    const bool firstEmulated = knownLayout && role1 == Emulator;
    const bool secondEmulated = quantity == 2 && role2 == Emulator;

    std::unique_lock<std::mutex> lock(_playMutex);
    const bool emulated = firstEmulated || secondEmulated;
    if (_audioOutput) {
        _audioOutput->stop();
        if (probeDevices || !emulated) {
            _audioOutput->destroy();
            _audioOutput = nullptr;
        } else {
            _audioOutput->release();
        }
    }

    if (emulated) {
        if (!_audioOutput)
            _audioOutput = AudioOutput<short>::instance();
        _audioOutput->init();
        const QString device =
            settings.value(OutputDeviceKey, QString::fromStdString(_audioOutput->defaultDevice())).toString();
        _audioOutput->open(device.toStdString(), audioFrames);
    }

    Vellophone* first = nullptr;
    if (firstEmulated) {
        auto* emulator = new Vellophone_Emu(_project, readBufferSize(settings, ReadBufferSizeKey));
        _audioOutput->producer(emulator);
        first = emulator;
    } else {
        first = new Vellophone_Standin(_project);
    }

    Vellophone* second = nullptr;
    if (quantity == 2) {
        if (secondEmulated) {
            // The live-key device takes the shorter interactive buffer only beside a song emulator.
            const QString key = firstEmulated ? InteractiveReadBufferSizeKey : ReadBufferSizeKey;
            auto* emulator = new Vellophone_Emu(_project, readBufferSize(settings, key));
            _audioOutput->producer(emulator);
            second = emulator;
        } else {
            second = new Vellophone_Standin(_project);
        }
    }

    delete _vellophone;
    _vellophone = second ? new Vellophone_Dual(first, second) : first;
    _songEmulated = firstEmulated;
    _keysEmulated = quantity == 2 ? secondEmulated : firstEmulated;
    // The old device took its song and its pause with it.
    _paused = false;
    _lastPlay.reset();

    if (_audioOutput)
        _audioOutput->start();
    lock.unlock();

    connect(_vellophone, &Vellophone::pcmUploadStarted, this, &Application::pcmUploadStarted);
    connect(_vellophone, &Vellophone::pcmUploadFinished, this, &Application::pcmUploadFinished);
    // A new output counts from nothing.
    _underrunsCounted = false;
    connect(_vellophone, &Vellophone::stopped, this, [this] {
        // Also a song that ended by itself.
        reportUnderruns();
        Q_EMIT stopped();
    });
    if (endsPlayback)
        Q_EMIT stopped();
}

bool Application::isPlaying() const
{
    return _vellophone->isPlaying();
}

bool Application::songUnheard() const
{
    return _songEmulated && !(_audioOutput && _audioOutput->isStarted());
}

bool Application::keysUnheard() const
{
    return _keysEmulated && !(_audioOutput && _audioOutput->isStarted());
}

QString Application::unheardText() const
{
    const bool song = songUnheard();
    const bool keys = keysUnheard();
    if (song && keys)
        return tr("No audio output was found: nothing can be heard.");
    if (song)
        return tr("No audio output was found: songs cannot be heard.");
    if (keys)
        return tr("No audio output was found: live keys cannot be heard.");
    return QString();
}

void Application::uploadPCM(const QByteArray& data)
{
    _vellophone->uploadPCM(data);
}

bool Application::isRaspberryPi()
{
    return isRaspberryPi(QStringLiteral("/proc/cpuinfo"));
}

bool Application::isRaspberryPi(const QString& cpuinfoPath)
{
    QFile file(cpuinfoPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << file.errorString();
        return false;
    }
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        if (line.startsWith(QLatin1String("Model")))
            return line.contains(QLatin1String("Raspberry Pi"));
    }
    return false;
}

// Play requests.

std::unique_ptr<Application::PlayJob> Application::newPlayJob()
{
    auto job = std::make_unique<PlayJob>();
    job->compile = CompileService::snapshot(_project, profileFromSettings());
    return job;
}

Application::Mix Application::mixOf(const Project& project)
{
    Mix mix;
    mix.reserve(project.channelCount());
    for (int i = 0; i < project.channelCount(); ++i) {
        const Channel& channel = project.getChannel(i);
        mix.append({channel.enabled(), channel.settings() ? channel.settings()->volume() : 0});
    }
    return mix;
}

void Application::remember(const PlayJob& job)
{
    auto last = std::make_unique<LastPlay>();
    last->kind = job.kind;
    last->start = job.compile.start;
    last->end = job.compile.end;
    if (job.kind == PlayJob::PatternRange) {
        last->patternIndex = _project.patterns().indexOf(const_cast<Pattern*>(job.compile.pattern));
        if (job.compile.ownPattern)
            last->ownPattern.reset(job.compile.ownPattern->copy());
    }
    _lastPlay = std::move(last);
    _playedMix = mixOf(_project);
}

void Application::followProject()
{
    const Mix mix = mixOf(_project);
    if (mix == _playedMix)
        return;
    _playedMix = mix;
    if (!_lastPlay || _ignoreVLTime)
        return;
    if (_paused) {
        // What the pause kept is the old mix: the next play compiles afresh from the position.
        _paused = false;
        return;
    }
    const bool compiling = _compileService.running(CompileService::Purpose::Play) > 0;
    if (!_vellophone->isPlaying() && !compiling)
        return;
    // One compile at a time: a dial turned through many values is heard at the value it has come to.
    if (_resumeRunning) {
        _resumePending = true;
        return;
    }
    startResume();
}

void Application::startResume()
{
    const LastPlay& last = *_lastPlay;
    auto job = newPlayJob();
    job->kind = last.kind;
    job->resume = true;
    CompileService::Job& compile = job->compile;
    switch (last.kind) {
    case PlayJob::FrontPattern:
        compile.pattern = compile.project->getFrontPattern();
        break;
    case PlayJob::Song:
    case PlayJob::SongRange:
        compile.pattern = nullptr;
        break;
    case PlayJob::PatternRange:
        if (last.ownPattern) {
            compile.ownPattern.reset(last.ownPattern->copy());
            compile.pattern = compile.ownPattern.get();
        } else if (last.patternIndex >= 0 && last.patternIndex < compile.project->patterns().size()) {
            compile.pattern = compile.project->patterns()[last.patternIndex];
        } else {
            return;
        }
        break;
    }
    const bool range = last.kind == PlayJob::PatternRange || last.kind == PlayJob::SongRange;
    compile.start = last.start;
    compile.end = last.end;
    compile.position = range ? last.start : position();
    job->offset = Timing::beatsToSamples(compile.position, _project.tempo());
    _resumeRunning = true;
    startPlayWorker(std::move(job));
}

void Application::resumeFinished()
{
    _resumeRunning = false;
    if (!_resumePending)
        return;
    _resumePending = false;
    if (_lastPlay && !_paused && _vellophone->isPlaying())
        startResume();
}

void Application::play()
{
    // Nothing would be heard, and the transport would claim to play.
    if (songUnheard())
        return;
    _ignoreVLTime = false;
    markUnderruns();
    // The media player may have played and stopped the device since the pause: then there is nothing
    // of the song left to resume.
    if (_paused && _vellophone->isPaused()) {
        _vellophone->play();
    } else {
        // The snapshot plays the front pattern in pattern mode, else the song.
        auto job = newPlayJob();
        job->kind = job->compile.pattern ? PlayJob::FrontPattern : PlayJob::Song;
        job->compile.position = position();
        job->offset = Timing::beatsToSamples(job->compile.position, _project.tempo());
        remember(*job);
        startPlayWorker(std::move(job));
    }
    _paused = false;
}

void Application::play(const Pattern& pattern, float start, float end)
{
    if (songUnheard())
        return;
    _ignoreVLTime = false;
    markUnderruns();
    auto job = newPlayJob();
    job->kind = PlayJob::PatternRange;
    CompileService::Job& compile = job->compile;
    const int index = _project.patterns().indexOf(const_cast<Pattern*>(&pattern));
    if (index >= 0) {
        compile.pattern = compile.project->patterns()[index];
    } else {
        compile.ownPattern.reset(pattern.copy());
        compile.pattern = compile.ownPattern.get();
    }
    compile.start = start;
    compile.end = end;
    compile.position = start;
    job->offset = Timing::beatsToSamples(start, _project.tempo());
    remember(*job);
    startPlayWorker(std::move(job));
}

void Application::play(float start, float end)
{
    if (songUnheard())
        return;
    _ignoreVLTime = false;
    markUnderruns();
    auto job = newPlayJob();
    job->kind = PlayJob::SongRange;
    job->compile.pattern = nullptr;
    job->compile.start = start;
    job->compile.end = end;
    job->compile.position = start;
    job->offset = Timing::beatsToSamples(start, _project.tempo());
    remember(*job);
    startPlayWorker(std::move(job));
}

void Application::startPlayWorker(std::unique_ptr<PlayJob> job)
{
    {
        std::lock_guard<std::mutex> lock(_playMutex);
        dropPendingPlays();
        job->request = _playRequest;
    }
    // The worker owns the job; the service frees it on the worker's thread.
    std::shared_ptr<PlayJob> handedOver(std::move(job));
    _compileService.start(CompileService::Purpose::Play, [this, handedOver] { runPlayJob(*handedOver); });
}

void Application::runPlayJob(PlayJob& job)
{
    const bool range = job.kind == PlayJob::PatternRange || job.kind == PlayJob::SongRange;
    if (!job.resume)
        Q_EMIT compileStarted();
    const CompileService::Result compiled = CompileService::compile(job.compile);
    const QByteArray& file = compiled.bytes;
    QStringList report;
    for (const QString& text : {compiled.chipStatus, compiled.voiceStatus}) {
        if (!text.isEmpty())
            report.append(text);
    }
    const Profile profile = job.compile.profile;
    job.compile.ownPattern.reset();
    job.compile.project.reset();
    if (job.resume) {
        QMetaObject::invokeMethod(this, &Application::resumeFinished, Qt::QueuedConnection);
    } else {
        Q_EMIT compileReport(report.join(QLatin1Char(' ')));
        Q_EMIT compileFinished();
    }

    std::lock_guard<std::mutex> lock(_playMutex);
    // A newer request, a stop, a pause or a re-set-up came while this one compiled.
    if (job.request != _playRequest)
        return;
    // The offset is the start in samples, converted on the GUI thread: the live project's tempo is the GUI
    // thread's to read. The device takes the new stream from its next callback on: the output keeps
    // running (stopping it would wait for the host's whole buffer to drain).
    if (job.resume && _vellophone->isPlaying()) {
        // Carried on where the song has got to while this compiled.
        const int now = int(_vellophone->position());
        if (range)
            _vellophone->resume(file, profile, job.offset, now - job.offset, true);
        else
            _vellophone->resume(file, profile, 0, now, false);
    } else {
        _vellophone->play(file, profile, job.offset, compiled.currentOffset, range);
    }
}

void Application::waitForWorkers()
{
    _compileService.wait(CompileService::Purpose::Play);
}

void Application::pause()
{
    std::lock_guard<std::mutex> lock(_playMutex);
    dropPendingPlays();
    // A pause before the compile ended cancels the start: nothing sounded, so the next play compiles
    // again rather than resuming whatever the engine held from before.
    if (!_vellophone->isPlaying())
        return;
    _vellophone->pause();
    _paused = true;
    reportUnderruns();
}

void Application::stop()
{
    {
        std::lock_guard<std::mutex> lock(_playMutex);
        dropPendingPlays();
        _vellophone->stop();
    }
    _lastPlay.reset();
    _paused = false;
    _isRecording = false;
}

void Application::markUnderruns()
{
    // Played again while playing: the stretch goes on.
    if (_underrunsCounted)
        return;
    _underrunsAtPlay = gapsHeard();
    _underrunsCounted = true;
}

long Application::gapsHeard() const
{
    // The host's output ran dry, or the device had not rendered in time: either way the listener heard a gap.
    return (_audioOutput ? _audioOutput->underruns() : 0) + (_vellophone ? _vellophone->lateRenders() : 0);
}

void Application::reportUnderruns()
{
    if (!_underrunsCounted)
        return;
    _underrunsCounted = false;
    const long now = gapsHeard();
    if (now > _underrunsAtPlay) {
        std::fprintf(stderr, "Audio output: the sound ran out %ld times while playing; it was heard with gaps\n",
                     now - _underrunsAtPlay);
    }
}

float Application::position() const
{
    if (_ignoreVLTime)
        return 0.0f;
    if (_vellophone->isPlaying() || !_isRecording)
        return samplesToBeats(_vellophone->position(), _project.tempo());
    return float(recordElapsedMs()) / 1000.0f / 60.0f * float(_project.tempo());
}

void Application::setPosition(float beats)
{
    _vellophone->setPosition(beats);
    Q_EMIT positionSet();
}

qint64 Application::recordElapsedMs() const
{
    return _recordTimer.isValid() ? _recordTimer.elapsed() : 0;
}

// Live keys and recording.

void Application::keyOn(const Channel& channel, int key, int velocity)
{
    keyOn(channel, channel.settings(), key, velocity);
}

void Application::keyOn(const Channel& channel, const ChannelSettings& settings, int key, int velocity)
{
    keyOn(channel, &settings, key, velocity);
}

void Application::keyOn(const Channel& channel, const ChannelSettings* settings, int key, int velocity)
{
    if (key < 0 || key > kHighestKey)
        return;
    // MIDI says so, and a silent note would hold its voice until the key came up a second time.
    if (velocity <= 0) {
        keyOff(channel, key);
        return;
    }
    velocity = std::min(velocity, kHighestVelocity);
    if (_isRecording) {
        _heldKeys.insert(key, std::make_pair(position(), velocity));
        _heldKeyPressedMs.insert(key, recordElapsedMs());
    }
    if (channel.enabled())
        _vellophone->keyOn(_project, channel.type(), *settings, key, velocity);
}

void Application::keyOff(const Channel& channel, int key)
{
    if (key < 0 || key > kHighestKey)
        return;
    if (_isRecording) {
        const auto held = _heldKeys.constFind(key);
        if (held != _heldKeys.constEnd()) {
            const float start = held->first;
            float duration = position() - start;
            // The song looped while the key was down, so its position went back: the record clock knows
            // how long the key was held.
            if (duration < 0.0f) {
                const qint64 heldMs = recordElapsedMs() - _heldKeyPressedMs.value(key);
                duration = float(heldMs) / 1000.0f / 60.0f * float(_project.tempo());
            }
            _recording.addItem(start, Note(key, duration, held->second));
            _heldKeys.remove(key);
            _heldKeyPressedMs.remove(key);
        }
    }
    if (channel.enabled())
        _vellophone->keyOff(key);
}

void Application::pitchChange(int channelIndex, float pitch, int range)
{
    Q_UNUSED(channelIndex);
    if (_isRecording)
        _recording.addPitchChange(position(), pitch);
    _vellophone->pitchBend(pitch, range);
}

void Application::midiSync()
{
    _vellophone->sync();
}

void Application::record()
{
    _isRecording = true;
    _heldKeys.clear();
    _heldKeyPressedMs.clear();
    // What an edit command took was taken out by clearRecording(); whatever is still here (a take of
    // pitch changes only, which the window does not take) is the track's own.
    _recording = Track();
    _recordTimer.start();
}

void Application::clearRecording()
{
    _recording.clear();
    const QList<Track::PitchChange*> pitchChanges = _recording.pitchChanges();
    _recording.removePitchChanges(pitchChanges);
}
