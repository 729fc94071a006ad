// The application object: owner of the open project, the undo stack, the playback device and the live
// recording. Playing, pausing, seeking, live keys and recording all pass through it.
#ifndef APPLICATION_H
#define APPLICATION_H

#include "device/CompileService.h"
#include "settings/VellophoneStudio.h"
#include "model/Channel.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QUndoStack>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

class ChannelSettings;
class Pattern;
class Vellophone;
template <typename T>
class AudioOutput;

class Application : public QApplication
{
    Q_OBJECT

public:
    // The command line goes to QApplication unchanged.
    Application(int& argc, char** argv);
    ~Application() override;

    // (Re)builds the audio output and the playback device from the settings. Waits for running play
    // workers first, so none is left holding the device it replaces. The audio library lists its devices
    // when it first comes up and again only when probeDevices asks (after a settings change): each probe
    // costs a good part of a second.
    void setupVellophone(bool probeDevices = false);

    Project& project() { return _project; }
    QUndoStack* undoStack() { return &_undoStack; }
    // Never null.
    Vellophone* vellophone() const { return _vellophone; }

    bool paused() const { return _paused; }
    bool isPlaying() const;

    // Whether the song, or the live keys, go only to an emulator whose audio output is not running (none
    // was found): nothing of them can be heard. A device on the hardware link is heard without one.
    bool songUnheard() const;
    bool keysUnheard() const;
    // What the status says of it; empty while everything that sounds can be heard.
    QString unheardText() const;

    // The emulated devices take their PCM from the compiled stream; only a device for the hardware link
    // takes blocks here.
    void uploadPCM(const QByteArray& data);

    // Whether /proc/cpuinfo names a Raspberry Pi on its "Model" line.
    static bool isRaspberryPi();
    // The same for a cpuinfo file elsewhere.
    static bool isRaspberryPi(const QString& cpuinfoPath);

    // Play from the current position (the front pattern or the song, by the play mode), or resume. None of
    // the plays starts a song that nothing would be heard of (songUnheard()).
    void play();
    // Loop a range of a pattern, in beats.
    void play(const Pattern& pattern, float start, float end);
    // Loop a range of the song, in beats.
    void play(float start, float end);
    void pause();
    void stop();
    // Beats: the device's position, the record clock while recording with nothing playing, or 0 while
    // the media player has the device.
    float position() const;
    void setPosition(float beats);
    void ignoreVLTime(bool ignore) { _ignoreVLTime = ignore; }

    // Called after every edit: while a song sounds, a change of what the channels let through (a channel
    // muted, soloed or turned up or down) is compiled and carried on at the current position.
    void followProject();

    // Blocks until every play worker has ended.
    void waitForWorkers();
    // Where play, render and upload compile their snapshots.
    CompileService& compileService() { return _compileService; }

    // Live keys: MIDI key numbers 0 to 127 (others are ignored), velocity up to 100 (more counts as 100,
    // 0 as a key off). The second keyOn sounds with the given settings instead of the channel's own.
    void keyOn(const Channel& channel, int key, int velocity);
    void keyOn(const Channel& channel, const ChannelSettings& settings, int key, int velocity);
    void keyOff(const Channel& channel, int key);
    // pitch -1 to 1, range in semitones; the channel index is not used.
    void pitchChange(int channelIndex, float pitch, int range);
    // Once after each burst of MIDI input.
    void midiSync();

    void record();
    bool isRecording() const { return _isRecording; }
    const Track& recording() const { return _recording; }
    // Takes everything out of the recording without deleting it: an edit command took the objects over.
    void clearRecording();

Q_SIGNALS:
    void pcmUploadStarted();
    void pcmUploadFinished();
    // Emitted on the play worker's thread.
    void compileStarted();
    void compileFinished();
    // Emitted on the play worker's thread before compileFinished: what the compile could not play, for the
    // status line; empty when everything sounds.
    void compileReport(const QString& text);
    // The position was set from outside playback (a seek): the window refreshes everything it shows.
    void positionSet();
    // The current device's playback ended (by stop() or at the end of a song). Re-connected at every
    // re-set-up, so listeners never hold on to a device that was replaced.
    void stopped();

protected:
    // Milliseconds since record(); tests replace the clock.
    virtual qint64 recordElapsedMs() const;

private:
    struct PlayJob;
    // The last play request, to carry on with after a change of the mix.
    struct LastPlay;
    // Per channel: enabled and volume, what a change while playing must be heard for.
    using Mix = QList<std::pair<bool, int>>;
    static Mix mixOf(const Project& project);
    void remember(const PlayJob& job);
    // Compiles the last request's kind with the project as it is now and carries on at the position.
    void startResume();
    // GUI thread: a resume compile ended; starts the next if the mix changed meanwhile.
    void resumeFinished();

    // Starts a worker on a snapshot of the project; the job's request number makes older ones stale.
    void startPlayWorker(std::unique_ptr<PlayJob> job);
    std::unique_ptr<PlayJob> newPlayJob();
    // Worker thread.
    void runPlayJob(PlayJob& job);
    // Makes every play worker's result stale. Caller holds _playMutex.
    void dropPendingPlays() { ++_playRequest; }
    void keyOn(const Channel& channel, const ChannelSettings* settings, int key, int velocity);
    // GUI thread. A gap in the sound is otherwise silent: the count is taken when playing starts and what
    // it grew by is reported on standard error when playing pauses or stops (also at the song's end).
    void markUnderruns();
    void reportUnderruns();
    long gapsHeard() const;

    QUndoStack _undoStack;
    AudioOutput<short>* _audioOutput = nullptr;
    Vellophone* _vellophone = nullptr;
    Project _project;
    bool _paused = false;
    // The song's and the live keys' device is an emulator, which sounds only through the audio output.
    bool _songEmulated = false;
    bool _keysEmulated = false;
    bool _ignoreVLTime = false;
    bool _isRecording = false;
    long _underrunsAtPlay = 0;
    bool _underrunsCounted = false;
    QElapsedTimer _recordTimer;
    QMap<int, std::pair<float, int>> _heldKeys;
    Track _recording;
    // Per held key: the record clock when it went down.
    QMap<int, qint64> _heldKeyPressedMs;

    // Orders a worker's hand-over to the device against stop, pause, newer requests and re-set-ups, so
    // that a stale compile never starts the device. Guards _playRequest, and the device and output
    // pointers as the workers read them.
    std::mutex _playMutex;
    uint64_t _playRequest = 0;

    CompileService _compileService;

    // GUI thread only.
    std::unique_ptr<LastPlay> _lastPlay;
    Mix _playedMix;
    bool _resumeRunning = false;
    bool _resumePending = false;
};

#endif
