// Two devices as one: the first plays songs, the second the live keys, so playing along from a
// keyboard leaves the song untouched.
#ifndef VELLOPHONE_DUAL_H
#define VELLOPHONE_DUAL_H

#include "device/Vellophone.h"

class Vellophone_Dual : public Vellophone
{
    Q_OBJECT

public:
    // Takes ownership of both; neither may be null.
    Vellophone_Dual(Vellophone* first, Vellophone* second);
    ~Vellophone_Dual() override;

    Vellophone* vellophone1() const { return _first; }
    Vellophone* vellophone2() const { return _second; }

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

    // Both halves, first then second.
    void setOPLLPatchset(OPLL::Type type) override;
    // The first half that takes PCM blocks, so that one block is uploaded once.
    bool uploadPCM(const QByteArray& data) override;
    // Both halves' gaps: each is heard.
    long lateRenders() const override;

private:
    Vellophone* _first;
    Vellophone* _second;
};

#endif
