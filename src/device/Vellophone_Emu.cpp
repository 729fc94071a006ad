#include "device/Vellophone_Emu.h"

#include "settings/VellophoneStudio.h"
#include "model/ChannelSettings.h"
#include "model/Project.h"
#include "model/Timing.h"
#include "model/VGMHeader.h"

#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace {

constexpr uint32_t readyTag(uint32_t generation) { return (generation << 1) | 1u; }

// Catching up outside the emulator mutex gives way to catching up under it after this many rounds.
constexpr int kCatchUpRounds = 8;

int64_t millisecondsToFrames(long milliseconds)
{
    return int64_t(double(milliseconds) / 1000.0 * EmuEngine::kSampleRateHz);
}

// The frame a stream stops itself at; -1 for one that loops. A stream with no samples has no length at all:
// it is over at once rather than never.
int64_t endFrameOf(const EmuEngine::TrackLengths& lengths)
{
    return lengths.loopMs > 0 ? -1 : std::max<int64_t>(millisecondsToFrames(lengths.lengthMs), 0);
}

// Where a fresh engine playing vgm stands as one that has played `frame` frames of it: past the loop, the
// same place in its first turn, so that catching up never costs more than the song's own length. A VGM
// header gives the loop to the frame; the engine's lengths (milliseconds) otherwise.
int64_t frameInFirstTurn(int64_t frame, const QByteArray& vgm, const EmuEngine::TrackLengths& lengths)
{
    int64_t intro = 0;
    int64_t loop = 0;
    if (vgm.size() >= VGMHeader::kOldDataStart && std::memcmp(vgm.constData(), VGMHeader::kIdent, 4) == 0) {
        const int64_t total = VGMHeader::field(vgm.constData(), VGMHeader::kTotalSamplesField);
        if (VGMHeader::field(vgm.constData(), VGMHeader::kLoopOffsetField) != 0)
            loop = VGMHeader::field(vgm.constData(), VGMHeader::kLoopSamplesField);
        intro = std::max<int64_t>(total - loop, 0);
    } else if (lengths.loopMs > 0) {
        loop = millisecondsToFrames(lengths.loopMs);
        intro = std::max<int64_t>(millisecondsToFrames(lengths.introMs), 0);
    }
    if (loop <= 0 || frame < intro + loop)
        return frame;
    return intro + (frame - intro) % loop;
}

} // namespace

// ---------------------------------------------------------------------------------------------------- Player

Vellophone_Emu::Player::Player(Vellophone_Emu& emulator)
    : _emulator(emulator)
{
    sem_init(&_wakeup, 0, 0);
}

Vellophone_Emu::Player::~Player()
{
    wait();
    sem_destroy(&_wakeup);
}

void Vellophone_Emu::Player::start() { _thread = std::thread([this] { run(); }); }

void Vellophone_Emu::Player::wait()
{
    if (_thread.joinable())
        _thread.join();
}

void Vellophone_Emu::Player::action(Action action)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _action = action;
    }
    wake();
}

Vellophone_Emu::Player::Action Vellophone_Emu::Player::action() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _action;
}

void Vellophone_Emu::Player::wake() { sem_post(&_wakeup); }

void Vellophone_Emu::Player::run()
{
    // Named so that profilers and the idle benchmark can tell it apart.
    pthread_setname_np(pthread_self(), "vello-player");
    for (;;) {
        while (sem_wait(&_wakeup) != 0 && errno == EINTR) {
        }
        if (action() == Quit)
            return;
        _emulator.renderReleasedHalves();
        _emulator.reportEnd();
        std::lock_guard<std::mutex> lock(_mutex);
        if (_action == Quit)
            return;
        _action = Idle;
    }
}

// ------------------------------------------------------------------------------------------------ life cycle

Vellophone_Emu::Vellophone_Emu(const Project& project, int readBufferSize)
    : Vellophone_Emu(project, readBufferSize, EmuEngine::createVgm())
{
}

