/*
 * Drives a Music_Emu created for VGM data and keeps one flag beside it, telling whether a track
 * has started. A caller loads a stream, starts a track and then plays or skips; load clears the
 * flag and startTrack sets it again. If the emulator could not be created, load, append,
 * startTrack, trackLengths and skip return an error text, while play writes silence and the
 * setters do nothing.
 */
#include "device/CmeEngine.h"

#include "emu/Data_Reader.h"
#include "emu/Music_Emu.h"
#include "emu/Vgm_Emu_Impl.h"
#include "emu/cme.h"

#include <algorithm>

namespace {
// cme_new_emu gives null only when memory runs out.
const char kNoEngine[] = "Out of memory";
}

std::unique_ptr<EmuEngine> EmuEngine::createVgm() { return std::make_unique<CmeEngine>(); }

CmeEngine::CmeEngine()
    : _emu(cme_new_emu(cme_vgm_type, kSampleRateHz))
{
    if (_emu)
        _emu->ignore_silence(true);
}

CmeEngine::~CmeEngine() { cme_delete(_emu); }

std::unique_ptr<EmuEngine> CmeEngine::createAnother() const { return std::make_unique<CmeEngine>(); }

const char* CmeEngine::load(const QByteArray& vgm)
{
    if (!_emu)
        return kNoEngine;
    // Cleared before the load, so play gives silence until startTrack succeeds, even if this load
    // fails. append leaves the flag alone, which lets a running track continue.
    _trackStarted = false;
    Mem_File_Reader reader(vgm.constData(), long(vgm.size()));
    return _emu->load(reader);
}

const char* CmeEngine::append(const QByteArray& commands)
{
    if (!_emu)
        return kNoEngine;
    Mem_File_Reader reader(commands.constData(), long(commands.size()));
    return _emu->append(reader);
}

const char* CmeEngine::warning() { return _emu ? _emu->warning() : nullptr; }

const char* CmeEngine::startTrack(int track)
{
    if (!_emu)
        return kNoEngine;
    const char* error = _emu->start_track(track);
    _trackStarted = !error;
    return error;
}

const char* CmeEngine::trackLengths(TrackLengths& out)
{
    if (!_emu)
        return kNoEngine;
    track_info_t info{};
    // On an error, out keeps the values the caller passed in.
    if (const char* error = _emu->track_info(&info))
        return error;
    out.lengthMs = info.length_ms;
    out.introMs = info.intro_ms;
    out.loopMs = info.loop_ms;
    return nullptr;
}

const char* CmeEngine::skip(long samples)
{
    if (!_emu)
        return kNoEngine;
    return _emu->skip(samples);
}

const char* CmeEngine::play(long samples, short* out)
{
    if (!_emu || !_trackStarted) {
        // samples counts single values, not stereo frames: for 512 frames it is 1024, and 1024
        // shorts are cleared.
        std::fill_n(out, samples, short(0));
        return nullptr;
    }
    return _emu->play(samples, out);
}

void CmeEngine::setEqualizer(double trebleDb, double bassHz)
{
    if (!_emu)
        return;
    // Start from the current settings so that fields other than treble and bass keep their values.
    cme_equalizer_t equalizer = _emu->equalizer();
    equalizer.treble = trebleDb;
    equalizer.bass = bassHz;
    _emu->set_equalizer(equalizer);
}

void CmeEngine::setPCMDiscrete(bool discrete)
{
    // The cast gives null for a null _emu too, so one test covers both a missing emulator and one
    // of another type.
    if (auto* vgm = dynamic_cast<Vgm_Emu_Impl*>(_emu))
        vgm->set_pcm_discrete(discrete);
}

void CmeEngine::setFillPastEndWithPCM(bool fill)
{
    if (_emu)
        _emu->set_fill_past_end_with_pcm(fill);
}

void CmeEngine::setOPLLPatchset(int type)
{
    if (auto* vgm = dynamic_cast<Vgm_Emu_Impl*>(_emu))
        vgm->set_opll_patchset(type);
}

long CmeEngine::pcmVoiceNext(int voice)
{
    const auto* vgm = dynamic_cast<const Vgm_Emu_Impl*>(_emu);
    return vgm && _trackStarted ? vgm->pcm_voice_next(voice) : -1;
}

void CmeEngine::setFrameLength(int frames)
{
    if (auto* vgm = dynamic_cast<Vgm_Emu_Impl*>(_emu))
        vgm->set_frame_pairs(frames);
}
