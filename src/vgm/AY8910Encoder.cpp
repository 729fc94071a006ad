/*
 * Turns note, instrument and envelope values into register commands written through VGMWriter. The
 * mixer and level registers mix bits from different calls, so m_mixer and m_levels keep the last
 * bytes; reset() clears these copies and writes no command.
 */
#include "vgm/AY8910Encoder.h"

#include "model/SSGChannelSettings.h"
#include "model/SSGEnvelopeSettings.h"
#include "vgm/VGMWriter.h"

#include <algorithm>

// Scales to 0..30, then halves: v 80 and e 50 give 12, so level 6. The clamp holds percentages
// outside 0..100 to the 4 bit range.
int AY8910Encoder::level(int v, int e)
{
    const float scaled = (30.0f * float(v) / 100.0f) * float(e) / 100.0f;
    return std::clamp(int(scaled) >> 1, 0, 15);
}

void AY8910Encoder::reset()
{
    m_mixer = 0;
    m_levels.fill(0);
}

void AY8910Encoder::writePeriod(QByteArray& out, int voice, int period)
{
    VGMWriter::command(out, VGMWriter::kAy8910, voice * 2, period & 0xFF);
    VGMWriter::command(out, VGMWriter::kAy8910, voice * 2 + 1, (period >> 8) & 0x0F);
}

void AY8910Encoder::writeNoteLevel(QByteArray& out, int voice, const SSGChannelSettings& settings, int level,
                                   bool on)
{
    // The level passed in must stay within 0..15, since bit 4 is the envelope switch; note off
    // clears that bit too.
    const int value = on ? (level | (settings.envelope() ? 0x10 : 0)) : 0;
    VGMWriter::command(out, VGMWriter::kAy8910, 8 + voice, value);
    m_levels[voice] = uint8_t(value);
}

void AY8910Encoder::writeInstrument(QByteArray& out, int voice, const SSGChannelSettings& settings, bool silent)
{
    // A disable bit is 1 when that source is off; tone bit n, noise bit 3 + n.
    const int disabled = (settings.noise() ? 0 : 0x08) | (settings.tone() ? 0 : 0x01);
    // Mask 0x09 covers one voice's tone and noise bits: for voice 1 it becomes 0x12, and the other
    // voices' bits survive.
    const uint8_t mixer = uint8_t((m_mixer & ~(0x09 << voice)) | (disabled << voice));
    VGMWriter::command(out, VGMWriter::kAy8910, 0x07, mixer);
    m_mixer = mixer;
    // The envelope bit alone makes a voice sound, so a silent reload leaves the whole level at 0.
    const uint8_t level = silent ? 0 : uint8_t((m_levels[voice] & ~0x10) | (settings.envelope() ? 0x10 : 0));
    VGMWriter::command(out, VGMWriter::kAy8910, 8 + voice, level);
    m_levels[voice] = level;
}

void AY8910Encoder::writeNoisePeriod(QByteArray& out, int period)
{
    VGMWriter::command(out, VGMWriter::kAy8910, 0x06, period & 0xFF);
}

void AY8910Encoder::writeEnvelopePeriod(QByteArray& out, int period)
{
    VGMWriter::command(out, VGMWriter::kAy8910, 0x0B, period & 0xFF);
    VGMWriter::command(out, VGMWriter::kAy8910, 0x0C, (period >> 8) & 0xFF);
}

void AY8910Encoder::writeEnvelopeShape(QByteArray& out, const SSGEnvelopeSettings& shape)
{
    // Continue, attack and alternate without hold give 14.
    VGMWriter::command(out, VGMWriter::kAy8910, 0x0D,
                       (shape.cont() ? 8 : 0) | (shape.att() ? 4 : 0) | (shape.alt() ? 2 : 0) | (shape.hold() ? 1 : 0));
}
