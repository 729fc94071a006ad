/*
 * Takes a VGM file image to a running emulator, renders it to interleaved stereo, and splits or
 * measures the result. The tone helpers work at the other end: they append register writes to a
 * VgmWriter, whose file image is then opened here. Those writes take no time of their own, so a
 * test adds waits after them to hear anything.
 */
#include "emu/support/VgmTestUtil.h"

#include "emu/cme.h"

#include <cmath>

namespace vgmtest {

void EmuDeleter::operator()(Music_Emu* emu) const
{
    cme_delete(emu);
}

// A failed load or start still returns the emulator, with the message in *err; *err becomes null
// on success. When no emulator could be made the result is null and *err is left untouched.
EmuPtr open_vgm(const Bytes& file, const char** err, bool discrete)
{
    EmuPtr emu(cme_new_emu(cme_vgm_type, 44100));
    if (!emu)
        return emu;
    cme_ignore_silence(emu.get(), 1);
    as_vgm(emu)->set_pcm_discrete(discrete);
    const char* e = cme_load_data(emu.get(), file.data(), (long)file.size());
    if (!e)
        e = cme_start_track(emu.get(), 0);
    if (err)
        *err = e;
    return emu;
}

Vgm_Emu* as_vgm(const EmuPtr& emu)
{
    // The cast is unchecked, so the pointer must hold an emulator of the VGM type, as open_vgm
    // makes it.
    return static_cast<Vgm_Emu*>(emu.get());
}

std::vector<int16_t> render(Music_Emu* emu, long frames)
{
    std::vector<int16_t> out((size_t)frames * 2);
    const long block = 1024;
    for (long pos = 0; pos < frames; pos += block) {
        // cme_play counts single samples, two to a frame. For 2500 frames the blocks are 1024,
        // 1024 and 452 frames, and the last call asks for 904 samples at offset 4096.
        long n = frames - pos < block ? frames - pos : block;
        cme_play(emu, (int)(n * 2), out.data() + pos * 2);
    }
    return out;
}

std::vector<double> channel(const std::vector<int16_t>& stereo, int side)
{
    std::vector<double> out;
    out.reserve(stereo.size() / 2);
    for (size_t i = (size_t)side; i < stereo.size(); i += 2)
        out.push_back(stereo[i]);
    return out;
}

double rms(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    // Clamping lets the default SIZE_MAX mean the end; an empty range then gives 0 before the
    // division by its length.
    if (to > samples.size())
        to = samples.size();
    if (from >= to)
        return 0;
    // The mean is taken out first, so a constant offset does not count as level.
    double mean = 0;
    for (size_t i = from; i < to; i++)
        mean += samples[i];
    mean /= (double)(to - from);
    double sum = 0;
    for (size_t i = from; i < to; i++)
        sum += (samples[i] - mean) * (samples[i] - mean);
    return std::sqrt(sum / (double)(to - from));
}

void ym2612_sine(VgmWriter& w, int channel, int block, int fnumber)
{
    int port = channel / 3;
    int ch = channel % 3;
    // Registers hold the operators in the order 1, 3, 2, 4, hence 8 before 4.
    const int slots[4] = {0, 8, 4, 12}; // operators 1 to 4
    for (int op = 0; op < 4; op++) {
        int s = slots[op] + ch;
        bool carrier = op == 3;
        w.ym2612(port, 0x30 + s, 0x01); // MUL 1
        // Operators 1 to 3 are turned down to 0x7F, because algorithm 7 would otherwise mix all
        // four into the output.
        w.ym2612(port, 0x40 + s, carrier ? 0x00 : 0x7F);
        w.ym2612(port, 0x50 + s, 0x1F); // fastest attack
        w.ym2612(port, 0x60 + s, 0x00);
        w.ym2612(port, 0x70 + s, 0x00);
        w.ym2612(port, 0x80 + s, 0x0F); // sustain at full level, fast release
        w.ym2612(port, 0x90 + s, 0x00);
    }
    w.ym2612(port, 0xB0 + ch, 0x07); // algorithm 7: every operator a carrier
    w.ym2612(port, 0xB4 + ch, 0xC0); // both sides
    // The high part goes first: the chip holds it back until the low byte at 0xA0 is written.
    w.ym2612(port, 0xA4 + ch, (block << 3) | (fnumber >> 8));
    w.ym2612(port, 0xA0 + ch, fnumber & 0xFF);
    // Key-on goes through port 0 for both halves of the chip, and its channel codes skip 3:
    // channels 3 to 5 are 4 to 6. Channel 5 is set up on port 1 as channel 2 and keyed with 0xF6.
    w.ym2612(0, 0x28, 0xF0 | (channel < 3 ? channel : channel + 1));
}

void ym2612_key_off(VgmWriter& w, int channel)
{
    w.ym2612(0, 0x28, channel < 3 ? channel : channel + 1);
}

void psg_tone(VgmWriter& w, int channel, int period)
{
    // The first byte selects the channel and carries the low 4 bits, the second the upper 6.
    // Period 254 (0xFE) on channel 0 becomes 0x8E, 0x0F.
    w.psg(0x80 | (channel << 5) | (period & 0x0F));
    w.psg((period >> 4) & 0x3F);
    w.psg(0x90 | (channel << 5)); // attenuation 0
}

void psg_silence(VgmWriter& w, int channel)
{
    // Attenuation 15 turns the channel off; its period stays as it was.
    w.psg(0x9F | (channel << 5));
}

} // namespace vgmtest
