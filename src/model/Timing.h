#pragma once

#include <cstdint>

// Conversions between the model's beats and the samples of the compiled stream, the engine and the devices:
// the one place where either is converted into the other.
class Timing
{
public:
    // The compiled stream, the engine and the audio output run at this rate.
    static constexpr int kSampleRateHz = 44100;
    static constexpr int kDefaultTempo = 120;

    // beats x 60 x 44100 / tempo exactly, truncated toward zero, never rounded, so that the compiler's waits
    // and the PCM mix stay in step. A tempo below 1 (only a damaged file holds one) counts as 1; NaN gives
    // 0. A stream places every item at its own time converted once, so a song's length in samples is its
    // length in beats converted once, to the sample at any length.
    static int64_t beatsToSamples64(float beats, int tempo);
    // The samples of beats counted from origin, the difference taken exactly.
    static int64_t beatsToSamples64(float beats, float origin, int tempo);
    // The same, saturated to the int range (device positions and offsets).
    static int beatsToSamples(float beats, int tempo);
    // samples / 44100 / 60 * tempo in single precision: where a sample count stands in beats.
    static float samplesToBeats(int64_t samples, int tempo);

    // A float truncated toward zero into the int range: NaN gives 0, values beyond the range saturate.
    static int saturatingTruncate(float value);

    Timing() = delete;
};
