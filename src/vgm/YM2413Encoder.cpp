/*
 * Turns pitches, volumes, instruments and drum hits into YM2413 register writes appended to a byte
 * array. Several registers pack two fields, so the encoder keeps their last values in
 * m_instrumentVolume, m_block and m_rhythm, merges the new field in, and sends the whole byte. The
 * output must therefore reach the chip in the order of the calls, and reset() belongs at a point
 * where those registers are zero. The user tone and the rhythm setup bypass these copies.
 */
#include "vgm/YM2413Encoder.h"

#include "model/OPLSettings.h"
#include "vgm/VGMWriter.h"

#include <algorithm>

namespace {

constexpr int kRhythmRegister = 0x0E;
constexpr uint8_t kRhythmMode = 0x20;
constexpr uint8_t kKeyOn = 0x10;

// Register and nibble of each drum's volume (bass drum .. high hat); true for the high nibble.
struct DrumVolume {
    int reg;
    bool high;
};
constexpr DrumVolume kDrumVolumes[5] = {{0x36, false}, {0x37, false}, {0x38, true}, {0x38, false}, {0x37, true}};

} // namespace

// Scales the product of both percentages to 0..30 and halves it. For v = 80 and e = 50, p is 40,
// 60 * 30 / 100 gives 18, and the result is 9. A product above 100 percent goes negative and is
// clamped to 0.
int YM2413Encoder::attenuation(int v, int e)
{
    const int p = (v * e) / 100;
    return std::clamp(int(float((100 - p) * 30) / 100.0f) >> 1, 0, 15);
}

void YM2413Encoder::reset()
{
    m_instrumentVolume.fill(0);
    m_rhythm = 0;
    m_block.fill(0);
}

void YM2413Encoder::writeFrequency(QByteArray& out, int voice, int block, int fnumber)
{
    // Block 4 with F-number 0x120 gives 0x19 here and 0x20 for the low byte. The F-number must fit
    // in 9 bits, or it spills into the block. The low byte goes first, so the key-on finds the
    // pitch complete.
    const int high = (block << 1) | (fnumber >> 8) | kKeyOn;
    VGMWriter::command(out, VGMWriter::kYm2413, 0x10 + voice, fnumber & 0xFF);
    VGMWriter::command(out, VGMWriter::kYm2413, 0x20 + voice, high);
    m_block[voice] = uint8_t(high);
}

void YM2413Encoder::writeVolume(QByteArray& out, int voice, int attenuation)
{
    // The attenuation is not masked: a value above 15 would change the instrument nibble.
    const uint8_t byte = uint8_t((m_instrumentVolume[voice] & 0xF0) | attenuation);
    VGMWriter::command(out, VGMWriter::kYm2413, 0x30 + voice, byte);
    m_instrumentVolume[voice] = byte;
}

void YM2413Encoder::writeKeyOff(QByteArray& out, int voice)
{
    // Clears the key bit alone, so 0x19 becomes 0x09.
    const int high = m_block[voice] & ~kKeyOn;
    VGMWriter::command(out, VGMWriter::kYm2413, 0x20 + voice, high);
    m_block[voice] = uint8_t(high);
}

void YM2413Encoder::writeInstrument(QByteArray& out, int voice, int patch)
{
    const uint8_t byte = uint8_t((m_instrumentVolume[voice] & 0x0F) | ((patch & 15) << 4));
    VGMWriter::command(out, VGMWriter::kYm2413, 0x30 + voice, byte);
    m_instrumentVolume[voice] = byte;
}

void YM2413Encoder::writeDrum(QByteArray& out, int drum, bool on, int attenuation)
{
    // Drum 0 maps to bit 4 and drum 4 to bit 0.
    const uint8_t bit = uint8_t(1 << (4 - drum));
    if (!on) {
        m_rhythm &= uint8_t(~bit);
        // Rhythm mode stays on, so the drum rings out its release: switching it off cuts every drum at once.
        VGMWriter::command(out, VGMWriter::kYm2413, kRhythmRegister, m_rhythm | kRhythmMode);
        return;
    }
    m_rhythm |= bit;
    const DrumVolume& volume = kDrumVolumes[drum];
    // Two drums can share a register, so the other nibble must survive: snare at 5 beside high hat
    // at 2 makes 0x25 in 0x37. These are the same stored bytes that melody voices 6 to 8 use.
    uint8_t& shadow = m_instrumentVolume[volume.reg - 0x30];
    shadow = volume.high ? uint8_t((shadow & 0x0F) | (attenuation << 4)) : uint8_t((shadow & 0xF0) | attenuation);
    // The volume goes out before the key bit, so the drum starts at its new level.
    VGMWriter::command(out, VGMWriter::kYm2413, volume.reg, shadow);
    VGMWriter::command(out, VGMWriter::kYm2413, kRhythmRegister, m_rhythm | kRhythmMode);
}

void YM2413Encoder::writeUserTone(QByteArray& out, const OPLSettings& tone)
{
    const OPLOperatorSettings& m = tone.operators()[0];
    const OPLOperatorSettings& k = tone.operators()[1];
    auto flags = [](const OPLOperatorSettings& op) {
        return (op.am() ? 0x80 : 0) | (op.vib() ? 0x40 : 0) | ((op.envelopeSettings().type() & 1) << 5)
            | (op.ksr() ? 0x10 : 0) | (op.multi() & 15);
    };
    // Listed in register order 0 to 7. Masking keeps an oversized value out of the neighbouring
    // field.
    const int bytes[8] = {
        flags(m),
        flags(k),
        ((m.ksl() & 3) << 6) | (tone.tl() & 63),
        ((k.ksl() & 3) << 6) | (k.d() ? 0x10 : 0) | (m.d() ? 0x08 : 0) | (tone.fb() & 7),
        ((m.envelopeSettings().ar() & 15) << 4) | (m.envelopeSettings().dr() & 15),
        ((k.envelopeSettings().ar() & 15) << 4) | (k.envelopeSettings().dr() & 15),
        ((m.envelopeSettings().sl() & 15) << 4) | (m.envelopeSettings().rr() & 15),
        ((k.envelopeSettings().sl() & 15) << 4) | (k.envelopeSettings().rr() & 15),
    };
    for (int reg = 0; reg < 8; ++reg)
        VGMWriter::command(out, VGMWriter::kYm2413, reg, bytes[reg]);
}

void YM2413Encoder::writeRhythmSetup(QByteArray& out)
{
    // F-numbers 0x120, 0x150, 0x1C0 in blocks 2, 2, 0.
    static const uint8_t kSetup[kRhythmSetupSize] = {0x51, 0x16, 0x20, 0x51, 0x17, 0x50, 0x51, 0x18, 0xC0,
                                                     0x51, 0x26, 0x05, 0x51, 0x27, 0x05, 0x51, 0x28, 0x01};
    out.append(reinterpret_cast<const char*>(kSetup), kRhythmSetupSize);
}
