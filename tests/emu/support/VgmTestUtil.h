// Shared set-up of the VGM engine tests: emulators made as the playback device makes them,
// rendering, and the register writes of simple test tones.
#ifndef TESTS_EMU_VGM_TEST_UTIL_H
#define TESTS_EMU_VGM_TEST_UTIL_H

#include "emu/Vgm_Emu.h"
#include "emu/support/VgmWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vgmtest {

struct EmuDeleter {
    void operator()(Music_Emu* emu) const;
};
using EmuPtr = std::unique_ptr<Music_Emu, EmuDeleter>;

// cme_new_emu(cme_vgm_type, 44100) with silence detection off, loaded with file and started
// at track 0 unless load fails (then the error is in *err, when given).
EmuPtr open_vgm(const Bytes& file, const char** err = nullptr, bool discrete = false);
Vgm_Emu* as_vgm(const EmuPtr& emu);

// count stereo frames rendered through Music_Emu::play.
std::vector<int16_t> render(Music_Emu* emu, long frames);
// One side of interleaved stereo samples.
std::vector<double> channel(const std::vector<int16_t>& stereo, int side);
double rms(const std::vector<int16_t>& samples, size_t from = 0, size_t to = SIZE_MAX);

// A sine from operator 4 alone (algorithm 7) on YM2612 channel 0..5, keyed on.
void ym2612_sine(VgmWriter& w, int channel, int block, int fnumber);
void ym2612_key_off(VgmWriter& w, int channel);
// A PSG tone channel (0..2) at full volume with a 10-bit period.
void psg_tone(VgmWriter& w, int channel, int period);
void psg_silence(VgmWriter& w, int channel);

} // namespace vgmtest

#endif