Vellophone_Emu::Vellophone_Emu(const Project& project, int readBufferSize, std::unique_ptr<EmuEngine> engine)
    : _project(&project)
    , _engine(std::move(engine))
    , _profile(Vellophone_Studio::profileFromSettings())
    , _readBufferSize(std::clamp(readBufferSize, 1, kMaxReadBufferSize))
{
    _halfState[0].store(0);
    _halfState[1].store(0);
    _live = std::make_unique<LiveKeys>(_profile);
    _endNotifier = new WakeupNotifier(this);
    connect(_endNotifier, &WakeupNotifier::woken, this, &Vellophone_Emu::endReached);
    _player = new Player(*this);
    setBufferSizes();
    setEqualizer();
    _player->start();
    // Both halves start out owned by the player: fill them (with silence) before the callback looks.
    _player->action(Player::Render);
}

Vellophone_Emu::~Vellophone_Emu()
{
    deactivate();
    _player->action(Player::Quit);
    _player->wait();
    delete _player;
    _live->clear();
}

void Vellophone_Emu::setBufferSizes()
{
    QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
    int audioFrames = settings.value(Vellophone_Studio::AudioBufferSizeKey, kDefaultAudioBufferFrames).toInt();
    // 0 lets PortAudio pick any callback size, which no fixed half could divide.
    if (audioFrames <= 0)
        audioFrames = kDefaultAudioBufferFrames;
    audioFrames = std::min(audioFrames, kMaxAudioBufferFrames);
    QMutexLocker lock(&_emulatorMutex);
    _engine->setFrameLength(audioFrames);
    _engineFrameLength = audioFrames;
    _framesPerHalf = audioFrames * _readBufferSize;
    for (auto& buffer : _buffers) {
        buffer.reset(new short[size_t(_framesPerHalf) * 2]);
        std::fill_n(buffer.get(), size_t(_framesPerHalf) * 2, short(0));
    }
    _currentHalf = 0;
    _readOffset = 0;
    _releasePending = false;
    _lastHalf = -1;
    _writeHalf = 0;
    _halfState[0].store(0, std::memory_order_release);
    _halfState[1].store(0, std::memory_order_release);
    if (_player)
        _player->action(Player::Render);
}

std::pair<double, double> Vellophone_Emu::equalizerFromSettings()
{
    QSettings settings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
    const int bass = std::clamp(settings.value(Vellophone_Studio::EqualizerBassKey, 0).toInt(), -100, 100);
    const int treble = std::clamp(settings.value(Vellophone_Studio::EqualizerTrebleKey, 0).toInt(), -100, 100);
    // bass 0 gives a 92 Hz cut-off; the slider's ends are 8194 Hz and 3 Hz.
    const double bassHz = std::trunc(std::pow(2.0, 13.0 * (1.0 - (bass / 200.0 + 0.5))) + 2.0);
    const double t = treble / 100.0;
    const double trebleDb = t < 0 ? t * 50.0 : t * 5.0;
    return {trebleDb, bassHz};
}

void Vellophone_Emu::setEqualizer()
{
    const auto [trebleDb, bassHz] = equalizerFromSettings();
    QMutexLocker lock(&_emulatorMutex);
    _engine->setEqualizer(trebleDb, bassHz);
}

void Vellophone_Emu::setOPLLPatchset(OPLL::Type type)
{
    QMutexLocker lock(&_emulatorMutex);
    _engine->setOPLLPatchset(int(type));
    _opllPatchset = int(type);
}

void Vellophone_Emu::printError(const char* text) const { std::fprintf(stderr, "%s\n", text); }

void Vellophone_Emu::printWarning() { printWarning(*_engine); }

void Vellophone_Emu::printWarning(EmuEngine& engine) const
{
    if (const char* warning = engine.warning())
        std::fprintf(stderr, "%s\n", warning);
}

// --------------------------------------------------------------------------------------- rendering hand-over

