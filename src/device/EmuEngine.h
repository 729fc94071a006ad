// The calls the emulated device makes into the chip-emulation engine. The engine has no locks: the device
// serialises every call. Failing calls return an error text, null on success.
#ifndef EMU_ENGINE_H
#define EMU_ENGINE_H

#include "model/Timing.h"

#include <QByteArray>

#include <memory>

class EmuEngine
{
public:
    // Milliseconds, as the engine reports them; a length not positive is absent.
    struct TrackLengths {
        long lengthMs = 0;
        long introMs = 0;
        long loopMs = 0;
    };

    static constexpr int kSampleRateHz = Timing::kSampleRateHz;

    // The VGM player at 44,100 Hz, ignoring silence (a quiet passage never ends the track).
    static std::unique_ptr<EmuEngine> createVgm();

    virtual ~EmuEngine();

    // A new engine of the same kind with nothing loaded, or null when this kind cannot make one. A song
    // that changes while it sounds is loaded into it beside the engine that plays on.
    virtual std::unique_ptr<EmuEngine> createAnother() const;

    // Replaces the loaded stream.
    virtual const char* load(const QByteArray& vgm) = 0;
    // More commands behind the loaded stream; a running track plays on into them.
    virtual const char* append(const QByteArray& commands) = 0;
    // The last warning, cleared by reading it.
    virtual const char* warning() = 0;
    virtual const char* startTrack(int track) = 0;
    virtual const char* trackLengths(TrackLengths& out) = 0;
    // samples: two per stereo frame.
    virtual const char* skip(long samples) = 0;
    // Silence while no track is started.
    virtual const char* play(long samples, short* out) = 0;
    virtual void setEqualizer(double trebleDb, double bassHz) = 0;
    // Ignore YM2612 DAC-enable writes, so FM channel 6 is never taken by the DAC.
    virtual void setPCMDiscrete(bool discrete) = 0;
    virtual void setFillPastEndWithPCM(bool fill) = 0;
    // An OPLL::Type value.
    virtual void setOPLLPatchset(int type) = 0;
    // The data-bank offset that PCM voice reads next when commands appended now start to run; -1 when it
    // is stopped then, or the engine cannot tell.
    virtual long pcmVoiceNext(int voice);
    // Stereo frames the engine renders at a time; commands appended while it plays are read at the start
    // of such a frame. The device sets one audio buffer, so that a live key is heard in the next buffer.
    virtual void setFrameLength(int frames);
};

#endif
