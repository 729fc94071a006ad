#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

class OPLSettings;

// Register writes of the YM2413 (OPLL): nine melody voices, or six and five drums in rhythm mode.
//
//   0x00-0x07  the user tone (instrument 0)
//   0x0E       bit 5 rhythm mode, bits 4-0 keys of bass drum, snare, tom, cymbal, high hat
//   0x10 + n   F-number, low 8 bits
//   0x20 + n   bit 5 sustain, bit 4 key, bits 3-1 block, bit 0 F-number bit 8
//   0x30 + n   instrument (high nibble) and volume (low nibble, 0 loudest); in rhythm mode 0x36-0x38 hold the
//              drum volumes
//
// Registers 0x0E, 0x20-0x28 and 0x30-0x38 are written field by field, so the encoder keeps what it last wrote.
class YM2413Encoder
{
public:
    static constexpr int kVoices = 9;
    static constexpr int kDrums = 5;

    // Volume for channel volume v and velocity e (both percent): 0 loudest .. 15 silent.
    static int attenuation(int v, int e);

    void reset();

    // Block and F-number with the key on (sustain off).
    void writeFrequency(QByteArray& out, int voice, int block, int fnumber);
    // The note's volume beside the instrument the voice holds.
    void writeVolume(QByteArray& out, int voice, int attenuation);
    // Key off keeps block and F-number, so the release sounds at the note's own pitch.
    void writeKeyOff(QByteArray& out, int voice);
    // The instrument beside the volume the voice holds.
    void writeInstrument(QByteArray& out, int voice, int patch);
    // A drum (0 bass drum .. 4 high hat) keyed on at a volume, or off.
    void writeDrum(QByteArray& out, int drum, bool on, int attenuation);
    void writeUserTone(QByteArray& out, const OPLSettings& tone);

    // The drums' pitches on voices 6-8: stands at the front of every stream that plays drums.
    static void writeRhythmSetup(QByteArray& out);
    static constexpr int kRhythmSetupSize = 18;

private:
    std::array<uint8_t, kVoices> m_instrumentVolume{}; // 0x30..0x38
    uint8_t m_rhythm = 0;                              // keyed drum bits of 0x0E
    std::array<uint8_t, kVoices> m_block{};            // 0x20..0x28
};