void Vellophone_Emu::restartRendering()
{
    _generation.fetch_add(1, std::memory_order_seq_cst);
    // With the producer off and the callback out of next(), only the half of the last pointer handed
    // out may still be read (by the mixer, until the next call); the other is taken back and rendered
    // first, so the new sound is heard from the next callback on instead of after the callback has
    // given back both stale halves.
    if (!active() && !_inNext.load(std::memory_order_seq_cst)) {
        const int inUse = _lastHalf;
        const int reclaimed = inUse < 0 ? 0 : 1 - inUse;
        _halfState[reclaimed].store(0, std::memory_order_release);
        if (inUse < 0)
            _halfState[1 - reclaimed].store(0, std::memory_order_release);
        _currentHalf.store(reclaimed, std::memory_order_release);
        _readOffset = 0;
        _releasePending = inUse >= 0;
        _releaseHalf = inUse;
        _writeHalf = reclaimed;
    }
    _endPending.store(false, std::memory_order_release);
    _player->action(Player::Render);
}

void Vellophone_Emu::renderReleasedHalves()
{
    for (int round = 0; round < 2; ++round) {
        QMutexLocker lock(&_emulatorMutex);
        const int half = _writeHalf;
        if (_halfState[half].load(std::memory_order_acquire) != 0)
            return;
        const uint32_t generation = _generation.load(std::memory_order_acquire);
        short* out = _buffers[half].get();
        if (_engine->play(long(_framesPerHalf) * 2, out))
            std::fill_n(out, size_t(_framesPerHalf) * 2, short(0));
        _renderedFrames += _framesPerHalf;
        _halfState[half].store(readyTag(generation), std::memory_order_release);
        _writeHalf = 1 - half;
        lock.unlock();
        {
            std::lock_guard<std::mutex> rendered(_renderedMutex);
        }
        _rendered.notify_all();
    }
}

bool Vellophone_Emu::waitUntilReadable(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(_renderedMutex);
    return _rendered.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        return _halfState[_currentHalf.load(std::memory_order_acquire)].load(std::memory_order_acquire) != 0;
    });
}

const short* Vellophone_Emu::next(int count)
{
    // Announced before the active flag is read again, so that a restart on another thread either sees
    // this call or this call sees the producer off (both sides use sequentially consistent order).
    _inNext.store(true, std::memory_order_seq_cst);
    const short* samples = active() ? take(count) : nullptr;
    if (!samples)
        _lastHalf = -1;
    _inNext.store(false, std::memory_order_seq_cst);
    return samples;
}

const short* Vellophone_Emu::take(int count)
{
    // The half finished by the previous call is free now that its samples have been mixed.
    if (_releasePending) {
        _releasePending = false;
        _halfState[_releaseHalf].store(0, std::memory_order_release);
        _player->wake();
    }
    const int halfSamples = _framesPerHalf * 2;
    if (count <= 0 || count > halfSamples)
        return nullptr;

    int half = _currentHalf.load(std::memory_order_relaxed);
    const uint32_t generation = _generation.load(std::memory_order_acquire);
    const uint32_t fresh = readyTag(generation);
    for (int tries = 0;; ++tries) {
        const uint32_t state = _halfState[half].load(std::memory_order_acquire);
        if (state == 0) {
            // Not rendered yet: silence rather than a wait.
            if (_heardGeneration == generation)
                _lateRenders.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        }
        if (state == fresh)
            break;
        // Rendered before the engine changed: give it back unheard.
        _halfState[half].store(0, std::memory_order_release);
        _player->wake();
        half = 1 - half;
        _currentHalf.store(half, std::memory_order_release);
        _readOffset = 0;
        if (tries == 1)
            return nullptr;
    }
    if (_readOffset + count > halfSamples) {
        // A callback size that does not divide the half: move on to the next half.
        _halfState[half].store(0, std::memory_order_release);
        _player->wake();
        _currentHalf.store(1 - half, std::memory_order_release);
        _readOffset = 0;
        return nullptr;
    }

    const short* samples = _buffers[half].get() + _readOffset;
    _lastHalf = half;
    _heardGeneration = generation;
    _readOffset += count;
    if (!_stopped.load(std::memory_order_acquire)) {
        const int64_t played = _played.fetch_add(count / 2, std::memory_order_acq_rel) + count / 2;
        const int64_t end = _endFrame.load(std::memory_order_acquire);
        if (end >= 0) {
            const int64_t reached = _endCountsPlayedOnly.load(std::memory_order_acquire)
                ? played
                : _base.load(std::memory_order_acquire) + played;
            if (reached >= end && !_stopped.exchange(true, std::memory_order_acq_rel)) {
                deactivate();
                // The end belongs to the song of these samples; a newer play must not be stopped by it.
                _endGeneration.store(generation, std::memory_order_release);
                _endPending.store(true, std::memory_order_release);
                _player->wake();
            }
        }
    }
    if (_readOffset >= halfSamples) {
        _readOffset = 0;
        _releasePending = true;
        _releaseHalf = half;
        _currentHalf.store(1 - half, std::memory_order_release);
    }
    return samples;
}

