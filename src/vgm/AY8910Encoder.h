#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

class SSGChannelSettings;
class SSGEnvelopeSettings;

// Register writes of the AY-3-8910 (SSG): three voices A, B, C.
//
//   0-5   tone period of each voice (12 bits: low byte, then 4 high bits)
//   6     noise period (5 bits)
//   7     mixer: bit n turns voice n's tone off, bit 3 + n its noise
//   8-10  level of each voice (4 bits) and bit 4: the envelope sets the level
//   11-12 envelope period (16 bits)
//   13    envelope shape: continue, attack, alternate, hold; writing it restarts the envelope
//
// Registers 7 to 10 are written field by field, so the encoder keeps what it last wrote there.
class AY8910Encoder
{
public:
    static constexpr int kVoices = 3;

    // Level for channel volume v and velocity e (both percent): 0 silent .. 15.
    static int level(int v, int e);

    void reset();

    void writePeriod(QByteArray& out, int voice, int period);
    // Note on with its level (and the envelope bit of the settings), or note off (level 0).
    void writeNoteLevel(QByteArray& out, int voice, const SSGChannelSettings& settings, int level, bool on);
    // Tone and noise switches; then the envelope bit, with the whole level at 0 when silent.
    void writeInstrument(QByteArray& out, int voice, const SSGChannelSettings& settings, bool silent);
    void writeNoisePeriod(QByteArray& out, int period);
    void writeEnvelopePeriod(QByteArray& out, int period);
    void writeEnvelopeShape(QByteArray& out, const SSGEnvelopeSettings& shape);

private:
    uint8_t m_mixer = 0;                  // register 7
    std::array<uint8_t, kVoices> m_levels{}; // registers 8..10
};
