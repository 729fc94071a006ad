// The chip-emulation engine's VGM player behind the device's engine calls.
#ifndef CME_ENGINE_H
#define CME_ENGINE_H

#include "device/EmuEngine.h"

class Music_Emu;

class CmeEngine : public EmuEngine
{
public:
    CmeEngine();
    ~CmeEngine() override;

    std::unique_ptr<EmuEngine> createAnother() const override;

    const char* load(const QByteArray& vgm) override;
    const char* append(const QByteArray& commands) override;
    const char* warning() override;
    const char* startTrack(int track) override;
    const char* trackLengths(TrackLengths& out) override;
    const char* skip(long samples) override;
    const char* play(long samples, short* out) override;
    void setEqualizer(double trebleDb, double bassHz) override;
    void setPCMDiscrete(bool discrete) override;
    void setFillPastEndWithPCM(bool fill) override;
    void setOPLLPatchset(int type) override;
    long pcmVoiceNext(int voice) override;
    void setFrameLength(int frames) override;

private:
    // Owned: created in the constructor and released with cme_delete, not delete. Null when
    // creation failed, so methods test it before use.
    Music_Emu* _emu = nullptr;
    // True from a successful startTrack until the next load or a failed startTrack; append does
    // not change it.
    bool _trackStarted = false;
};

#endif