void Vellophone_Emu::reportEnd()
{
    if (_endPending.exchange(false, std::memory_order_acq_rel))
        _endNotifier->post();
}

void Vellophone_Emu::endReached()
{
    if (_endGeneration.load(std::memory_order_acquire) == _generation.load(std::memory_order_acquire)
        && _stopped.load() && !_paused.load())
        stop();
}

// ------------------------------------------------------------------------------------------------- transport

uint32_t Vellophone_Emu::position()
{
    const int64_t base = _base.load(std::memory_order_acquire);
    const int64_t played = _played.load(std::memory_order_acquire);
    const uint32_t p = uint32_t(base + played);
    QMutexLocker lock(&_stateMutex);
    if (!_loaded)
        return p;
    if (_trackLengths.loopMs <= 0) {
        const int64_t end = millisecondsToFrames(_trackLengths.lengthMs);
        const int64_t reached = _positionOnly ? played : int64_t(p);
        return reached >= end ? 0 : p;
    }
    const uint32_t loop = uint32_t(millisecondsToFrames(_trackLengths.loopMs));
    if (loop == 0)
        return p;
    if (_trackLengths.introMs <= 0)
        return _positionOnly ? uint32_t(base) + uint32_t(played) % loop : p % loop;
    const uint32_t intro = uint32_t(millisecondsToFrames(_trackLengths.introMs));
    return p < intro ? p : intro + (p - intro) % loop;
}

void Vellophone_Emu::setPosition(float beats)
{
    // As the compiler converts beats.
    _base.store(std::max<int64_t>(Timing::beatsToSamples64(beats, _project->tempo()), 0), std::memory_order_release);
    _played.store(0, std::memory_order_release);
}

void Vellophone_Emu::play(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int,
                          bool positionOnly)
{
    load(vgm, profile, offset, positionOnly ? 0 : offset, 0, positionOnly);
}

void Vellophone_Emu::resume(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int into,
                            bool positionOnly)
{
    into = std::max(into, 0);
    // The sound goes on where it has been rendered to, which is a little past into.
    if (carryOn(vgm, profile, offset, positionOnly))
        return;
    if (positionOnly)
        load(vgm, profile, offset, into, into, true);
    else
        load(vgm, profile, offset + into, offset + into, 0, false);
}

