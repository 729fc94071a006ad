#pragma once

#include <QByteArray>

class NoiseChannelSettings;

// Register writes of the SN76489 PSG: three tone voices and the noise voice.
//
//   1 cc 0 ffff   latch: tone frequency, low 4 bits (cc = voice)   0 - ffffff   data: upper 6 bits
//   1 cc 1 aaaa   attenuation of voice cc (3 = noise), 0 loudest .. 15 off
//   1 11 0 - f rr noise control: feedback (1 white, 0 periodic), shift rate
class SN76489Encoder
{
public:
    static constexpr int kToneVoices = 3;
    static constexpr int kSilent = 15;

    // Attenuation for channel volume v and velocity e (both percent), inside the 4-bit field: a byte with
    // bit 7 would become a latch of another register.
    static int attenuation(int v, int e);

    static void writePeriod(QByteArray& out, int voice, int period);
    static void writeToneAttenuation(QByteArray& out, int voice, int attenuation);
    static void writeNoiseControl(QByteArray& out, const NoiseChannelSettings& settings);
    static void writeNoiseAttenuation(QByteArray& out, int attenuation);
};
