/*
 * Builds YM2612 register writes from voice numbers 0 to 5 and appends them to a byte array. The
 * functions keep no state: bytes with several fields are rebuilt in full from the arguments, so
 * calls need no earlier call to have run. portOf and voice % 3 together select a voice's
 * registers, while key, LFO and DAC writes go to port 0. Volume and velocity act through
 * writeCarrierLevels, which writeInstrument also uses.
 */
#include "vgm/YM2612Encoder.h"

#include "model/FMChannelSettings.h"
#include "vgm/VGMWriter.h"

#include <algorithm>

namespace {

constexpr int kKeyRegister = 0x28;
constexpr int kDacRegister = 0x2A;
constexpr int kDacEnableRegister = 0x2B;
constexpr int kLfoRegister = 0x22;

// Voice 4, for example, is on port 1, where voice % 3 makes it number 1.
uint8_t portOf(int voice)
{
    return voice < 3 ? VGMWriter::kYm2612Port0 : VGMWriter::kYm2612Port1;
}

// The key register's voice code: 0-2, then 4-6 for the second port's voices.
int keyCode(int voice)
{
    return voice < 3 ? voice : voice + 1;
}

bool isCarrier(int algorithm, int op)
{
    const auto& carriers = YM2612Encoder::carriers[algorithm & 7];
    return std::find(carriers.begin(), carriers.end(), op) != carriers.end();
}

} // namespace

const std::array<std::vector<int>, 8> YM2612Encoder::carriers = {
    std::vector<int>{3}, {3}, {3}, {3}, {1, 3}, {1, 2, 3}, {1, 2, 3}, {0, 1, 2, 3}};

// Moves the level from tl towards 127 as the volume falls. With tl = 27, v = 50 and e = 100, half
// of the remaining 100 steps is added, giving 77. Full volume returns tl itself, and zero volume
// returns 127.
int YM2612Encoder::carrierLevel(int tl, int v, int e)
{
    const int p = (v * e) / 100;
    const int level = tl + int(float((127 - tl) * (100 - p)) / 100.0f);
    return std::clamp(level, 0, 127);
}

void YM2612Encoder::writeFrequency(QByteArray& out, int voice, int block, int fnumber)
{
    const int c = voice % 3;
    // Block 4 and F-number 0x269 make 0x2269, split into 0x22 and 0x69. An F-number above 0x7FF
    // would run into the block bits.
    const int value = (block << 11) | fnumber;
    // The YM2612 latches the high byte: A4 must be written before A0.
    VGMWriter::command(out, portOf(voice), 0xA4 + c, value >> 8);
    VGMWriter::command(out, portOf(voice), 0xA0 + c, value & 0xFF);
}

void YM2612Encoder::writeCarrierLevels(QByteArray& out, int voice, const FMChannelSettings& settings, int v, int e)
{
    const int c = voice % 3;
    // Modulators are left out because their level shapes the timbre; scaling them would make quiet
    // notes sound different, not just softer.
    for (int op : carriers[settings.algorithm().algorithm() & 7]) {
        const int tl = settings.operators()[op].envelopeSettings().t1l();
        VGMWriter::command(out, portOf(voice), 0x40 + c + kOperatorSlot[op], carrierLevel(tl, v, e));
    }
}

void YM2612Encoder::writeKey(QByteArray& out, int voice, bool on)
{
    // Port 0 serves all six voices here, as the voice code tells them apart: voice 4 keyed on is
    // 0xF5.
    VGMWriter::command(out, VGMWriter::kYm2612Port0, kKeyRegister, (on ? 0xF0 : 0x00) | keyCode(voice));
}

void YM2612Encoder::writeInstrument(QByteArray& out, int voice, const FMChannelSettings& settings, int v, int e)
{
    const uint8_t port = portOf(voice);
    const int c = voice % 3;
    const int algorithm = settings.algorithm().algorithm() & 7;
    for (int i = 0; i < 4; ++i) {
        const OPNOperatorSettings& op = settings.operators()[i];
        const OPNEnvelopeSettings& env = op.envelopeSettings();
        const int r = c + kOperatorSlot[i];
        VGMWriter::command(out, port, 0x30 + r, ((op.dt() & 7) << 4) | (op.mul() & 15));
        // Carriers are skipped because writeCarrierLevels below sends their level with volume
        // applied. Writing the plain level here would briefly make a sounding voice too loud.
        if (!isCarrier(algorithm, i))
            VGMWriter::command(out, port, 0x40 + r, env.t1l() & 127);
        VGMWriter::command(out, port, 0x50 + r, ((op.rs() & 3) << 6) | (env.ar() & 31));
        VGMWriter::command(out, port, 0x60 + r, (op.am() ? 0x80 : 0) | (env.d1r() & 31));
        VGMWriter::command(out, port, 0x70 + r, env.d2r() & 31);
        VGMWriter::command(out, port, 0x80 + r, ((env.t2l() & 15) << 4) | (env.rr() & 15));
    }
    writeCarrierLevels(out, voice, settings, v, e);
    VGMWriter::command(out, port, 0xB0 + c, ((settings.algorithm().feedback() & 7) << 3) | algorithm);
    // Both stereo outputs on, then the LFO sensitivities.
    VGMWriter::command(out, port, 0xB4 + c, 0xC0 | ((settings.lfo().ams() & 3) << 4) | (settings.lfo().fms() & 7));
}

void YM2612Encoder::writeLFO(QByteArray& out, int mode)
{
    // Mode 1 gives 0x08 and mode 8 gives 0x0F. The mask makes mode 9 wrap round to 0x08.
    VGMWriter::command(out, VGMWriter::kYm2612Port0, kLfoRegister, mode <= 0 ? 0x00 : (((mode - 1) & 7) | 0x08));
}

void YM2612Encoder::writeDacOn(QByteArray& out)
{
    VGMWriter::command(out, VGMWriter::kYm2612Port0, kDacEnableRegister, 0x80);
}

// The level is heard only while the DAC is enabled, so writeDacOn has to come first.
void YM2612Encoder::writeDacLevel(QByteArray& out, int level)
{
    VGMWriter::command(out, VGMWriter::kYm2612Port0, kDacRegister, level);
}
