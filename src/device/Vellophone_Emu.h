// The playback device that makes sound: the chip-emulation engine renders on a thread of its own into a
// double buffer that the audio callback hands out, half by half, as one producer of the audio output.
// The same object plays live keys between songs.
#ifndef VELLOPHONE_EMU_H
#define VELLOPHONE_EMU_H

#include "device/EmuEngine.h"
#include "device/LiveKeys.h"
#include "device/Producer.h"
#include "device/Vellophone.h"
#include "device/WakeupNotifier.h"
#include "model/OPLL.h"

#include <QList>
#include <QMutex>

#include <semaphore.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>
#include <utility>

class Vellophone_Emu : public Vellophone, public Producer<short>
{
    Q_OBJECT

public:
    // The render thread: renders one half ahead of the audio callback. It sleeps until the callback gives
    // a half back (or a request or quit arrives); the callback wakes it without taking a lock. A standard
    // thread, so that ThreadSanitizer sees its start and join.
    class Player
    {
    public:
        enum Action { Idle = 0, Render = 1, Quit = 2 };

        explicit Player(Vellophone_Emu& emulator);
        ~Player();
        Player(const Player&) = delete;
        Player& operator=(const Player&) = delete;

        // With the inherited priority.
        void start();
        // Joins the thread once it has returned (after action(Quit)).
        void wait();
        // Sets the action and wakes the thread.
        void action(Action action);
        Action action() const;
        // Lock-free: safe from the audio callback.
        void wake();

    private:
        void run();

        Vellophone_Emu& _emulator;
        mutable std::mutex _mutex;
        Action _action = Idle;
        sem_t _wakeup;
        std::thread _thread;
    };

    Vellophone_Emu(const Project& project, int readBufferSize);
    // With an engine of the caller's (tests hand in scripted ones).
    Vellophone_Emu(const Project& project, int readBufferSize, std::unique_ptr<EmuEngine> engine);
    ~Vellophone_Emu() override;

    uint32_t position() override;
    void setPosition(float beats) override;
    void play(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int currentOffset,
              bool positionOnly) override;
    void resume(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int into,
                bool positionOnly) override;
    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    bool isPaused() const override;
    void keyOn(const Project& project, Channel::Type type, const ChannelSettings& settings, int key,
               int velocity) override;
    void keyOff(int key) override;
    void pitchBend(float pitch, int range) override;
    void sync() override;
    long lateRenders() const override { return _lateRenders.load(std::memory_order_relaxed); }

    // Audio callback only.
    const short* next(int count) override;

    void setOPLLPatchset(OPLL::Type type) override;
    // Re-read "buffserSize/audio" (0 or less reads as 1024). Only while no output pulls from the device.
    void setBufferSizes();
    // Re-read "equalizer/bass" and "equalizer/treble"; applies from the next render.
    void setEqualizer();

    int framesPerHalf() const { return _framesPerHalf; }
    // Waits until the half the audio callback reads next has been rendered; for callers that drive the
    // output by hand (tests, benchmarks). False on time-out.
    bool waitUntilReadable(int timeoutMs);
    const Vellophone_Studio::Profile& profile() const { return _profile; }
    // The held live keys (for the live-key tests and the key views).
    QList<int> heldKeys() const;