bool Vellophone_Emu::carryOn(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset,
                             bool positionOnly)
{
    if (!isPlaying() || isPaused())
        return false;
    {
        QMutexLocker state(&_stateMutex);
        if (!_loaded || _positionOnly != positionOnly)
            return false;
    }
    // A range's stream starts at the range, a song's at the song's start: a stream of another range
    // cannot follow on.
    if (positionOnly && _base.load(std::memory_order_acquire) != std::max(offset, 0))
        return false;

    // The engine is made outside the emulator mutex, which the render thread needs for every half.
    std::lock_guard<std::mutex> carryingOn(_carryOnMutex);
    std::unique_ptr<EmuEngine> engine = _engine->createAnother();
    if (!engine)
        return false;
    int64_t reached = 0;
    uint32_t generation = 0;
    int frameLength = kDefaultAudioBufferFrames;
    int opllPatchset = -1;
    {
        QMutexLocker lock(&_emulatorMutex);
        reached = _renderedFrames;
        generation = _generation.load(std::memory_order_acquire);
        frameLength = _engineFrameLength;
        opllPatchset = _opllPatchset;
    }

    // Loaded and run to where the song has got to on this thread, while the engine that sounds renders on;
    // on an error the song that sounds plays on as it was.
    const auto [trebleDb, bassHz] = equalizerFromSettings();
    engine->setEqualizer(trebleDb, bassHz);
    engine->setFrameLength(frameLength);
    if (opllPatchset >= 0)
        engine->setOPLLPatchset(opllPatchset);
    engine->setPCMDiscrete(profile.discretePCM());
    engine->setFillPastEndWithPCM(false);
    const char* error = engine->load(vgm);
    if (!error) {
        printWarning(*engine);
        error = engine->startTrack(0);
    }
    if (error) {
        printError(error);
        return true;
    }
    printWarning(*engine);
    EmuEngine::TrackLengths lengths;
    if (const char* lengthError = engine->trackLengths(lengths))
        printError(lengthError);
    int64_t at = frameInFirstTurn(reached, vgm, lengths);
    if (at > 0 && (error = engine->skip(long(at) * 2))) {
        printError(error);
        return true;
    }

    // Catch up with the rendering that went on meanwhile, outside the lock, until no half has been rendered
    // since: the swap then keeps the render thread waiting for no emulation at all. Should it keep
    // rendering in between, the last stretch is run under the lock.
    QMutexLocker lock(&_emulatorMutex);
    for (int round = 0;; ++round) {
        // Stopped, or another song loaded, meanwhile: this one is stale.
        if (_generation.load(std::memory_order_acquire) != generation)
            return true;
        const int64_t behind = _renderedFrames - reached;
        if (behind == 0 || round >= kCatchUpRounds) {
            if (behind > 0 && (error = engine->skip(long(behind) * 2))) {
                printError(error);
                return true;
            }
            at += behind;
            break;
        }
        lock.unlock();
        if ((error = engine->skip(long(behind) * 2))) {
            printError(error);
            return true;
        }
        at += behind;
        reached += behind;
        lock.relock();
    }
    _engine.swap(engine);
    _renderedFrames = at;
    {
        QMutexLocker state(&_stateMutex);
        _trackLengths = lengths;
    }
    _endFrame.store(endFrameOf(lengths), std::memory_order_release);
    lock.unlock();
    // The engine that played until now goes here, outside the lock.
    engine.reset();
    return true;
}

void Vellophone_Emu::load(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset,
                          long skipFrames, int64_t played, bool positionOnly)
{
    deactivate();
    {
        QMutexLocker lock(&_emulatorMutex);
        _engine->setPCMDiscrete(profile.discretePCM());
        // A song ends where its data ends, whatever live drums played before it.
        _engine->setFillPastEndWithPCM(false);
        if (const char* error = _engine->load(vgm)) {
            printError(error);
            return;
        }
        printWarning();
        if (const char* error = _engine->startTrack(0)) {
            printError(error);
            return;
        }
        printWarning();
        EmuEngine::TrackLengths lengths;
        if (const char* error = _engine->trackLengths(lengths))
            printError(error);
        if (skipFrames > 0) {
            if (const char* error = _engine->skip(skipFrames * 2)) {
                printError(error);
                return;
            }
        }
        _renderedFrames = std::max<long>(skipFrames, 0);
        {
            QMutexLocker state(&_stateMutex);
            _trackLengths = lengths;
            _loaded = true;
            _positionOnly = positionOnly;
        }
        _played.store(played, std::memory_order_release);
        // The engine now stands at offset, so that is where counting resumes (also for a replay while
        // playing, which did not seek first).
        _base.store(std::max(offset, 0), std::memory_order_release);
        _endFrame.store(endFrameOf(lengths), std::memory_order_release);
        _endCountsPlayedOnly.store(positionOnly, std::memory_order_release);
        _liveResetPending.store(true, std::memory_order_release);
        restartRendering();
    }
    setEqualizer();
    _stopped.store(false, std::memory_order_release);
    _paused.store(false, std::memory_order_release);
    activate();
}

