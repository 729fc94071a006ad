// The device for a layout slot that has no emulator behind it (the hardware on a direct connection, or a
// layout this program does not know): it makes no sound, it only keeps time, so that positions, the
// transport and the upload signals behave as with a device.
#ifndef VELLOPHONE_STANDIN_H
#define VELLOPHONE_STANDIN_H

#include "device/Vellophone.h"
#include "device/WakeupNotifier.h"

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>
#include <functional>

class Vellophone_Standin : public Vellophone
{
    Q_OBJECT

public:
    // Where uploaded PCM blocks go; by default they are dropped.
    using PCMSink = std::function<void(const QByteArray&)>;

    // How long the hardware takes to take a stream or a resume, announced by the upload signals.
    static constexpr int kUploadMilliseconds = 3000;

    explicit Vellophone_Standin(const Project& project);
    ~Vellophone_Standin() override;

    uint32_t position() override;
    void setPosition(float beats) override;
    void play(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int currentOffset,
              bool positionOnly) override;
    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    bool isPaused() const override;
    // Live keys have nothing to sound on.
    void keyOn(const Project& project, Channel::Type type, const ChannelSettings& settings, int key,
               int velocity) override;
    void keyOff(int key) override;
    void pitchBend(float pitch, int range) override;
    void sync() override;

    void setPCMSink(PCMSink sink);
    // Hands a PCM block to the sink between pcmUploadStarted and pcmUploadFinished; always taken.
    bool uploadPCM(const QByteArray& data) override;

private:
    // pcmUploadStarted now, pcmUploadFinished after the upload time, on this object's thread.
    void announceUpload();
    void startUploadTimer();
    double nanosecondsPerBeat() const;
    int64_t beatsToSamples(float beats) const;

    const Project* _project;
    mutable QMutex _mutex;
    QElapsedTimer _timer;
    int64_t _accumulatedNs = 0;
    bool _playing = false;
    int _loopStart = -1;
    // Samples of the stream played; -1 when none is loaded.
    int64_t _length = -1;
    bool _paused = false;
    PCMSink _pcmSink;
    // play() from a compile worker starts the upload timer on this object's thread through it.
    WakeupNotifier* _uploadNotifier;
    std::atomic<int> _pendingUploads{0};
};

#endif