    static constexpr int kDefaultAudioBufferFrames = 1024;
    static constexpr int kMaxAudioBufferFrames = 16384;
    static constexpr int kMaxReadBufferSize = 64;

private:
    // Loads vgm and runs it skipFrames in; positions count from base, played frames from played.
    void load(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int base, long skipFrames,
              int64_t played, bool positionOnly);
    // Puts vgm in place of the song that sounds, at the frame its rendering has reached: the halves
    // rendered ahead are heard as they are and the new song follows on from them, so no sample of
    // silence comes between. False (nothing done) when no song sounds, the stream would count from
    // another start, or the engine cannot make a second one to load it into.
    bool carryOn(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, bool positionOnly);
    // Render every half the callback has given back, oldest first. Player thread.
    void renderReleasedHalves();
    // Player thread: tell the GUI thread that a song without loop has run out.
    void reportEnd();
    // GUI thread: the end the callback saw, unless a newer play or stop came first.
    void endReached();
    // Discards the halves rendered before an engine change; the caller holds the emulator mutex.
    void restartRendering();
    // next() once the producer is known to be on.
    const short* take(int count);
    void printError(const char* text) const;
    void printWarning();
    void printWarning(EmuEngine& engine) const;
    // "equalizer/bass" and "equalizer/treble" as the engine takes them: treble dB, bass cut-off Hz.
    static std::pair<double, double> equalizerFromSettings();
    // Live keys only sound while no song is loaded to sound (stopped, not paused).
    bool acceptsLiveKeys();

    const Project* _project;
    std::unique_ptr<EmuEngine> _engine;
    std::unique_ptr<short[]> _buffers[2];

    // Owned by the audio callback (atomic only so that waitUntilReadable may look).
    std::atomic<int> _currentHalf{0};
    int _readOffset = 0;
    bool _releasePending = false;
    int _releaseHalf = 0;
    // The half of the last pointer handed out, which the mixer may read until the next call; -1 none.
    // Atomic: a callback that finds the producer switched off clears it while a restart reads it.
    std::atomic<int> _lastHalf{-1};
    // Owned by the player thread, under the emulator mutex.
    int _writeHalf = 0;
    // Under the emulator mutex: the frame of its stream the engine has rendered to, skips included.
    int64_t _renderedFrames = 0;
    // Under the emulator mutex: what a second engine must be set to as this one is (-1: never set).
    int _opllPatchset = -1;
    int _engineFrameLength = kDefaultAudioBufferFrames;
    // The callback is inside next().
    std::atomic<bool> _inNext{false};
    // The generation whose sound the callback last handed out: from then on, a half not yet rendered is a
    // gap in that sound, not the wait before it starts.
    uint32_t _heardGeneration = UINT32_MAX;
    std::atomic<long> _lateRenders{0};

    int _framesPerHalf = 0;
    // A half is owned by the player while its state is 0, by the callback once rendered: then it holds
    // the render generation in the upper bits and 1 in bit 0.
    std::atomic<uint32_t> _halfState[2];
    // Advanced at every change of what the engine plays; halves of an older generation are dropped.
    std::atomic<uint32_t> _generation{0};
    // Signalled by the player after each half it renders, for waitUntilReadable.
    std::mutex _renderedMutex;
    std::condition_variable _rendered;

    std::atomic<int64_t> _played{0};
    std::atomic<int64_t> _base{0};
    std::atomic<bool> _stopped{true};
    std::atomic<bool> _paused{false};
    // base + played at which a song without loop ends; -1 when it loops or nothing is loaded.
    std::atomic<int64_t> _endFrame{-1};
    // For a position-only stream the end counts from its own start.
    std::atomic<bool> _endCountsPlayedOnly{false};
    std::atomic<bool> _endPending{false};
    std::atomic<uint32_t> _endGeneration{0};
    // Carries the end from the render thread to this object's thread.
    WakeupNotifier* _endNotifier = nullptr;

    // The loaded song's lengths for position(); never taken by the callback.
    mutable QMutex _stateMutex;
    EmuEngine::TrackLengths _trackLengths;
    bool _loaded = false;
    bool _positionOnly = false;

    // Touched on the GUI thread only.
    std::unique_ptr<LiveKeys> _live;
    // A song replaced the live stream from a worker; the GUI thread forgets its live keys before the next.
    std::atomic<bool> _liveResetPending{false};

    QMutex _emulatorMutex;
    // One carry-on at a time. Only a carry-on replaces the engine, so under this lock the engine may be
    // read without the emulator mutex (to make another one).
    std::mutex _carryOnMutex;
    Player* _player = nullptr;
    Vellophone_Studio::Profile _profile;
    int _readBufferSize;
};

#endif