void Vellophone_Emu::play()
{
    deactivate();
    setEqualizer();
    _stopped.store(false, std::memory_order_release);
    _paused.store(false, std::memory_order_release);
    activate();
}

void Vellophone_Emu::pause()
{
    _stopped.store(true, std::memory_order_release);
    _paused.store(true, std::memory_order_release);
    deactivate();
}

void Vellophone_Emu::stop()
{
    // Off first, so that a callback in flight is the last to count frames before the count is cleared.
    deactivate();
    _stopped.store(true, std::memory_order_release);
    _paused.store(false, std::memory_order_release);
    _played.store(0, std::memory_order_release);
    _base.store(0, std::memory_order_release);
    // A queued end of the song just stopped must not stop whatever plays next.
    _generation.fetch_add(1, std::memory_order_acq_rel);
    _live->clear();
    Q_EMIT stopped();
}

bool Vellophone_Emu::isPlaying() const { return !_stopped.load(std::memory_order_acquire); }

bool Vellophone_Emu::isPaused() const { return _paused.load(std::memory_order_acquire); }

// ------------------------------------------------------------------------------------------------- live keys

QList<int> Vellophone_Emu::heldKeys() const { return _live->heldKeys(); }

bool Vellophone_Emu::acceptsLiveKeys()
{
    // A song replaced the live stream from a worker: its keys went with it.
    if (_liveResetPending.exchange(false, std::memory_order_acq_rel))
        _live->clear();
    return !isPlaying() && !isPaused();
}

void Vellophone_Emu::keyOn(const Project& project, Channel::Type type, const ChannelSettings& settings, int key,
                           int velocity)
{
    if (acceptsLiveKeys())
        _live->keyOn(project, type, settings, key, velocity);
}

void Vellophone_Emu::keyOff(int key)
{
    if (acceptsLiveKeys())
        _live->keyOff(key);
}

void Vellophone_Emu::pitchBend(float pitch, int range)
{
    if (!acceptsLiveKeys())
        return;
    const QByteArray block = _live->bend(pitch, range);
    if (block.isEmpty())
        return;
    QMutexLocker lock(&_emulatorMutex);
    if (const char* error = _engine->append(block))
        printError(error);
}

void Vellophone_Emu::sync()
{
    if (!acceptsLiveKeys() || !_live->hasQueued())
        return;
    const Project& project = *_project;
    LiveKeys::Batch batch = _live->take(project);

    if (batch.starting)
        deactivate();
    QMutexLocker lock(&_emulatorMutex);
    // Under the lock: the engine must not move on in the last mix between looking where it is and the
    // new mix taking over from there.
    const long voiceAt = batch.layersOverLastMix() ? _engine->pcmVoiceNext(0) : -1;
    const QByteArray commands = _live->bytes(batch, project, voiceAt);
    // A song may have left the engine in another profile's PCM mode; live keys sound as this device's.
    if (batch.starting)
        _engine->setPCMDiscrete(_profile.discretePCM());
    // Once a live drum has started it plays on through the keys that follow; a new stream starts clean.
    if (batch.pcm || batch.starting)
        _engine->setFillPastEndWithPCM(batch.pcm);
    if (const char* error = batch.starting ? _engine->load(commands) : _engine->append(commands)) {
        printError(error);
        return;
    }
    _live->taken(batch);
    printWarning();
    if (!batch.starting)
        return;
    if (const char* error = _engine->startTrack(0)) {
        printError(error);
        return;
    }
    printWarning();
    _live->setStarted();
    restartRendering();
    lock.unlock();
    activate();
}
