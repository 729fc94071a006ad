/*
 * Takes the place of a sound engine where a test only needs to know which patch set was chosen.
 * Playing yields zeros, and the chosen set goes into an atomic that belongs to whoever created the
 * engine.
 */
#pragma once

#include "device/EmuEngine.h"

#include <atomic>
#include <cstring>

// An engine that plays silence and records the patch set it was last given (-1 before any).
class RecordingEngine : public EmuEngine
{
public:
    // Does not write to patchset: the creator puts in the -1 and keeps the atomic alive as long as
    // the engine.
    explicit RecordingEngine(std::atomic<int>& patchset)
        : _patchset(patchset)
    {
    }

    const char* load(const QByteArray&) override { return nullptr; }
    const char* append(const QByteArray&) override { return nullptr; }
    const char* warning() override { return nullptr; }
    const char* startTrack(int) override { return nullptr; }
    const char* trackLengths(TrackLengths&) override { return nullptr; }
    const char* skip(long) override { return nullptr; }
    // samples counts single shorts, not stereo frames.
    const char* play(long samples, short* out) override
    {
        std::memset(out, 0, sizeof(short) * size_t(samples));
        return nullptr;
    }
    void setEqualizer(double, double) override {}
    void setPCMDiscrete(bool) override {}
    void setFillPastEndWithPCM(bool) override {}
    void setOPLLPatchset(int type) override { _patchset = type; }

private:
    std::atomic<int>& _patchset;
};
