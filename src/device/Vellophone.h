// The playback device: everything that sounds goes through one of these.
#ifndef VELLOPHONE_H
#define VELLOPHONE_H

#include "settings/VellophoneStudio.h"
#include "model/Channel.h"
#include "model/OPLL.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

class ChannelSettings;
class Project;

class Vellophone : public QObject
{
    Q_OBJECT

public:
    Vellophone();
    ~Vellophone() override;

    // Samples at 44,100 Hz, folded into the song's loop. Never changes the device's state.
    virtual uint32_t position() = 0;
    // Seek: the position becomes this many beats at the project tempo. GUI thread only: it reads the
    // project.
    virtual void setPosition(float beats) = 0;
    // Plays a complete compiled VGM file. offset is the start in samples, and the position counts on from
    // there; currentOffset the byte offset of the first command at the start; with positionOnly the
    // stream already begins at the start. Safe from a play worker: it reads nothing of the project.
    virtual void play(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int currentOffset,
                      bool positionOnly) = 0;
    // Replaces the song that sounds by vgm without going back: the engine carries on `into` samples past
    // the stream's start, and positions on from offset + into. A device that renders ahead carries on
    // from the end of what it has rendered instead, so that the sound goes on without a gap. A device
    // that cannot skip into a stream plays it from offset.
    virtual void resume(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int into,
                        bool positionOnly);
    // Resume after pause().
    virtual void play() = 0;
    virtual void pause() = 0;
    // The position returns to 0.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isPaused() const = 0;

    // Live keys: queued until sync(). velocity 0 to 100.
    virtual void keyOn(const Project& project, Channel::Type type, const ChannelSettings& settings, int key,
                       int velocity) = 0;
    virtual void keyOff(int key) = 0;
    // pitch -1 to 1, range in semitones.
    virtual void pitchBend(float pitch, int range) = 0;
    // Sends the queued live events to the sound; once per burst of input.
    virtual void sync() = 0;

    // The melody chip's built-in instruments from now on. A device without an emulated melody chip has
    // none to change.
    virtual void setOPLLPatchset(OPLL::Type type);
    // A block of sample memory for a device that keeps its own (the hardware); false when the device takes
    // none, as the emulators read their PCM from the compiled stream.
    virtual bool uploadPCM(const QByteArray& data);
    // How often, since the device was made, the sound it had begun to give was not ready when the output
    // asked for more: each time the listener heard a gap. A device that renders nothing ahead has none.
    virtual long lateRenders() const;

Q_SIGNALS:
    void pcmUploadStarted();
    void pcmUploadFinished();
    // Playback ended, by stop() or by the end of a song that does not loop.
    void stopped();
};

#endif
