#pragma once

#include <QByteArray>

#include <cstdint>

// Commands of the device's own four-voice PCM mixer, which plays samples out of the data bank:
//
//   Fn ss          voice n's volume shift (0 loudest .. 4)
//   Dn llll        voice n's sample length in bytes (0: to the end of the bank)
//   En oooooooo    voice n starts at a bank offset; FFFFFFFF stops it. With no voice playing, E0 seeks the
//                  bank for the DAC-from-bank waits.
class PCMEncoder
{
public:
    static constexpr int kVoices = 4;
    static constexpr uint32_t kStop = 0xFFFFFFFFu;
    static constexpr uint8_t kSilence = 0x80;

    // Volume shift for channel volume v and velocity e (both percent).
    static int shift(int v, int e);

    static void writeShift(QByteArray& out, int voice, int shift);
    // Length, then offset, which starts the voice.
    static void writeStart(QByteArray& out, int voice, uint32_t offset, uint16_t length);
    static void writeStop(QByteArray& out, int voice);
    static void writeSeek(QByteArray& out, uint32_t position);
    static constexpr int kSeekSize = 5;
};
